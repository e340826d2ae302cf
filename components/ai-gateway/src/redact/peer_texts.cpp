#include <algorithm>

#include "vantorel/ai-gateway/ai-gateway.h"

namespace vnt::ai_gateway {
namespace {

// Shorter texts than this are no secret of ours and would mask ordinary words.
constexpr std::size_t kShortestSecret = 8;
constexpr std::string_view kMask = "[REDACTED:device-secret]";

}  // namespace

std::string mask_known_secrets(std::string_view text, std::span<const std::string> secrets) {
  std::string out(text);
  std::vector<const std::string*> ordered;
  for (const std::string& secret : secrets)
    if (secret.size() >= kShortestSecret && out.find(secret) != std::string::npos)
      ordered.push_back(&secret);
  std::sort(ordered.begin(), ordered.end(),
            [](const std::string* a, const std::string* b) { return a->size() > b->size(); });
  for (const std::string* secret : ordered) {
    for (std::size_t at = out.find(*secret); at != std::string::npos;
         at = out.find(*secret, at + kMask.size()))
      out.replace(at, secret->size(), kMask);
  }
  return out;
}

std::string mask_peer_text(std::string_view text, std::span<const std::string> secrets) {
  return redact_secrets(mask_known_secrets(text, secrets)).text;
}

}  // namespace vnt::ai_gateway
