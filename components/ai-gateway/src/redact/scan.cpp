#include "scan.h"

#include <algorithm>

namespace vnt::ai_gateway::redact {
namespace {

struct RuleText {
  std::string_view label;
  std::string_view replacement;
};

constexpr std::array<RuleText, kRuleCount> kRules = {{
    {"private-key", "[REDACTED:private-key]"},
    {"bearer", "[REDACTED:bearer]"},
    {"url-userinfo", "[REDACTED:url-userinfo]"},
    {"virtual-repository-access-token", "[REDACTED:virtual-repository-access-token]"},
    {"virtual-repository-capability", "[REDACTED:virtual-repository-capability]"},
    {"env-assignment", "[REDACTED:env-assignment]"},
    {"github-token", "[REDACTED:github-token]"},
    {"github-pat", "[REDACTED:github-pat]"},
    {"gitlab-token", "[REDACTED:gitlab-token]"},
    {"slack-token", "[REDACTED:slack-token]"},
    {"aws-access-key", "[REDACTED:aws-access-key]"},
    {"anthropic-key", "[REDACTED:anthropic-key]"},
    {"openai-style-key", "[REDACTED:openai-style-key]"},
    {"google-api-key", "[REDACTED:google-api-key]"},
}};

}  // namespace

std::string_view rule_label(Rule rule) { return kRules[static_cast<std::size_t>(rule)].label; }

std::string_view replacement_of(Rule rule) {
  return kRules[static_cast<std::size_t>(rule)].replacement;
}

std::size_t white_space_length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
  };
  const unsigned char c = byte(at);
  if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || c == 0x20 ? 1 : 0;
  if (c == 0xC2) return byte(at + 1) == 0x85 || byte(at + 1) == 0xA0 ? 2 : 0;
  if (c == 0xE1) return byte(at + 1) == 0x9A && byte(at + 2) == 0x80 ? 3 : 0;
  if (c == 0xE3) return byte(at + 1) == 0x80 && byte(at + 2) == 0x80 ? 3 : 0;
  if (c != 0xE2) return 0;
  const unsigned char second = byte(at + 1);
  const unsigned char third = byte(at + 2);
  if (second == 0x80) {
    // U+2000 to U+200A, U+2028, U+2029, U+202F
    return (third >= 0x80 && third <= 0x8A) || third == 0xA8 || third == 0xA9 || third == 0xAF
               ? 3
               : 0;
  }
  return second == 0x81 && third == 0x9F ? 3 : 0;  // U+205F
}

std::size_t end_of_word(std::string_view text, std::size_t from, bool stop_at_quote) {
  std::size_t i = from;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Printable ASCII is the common case and never white space.
    if (c > 0x20 && c < 0x7F) {
      if (stop_at_quote && c == '"') break;
      ++i;
      continue;
    }
    if (white_space_length(text, i) != 0) break;
    ++i;
  }
  return i;
}

RedactionReport Tally::report() const {
  RedactionReport report;
  for (std::size_t i = 0; i < kRuleCount; ++i) {
    if (counts[i] == 0) continue;
    report.hits.push_back({std::string(kRules[i].label), counts[i]});
  }
  std::sort(report.hits.begin(), report.hits.end(),
            [](const RedactionHit& a, const RedactionHit& b) { return a.kind < b.kind; });
  return report;
}

void Rewriter::replace(std::size_t from, std::size_t to, Rule rule) {
  if (!changed_) output_.reserve(input_.size());
  output_.append(input_.substr(copied_, from - copied_));
  output_.append(replacement_of(rule));
  copied_ = to;
  changed_ = true;
  tally_.add(rule);
}

void Rewriter::finish(std::string& text) {
  if (!changed_) return;
  output_.append(input_.substr(copied_));
  text = std::move(output_);
}

}  // namespace vnt::ai_gateway::redact
