// The request records that the repository, operation and settings commands read from their
// arguments, with their JSON descriptors. Each record reads from an object by its keys or
// from an array in field order (vantorel/json/json.h gives the rules and texts). Readers
// check JSON kinds, enumerated texts and integer widths only: an empty text, an id of any
// shape or a list with repeats all read, and the core method that receives the record
// judges the values.
//
// The records owned by a lower component are declared there and only re-exported here:
// `DiffDisplayOptions` (git-domain), `ConflictResolutionRequest` (the Git adapter),
// `PlanOperationRequest` and `OperationType` (the operation model).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "vantorel/git-domain/policy.h"
#include "vantorel/git-native-adapter/conflict_json.h"
#include "vantorel/json/json.h"
#include "vantorel/operation-journal/operation_model.h"
#include "vantorel/git-domain/policy_json.h"
#include "vantorel/operation-journal/operation_model_json.h"

namespace vnt::requests {

// "repository_commit": commit the staged changes (or amend the tip) on the basis the user
// reviewed, under an id that makes a repeated submission harmless.
struct CommitRequest {
  std::string request_id;
  std::string message;
  std::optional<std::string> description;
  bool amend = false;
  std::string profile_id;
  // When present, the commit goes on a new branch of that name and HEAD follows it.
  std::optional<std::string> new_branch_name;
  bool sign = false;
  std::string expected_index_tree_oid;
  std::vector<std::string> expected_staged_paths;  // as given, repeats kept
  std::string expected_head_ref;                   // "refs/heads/..." or "HEAD"
  std::optional<std::string> expected_head_oid;    // none: HEAD had no commit yet
  friend bool operator==(const CommitRequest&, const CommitRequest&) = default;
};

// Which Git configuration receives an author identity.
enum class GitAuthorIdentityScope { Repository, Global };

// "git_author_identity_set". The scope comes first: the order decides the array form.
struct GitAuthorIdentityUpdate {
  GitAuthorIdentityScope scope = GitAuthorIdentityScope::Repository;
  std::string name;
  std::string email;
  friend bool operator==(const GitAuthorIdentityUpdate&, const GitAuthorIdentityUpdate&) = default;
};

// "operation_execute": the user's confirmation of a planned operation (the operation model's).
using vnt::ExecuteOperationRequest;

// A part of a repository's captured state. Declared here for the restore request until the
// capsule component that owns it lands.
enum class CapsuleDomain {
  Refs,
  Index,
  StagedChanges,
  WorkingChanges,
  UntrackedFiles,
  OperationState,
  Config,
  Complete,
};

// "operation_restore" and "flight_restore". The restore picks the flight event, else the
// checkpoint, else the capsule, and reduces the domains; the reader takes any list.
struct RestoreRequest {
  std::string repository_id;
  std::optional<std::string> checkpoint_id;
  std::optional<std::string> capsule_id;
  std::optional<std::string> flight_event_id;
  std::vector<CapsuleDomain> domains;  // as given, repeats kept
  friend bool operator==(const RestoreRequest&, const RestoreRequest&) = default;
};

// One change of one setting of "settings_write"; no value restores the built-in default.
struct SettingsWritePatch {
  std::string group_id;
  std::string key;
  std::optional<std::string> value;  // an empty text is a value
  friend bool operator==(const SettingsWritePatch&, const SettingsWritePatch&) = default;
};

enum class GroupRisk { Low, Medium, High };

// One group of "composer_apply": the same keys as the proposals the composer returns, so a
// proposal can be sent back as it came.
struct CommitGroupProposal {
  std::string id;
  std::string purpose;
  std::string suggested_message;
  std::vector<std::string> file_paths;
  std::vector<std::string> hunk_ids;
  std::vector<std::string> depends_on_group_ids;
  std::vector<std::string> validation_commands;
  GroupRisk risk = GroupRisk::Low;
  std::optional<std::string> uncertainty_note;
  std::vector<std::string> warnings;
  friend bool operator==(const CommitGroupProposal&, const CommitGroupProposal&) = default;
};

}  // namespace vnt::requests

