// The passes that recognise a secret by its own prefix: the cloud service's access tokens
// and the vendor tokens.
#include <array>
#include <string>
#include <string_view>

#include "scan.h"

namespace vnt::ai_gateway::redact {
namespace {

// Replaces each prefixed secret from left to right. `secret_end(in, prefix_end)` answers
// where the secret that starts with the prefix ends, npos when it is none. A prefix right
// after a token character is part of a longer word, except where reading resumed exactly
// at it (the start of the text, or right after the previous candidate).
template <class SecretEnd>
void replace_prefixed(std::string& text, std::string_view prefix, Rule rule, Tally& tally,
                      SecretEnd secret_end) {
  const std::string_view in = text;
  Rewriter out(in, tally);
  std::size_t read = 0;
  while (true) {
    const std::size_t at = in.find(prefix, read);
    if (at == npos) break;
    const std::size_t prefix_end = at + prefix.size();
    const bool standalone = at == read || !is_token_char(static_cast<unsigned char>(in[at - 1]));
    const std::size_t end = standalone ? secret_end(in, prefix_end) : npos;
    if (end == npos) {
      read = prefix_end;
      continue;
    }
    out.replace(at, end, rule);
    read = end;
  }
  out.finish(text);
}

// The end of exactly `count` token characters from `from`, npos when fewer follow.
std::size_t token_chars(std::string_view in, std::size_t from, std::size_t count) {
  if (in.size() - from < count) return npos;
  for (std::size_t i = from; i < from + count; ++i) {
    if (!is_token_char(static_cast<unsigned char>(in[i]))) return npos;
  }
  return from + count;
}

using BodyClass = bool (*)(unsigned char);

bool alnum_body(unsigned char c) { return is_alnum(c); }
bool alnum_underscore_body(unsigned char c) { return is_alnum(c) || c == '_'; }
bool alnum_hyphen_body(unsigned char c) { return is_alnum(c) || c == '-'; }
bool upper_digit_body(unsigned char c) { return is_upper(c) || is_digit(c); }
bool token_body(unsigned char c) { return is_token_char(c); }

struct VendorRow {
  Rule rule;
  std::string_view prefix;
  BodyClass body;
  std::size_t min_body;
};

// In this order: a later row never sees what an earlier one replaced, so an Anthropic key is
// gone before the shorter OpenAI-style prefix is looked for.
constexpr std::array<VendorRow, 16> kVendorRows = {{
    {Rule::GithubToken, "ghp_", alnum_body, 20},  // personal access token (classic)
    {Rule::GithubToken, "gho_", alnum_body, 20},  // OAuth access token
    {Rule::GithubToken, "ghu_", alnum_body, 20},  // user-to-server token
    {Rule::GithubToken, "ghs_", alnum_body, 20},  // server-to-server token
    {Rule::GithubToken, "ghr_", alnum_body, 20},  // refresh token
    {Rule::GithubPat, "github_pat_", alnum_underscore_body, 20},
    {Rule::GitlabToken, "glpat-", token_body, 15},
    {Rule::SlackToken, "xoxb-", alnum_hyphen_body, 10},  // bot
    {Rule::SlackToken, "xoxa-", alnum_hyphen_body, 10},  // workspace app
    {Rule::SlackToken, "xoxp-", alnum_hyphen_body, 10},  // user
    {Rule::SlackToken, "xoxr-", alnum_hyphen_body, 10},  // refresh
    {Rule::SlackToken, "xoxs-", alnum_hyphen_body, 10},  // legacy
    {Rule::AwsAccessKey, "AKIA", upper_digit_body, 16},
    {Rule::AnthropicKey, "sk-ant-", token_body, 20},
    {Rule::OpenaiStyleKey, "sk-", alnum_body, 20},
    {Rule::GoogleApiKey, "AIza", token_body, 20},
}};

}  // namespace

void redact_access_tokens(std::string& text, Tally& tally) {
  // 22 token characters, a full stop and 43 more, not followed by another token character.
  replace_prefixed(text, kAccessTokenPrefix, Rule::AccessToken, tally,
                   [](std::string_view in, std::size_t from) {
                     const std::size_t head = token_chars(in, from, 22);
                     if (head == npos || head >= in.size() || in[head] != '.') return npos;
                     const std::size_t end = token_chars(in, head + 1, 43);
                     if (end == npos) return npos;
                     if (end < in.size() && is_token_char(static_cast<unsigned char>(in[end]))) {
                       return npos;
                     }
                     return end;
                   });
}

void redact_vendor_tokens(std::string& text, Tally& tally) {
  for (const VendorRow& row : kVendorRows) {
    replace_prefixed(text, row.prefix, row.rule, tally,
                     [&row](std::string_view in, std::size_t from) {
                       std::size_t end = from;
                       while (end < in.size() && row.body(static_cast<unsigned char>(in[end]))) {
                         ++end;
                       }
                       return end - from >= row.min_body ? end : npos;
                     });
  }
}

}  // namespace vnt::ai_gateway::redact
