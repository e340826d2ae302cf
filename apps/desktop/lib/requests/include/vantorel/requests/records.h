// The request records that the repository, operation and settings commands read from their
// arguments, with their JSON descriptors. Each record reads from an object by its keys or
// from an array in field order (vantorel/json/json.h gives the rules and texts). Readers
// check JSON kinds, enumerated texts and integer widths only: an empty text, an id of any
// shape or a list with repeats all read, and the core method that receives the record
// judges the values.
//
// The records owned by a lower component are declared there, with their JSON forms where the
// owner has them, and only re-exported here, so a reader hands the owner its own record:
// `DiffDisplayOptions` (git-domain), `ConflictResolutionRequest` (the Git adapter),
// `PlanOperationRequest` and `OperationType` (the operation model), `CommitRequest`,
// `GitAuthorIdentityUpdate`, `SettingsWritePatch`, `ProviderTokenConnectRequest` and
// `ProviderRepositoryLinkRequest` (the core), `RestoreRequest` (the
// orchestrator), `CapsuleDomain` (the checkpoint store) and `CommitGroupProposal` with
// `GroupRisk` (the commit composer).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "vantorel/app-core/commit_json.h"
#include "vantorel/app-core/identity_json.h"
#include "vantorel/app-core/providers_json.h"
#include "vantorel/app-core/settings_json.h"
#include "vantorel/checkpoint-store/records_json.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-domain/policy_json.h"
#include "vantorel/git-native-adapter/conflict_json.h"
#include "vantorel/json/json.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-journal/operation_model_json.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"
#include "vantorel/semantic-composer/proposal_json.h"

namespace vnt::requests {

// "repository_commit": commit the staged changes (or amend the tip) on the basis the user
// reviewed (the core's record).
using core::CommitRequest;

// "git_author_identity_set" and the configuration it writes (the core's records).
using core::GitAuthorIdentityScope;
using core::GitAuthorIdentityUpdate;

// "operation_execute": the user's confirmation of a planned operation (the operation model's).
using vnt::ExecuteOperationRequest;

// "operation_restore" and "flight_restore" (the orchestrator's record), over the parts of a
// repository's captured state (the checkpoint store's). The restore picks the flight event,
// else the checkpoint, else the capsule, and reduces the domains; the reader takes any list,
// repeats kept.
using checkpoint::CapsuleDomain;
using orchestrator::restore::RestoreRequest;

// One change of one setting of "settings_write" (the core's record); no value restores the
// built-in default.
using core::SettingsWritePatch;

// One group of "composer_apply" (the composer's record): the same keys as the proposals the
// composer returns, so a proposal can be sent back as it came.
using semantic_composer::CommitGroupProposal;
using semantic_composer::GroupRisk;

// "provider_connect_token": a pasted personal access token and where it is for (the core's
// record). Its reading failures never quote a string they found.
using core::providers::ProviderTokenConnectRequest;

// "provider_repository_link": which remote of which catalogued repository is linked to which
// provider repository through which connection (the core's record).
using core::providers::ProviderRepositoryLinkRequest;

}  // namespace vnt::requests

template <>
struct vnt::json::Record<vnt::requests::ExecuteOperationRequest> {
  using T = vnt::requests::ExecuteOperationRequest;
  static constexpr std::string_view name = "ExecuteOperationRequest";
  static constexpr auto fields = std::tuple{json::required("operationId", &T::operation_id),
                                            json::required("confirmedAt", &T::confirmed_at)};
};

// The orchestrator declares no JSON form of its restore request; the page's is read here.
template <>
struct vnt::json::Record<vnt::orchestrator::restore::RestoreRequest> {
  using T = vnt::orchestrator::restore::RestoreRequest;
  static constexpr std::string_view name = "RestoreRequest";
  static constexpr auto fields = std::tuple{
      json::required("repositoryId", &T::repository_id),
      json::optional("checkpointId", &T::checkpoint_id),
      json::optional("capsuleId", &T::capsule_id),
      json::optional("flightEventId", &T::flight_event_id),
      json::required("domains", &T::domains)};
};

namespace vnt::requests {

// The list arguments "patch" of "settings_write" and "groups" of "composer_apply": an array
// of records, the first failing element refusing the whole list.
Expected<std::vector<SettingsWritePatch>, json::ReadError> settings_write_patch_list_from_value(
    const json::Value& value);
Expected<std::vector<CommitGroupProposal>, json::ReadError> commit_group_proposal_list_from_value(
    const json::Value& value);

}  // namespace vnt::requests
