// The product's hosted assistant as a provider of the AI gateway: every completion is one call
// of the cloud client's assistant request, under the signed-in session.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/ai-gateway/ai-gateway.h"
#include "vantorel/json/value.h"

namespace vnt::cloud {
class CloudSync;
}

namespace vnt::core::ai {

// What the hosted service does with the data it is sent, shown as the retention declaration.
inline constexpr std::string_view HOSTED_DISCLOSURE =
    "Processed by Vantorel Cloud (Cloudflare Workers AI) to produce this answer; prompts and "
    "completions are not used to train models. Vantorel records usage counts (feature, model, "
    "token totals) on your account.";

inline constexpr std::uint32_t kHostedMaxContextTokens = 128000;

// [{"content", "role"}, ...] of the request's messages, in order.
json::Value ai_messages_json(const std::vector<ai_gateway::AiMessage>& messages);

// Kind vantorel-hosted. Holds only the cloud client, so one instance serves every thread.
class HostedAiAdapter final : public ai_gateway::AiProviderAdapter {
 public:
  explicit HostedAiAdapter(std::shared_ptr<const cloud::CloudSync> cloud);

  ai_gateway::ProviderKind kind() const override;
  ai_gateway::AiCapabilities capabilities() const override;
  std::string disclosure() const override;
  // The gateway's transport is not used: the cloud client carries the request. Its errors
  // (no session, a refusal, a time-out) come back unchanged; an answer without a "text" text
  // is VNT-CLOUD-0510. A missing model reads "unknown", missing counts 0.
  Result<ai_gateway::AiResponse> complete(ai_gateway::AiTransport& transport,
                                          const ai_gateway::AiRequest& request) const override;

 private:
  std::shared_ptr<const cloud::CloudSync> cloud_;
};

}  // namespace vnt::core::ai
