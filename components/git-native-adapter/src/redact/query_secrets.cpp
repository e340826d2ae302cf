/*
 * Replaces the values of secret-looking query parameters in URLs. At each question mark the pass
 * looks back for a scheme, takes the query up to the next white space and checks its parameter
 * names. A query with a secret name is rewritten piece by piece; everything else is copied
 * unchanged.
 */
#include <array>

#include "redact/passes.h"
#include "redact/whitespace.h"
#include "vantorel/base/text.h"

namespace vnt::git::redact {
namespace {

bool has_whitespace(std::string_view s) { return find_whitespace(s, 0) != s.size(); }

// A name that holds one of these words anywhere (any letter case) may carry a secret:
// "private_token", "sig" of a signed URL, "api_key", "X-Amz-Credential", "passwd".
bool is_secret_query_key(std::string_view key) {
  // Matching inside names casts wide: "monkey" holds "key" and "design" holds "sig", so their
  // values are masked too.
  static constexpr std::array<std::string_view, 7> kWords = {"token", "key",  "sig",       "secret",
                                                             "pass",  "auth", "credential"};
  const std::string lower = text::ascii_lowercase(key);
  for (std::string_view word : kWords)
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

}  // namespace

void query_secrets(std::string& text) {
  const std::string_view s = text;
  std::string out;
  bool changed = false;
  // `copied` marks the input already written to `out`, `pos` where the search goes on; `copied`
  // stays behind while queries hold no secret.
  std::size_t copied = 0;
  std::size_t pos = 0;
  for (std::size_t q = s.find('?'); q != std::string_view::npos; q = s.find('?', pos)) {
    const std::string_view before = s.substr(pos, q - pos);
    const std::size_t sep = before.rfind("://");
    pos = q + 1;
    if (sep == std::string_view::npos || has_whitespace(before.substr(sep + 3))) continue;
    // A fragment after "#" counts as part of the query, so it is masked together with a secret
    // last value.
    const std::size_t query_end = find_whitespace(s, pos);
    const std::string_view query = s.substr(pos, query_end - pos);
    const std::size_t query_start = pos;
    pos = query_end;
    bool secret = false;
    // This first walk just looks, so nothing is built for a query without secrets.
    for (std::size_t piece_start = 0; !secret && piece_start <= query.size();) {
      const std::size_t amp = query.find('&', piece_start);
      const std::string_view piece = query.substr(piece_start, amp == std::string_view::npos ? amp : amp - piece_start);
      const std::size_t eq = piece.find('=');
      secret = eq != std::string_view::npos && is_secret_query_key(piece.substr(0, eq));
      if (amp == std::string_view::npos) break;
      piece_start = amp + 1;
    }
    if (!secret) continue;
    if (!changed) out.reserve(s.size());
    changed = true;
    out.append(s.substr(copied, query_start - copied));
    std::size_t piece_start = 0;
    while (true) {
      const std::size_t amp = query.find('&', piece_start);
      const std::string_view piece =
          query.substr(piece_start, amp == std::string_view::npos ? amp : amp - piece_start);
      const std::size_t eq = piece.find('=');
      // "a=1&token=xy&b" becomes "a=1&token=<redacted>&b": names, order and pieces without "="
      // stay.
      if (eq != std::string_view::npos && is_secret_query_key(piece.substr(0, eq))) {
        out.append(piece.substr(0, eq));
        out.append("=<redacted>");
      } else {
        out.append(piece);
      }
      if (amp == std::string_view::npos) break;
      out += '&';
      piece_start = amp + 1;
    }
    copied = query_end;
  }
  if (!changed) return;
  out.append(s.substr(copied));
  // `s` is a view of `text`, so the assignment has to come after the last read of it.
  text = std::move(out);
}

}  // namespace vnt::git::redact
