// The passes that recognise a secret by what surrounds it: a PEM block, the word bearer, a
// URL's user information.
#include <string>
#include <string_view>

#include "scan.h"
#include "vantorel/base/text.h"

namespace vnt::ai_gateway::redact {
namespace {

constexpr std::size_t kMinBearerToken = 20;
constexpr std::size_t kMaxSchemeLength = 12;

}  // namespace

void redact_private_keys(std::string& text, Tally& tally) {
  constexpr std::string_view begin_lead = "-----BEGIN ";
  constexpr std::string_view end_lead = "-----END ";
  constexpr std::string_view dashes = "-----";
  const std::string_view in = text;
  Rewriter out(in, tally);
  std::size_t pos = 0;
  while (true) {
    const std::size_t begin = in.find(begin_lead, pos);
    if (begin == npos) break;
    const std::size_t end = in.find(end_lead, begin);
    if (end == npos) break;
    const std::size_t closing = in.find(dashes, end + end_lead.size());
    if (closing == npos) break;
    const std::size_t block_end = closing + dashes.size();
    // RSA, EC, OpenSSH, PGP and encrypted keys all say PRIVATE KEY; certificates do not.
    if (in.substr(begin, block_end - begin).find("PRIVATE KEY") != npos) {
      out.replace(begin, block_end, Rule::PrivateKey);
    }
    pos = block_end;
  }
  out.finish(text);
}

void redact_bearer_tokens(std::string& text, Tally& tally) {
  constexpr std::string_view word = "bearer ";
  const std::string_view in = text;
  const std::string lowered = text::ascii_lowercase(in);
  Rewriter out(in, tally);
  std::size_t pos = 0;
  while (pos < in.size()) {
    const std::size_t match = std::string_view(lowered).find(word, pos);
    if (match == npos) break;
    const std::size_t token = match + word.size();
    std::size_t end = token;
    while (end < in.size() && is_b64token_char(static_cast<unsigned char>(in[end]))) ++end;
    if (end - token < kMinBearerToken) {
      pos = token;
      continue;
    }
    out.replace(match, end, Rule::Bearer);
    pos = end;
  }
  out.finish(text);
}

void redact_url_userinfo(std::string& text, Tally& tally) {
  const std::string_view in = text;
  Rewriter out(in, tally);
  std::size_t read = 0;
  while (true) {
    const std::size_t sep = in.find("://", read);
    if (sep == npos) break;
    // The scheme run never reaches back past the read position: what stands there ends a
    // segment or is the "://" just passed. One character beyond the longest scheme is
    // enough to tell a run that is too long.
    const std::size_t window_start = sep - read > kMaxSchemeLength + 1 ? sep - kMaxSchemeLength - 1 : read;
    std::size_t scheme = sep;
    while (scheme > window_start && is_scheme_char(static_cast<unsigned char>(in[scheme - 1]))) {
      --scheme;
    }
    const std::size_t length = sep - scheme;
    const bool is_url = length >= 1 && length <= kMaxSchemeLength &&
                        is_alpha(static_cast<unsigned char>(in[scheme]));
    if (!is_url) {
      read = sep + 3;
      continue;
    }
    const std::size_t segment = sep + 3;
    const std::size_t segment_end = end_of_word(in, segment, true);
    const std::string_view part = in.substr(segment, segment_end - segment);
    const std::size_t at = part.rfind('@');
    if (at != npos && at > 0 && part.substr(0, at).find(':') != npos) {
      out.replace(segment, segment + at, Rule::UrlUserinfo);
    }
    read = segment_end;
  }
  out.finish(text);
}

}  // namespace vnt::ai_gateway::redact
