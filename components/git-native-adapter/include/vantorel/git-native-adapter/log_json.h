// The JSON forms of the history records: camelCase keys in declaration order, absent optional
// values left out, and a commit detail written as its summary's keys followed by its own
// ("diffstatOmitted" only when true). Kept apart from the record headers so that only
// writers and readers of JSON pay for it.
#pragma once

#include <tuple>
#include <utility>

#include "vantorel/git-native-adapter/commit.h"
#include "vantorel/git-native-adapter/compare.h"
#include "vantorel/git-native-adapter/log.h"
#include "vantorel/git-native-adapter/refs.h"
#include "vantorel/json/json.h"

namespace vnt::json {

// Holds no enumerator names, so a text can only be matched to its enumerator by position: the list
// must follow the order of git::SignatureState. Counting from 0, "signed-invalid" stands at 1 and
// "unsigned" at 3. A summary's "signature" is a required key, so a commit without a signature is
// written as "unsigned" rather than by dropping the key.
template <>
struct Enum<git::SignatureState> {
  static constexpr std::string_view texts[] = {"signed-valid", "signed-invalid", "unknown",
                                               "unsigned"};
};
// "none" is a text of its own and differs from a missing value: "ciState" is optional in a commit
// summary, so a reader can meet either "none" or no key at all and must handle both.
template <>
struct Enum<git::CommitCiState> {
  static constexpr std::string_view texts[] = {"success", "failure", "pending", "neutral",
                                               "none"};
};
template <>
struct Enum<git::LaneEdgeKind> {
  static constexpr std::string_view texts[] = {"parent", "merge"};
};
// An enumerator inserted in the middle of git::RefType needs its text at the same place here. With
// "tag" at 2 and "stash" at 3, a text left out between them would shift "stash" and all that
// follow by one, and refs would be written under the wrong type without a compile error.
template <>
struct Enum<git::RefType> {
  static constexpr std::string_view texts[] = {"local-branch", "remote-branch", "tag",
                                               "stash",        "note",          "provider-pr",
                                               "vantorel-temp"};
};

template <>
struct Record<git::Person> {
  using T = git::Person;
  static constexpr std::string_view name = "Person";
  // The order of the tuple is the order of the keys in the output, so moving an entry changes the
  // written JSON.
  static constexpr auto fields = std::tuple{required("name", &T::name),
                                            required("email", &T::email),
                                            optional("avatarColor", &T::avatar_color)};
};

template <>
struct Record<git::AheadBehind> {
  using T = git::AheadBehind;
  static constexpr std::string_view name = "AheadBehind";
  static constexpr auto fields = std::tuple{required("ahead", &T::ahead),
                                            required("behind", &T::behind),
                                            required("diverged", &T::diverged)};
};

template <>
struct Record<git::GitRef> {
  using T = git::GitRef;
  static constexpr std::string_view name = "GitRef";
  // A missing "isProtected" or "isArchived" means that no value was recorded, which is not the
  // same as false; the same goes for "aheadBehind" against counts of zero.
  static constexpr auto fields = std::tuple{
      required("name", &T::name),
      required("shortName", &T::short_name),
      required("type", &T::type),
      required("oid", &T::oid),
      optional("upstream", &T::upstream),
      optional("aheadBehind", &T::ahead_behind),
      optional("checkedOutWorktreeId", &T::checked_out_worktree_id),
      optional("isProtected", &T::is_protected),
      optional("isArchived", &T::is_archived),
      optional("leaseId", &T::lease_id)};
};

template <>
struct Record<git::LaneEdge> {
  using T = git::LaneEdge;
  static constexpr std::string_view name = "LaneEdge";
  static constexpr auto fields = std::tuple{
      required("fromLane", &T::from_lane), required("toLane", &T::to_lane),
      required("fromRow", &T::from_row),   required("toRow", &T::to_row),
      required("kind", &T::kind)};
};

template <>
struct Record<git::CommitSummary> {
  using T = git::CommitSummary;
  static constexpr std::string_view name = "CommitSummary";
  // This tuple is also the first part of the commit detail's, so a key added, renamed or moved
  // here changes both forms. "parents" and "refs" are required: a root commit still carries
  // "parents", as an empty list.
  static constexpr auto fields = std::tuple{
      required("oid", &T::oid),
      required("shortOid", &T::short_oid),
      required("subject", &T::subject),
      optional("body", &T::body),
      required("author", &T::author),
      required("committer", &T::committer),
      required("authoredAt", &T::authored_at),
      required("committedAt", &T::committed_at),
      required("parents", &T::parents),
      required("refs", &T::refs),
      required("signature", &T::signature),
      optional("agentSessionId", &T::agent_session_id),
      optional("pullRequestNumber", &T::pull_request_number),
      optional("ciState", &T::ci_state),
      required("lane", &T::lane),
      required("laneEdges", &T::lane_edges),
      optional("path", &T::path)};
};

template <>
struct Record<git::ChangedFile> {
  using T = git::ChangedFile;
  static constexpr std::string_view name = "ChangedFile";
  // "oldPath", "rawPath" and "rawOldPath" are left out independently of each other, so a reader
  // can't infer one from the presence of another.
  static constexpr auto fields = std::tuple{
      required("path", &T::path),           optional("oldPath", &T::old_path),
      optional("rawPath", &T::raw_path),    optional("rawOldPath", &T::raw_old_path),
      required("additions", &T::additions), required("deletions", &T::deletions),
      optional("isBinary", &T::is_binary),  optional("language", &T::language),
      optional("changeKind", &T::change_kind)};
};

// The summary's members are reached through the base class, so the detail's fields are the
// summary's followed by its own.
template <>
struct Record<git::CommitDetail> {
  using T = git::CommitDetail;
  static constexpr std::string_view name = "CommitDetail";
  // Record<git::CommitSummary> must be specialised above this line, because its fields are read
  // here. A detail with no notes, no provider URL and a diffstat that was not omitted ends with
  // "changedFiles", "children"; a missing "diffstatOmitted" therefore reads as false.
  static constexpr auto fields = std::tuple_cat(
      Record<git::CommitSummary>::fields,
      std::tuple{required("changedFiles", &T::changed_files),
                 flag("diffstatOmitted", &T::diffstat_omitted),
                 required("children", &T::children), optional("notes", &T::notes),
                 optional("providerUrl", &T::provider_url)});
};

template <>
struct Record<git::ReflogEntry> {
  using T = git::ReflogEntry;
  static constexpr std::string_view name = "ReflogEntry";
  static constexpr auto fields = std::tuple{
      required("oid", &T::oid), required("selector", &T::selector),
      required("action", &T::action), required("message", &T::message),
      required("occurredAt", &T::occurred_at)};
};

template <>
struct Record<git::CompareSummary> {
  using T = git::CompareSummary;
  static constexpr std::string_view name = "CompareSummary";
  // "mergeBaseOid" is the one key that may be missing, since two unrelated histories have no
  // common ancestor. "commitCount" and "commitsTruncated" are written even when the list is whole,
  // so a reader need not take the length of "commits" for the total.
  static constexpr auto fields = std::tuple{
      required("baseRef", &T::base_ref),
      required("headRef", &T::head_ref),
      required("baseOid", &T::base_oid),
      required("headOid", &T::head_oid),
      optional("mergeBaseOid", &T::merge_base_oid),
      required("commits", &T::commits),
      required("commitCount", &T::commit_count),
      required("commitsTruncated", &T::commits_truncated),
      required("changedFiles", &T::changed_files),
      required("additions", &T::additions),
      required("deletions", &T::deletions)};
};

}  // namespace vnt::json
