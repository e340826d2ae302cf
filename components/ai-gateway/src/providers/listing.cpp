#include <algorithm>

#include "vantorel/ai-gateway/ai-gateway.h"

namespace vnt::ai_gateway {
namespace {

constexpr std::string_view kRegisteredLocalNote =
    "This deferred provider is not available in the shipped desktop.";
constexpr std::string_view kAbsentLocalNote =
    "Deferred provider; not available in the shipped desktop.";

}  // namespace

std::vector<AiProviderInfo> AiGateway::providers() const {
  std::vector<AiProviderInfo> listing;
  for (const auto& [kind, adapter] : adapters_) {
    const bool configured = kind != ProviderKind::Local;
    listing.push_back({kind, configured, adapter->capabilities(), adapter->disclosure(),
                       configured ? std::string() : std::string(kRegisteredLocalNote)});
  }
  if (!has_provider(ProviderKind::Local)) {
    listing.push_back({ProviderKind::Local, false, DeferredLocalAdapter().capabilities(),
                       std::string(LOCAL_INFERENCE_DISCLOSURE), std::string(kAbsentLocalNote)});
  }
  std::stable_sort(listing.begin(), listing.end(),
                   [](const AiProviderInfo& a, const AiProviderInfo& b) { return a.kind < b.kind; });
  return listing;
}

}  // namespace vnt::ai_gateway
