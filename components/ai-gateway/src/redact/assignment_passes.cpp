// The passes that recognise a secret by the name it is assigned to: the capability headers
// (in JSON, HTTP and key=value form) and environment-style NAME=value assignments.
#include <array>
#include <string>
#include <string_view>

#include "scan.h"
#include "vantorel/base/text.h"

namespace vnt::ai_gateway::redact {
namespace {

constexpr std::string_view kRedactedLead = "[REDACTED";

enum class ValueForm {
  Opaque43,  // exactly 43 token characters
  Signed,    // 20 to 8192 token characters, a full stop, 40 to 128 token characters
};

struct Header {
  std::string_view name;  // lower case
  ValueForm form;
};

constexpr std::array<Header, 4> kHeaders = {{
    {"x-vantorel-bootstrap-capability", ValueForm::Opaque43},
    {"x-vantorel-uploader-capability", ValueForm::Opaque43},
    {"x-vantorel-capability", ValueForm::Signed},
    {"x-vantorel-git-grant", ValueForm::Signed},
}};

// The end of the value that starts at `from` when it has the form, npos otherwise. Only
// token characters and one full stop can belong to either form, so the scan stops at the
// first other character (or past the longest form) and then requires the value to end
// there: at `quote` for a quoted value, else where the bearer-character run ends.
std::size_t value_end_if_form(std::string_view in, std::size_t from, ValueForm form,
                              char quote) {
  const bool is_signed = form == ValueForm::Signed;
  const std::size_t max_head = is_signed ? 8192 : 43;
  std::size_t head = 0;
  std::size_t tail = 0;
  bool dot = false;
  std::size_t i = from;
  for (; i < in.size(); ++i) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (is_token_char(c)) {
      if (!dot && ++head > max_head) return npos;
      if (dot && ++tail > 128) return npos;
      continue;
    }
    if (c == '.' && is_signed && !dot) {
      dot = true;
      continue;
    }
    break;
  }
  const bool ends_here =
      quote != 0 ? i < in.size() && in[i] == quote
                 : i == in.size() || !is_bearer_char(static_cast<unsigned char>(in[i]));
  if (!ends_here) return npos;
  if (!is_signed) return head == 43 ? i : npos;
  return dot && head >= 20 && tail >= 40 ? i : npos;
}

// Where the value after the name at [name_start, name_end) begins and ends when it is one
// to redact; npos otherwise.
std::pair<std::size_t, std::size_t> capability_value(std::string_view in, std::size_t name_start,
                                                     std::size_t name_end, ValueForm form) {
  constexpr std::pair<std::size_t, std::size_t> none{npos, npos};
  if (name_start > 0) {
    const auto before = static_cast<unsigned char>(in[name_start - 1]);
    if (is_alnum(before) || before == '_' || before == '-') return none;  // a longer name
  }
  std::size_t i = name_end;
  if (i < in.size() && (in[i] == '"' || in[i] == '\'')) ++i;  // a quoted key's closing quote
  while (i < in.size() && is_ascii_space(static_cast<unsigned char>(in[i]))) ++i;
  if (i >= in.size() || (in[i] != ':' && in[i] != '=')) return none;
  ++i;
  while (i < in.size() && is_ascii_space(static_cast<unsigned char>(in[i]))) ++i;
  char quote = 0;
  if (i < in.size() && (in[i] == '"' || in[i] == '\'')) quote = in[i++];
  if (in.substr(i).starts_with(kRedactedLead)) return none;
  const std::size_t end = value_end_if_form(in, i, form, quote);
  if (end == npos) return none;
  return {i, end};
}

// `lowered` is the text with its ASCII letters in lower case. Answers whether anything was
// replaced.
bool redact_header(std::string& text, std::string_view lowered, const Header& header,
                   Tally& tally) {
  const std::string_view in = text;
  Rewriter out(in, tally);
  bool replaced = false;
  std::size_t read = 0;
  while (true) {
    const std::size_t at = lowered.find(header.name, read);
    if (at == npos) break;
    const std::size_t name_end = at + header.name.size();
    const auto [value, value_end] = capability_value(in, at, name_end, header.form);
    if (value == npos) {
      read = name_end;
      continue;
    }
    out.replace(value, value_end, Rule::Capability);  // a closing quote stays in place
    replaced = true;
    read = value_end;
  }
  out.finish(text);
  return replaced;
}

constexpr std::array<std::string_view, 7> kSecretNameParts = {
    "SECRET", "TOKEN", "PASSWORD", "PASSWD", "API_KEY", "PRIVATE_KEY", "ACCESS_KEY"};

bool is_secret_name(std::string_view in, std::size_t name_start, std::string_view name) {
  if (name.empty()) return false;
  if (name_start > 0 && is_lower(static_cast<unsigned char>(in[name_start - 1]))) return false;
  if (name.size() <= 11 && name.find('_') == npos) return false;
  for (std::string_view part : kSecretNameParts) {
    if (name.find(part) != npos) return true;
  }
  return false;
}

// At least three characters before white space or the end of the text.
bool has_three_characters(std::string_view in, std::size_t from) {
  std::size_t characters = 0;
  for (std::size_t i = from; i < in.size() && characters < 3;) {
    if (white_space_length(in, i) != 0) break;
    ++characters;
    ++i;
    while (i < in.size() && (static_cast<unsigned char>(in[i]) & 0xC0) == 0x80) ++i;
  }
  return characters >= 3;
}

}  // namespace

void redact_capability_headers(std::string& text, Tally& tally) {
  // Lowered again only after a header changed the text.
  std::string lowered = text::ascii_lowercase(text);
  for (const Header& header : kHeaders) {
    if (redact_header(text, lowered, header, tally)) lowered = text::ascii_lowercase(text);
  }
}

void redact_env_assignments(std::string& text, Tally& tally) {
  const std::string_view in = text;
  Rewriter out(in, tally);
  std::size_t read = 0;
  while (true) {
    const std::size_t equals = in.find('=', read);
    if (equals == npos) break;
    // The name run stops at the read position: what stands before it is a "=" or the white
    // space that ended a value.
    std::size_t name = equals;
    while (name > read && is_name_char(static_cast<unsigned char>(in[name - 1]))) --name;
    const std::size_t value = equals + 1;
    if (is_secret_name(in, name, in.substr(name, equals - name)) &&
        !in.substr(value).starts_with(kRedactedLead) && has_three_characters(in, value)) {
      const std::size_t value_end = end_of_word(in, value, false);
      out.replace(value, value_end, Rule::EnvAssignment);
      read = value_end;
      continue;
    }
    read = value;
  }
  out.finish(text);
}

}  // namespace vnt::ai_gateway::redact
