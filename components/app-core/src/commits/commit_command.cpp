// "repository_commit": the one change that plans and executes in a single call, checked
// against the draft the user reviewed and made idempotent by its request id.
#include "vantorel/app-core/operations.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "vantorel/app-core/app-core.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/json/json.h"
#include "vantorel/operation-journal/operation-journal.h"

namespace vnt::core {
namespace {

// The one profile id that repository_commit accepts; any other is refused before the lease is
// taken.
constexpr std::string_view kProfileId = "repository-git-config";
constexpr std::string_view kPayloadDiffers =
    "requestId was already used for a different commit payload";

// A missing text and a blank one both become the empty string, so storing and comparing treat them
// alike.
std::string trimmed(const std::optional<std::string>& text) {
  if (!text) return {};
  return std::string(text::trim_unicode_whitespace(*text));
}

// Tells whether the operation has ended, well or badly. A status not listed falls to the default
// and counts as still running, so a new final status must be added here or its replays will never
// report an outcome.
bool terminal(OperationStatus status) {
  switch (status) {
    case OperationStatus::Succeeded:
    case OperationStatus::PartiallySucceeded:
    case OperationStatus::Failed:
    case OperationStatus::RolledBack:
    case OperationStatus::Compensated:
    case OperationStatus::RequiresIntervention:
    case OperationStatus::Cancelled: return true;
    default: return false;
  }
}

// The operation's own redacted error wins; the fallback text serves only when none was recorded.
VntError commit_not_completed_error(const OperationRecord& operation,
                                    std::string_view fallback) {
  return git_operation_error("commit", operation.redacted_error.value_or(std::string(fallback)));
}

// The stored parameter, or none when the key is missing.
const std::string* stored(const OperationRecord& operation, std::string_view key) {
  auto found = operation.input_parameters.find(std::string(key));
  return found == operation.input_parameters.end() ? nullptr : &found->second;
}

// A trimmed optional text against its stored key: a missing key stands for the empty text.
bool trimmed_matches(const OperationRecord& operation, std::string_view key,
                     const std::optional<std::string>& value) {
  const std::string* text = stored(operation, key);
  return (text ? *text : std::string()) == trimmed(value);
}

// Decides whether a reused request id carries the same commit, by comparing each field with the
// parameters that commit_parameters stored. A field added there needs a comparison here, or two
// different requests would pass as one. The request's paths must already be in the form
// repository_commit gives them, because its raw path field is not looked at.
bool same_payload(const CommitRequest& request, const OperationRecord& operation) {
  const auto equals = [&](std::string_view key, std::string_view value) {
    const std::string* text = stored(operation, key);
    return text && *text == value;
  };
  const auto flag = [&](std::string_view key, bool value) {
    const std::string* text = stored(operation, key);
    return text && text_equals_bool(*text, value);
  };
  // Git's bytes are compared by their byte forms; a journal written before it kept them
  // only as display text.
  const std::string* forms = stored(operation, "rawExpectedStagedPaths");
  // The display text counts only when the byte forms are missing. With neither key stored the
  // paths do not match, even for an empty list.
  const std::string* texts = stored(operation, "expectedStagedPaths");
  const bool paths_match =
      forms ? *forms == staged_path_forms_json(request.expected_staged_paths)
            : texts && staged_paths_text_equals(*texts, request.expected_staged_paths);
  const std::string* head_oid = stored(operation, "expectedHeadOid");
  // Most keys must be present to match. Description and branch name may be missing, because
  // commit_parameters leaves them out when blank: a request with description "  " matches an
  // operation that has no such key.
  return equals("message", request.message) &&
         trimmed_matches(operation, "description", request.description) &&
         flag("amend", request.amend) && equals("profileId", request.profile_id) &&
         trimmed_matches(operation, "newBranchName", request.new_branch_name) &&
         flag("sign", request.sign) &&
         equals("expectedIndexTreeOid", request.expected_index_tree_oid) &&
         paths_match &&
         equals("expectedHeadRef", request.expected_head_ref) && head_oid &&
         optional_text_equals(request.expected_head_oid, *head_oid);
}

// Writes the request in the form the operation stores, which same_payload later reads back. Key
// names, the "true"/"false" words and the trimming must stay in step with that comparison, or an
// honest retry would be refused as a different payload.
orchestrator::ParameterMap commit_parameters(const CommitRequest& request) {
  orchestrator::ParameterMap parameters{
      {"requestId", request.request_id},
      {"message", request.message},
      {"amend", request.amend ? "true" : "false"},
      {"profileId", request.profile_id},
      {"sign", request.sign ? "true" : "false"},
      {"expectedIndexTreeOid", request.expected_index_tree_oid},
      {"expectedStagedPaths", staged_paths_json(request.expected_staged_paths)},
      {"rawExpectedStagedPaths", staged_path_forms_json(request.expected_staged_paths)},
      {"expectedHeadRef", request.expected_head_ref},
      {"expectedHeadOid", request.expected_head_oid.value_or("")},
      {"beforeHeadRef", request.expected_head_ref},
      {"expectedTree", request.expected_index_tree_oid},
  };
  // Without a commit at HEAD, beforeHead is left out altogether, whereas expectedHeadOid above is
  // stored as an empty string, which optional_text_equals reads back as none.
  if (request.expected_head_oid) parameters["beforeHead"] = *request.expected_head_oid;
  if (std::string description = trimmed(request.description); !description.empty())
    parameters["description"] = std::move(description);
  if (std::string branch = trimmed(request.new_branch_name); !branch.empty())
    parameters["newBranchName"] = std::move(branch);
  return parameters;
}

// Git's own words when it cannot name the author or committer of a commit.
bool says_identity_unknown(std::string_view stderr_text) {
  // Lowercased first because the phrases below are in lower case, so "Author identity unknown" is
  // found too.
  const std::string lowered = text::ascii_lowercase(stderr_text);
  return lowered.find("identity unknown") != std::string::npos ||
         lowered.find("unable to auto-detect email address") != std::string::npos ||
         lowered.find("empty ident name") != std::string::npos;
}

// An identity code of its own: the page reads it as a refusal the user can fix and retry, where
// VNT-OPERATION-0001 also names Git runs that may have done part of their work.
VntError author_identity_unknown_error(std::string_view git_said) {
  json::Value details = json::Value::object();
  details["recommendedCommand"] = "git_author_identity_set";
  // The promise that no commit was created holds because repository_commit runs the identity check
  // before commit_execute; calling it after Git has been dispatched would make this text untrue.
  return VntError::from_texts(
             "VNT-IDENTITY-0001", "Git does not know who is committing.",
             "No Git author name and email are set for this repository or for your account, "
             "so Git would refuse the commit: " +
                 std::string(git_said) + ".",
             "No commit was created, and the staged changes are unchanged.",
             "Set your Git author name and email in Settings, for this repository or for all "
             "of them, then commit again.")
      .with_details(details.dump());
}

}  // namespace

// Asks Git itself for both identities with "git var" instead of reading settings, so whatever
// sources Git consults are taken into account. Author comes first, and the first failure ends the
// check.
Result<void> Operations::commit_identity_check(const git::GitContext& context) {
  for (const char* ident : {"GIT_AUTHOR_IDENT", "GIT_COMMITTER_IDENT"}) {
    git::ConfigAccess access;
    // Turns a failed run into an error: Git's wording about an unknown identity gives the fixable
    // identity error, and everything else stays an ordinary command failure with the exit code and
    // the end of Git's output.
    access.word_failure = [ident](std::optional<std::int32_t> exit_code, std::string_view said) {
      if (says_identity_unknown(said))
        return author_identity_unknown_error(classify_git_stderr(said, exit_code));
      return git_command_failed_error(git::command_display_text({"var", ident}), exit_code,
                                      git::stderr_tail(said));
    };
    VNT_TRY_VOID(git::ops::git_var(context, ident, access));
  }
  return {};
}

// Only the exact words "true" and "false" can match; "True" or "1" equals neither value.
bool text_equals_bool(std::string_view text, bool value) {
  return text == (value ? "true" : "false");
}

// Sorts a copy, so the order in which paths were sent does not matter: {"b", "a"} and {"a", "b"}
// give the same text. Duplicates are kept, so {"a", "a"} differs from {"a"}.
std::string staged_paths_json(const std::vector<std::string>& paths) {
  std::vector<std::string> sorted = paths;
  std::sort(sorted.begin(), sorted.end());
  return json::to_json(sorted);
}

// Converts each path to its byte form before sorting, so the order is that of the forms and not of
// the paths. Both storing and comparing go through here, which keeps the two texts comparable.
std::string staged_path_forms_json(const std::vector<std::string>& paths) {
  std::vector<std::string> forms;
  forms.reserve(paths.size());
  for (const std::string& path : paths) forms.push_back(path_byte_form(path));
  return staged_paths_json(forms);
}

// Compares whole JSON texts without parsing, so it relies on the stored text having the sorting
// and layout that staged_paths_json produces.
bool staged_paths_text_equals(std::string_view text, const std::vector<std::string>& paths) {
  return text == staged_paths_json(paths);
}

// No value matches only the empty text, the way commit_parameters stores a missing
// expectedHeadOid.
bool optional_text_equals(const std::optional<std::string>& value, std::string_view text) {
  return value ? *value == text : text.empty();
}

// Derives the answer from the stored operation alone, without asking Git, so a first call and a
// later replay of the same record agree. An operation that has not ended gives an error, not a
// result.
Result<CommitResult> commit_outcome_from_operation(const OperationRecord& operation) {
  if (!terminal(operation.status))
    return commit_not_completed_error(operation,
                                      "the commit operation has not reached a terminal state");
  CommitResult result;
  result.operation_id = operation.id;
  result.status = operation.status;
  // Only these statuses may report a commit id. After a failure, rollback, compensation or
  // cancellation the id stays empty even if the operation lists affected refs.
  const bool may_have_landed = operation.status == OperationStatus::Succeeded ||
                               operation.status == OperationStatus::PartiallySucceeded ||
                               operation.status == OperationStatus::RequiresIntervention;
  if (may_have_landed && !operation.affected_refs.empty())
    result.oid = operation.affected_refs.front().after;
  // Success without a recorded id is not called verified, and without the passed check below its
  // outcome is Unknown.
  result.verified = operation.status == OperationStatus::Succeeded && result.oid.has_value();

  // Looks for a passed check whose description holds both phrases. This depends on the wording of
  // the validation text: rewording it where it is written would silently switch this evidence off.
  // It matters most for RequiresIntervention without an id, which then becomes NotCommitted
  // instead of Unknown.
  const bool destination_unchanged =
      std::any_of(operation.validation_results.begin(), operation.validation_results.end(),
                  [](const ValidationResult& check) {
                    return check.passed &&
                           check.description.find("compare-and-swap destination ref") !=
                               std::string::npos &&
                           check.description.find("unchanged") != std::string::npos;
                  });
  if (destination_unchanged) {
    result.outcome = result.oid ? CommitOutcome::Committed : CommitOutcome::NotCommitted;
  } else if (result.oid) {
    result.outcome = CommitOutcome::Committed;
  } else if (operation.status == OperationStatus::Failed ||
             operation.status == OperationStatus::RolledBack ||
             operation.status == OperationStatus::Compensated ||
             operation.status == OperationStatus::Cancelled) {
    result.outcome = CommitOutcome::NotCommitted;
  } else {
    // Reached without an id after Succeeded, PartiallySucceeded or RequiresIntervention: the
    // record proves neither that the commit landed nor that it did not.
    result.outcome = CommitOutcome::Unknown;
  }
  if (result.outcome == CommitOutcome::NotCommitted) result.redacted_error = operation.redacted_error;
  return result;
}

// Answers a repeated request id from the stored operation and never runs Git again. The payload is
// compared first, so an id reused for another commit is refused before anything about the earlier
// one is told.
Result<CommitResult> Operations::commit_request_replay(const CommitRequest& request,
                                                       const OperationRecord& operation) {
  if (!same_payload(request, operation)) return invalid_request_error(kPayloadDiffers);
  if (!terminal(operation.status)) {
    // Still marked as running: whether the commit landed is not known.
    CommitResult result;
    result.operation_id = operation.id;
    // The caller gets RequiresIntervention although the stored status is different, and the record
    // itself is not changed. Passing this operation to commit_outcome_from_operation would return
    // an error instead.
    result.status = OperationStatus::RequiresIntervention;
    return result;
  }
  // With no command on record, a Failed or Cancelled operation is answered as an error. The same
  // status with at least one recorded command goes on below and yields a result with an outcome.
  if (operation.status != OperationStatus::Succeeded &&
      operation.status != OperationStatus::RequiresIntervention &&
      operation.command_records.empty())
    return commit_not_completed_error(operation, "the commit was refused before Git was dispatched");
  return commit_outcome_from_operation(operation);
}

// Compares the repository as it is now with what the user reviewed. The cheap checks of the
// request's form come first, so a malformed request is refused without reading the repository
// status.
Result<void> Operations::commit_preconditions_check(const ResolvedRepository& resolved,
                                                    const CommitRequest& request) {
  if (!git::is_full_object_id(request.expected_index_tree_oid))
    return invalid_request_error("expectedIndexTreeOid must be a full Git tree object id");
  if (request.expected_head_oid && !git::is_full_object_id(*request.expected_head_oid))
    return invalid_request_error(
        "expectedHeadOid must be a full Git commit object id when provided");
  if (request.expected_head_ref != "HEAD" && !request.expected_head_ref.starts_with("refs/heads/"))
    return invalid_request_error(
        "expectedHeadRef must be a full refs/heads/* name or HEAD when detached");

  VNT_TRY(const git::RepositoryStatus status, git::ops::capture_status(resolved.context));
  // A missing tree id means unresolved conflicts. Returning here also guards the later comparison,
  // which dereferences the id.
  if (!status.index_tree_oid)
    return invalid_request_error(
        "the index contains unresolved conflicts and cannot be committed from this composer");

  std::vector<std::string> staged;
  staged.reserve(status.staged.size());
  for (const git::StatusEntry& entry : status.staged) staged.push_back(entry.path);
  // Both lists are sorted so that only their content counts. Neither is cleared of duplicates, so
  // a path sent twice but staged once is a mismatch.
  std::sort(staged.begin(), staged.end());
  std::vector<std::string> reviewed = request.expected_staged_paths;
  std::sort(reviewed.begin(), reviewed.end());

  // On a branch the full ref name must match, so "HEAD" is refused there; when HEAD is not on a
  // branch, only "HEAD" is accepted.
  const auto* branch = std::get_if<git::BranchHead>(&status.head);
  const bool head_ref_matches =
      branch ? request.expected_head_ref == branch->ref : request.expected_head_ref == "HEAD";
  // In a repository without a first commit the request must leave the id out; once a commit
  // exists, leaving it out is a mismatch.
  const bool head_oid_matches = status.head_oid
                                    ? request.expected_head_oid == status.head_oid
                                    : !request.expected_head_oid.has_value();
  // Paths alone are not enough: staging new content for the same file leaves the list equal but
  // changes the tree id.
  if (staged != reviewed || *status.index_tree_oid != request.expected_index_tree_oid ||
      !head_ref_matches || !head_oid_matches)
    return invalid_request_error(
        "the staged index or HEAD changed after this commit draft was prepared; refresh the "
        "repository status and review the staged diff before submitting a new request");
  return {};
}

// Plans and runs the commit under the lease the caller already holds. If the journal reports that
// the request id is taken, the answer comes from the operation that took it; any other failure is
// returned as it is.
Result<CommitResult> Operations::commit_execute(const orchestrator::RepositoryLease& lease,
                                                const ResolvedRepository& resolved,
                                                std::string_view repository_id,
                                                const CommitRequest& request) const {
  const OperationType type = request.amend ? OperationType::Amend : OperationType::Commit;
  const std::string_view intent = request.amend ? "Amend the tip commit" : "Commit staged changes";
  auto executed = orchestrator_->plan_and_execute_leased(lease, resolved.context, repository_id,
                                                        type, intent, commit_parameters(request));
  if (executed) return commit_outcome_from_operation(*executed);

  const std::optional<std::string> conflicting =
      journal::commit_request_conflict_error(executed.error());
  if (!conflicting) return std::move(executed).error();
  // Another request reserved the id between our look-up and our journal write.
  VNT_TRY(auto reserved,
          journal::find_commit_request(orchestrator_->journal(), repository_id, request.request_id));
  if (!reserved)
    return store_error("commit request reservation for " + request.request_id +
                       " disappeared after a conflict");
  // The id named by the conflict must be the one found now. Otherwise the reservation changed in
  // between, and replaying it could answer with the wrong operation.
  if (reserved->id != *conflicting)
    return store_error("commit request reservation changed from " + *conflicting + " to " +
                       reserved->id);
  return commit_request_replay(request, *reserved);
}

// Validates the request, takes the lease, looks for an earlier operation with the same request id,
// and only then checks the repository and commits. The order matters: a commit that landed has
// moved HEAD, so a retry that met the precondition check first would be refused as stale instead
// of getting its result.
Result<CommitResult> Operations::repository_commit(std::string_view repository_id,
                                                   const CommitRequest& sent) const {
  VNT_TRY(const ResolvedRepository resolved, resolve_repository(repository_id));
  // The reviewed paths as Git's bytes from here on, so that each is compared exactly.
  CommitRequest request = sent;
  VNT_TRY(request.expected_staged_paths,
          paths_given(sent.expected_staged_paths, sent.raw_expected_staged_paths));
  // From here the converted list is the only one, so no later step can pick up a second version of
  // the paths.
  request.raw_expected_staged_paths.reset();
  VNT_TRY_VOID(check_request_id(request.request_id));
  // Trimming serves this test only; the message is stored and compared exactly as sent, including
  // outer spaces.
  if (text::trim_unicode_whitespace(request.message).empty())
    return invalid_request_error("commit message must not be empty");
  if (request.profile_id != kProfileId)
    return invalid_request_error(
        "native commit profiles are not wired yet; profileId must be repository-git-config");
  // Leaving the branch name out is allowed, but a blank one is refused, since trimming would
  // otherwise turn it into no branch at all.
  if (request.new_branch_name && trimmed(request.new_branch_name).empty())
    return invalid_request_error("newBranchName must not be empty when provided");

  // Taken before the look-up and handed on to commit_execute, so that look-up, checks and commit
  // run under one lease.
  VNT_TRY(const orchestrator::RepositoryLease lease,
          orchestrator_->acquire_repository_lease(repository_id));
  const store::AppStore& journal = orchestrator_->journal();
  VNT_TRY(auto reserved, journal::find_commit_request(journal, repository_id, request.request_id));
  if (reserved) return commit_request_replay(request, *reserved);

  // The identity is asked for only once the draft still matches, so a stale draft is reported
  // before a missing name or email.
  auto checked = commit_preconditions_check(resolved, request);
  if (checked) checked = commit_identity_check(resolved.context);
  if (checked) return commit_execute(lease, resolved, repository_id, request);
  // A concurrent request may have committed under this id and so moved the repository.
  VNT_TRY(auto late, journal::find_commit_request(journal, repository_id, request.request_id));
  if (late) return commit_request_replay(request, *late);
  // No operation holds the id, so the refusal stands. Nothing was planned under it, and the same
  // id can be sent again once the cause is gone.
  return std::move(checked).error();
}

}  // namespace vnt::core
