/*
 * Scans free text for references to other work: issue keys such as "#12" or "AB-12", and the
 * numbers that follow "depends on". Both scanners make one forward pass over bytes, share the
 * ASCII character tests, and return each find once, in order of first appearance.
 */
#include "vantorel/provider-adapters/issues.h"

#include <algorithm>
#include <string>

#include "common/json_terms.h"

namespace vnt::provider_adapters {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_capital(char c) { return c >= 'A' && c <= 'Z'; }
bool is_letter(char c) { return is_capital(c) || (c >= 'a' && c <= 'z'); }
bool is_alphanumeric(char c) { return is_letter(c) || is_digit(c); }

// Returns `from` itself when no digit stands there, which callers use to detect an empty number.
std::size_t end_of_digits(std::string_view text, std::size_t from) {
  while (from < text.size() && is_digit(text[from])) ++from;
  return from;
}

// Both bounds are inclusive and count only the capitals before the dash.
constexpr std::size_t kShortestKeyPrefix = 2;
constexpr std::size_t kLongestKeyPrefix = 10;

}  // namespace

void push_unique(std::vector<std::string>& list, std::string_view text) {
  if (std::find(list.begin(), list.end(), text) == list.end()) list.emplace_back(text);
}

std::vector<std::string> linked_issue_keys(std::string_view text) {
  std::vector<std::string> keys;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '#') {
      const std::size_t end = end_of_digits(text, i + 1);
      if (end > i + 1) push_unique(keys, text.substr(i, end - i));
      i = std::max(end, i + 1);
      continue;
    }
    if (!is_capital(c)) {
      ++i;
      continue;
    }
    std::size_t run_end = i;
    while (run_end < text.size() && is_capital(text[run_end])) ++run_end;
    const std::size_t run = run_end - i;
    if (run < kShortestKeyPrefix || run > kLongestKeyPrefix || run_end >= text.size() ||
        text[run_end] != '-') {
      i = run_end;
      continue;
    }
    const std::size_t digits_end = end_of_digits(text, run_end + 1);
    if (digits_end == run_end + 1) {
      // Resumes right after the dash, so "AB-CD-5" still yields "CD-5".
      i = run_end + 1;
      continue;
    }
    // A letter after the digits rejects the key, as in "AB-12c", while other characters do not.
    // Before the key a digit counts against it too, so "9AB-1" is rejected but "(AB-1)" is
    // accepted.
    const bool free_after = digits_end == text.size() || !is_letter(text[digits_end]);
    const bool free_before = i == 0 || !is_alphanumeric(text[i - 1]);
    if (free_after && free_before) push_unique(keys, text.substr(i, digits_end - i));
    i = digits_end;
  }
  return keys;
}

std::vector<uint64_t> depends_on_pr_numbers(std::string_view text) {
  static constexpr std::string_view kPhrase = "depends on";
  // Lowercasing touches ASCII capitals only and keeps the length, so digits are read from this
  // copy.
  std::string lowered(text);
  for (char& c : lowered)
    if (is_capital(c)) c = static_cast<char>(c - 'A' + 'a');

  std::vector<uint64_t> numbers;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = lowered.find(kPhrase, from);
    if (at == std::string::npos) break;
    // Spaces, '#' and ':' may follow the phrase in any mix or be missing. Only the one number
    // after them is read: "Depends on: #3 and #4" gives 3.
    std::size_t i = at + kPhrase.size();
    while (i < lowered.size() && (lowered[i] == ' ' || lowered[i] == '#' || lowered[i] == ':'))
      ++i;
    const std::size_t end = end_of_digits(lowered, i);
    const auto n = parse_plain_decimal(std::string_view(lowered).substr(i, end - i));
    if (n && std::find(numbers.begin(), numbers.end(), *n) == numbers.end())
      numbers.push_back(*n);
    // Resuming one byte past the phrase skips at most part of a character that cannot start
    // the ASCII phrase anyway.
    from = at + kPhrase.size() + 1;
    if (from >= lowered.size()) break;
  }
  return numbers;
}

}  // namespace vnt::provider_adapters