template <>
struct vnt::json::Enum<vnt::requests::GitAuthorIdentityScope> {
  static constexpr std::string_view texts[] = {"repository", "global"};
};
template <>
struct vnt::json::Enum<vnt::requests::CapsuleDomain> {
  static constexpr std::string_view texts[] = {
      "refs",           "index",           "staged-changes", "working-changes",
      "untracked-files", "operation-state", "config",         "complete"};
  static_assert(std::size(texts) == static_cast<std::size_t>(vnt::requests::CapsuleDomain::Complete) + 1);
};
template <>
struct vnt::json::Enum<vnt::requests::GroupRisk> {
  static constexpr std::string_view texts[] = {"low", "medium", "high"};
};

template <>
struct vnt::json::Record<vnt::requests::CommitRequest> {
  using T = vnt::requests::CommitRequest;
  static constexpr std::string_view name = "CommitRequest";
  static constexpr auto fields = std::tuple{
      json::required("requestId", &T::request_id),
      json::required("message", &T::message),
      json::optional("description", &T::description),
      json::required("amend", &T::amend),
      json::required("profileId", &T::profile_id),
      json::optional("newBranchName", &T::new_branch_name),
      json::required("sign", &T::sign),
      json::required("expectedIndexTreeOid", &T::expected_index_tree_oid),
      json::required("expectedStagedPaths", &T::expected_staged_paths),
      json::required("expectedHeadRef", &T::expected_head_ref),
      json::optional("expectedHeadOid", &T::expected_head_oid)};
};

template <>
struct vnt::json::Record<vnt::requests::GitAuthorIdentityUpdate> {
  using T = vnt::requests::GitAuthorIdentityUpdate;
  static constexpr std::string_view name = "GitAuthorIdentityUpdate";
  static constexpr auto fields =
      std::tuple{json::required("scope", &T::scope), json::required("name", &T::name),
                 json::required("email", &T::email)};
};

template <>
struct vnt::json::Record<vnt::requests::ExecuteOperationRequest> {
  using T = vnt::requests::ExecuteOperationRequest;
  static constexpr std::string_view name = "ExecuteOperationRequest";
  static constexpr auto fields = std::tuple{json::required("operationId", &T::operation_id),
                                            json::required("confirmedAt", &T::confirmed_at)};
};

template <>
struct vnt::json::Record<vnt::requests::RestoreRequest> {
  using T = vnt::requests::RestoreRequest;
  static constexpr std::string_view name = "RestoreRequest";
  static constexpr auto fields = std::tuple{
      json::required("repositoryId", &T::repository_id),
      json::optional("checkpointId", &T::checkpoint_id),
      json::optional("capsuleId", &T::capsule_id),
      json::optional("flightEventId", &T::flight_event_id),
      json::required("domains", &T::domains)};
};

template <>
struct vnt::json::Record<vnt::requests::SettingsWritePatch> {
  using T = vnt::requests::SettingsWritePatch;
  static constexpr std::string_view name = "SettingsWritePatch";
  static constexpr auto fields =
      std::tuple{json::required("groupId", &T::group_id), json::required("key", &T::key),
                 json::optional("value", &T::value)};
};

template <>
struct vnt::json::Record<vnt::requests::CommitGroupProposal> {
  using T = vnt::requests::CommitGroupProposal;
  static constexpr std::string_view name = "CommitGroupProposal";
  static constexpr auto fields = std::tuple{
      json::required("id", &T::id),
      json::required("purpose", &T::purpose),
      json::required("suggestedMessage", &T::suggested_message),
      json::required("filePaths", &T::file_paths),
      json::required("hunkIds", &T::hunk_ids),
      json::required("dependsOnGroupIds", &T::depends_on_group_ids),
      json::required("validationCommands", &T::validation_commands),
      json::required("risk", &T::risk),
      json::optional("uncertaintyNote", &T::uncertainty_note),
      json::required("warnings", &T::warnings)};
};

namespace vnt::requests {

// The list arguments "patch" of "settings_write" and "groups" of "composer_apply": an array
// of records, the first failing element refusing the whole list.
Expected<std::vector<SettingsWritePatch>, json::ReadError> settings_write_patch_list_from_value(
    const json::Value& value);
Expected<std::vector<CommitGroupProposal>, json::ReadError> commit_group_proposal_list_from_value(
    const json::Value& value);

}  // namespace vnt::requests
