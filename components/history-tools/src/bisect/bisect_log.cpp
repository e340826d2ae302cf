/*
 * Turns the text Git's bisect leaves into values, working on the given text alone and running no
 * command. One reader walks the log line by line and gathers verdicts and the first bad commit;
 * the other scans a command's output for its count. Malformed lines are passed over, not reported.
 */
#include "bisect/bisect_log.h"

#include <bit>
#include <charconv>
#include <limits>

#include "vantorel/base/text.h"

namespace vnt::history_tools::bisect {
namespace {

constexpr std::string_view kFirstBad = "# first bad commit: [";

std::optional<uint32_t> read_u32(std::string_view word) {
  // Only one "+" is dropped, so "++5" still fails below.
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  if (word.empty()) return std::nullopt;
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The whole word must be digits that fit 32 bits: "5," and "4294967296" both give nothing.
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
    std::size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
    if (end > at) out.push_back(line.substr(at, end - at));
    at = end;
  }
  return out;
}

}  // namespace

BisectLog parse_bisect_log(std::string_view text) {
  static constexpr struct {
    std::string_view prefix;
    BisectVerdict verdict;
  } kVerdictLines[] = {{"git bisect good ", BisectVerdict::Good},
                       {"git bisect bad ", BisectVerdict::Bad},
                       {"git bisect skip ", BisectVerdict::Skip}};
  BisectLog log;
  for (std::string_view line : text::split_lines(text)) {
    // The "\n" goes first, because a "\r" before it is only then at the end.
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    for (const auto& kind : kVerdictLines) {
      if (!line.starts_with(kind.prefix)) continue;
      const std::string_view rest = text::trim_unicode_whitespace(line.substr(kind.prefix.size()));
      log.verdicts.push_back({kind.verdict, std::string(rest)});
      break;
    }
    if (line.starts_with(kFirstBad)) {
      const std::string_view rest = line.substr(kFirstBad.size());
      const std::string_view id = rest.substr(0, rest.find(']'));
      // Without a "]" the id would be the whole rest of the line, so the bracket is checked too. A
      // later match replaces an earlier one.
      if (rest.find(']') != std::string_view::npos && text::is_hex(id)) log.first_bad = std::string(id);
    }
  }
  return log;
}

uint32_t remaining_estimate(std::string_view progress) {
  for (std::string_view line : text::split_lines(progress)) {
    if (line.find("revisions left") == std::string_view::npos) continue;
    for (const std::string_view word : words(line)) {
      // For "Bisecting: 5 revisions left", "Bisecting:" is no number and 5 (binary 101) gives 3; a
      // count of 0 gives 0.
      if (const auto count = read_u32(word)) return static_cast<uint32_t>(std::bit_width(*count));
    }
    return 0;
  }
  return 0;
}

}  // namespace vnt::history_tools::bisect
