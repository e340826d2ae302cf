// Enumerations read from command arguments whose owning components are not built yet; each
// moves beside its owner when that lands, keeping its texts. Texts are exact and
// case-sensitive; no reader maps an unknown text to a default.
#pragma once

#include <string_view>

#include "vantorel/json/json.h"
#include "vantorel/git-domain/records_json.h"
#include "vantorel/history-tools/bisect_json.h"

namespace vnt::requests {

// "target" of "external_link_open". Its texts alone are camelCase.
enum class ExternalLink { Website, Onboarding, Releases, Security, AccountDevices };

// "verdict" of "bisect_next": the history tools' own verdict.
using history_tools::BisectVerdict;

// "dataClass" of "ai_feature_consent_set": how sensitive the data sent to a model is.
enum class DataClass { Class0SafeMetadata, Class1RepoMetadata, Class2CodeDerived, Class3Sensitive };

// "role" of a share grant and of a share recipient.
enum class ShareGrantRole { Read, Write };

namespace assistant {
// The assistant's model providers; not the hosting providers of `vnt::ProviderKind`.
enum class ProviderKind {
  Local,
  ByokAnthropic,
  ByokGoogle,
  ByokOpenrouter,
  VantorelHosted,
  EnterprisePrivate,
};
}  // namespace assistant

}  // namespace vnt::requests

template <>
struct vnt::json::Enum<vnt::requests::ExternalLink> {
  static constexpr std::string_view texts[] = {"website", "onboarding", "releases", "security",
                                               "accountDevices"};
};
template <>
struct vnt::json::Enum<vnt::requests::DataClass> {
  static constexpr std::string_view texts[] = {"class0-safe-metadata", "class1-repo-metadata",
                                               "class2-code-derived", "class3-sensitive"};
};
template <>
struct vnt::json::Enum<vnt::requests::ShareGrantRole> {
  static constexpr std::string_view texts[] = {"read", "write"};
};
template <>
struct vnt::json::Enum<vnt::requests::assistant::ProviderKind> {
  static constexpr std::string_view texts[] = {"local",           "byok-anthropic",
                                               "byok-google",     "byok-openrouter",
                                               "vantorel-hosted", "enterprise-private"};
};
