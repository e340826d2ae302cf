// The assistant room (src/assistant, src/ai): the hosted provider's listing and the feature
// consents, plain-language intents, the commit composer's proposals and their application,
// and commit explanations. The consent listing is the gateway's own and the intent catalogue
// the intent engine's.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "vantorel/ai-gateway/ai-gateway.h"
#include "vantorel/app-core/room.h"
#include "vantorel/intent-engine/intent-engine.h"
#include "vantorel/json/value.h"
#include "vantorel/semantic-composer/semantic-composer.h"

namespace vnt::core {

class Assistant : Room {
 public:
  explicit Assistant(const AppCore& core);

  // The gateway's "vantorel-hosted" entries, in its order; never fails.
  std::vector<::vnt::ai_gateway::AiProviderInfo> ai_providers_list() const;
  // Any provider but "vantorel-hosted" is VNT-OPERATION-0002 with nothing written. Then the
  // consent row, then the feature switch ("on" or "off"), then, only when enabled, the
  // setting ai/provider "hosted" through settings_write (so a policy lock refuses it, with
  // the consent and the switch already written).
  Result<void> ai_feature_consent_set(std::string_view feature, ::vnt::ai_gateway::ProviderKind provider,
                                      ::vnt::ai_gateway::DataClass data_class, bool enabled,
                                      bool requires_preview) const;
  // Matches the text in the repository's context (with the references the 50 newest flight
  // events saw deleted as hints; an unreadable history gives none), planned with
  // Operations::build_intent_preview. None when nothing matches.
  Result<std::optional<intent::IntentResolution>> intent_resolve(std::string_view repository_id,
                                                                 std::string_view text) const;
  // The composer's groups over the repository's status; changes nothing.
  Result<std::vector<semantic_composer::CommitGroupProposal>> composer_propose(
      std::string_view repository_id) const;
  // Takes the repository lease right after resolving (VNT-OPERATION-0001 while another
  // operation holds it, nothing staged) and holds it while the composer commits the groups.
  // Once the composer returned an outcome, rollback offer or not, emits RepositoryChanged and
  // answers the outcome as an object with its keys in byte order: "groups" ({"committedOid",
  // "groupId", "validation"}), "preOid", "rollbackOffer" (null, or {"createdOids",
  // "failedGroupId", "resetTarget"}).
  Result<json::Value> composer_apply(
      std::string_view repository_id,
      const std::vector<semantic_composer::CommitGroupProposal>& groups) const;

  // -- Commit explanations (src/assistant/explain_commands.cpp) -----------------------------

  // The explanation of the commit `revision` names, saved in the repository's report cache.
  // Unless `force_regenerate`, a saved report is answered before any setting, fact or
  // request. Otherwise the provider the setting allows (or `provider`, when it allows it) is
  // asked through the gateway, and the answer is saved before it is returned: a failed save
  // is the answer, with the usage already recorded.
  Result<json::Value> ai_explain_commit(std::string_view repository_id, std::string_view revision,
                                        bool force_regenerate,
                                        std::optional<::vnt::ai_gateway::ProviderKind> provider) const;
  // The report saved for the commit, none when there is none; no provider is asked and the
  // setting is not read. A report file that cannot be read is VNT-AI-0008.
  Result<std::optional<json::Value>> ai_load_saved_commit_report(std::string_view repository_id,
                                                                 std::string_view revision) const;

 private:
  const std::filesystem::path& app_db_path_;
  orchestrator::OperationOrchestrator* orchestrator_;
  const flight::FlightRecorder& flight_recorder_;
  ::vnt::ai_gateway::AiGateway* ai_gateway_;
};

}  // namespace vnt::core
