// The readers of an operation's parameter map, shared by planning, the step builder and
// execution so that every key is read the same way everywhere; the JSON records some
// parameters carry; the in-progress precondition and the checkpoint text of a risk level.
//
// Trimming removes Unicode White_Space at both ends; a blank value is one that is empty
// after trimming. Every refusal is VNT-OPERATION-0002 (invalid_request_error) without
// details; no reader changes the map.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/json/json.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/policy-engine/policy-engine.h"

namespace vnt::orchestrator {

// Text keys (compared byte for byte) to text values, as planned and journaled.
using ParameterMap = policy::ParameterMap;

}  // namespace vnt::orchestrator

namespace vnt::orchestrator::gitops {

// One line of an interactive rebase plan as the caller edited it.
struct RebaseAction {
  std::string action;
  std::string oid;
  std::optional<std::string> message;
  std::optional<std::string> subject;
  friend bool operator==(const RebaseAction&, const RebaseAction&) = default;
};

// ---------------------------------------------------------------------------------------
// Readers

// The value as stored, untrimmed; none when the key is missing.
std::optional<std::string> param_raw(const ParameterMap& params, std::string_view key);
// The trimmed value; "parameter \"{key}\" is required" when missing or blank.
Result<std::string> param_required(const ParameterMap& params, std::string_view key);
// The trimmed value; none when missing or blank.
std::optional<std::string> param_optional(const ParameterMap& params, std::string_view key);
// True only for the untrimmed values "1", "yes" and "true".
bool param_flag(const ParameterMap& params, std::string_view key);
// A required comma list of commit ids in the order written (blank pieces dropped,
// duplicates kept); none left is the missing-key refusal, a bad piece the commit-id one.
Result<std::vector<std::string>> param_commit_list(const ParameterMap& params,
                                                   std::string_view key);
// The required paths, as Git's bytes: "rawPaths" (byte forms, path_bytes.h) in place of
// "paths" (texts taken as they are), each a JSON string array when the trimmed value begins
// with "[", else comma-separated; then every path normalised. Refusals: the missing-key text
// of "paths", "{key} must be a JSON string array or legacy comma-separated paths: {reason}",
// "at least one path is required", a malformed byte form's, and the normaliser's text for
// the first bad entry.
Result<std::vector<std::string>> parse_paths_parameter(const ParameterMap& params);
// One path as Git's bytes: `raw_key`'s byte form in place of `key`'s text (taken as it is),
// trimmed; none when neither is given or both are blank.
Result<std::optional<std::string>> param_path(const ParameterMap& params, std::string_view key,
                                              std::string_view raw_key);
// A commit's reviewed staged paths as Git's bytes: "rawExpectedStagedPaths" (a JSON array of
// byte forms) in place of "expectedStagedPaths" (of texts taken as they are); none when
// neither is given. Refusals: "{key} must be a JSON string array: {reason}" and a malformed
// byte form's.
Result<std::optional<std::vector<std::string>>> param_reviewed_staged_paths(
    const ParameterMap& params);
// Every entry through git::normalize_repo_relative_path, in order; the first refusal wins.
Result<std::vector<std::string>> normalize_repo_paths(const std::vector<std::string>& paths);

// What the preview shows as checkpointScope for the checkpoint a risk level calls for.
std::string_view checkpoint_level_text(RiskLevel risk);
inline constexpr std::string_view kNoCheckpointText = "No checkpoint (safe operation)";
inline constexpr std::string_view kLightCheckpointText =
    "Light checkpoint: refs, HEAD, index metadata, staged + working patches";
inline constexpr std::string_view kStandardCapsuleText =
    "Standard capsule: refs, HEAD, index, staged + working patches, untracked archive, bundle";

// "No merge/rebase/cherry-pick is already in progress", satisfied only when the in-progress
// check ran and found nothing: a check that failed cannot vouch that nothing is under way.
Precondition no_operation_in_progress_precondition(const git::GitContext& ctx);

// "None of the selected files is conflicted": staging beside a stopped merge or rebase is
// ordinary Git work, but adding a conflicted file would mark it resolved unseen. Satisfied
// only when the conflicted paths could be read.
Precondition no_conflicted_path_precondition(const git::GitContext& ctx,
                                             const std::vector<std::string>& paths);

// ---------------------------------------------------------------------------------------
// Records read from parameter values. Each reads the whole text (JSON white space around
// the value allowed) with the record mapping's rules and returns the reader's own error;
// callers wrap it into their parameter's refusal.

Expected<std::vector<std::string>, json::ReadError> parse_json_string_array(std::string_view text);
Expected<git::PartialDiffMutationRequest, json::ReadError> parse_partial_diff_request(
    std::string_view text);
Expected<std::vector<RebaseAction>, json::ReadError> parse_rebase_actions(std::string_view text);

// The error envelope as a JSON value, to carry an error inside another error's details:
// the members of VntError::to_json (details only when present).
json::Value error_envelope_value(const VntError& error);

}  // namespace vnt::orchestrator::gitops
