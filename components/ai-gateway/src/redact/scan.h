// What the scanner's passes share: the byte classes, the rules with their counts, and the
// rewriter that copies a text only once a pass replaces something in it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vantorel/ai-gateway/ai-gateway.h"

namespace vnt::ai_gateway::redact {

inline constexpr std::size_t npos = std::string_view::npos;

// Byte classes; a byte outside ASCII belongs to none of them.
inline bool is_alpha(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool is_alnum(unsigned char c) { return is_alpha(c) || is_digit(c); }
inline bool is_upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
inline bool is_lower(unsigned char c) { return c >= 'a' && c <= 'z'; }
// The URL-safe Base64 alphabet.
inline bool is_token_char(unsigned char c) { return is_alnum(c) || c == '-' || c == '_'; }
inline bool is_bearer_char(unsigned char c) {
  return is_alnum(c) || c == '-' || c == '.' || c == '_' || c == '=';
}
// A bearer token's whole run: the bearer characters and the rest of RFC 6750's b64token, so
// that a standard Base64 token is never cut at its first "+" or "/".
inline bool is_b64token_char(unsigned char c) {
  return is_bearer_char(c) || c == '~' || c == '+' || c == '/';
}
inline bool is_scheme_char(unsigned char c) {
  return is_alnum(c) || c == '+' || c == '-' || c == '.';
}
inline bool is_name_char(unsigned char c) { return is_upper(c) || is_digit(c) || c == '_'; }
inline bool is_ascii_space(unsigned char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// The byte length of the White_Space character that starts at `at`, 0 when none does.
std::size_t white_space_length(std::string_view text, std::size_t at);
// Where the run that starts at `from` meets white space (or a '"' when `stop_at_quote`), or
// the end of the text.
std::size_t end_of_word(std::string_view text, std::size_t from, bool stop_at_quote);

// The rules in pass order; their labels are the report's kinds.
enum class Rule : std::uint8_t {
  PrivateKey,
  Bearer,
  UrlUserinfo,
  AccessToken,
  Capability,
  EnvAssignment,
  GithubToken,
  GithubPat,
  GitlabToken,
  SlackToken,
  AwsAccessKey,
  AnthropicKey,
  OpenaiStyleKey,
  GoogleApiKey,
};
inline constexpr std::size_t kRuleCount = 14;

std::string_view rule_label(Rule rule);

// "[REDACTED:" + label + "]".
std::string_view replacement_of(Rule rule);

struct Tally {
  std::array<std::uint32_t, kRuleCount> counts{};
  void add(Rule rule) { ++counts[static_cast<std::size_t>(rule)]; }
  RedactionReport report() const;
};

// Builds a pass's output from its input and the replacements found left to right; copies
// nothing when the pass replaces nothing.
class Rewriter {
 public:
  Rewriter(std::string_view input, Tally& tally) : input_(input), tally_(tally) {}

  // Replaces input[from, to) by the rule's label and counts it; `from` is at or after the
  // end of the previous replacement.
  void replace(std::size_t from, std::size_t to, Rule rule);

  // Stores the output in `text` when anything was replaced.
  void finish(std::string& text);

 private:
  std::string_view input_;
  Tally& tally_;
  std::string output_;
  std::size_t copied_ = 0;
  bool changed_ = false;
};

// The passes, each one left-to-right scan over the output of the one before.
void redact_private_keys(std::string& text, Tally& tally);
void redact_bearer_tokens(std::string& text, Tally& tally);
void redact_url_userinfo(std::string& text, Tally& tally);
void redact_access_tokens(std::string& text, Tally& tally);
void redact_capability_headers(std::string& text, Tally& tally);
void redact_env_assignments(std::string& text, Tally& tally);
void redact_vendor_tokens(std::string& text, Tally& tally);

// The cloud service's access-token prefix: three lower-case letters and an underscore.
inline constexpr std::string_view kAccessTokenPrefix = "vra_";

}  // namespace vnt::ai_gateway::redact
