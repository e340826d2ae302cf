// The commit draft the user reviewed, what committing it proved, and the comparisons that
// decide whether a resent draft is the same one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/operation-journal/operation-journal.h"

namespace vnt::core {

// "repository_commit": commit the staged changes (or amend the tip) on the basis the user
// reviewed, under a caller-chosen id that makes a repeated submission harmless.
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
  std::vector<std::string> expected_staged_paths;  // in any order, repeats kept
  std::string expected_head_ref;                   // "refs/heads/..." or "HEAD"
  std::optional<std::string> expected_head_oid;    // none: HEAD had no commit yet
  // The reviewed paths' byte forms (path_bytes.h), which stand in for the texts when given:
  // the page holds every path so, and a name that is not UTF-8 has no text of its own.
  std::optional<std::vector<std::string>> raw_expected_staged_paths;
  friend bool operator==(const CommitRequest&, const CommitRequest&) = default;
};

enum class CommitOutcome { Committed, NotCommitted, Unknown };

// What the journal proves of one commit request.
struct CommitResult {
  std::optional<std::string> oid;  // the new commit, only when the journal records it
  std::string operation_id;
  OperationStatus status = OperationStatus::Requested;
  bool verified = false;  // succeeded, and the oid is known
  CommitOutcome outcome = CommitOutcome::Unknown;
  // Why Git refused the commit, redacted; only when it was not committed and the journal
  // stored a reason, so that the answer of a success keeps its form.
  std::optional<std::string> redacted_error;
  friend bool operator==(const CommitResult&, const CommitResult&) = default;
};

// The result a journaled commit operation proves. An operation not yet terminal is
// VNT-OPERATION-0001 for "commit" with its stored error, or "the commit operation has not
// reached a terminal state" when it has none.
Result<CommitResult> commit_outcome_from_operation(const OperationRecord& operation);

// True when `text` spells `value` ("true" or "false" exactly).
bool text_equals_bool(std::string_view text, bool value);
// The paths sorted by byte order (repeats kept) as a compact JSON array of strings: the form
// in which a commit's reviewed paths are stored and compared, as display text under
// "expectedStagedPaths" and as byte forms under "rawExpectedStagedPaths".
std::string staged_paths_json(const std::vector<std::string>& paths);
std::string staged_path_forms_json(const std::vector<std::string>& paths);
bool staged_paths_text_equals(std::string_view text, const std::vector<std::string>& paths);
// An absent value matches only the empty text.
bool optional_text_equals(const std::optional<std::string>& value, std::string_view text);

}  // namespace vnt::core
