// The assistant's provider listing and feature consents. Only the hosted provider can be
// given consent in this build; giving it also turns the feature's switch on and chooses the
// hosted provider, through the settings checks, so an organisation's lock still holds.
#include "vantorel/app-core/assistant.h"

#include <string>
#include <utility>

#include "vantorel/ai-gateway/ai-gateway.h"
#include "vantorel/app-core/app-core.h"
#include "vantorel/app-core/settings.h"

namespace vnt::core {
namespace {

// The room's member of a like name would hide the namespace inside its members.
namespace gateway = ::vnt::ai_gateway;

constexpr std::string_view kOnlyHostedProvider =
    "Vantorel AI is the only supported provider in this build; choose Vantorel AI or None";
// The settings group of the per-feature switches the gateway reads on every request.
constexpr std::string_view kFeatureSwitchGroup = "ai-features";

}  // namespace

std::vector<gateway::AiProviderInfo> Assistant::ai_providers_list() const {
  std::vector<gateway::AiProviderInfo> hosted;
  for (gateway::AiProviderInfo& info : ai_gateway_->providers())
    if (info.kind == gateway::ProviderKind::VantorelHosted) hosted.push_back(std::move(info));
  return hosted;
}

Result<void> Assistant::ai_feature_consent_set(std::string_view feature,
                                               gateway::ProviderKind provider,
                                               gateway::DataClass data_class, bool enabled,
                                               bool requires_preview) const {
  if (provider != gateway::ProviderKind::VantorelHosted)
    return invalid_request_error(std::string(kOnlyHostedProvider));
  // A feature is one the settings catalogue keeps a switch for; any other name would leave a
  // consent and a setting that nothing reads. Checked before anything is written.
  if (!is_catalogued_setting(kFeatureSwitchGroup, feature))
    return invalid_request_error("that is not an assistant feature Vantorel offers");
  SettingsWritePatch feature_switch{std::string(kFeatureSwitchGroup), std::string(feature),
                                    std::string(enabled ? "on" : "off")};
  VNT_TRY_VOID(check_setting_entry(feature_switch.group_id, feature_switch.key, *feature_switch.value));
  VNT_TRY_VOID(ai_gateway_->consent_set(feature, data_class, provider, enabled, requires_preview));
  VNT_TRY_VOID(core_.settings().settings_write({std::move(feature_switch)}));
  if (!enabled) return {};
  return core_.settings().settings_write({SettingsWritePatch{"ai", "provider", "hosted"}});
}

}  // namespace vnt::core
