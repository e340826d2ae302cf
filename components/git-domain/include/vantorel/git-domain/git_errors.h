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

// The one-line cause of a failed Git command, from what it wrote on standard error:
// the first plain line plus every fatal/error/warning line, cut to 240 characters.
std::string classify_git_stderr(std::string_view failure_text, std::optional<int32_t> exit_code);

}  // namespace vnt
