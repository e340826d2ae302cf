// Enumerations read from command arguments whose owning components are not built yet; each
// moves beside its owner when that lands, keeping its texts. Texts are exact and
// case-sensitive; no reader maps an unknown text to a default.
#pragma once

#include <string_view>

#include "vantorel/ai-gateway/ai_gateway_json.h"
#include "vantorel/json/json.h"
#include "vantorel/git-domain/records_json.h"
#include "vantorel/history-tools/bisect_json.h"
#include "vantorel/share-engine/share_json.h"

namespace vnt::requests {

// "target" of "external_link_open". Its texts alone are camelCase.
enum class ExternalLink { Website, Onboarding, Releases, Security, AccountDevices };

// "verdict" of "bisect_next": the history tools' own verdict.
using history_tools::BisectVerdict;

// "dataClass" of "ai_feature_consent_set": the AI gateway's, with its texts.
using DataClass = ai_gateway::DataClass;

// "role" of a share grant and of a share recipient: the sharing engine's, with its texts.
using ShareGrantRole = share::ShareGrantRole;

namespace assistant {
// The assistant's model providers (the AI gateway's, with its texts); not the hosting
// providers of `vnt::ProviderKind`.
using ProviderKind = ai_gateway::ProviderKind;
}  // namespace assistant

}  // namespace vnt::requests

template <>
struct vnt::json::Enum<vnt::requests::ExternalLink> {
  static constexpr std::string_view texts[] = {"website", "onboarding", "releases", "security",
                                               "accountDevices"};
};
