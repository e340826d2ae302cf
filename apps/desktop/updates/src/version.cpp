/*
 * Parses version texts into numbers and identifier lists, orders two parsed versions and writes
 * one back as text. The strict parser cuts off the build part, then the pre-release part, and
 * reads the rest as exactly three numbers; its failures return a text that quotes the input. The
 * comparison goes from the heaviest field to the lightest and yields -1, 0 or 1. A second, looser
 * parser keeps just the first three numbers and reports failure as an empty optional.
 */
#include "vantorel/updates/updates.h"

#include <charconv>

#include "vantorel/base/text.h"

namespace vnt::updates {
namespace {

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool identifier_chars(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    c == '-';
    if (!ok) return false;
  }
  return true;
}

// from_chars reports overflow through ec and the end check rejects trailing characters, so
// 18446744073709551616 gives no value instead of a wrapped one.
std::optional<uint64_t> to_u64(std::string_view s) {
  uint64_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return n;
}

// Yields at least one part: an empty text gives one empty part, and "1..2" gives "1", "" and "2",
// so callers see empty identifiers and can refuse them. The parts are views into the characters of
// s and must not outlive them.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

std::string join(const std::vector<std::string>& ids) {
  std::string out;
  for (const auto& id : ids) {
    if (!out.empty()) out += '.';
    out += id;
  }
  return out;
}

// Numeric identifiers rank below alphanumeric ones and compare as numbers; a shorter list
// ranks below a longer one that it starts.
int compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const bool an = all_digits(a[i]), bn = all_digits(b[i]);
    if (an && bn) {
      // Without leading zeros the longer digit string is the larger number, so 9 ranks below 10
      // and numbers beyond 64 bits need no conversion.
      if (a[i].size() != b[i].size()) return a[i].size() < b[i].size() ? -1 : 1;
      if (const int c = a[i].compare(b[i])) return c < 0 ? -1 : 1;
      continue;
    }
    if (an != bn) return an ? -1 : 1;
    if (const int c = a[i].compare(b[i])) return c < 0 ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

std::string SemanticVersion::text() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." +
                    std::to_string(patch);
  if (!pre.empty()) out += "-" + join(pre);
  if (!build.empty()) out += "+" + join(build);
  return out;
}

Expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
  const std::string quoted = "invalid semantic version `" + std::string(text) + "`";
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  SemanticVersion v;
  std::string_view rest = text;
  // The build part goes first because it may contain a dash itself: in 1.0.0+a-b the dash must not
  // start a pre-release.
  const auto plus = rest.find('+');
  if (plus != std::string_view::npos) {
    for (auto id : split(rest.substr(plus + 1), '.')) {
      if (!identifier_chars(id)) return quoted + ": empty or invalid build identifier";
      v.build.emplace_back(id);
    }
    rest = rest.substr(0, plus);
  }
  // Only the first dash separates; later ones belong to the identifiers, so 1.0.0-rc-1 has the
  // single identifier rc-1.
  const auto dash = rest.find('-');
  if (dash != std::string_view::npos) {
    for (auto id : split(rest.substr(dash + 1), '.')) {
      if (!identifier_chars(id)) return quoted + ": empty or invalid pre-release identifier";
      if (all_digits(id) && id.size() > 1 && id[0] == '0')
        return quoted + ": pre-release identifier with a leading zero";
      v.pre.emplace_back(id);
    }
    rest = rest.substr(0, dash);
  }
  const auto core = split(rest, '.');
  if (core.size() != 3) return quoted + ": expected major.minor.patch";
  uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    if (!all_digits(core[i])) return quoted + ": a version number is not a number";
    if (core[i].size() > 1 && core[i][0] == '0')
      return quoted + ": a version number has a leading zero";
    const auto n = to_u64(core[i]);
    if (!n) return quoted + ": a version number is too large";
    *fields[i] = *n;
  }
  return v;
}

int compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  // A pre-release ranks below the version it leads to: 0.1.18-rc.1 comes before 0.1.18.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
  if (const int c = compare_identifiers(a.pre, b.pre)) return c;
  // Build identifiers break the remaining tie, so 1.0.0 ranks below 1.0.0+1.
  return compare_identifiers(a.build, b.build);
}

std::optional<std::array<uint64_t, 3>> parse_plain_version(std::string_view text) {
  text = text::trim_unicode_whitespace(text);
  const auto parts = split(text, '.');
  if (parts.size() < 3) return std::nullopt;
  std::array<uint64_t, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    std::string_view p = parts[i];
    // One leading plus is dropped; a lone "+" leaves an empty text, which all_digits refuses.
    if (p.starts_with('+')) p.remove_prefix(1);
    if (!all_digits(p)) return std::nullopt;
    const auto n = to_u64(p);
    if (!n) return std::nullopt;
    out[i] = *n;
  }
  return out;
}

}  // namespace vnt::updates
