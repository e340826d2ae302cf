// Constructors of the errors that Git runs and operations raise. Each fills its fixed texts;
// callers pass only the values the texts leave open.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vantorel/git-domain/error.h"

namespace vnt {

VntError git_not_found_error();
VntError git_version_unrecognized_error(std::string_view version_text);
// `exit_code` is absent when the process ended by a signal.
VntError git_command_failed_error(std::string_view command, std::optional<int32_t> exit_code,
                                  std::string_view failure_text);
VntError git_timeout_error(std::string_view command, uint64_t timeout_secs);
VntError git_output_cap_error(std::string_view command, uint64_t cap_bytes);
VntError no_working_tree_error();

VntError operation_in_flight_error(std::string_view repo_id);
// `label` is a lower-case phrase such as "conflict resolution".
VntError git_operation_error(std::string_view label, std::string_view detail);
VntError invalid_request_error(std::string_view detail);
// The id that makes a resent plan or commit request harmless: 1-128 ASCII letters, digits,
// "-" or "_", else VNT-OPERATION-0002 naming that rule.
Result<void> check_request_id(std::string_view id);
VntError confirmation_expired_error();
VntError branch_leased_error(std::string_view branch, std::string_view holder);
VntError cancelled_error(std::string_view label);
VntError needs_review_error(std::string_view risk_level);
VntError index_locked_error(std::string_view lock_path);
VntError operation_not_found_error(std::string_view operation_id);
VntError diff_changed_error();
VntError conflict_changed_error();
VntError remote_config_runs_program_error(std::string_view config_key);
// A remote-tracking ref that a read needs and the repository lacks: nothing to correct in the
// request, the remote has to be fetched first (VNT-OPERATION-0001).
VntError remote_ref_missing_error(std::string_view ref, std::string_view remote);

// The one-line cause of a failed Git command, from what it wrote on standard error:
// the first plain line plus every fatal/error/warning line with the lines that go on with an
// error's message (the files it names, at most ten, and what Git asks for), cut to 240
// characters besides the file names.
std::string classify_git_stderr(std::string_view failure_text, std::optional<int32_t> exit_code);

// What a person can do about a failed Git run, as Git's own words tell it. `OpenDoctor` only
// where they say the repository is damaged.
enum class FailureAdvice {
  ReviewAndRetry,
  CommitOrStash,
  MoveUntracked,
  FetchRemote,
  WaitForLock,
  OpenDoctor,
};

// Read from the text of a failure: Git's standard error, a cause or an error's texts.
FailureAdvice failure_advice(std::string_view failure_text);
// "review-and-retry", "commit-or-stash", "move-untracked", "fetch-remote", "wait-for-lock",
// "open-doctor".
std::string_view failure_advice_name(FailureAdvice advice);
// The recommended action of that advice, one sentence.
std::string_view failure_advice_text(FailureAdvice advice);

}  // namespace vnt
