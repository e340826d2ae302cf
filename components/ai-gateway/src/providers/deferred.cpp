// What ships in place of local inference and of a network transport.
#include "vantorel/ai-gateway/ai-gateway.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::ai_gateway {

ProviderKind DeferredLocalAdapter::kind() const { return ProviderKind::Local; }

AiCapabilities DeferredLocalAdapter::capabilities() const {
  return {.structured_output = true, .streaming = false, .tool_calling = false,
          .max_context_tokens = 0};
}

std::string DeferredLocalAdapter::disclosure() const {
  return std::string(LOCAL_INFERENCE_DISCLOSURE);
}

Result<AiResponse> DeferredLocalAdapter::complete(AiTransport& /*transport*/,
                                                  const AiRequest& /*request*/) const {
  return ai_unavailable_error();
}

Result<std::string> NoNetworkTransport::send(std::string_view /*body*/) {
  return no_provider_error();
}

VntError no_provider_error() {
  return VntError::new_static(
      "VNT-AI-0002", "This build has no AI provider.",
      "This build carries no HTTP client for AI providers, so no model provider can be reached.",
      "Nothing was sent. No repository content left this device.",
      "Every Git feature works without AI. Provider-backed assistance arrives in a later "
      "release.");
}

}  // namespace vnt::ai_gateway
