// The JSON forms of the repository status record and its members: camelCase keys in
// declaration order, absent optional values left out, "diffstatOmitted" written only when
// true, and the head as {"kind":"branch","ref":…} or {"kind":"detached","oid":…}.
// Kept apart from status_records.h so that only writers and readers of JSON pay for it.
#pragma once

#include <tuple>
#include <utility>

#include "vantorel/git-native-adapter/status_records.h"
#include "vantorel/json/json.h"

namespace vnt::json {

// Describes the status types to the JSON layer through compile-time tables instead of per-type
// code. An enum specialization lists wire texts, and a record specialization pairs each key with a
// pointer to the member that holds it, so renaming a C++ member leaves the JSON unchanged.
// RepositoryStatus is the root whose members lead to the other records; only the head, a variant,
// has functions of its own.
template <>
struct Enum<git::ChangeKind> {
  // No enumerator is named here, so position is the only link to ChangeKind: Typechange has value
  // 5 and texts[5] is "typechange". Inserting or reordering an enumerator without the same change
  // here would shift every later text.
  static constexpr std::string_view texts[] = {"modified",  "added",     "deleted",
                                               "renamed",   "copied",    "typechange",
                                               "untracked", "ignored",   "conflicted",
                                               "submodule"};
};
template <>
struct Enum<git::ConflictKind> {
  // Same order as ConflictKind. "submodule" is also a ChangeKind text, at index 9 there and 3
  // here, so a text has meaning only together with its key.
  static constexpr std::string_view texts[] = {"content", "add-add", "delete-modify",
                                               "submodule"};
};
template <>
struct Enum<git::PrunableReason> {
  static constexpr std::string_view texts[] = {"moved", "missing", "stale"};
};
template <>
struct Enum<git::InProgressKind> {
  // Follows InProgressKind from Merge (0) to Am (6); a new kind needs its text at the matching
  // position.
  static constexpr std::string_view texts[] = {"merge", "rebase", "cherry-pick", "revert",
                                               "bisect", "apply", "am"};
};

template <>
struct Record<git::StatusEntry> {
  using T = git::StatusEntry;
  static constexpr std::string_view name = "StatusEntry";
  // The tuple sets the key order, not the struct: rawPath and rawOldPath follow oldPath here
  // although StatusEntry declares them last. Since path is written as lossy display text, rawPath
  // is what keeps the exact bytes when the two differ.
  static constexpr auto fields = std::tuple{
      required("id", &T::id),
      required("path", &T::path),
      optional("oldPath", &T::old_path),
      optional("rawPath", &T::raw_path),
      optional("rawOldPath", &T::raw_old_path),
      required("kind", &T::kind),
      required("staged", &T::staged),
      optional("conflictKind", &T::conflict_kind),
      required("additions", &T::additions),
      required("deletions", &T::deletions),
      required("isBinary", &T::is_binary),
      required("isLfs", &T::is_lfs),
      optional("submoduleRepoId", &T::submodule_repo_id)};
};

template <>
struct Record<git::UpstreamStatus> {
  using T = git::UpstreamStatus;
  static constexpr std::string_view name = "UpstreamStatus";
  static constexpr auto fields = std::tuple{
      required("ahead", &T::ahead), required("behind", &T::behind),
      required("diverged", &T::diverged), required("ref", &T::ref),
      required("lastFetchedAt", &T::last_fetched_at)};
};

template <>
struct Record<git::StashEntry> {
  using T = git::StashEntry;
  static constexpr std::string_view name = "StashEntry";
  // changedFiles is required, so an unknown count appears as 0 and cannot be told from a real
  // zero.
  static constexpr auto fields = std::tuple{
      required("index", &T::index),
      required("oid", &T::oid),
      required("message", &T::message),
      optional("branch", &T::branch),
      required("createdAt", &T::created_at),
      required("includesUntracked", &T::includes_untracked),
      required("changedFiles", &T::changed_files),
      optional("baseOid", &T::base_oid)};
};

template <>
struct Record<git::WorktreeInfo> {
  using T = git::WorktreeInfo;
  static constexpr std::string_view name = "WorktreeInfo";
  // dirtyFiles is required too: a worktree whose changes were not counted, such as a prunable one,
  // shows 0.
  static constexpr auto fields = std::tuple{
      required("id", &T::id),
      required("path", &T::path),
      optional("branchRef", &T::branch_ref),
      required("headOid", &T::head_oid),
      required("isMain", &T::is_main),
      required("locked", &T::locked),
      optional("prunableReason", &T::prunable_reason),
      required("isAgentSession", &T::is_agent_session),
      required("dirtyFiles", &T::dirty_files),
      optional("rawPath", &T::raw_path)};
};

template <>
struct Record<git::SubmoduleInfo> {
  using T = git::SubmoduleInfo;
  static constexpr std::string_view name = "SubmoduleInfo";
  // An uninitialized submodule has no currentOid key, while a url that is not configured stays
  // present as empty text.
  static constexpr auto fields = std::tuple{
      required("path", &T::path),
      required("url", &T::url),
      required("recordedOid", &T::recorded_oid),
      optional("currentOid", &T::current_oid),
      required("initialized", &T::initialized),
      required("dirty", &T::dirty),
      optional("branch", &T::branch),
      optional("rawPath", &T::raw_path)};
};

template <>
struct Record<git::OperationStep> {
  using T = git::OperationStep;
  static constexpr std::string_view name = "OperationStep";
  static constexpr auto fields =
      std::tuple{required("current", &T::current), required("total", &T::total)};
};

template <>
struct Record<git::OperationInProgress> {
  using T = git::OperationInProgress;
  static constexpr std::string_view name = "OperationInProgress";
  // canSkip has three states, since an absent key differs from false. rawConflictedPaths covers
  // all conflicted paths or is absent: if one of three paths needs its byte form, it holds three
  // items, matching conflictedPaths by position.
  static constexpr auto fields = std::tuple{
      required("kind", &T::kind),
      optional("ontoRef", &T::onto_ref),
      optional("step", &T::step),
      required("conflictedPaths", &T::conflicted_paths),
      required("canContinue", &T::can_continue),
      required("canAbort", &T::can_abort),
      optional("canSkip", &T::can_skip),
      optional("rawConflictedPaths", &T::raw_conflicted_paths)};
};

// The head is a tagged variant: its tag under "kind", then the one field of that variant.
template <>
struct Codec<git::HeadState> {
  // HeadState is a std::variant, which has no data members for a fields tuple to point at, hence a
  // pair of functions in place of a table.
  static void write(Writer& w, const git::HeadState& head);
  static bool read(Reader& r, git::HeadState& head);
};

template <>
struct Record<git::RepositoryStatus> {
  using T = git::RepositoryStatus;
  static constexpr std::string_view name = "RepositoryStatus";
  // The shape flags are required, so false is also what a record shows when only capture_status
  // filled it, because that leaves them at their initial values.
  static constexpr auto fields = std::tuple{
      required("head", &T::head),
      optional("headOid", &T::head_oid),
      optional("upstream", &T::upstream),
      optional("indexTreeOid", &T::index_tree_oid),
      required("staged", &T::staged),
      required("unstaged", &T::unstaged),
      required("untracked", &T::untracked),
      required("conflicted", &T::conflicted),
      required("stashes", &T::stashes),
      flag("diffstatOmitted", &T::diffstat_omitted),
      required("worktrees", &T::worktrees),
      required("submodules", &T::submodules),
      optional("inProgress", &T::in_progress),
      required("isShallow", &T::is_shallow),
      required("isPartialClone", &T::is_partial_clone),
      required("sparseCheckout", &T::sparse_checkout)};
};

}  // namespace vnt::json
