// Constructors of the error codes of every area other than GIT-RUNTIME and OPERATION. Each
// fills its fixed texts; callers pass only the values the texts leave open. None can fail.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/error.h"

namespace vnt {

struct PolicyDecision;  // policy.h
struct Repository;      // records.h

// SHARE. Paths are shown through share_rules::display_path, so control characters in them
// reach a message only escaped.
// `reason` is the SharePathRejection message.
VntError share_path_rejected_error(std::string_view path, std::string_view reason);
VntError share_rule_conflict_error(std::string_view path);
VntError share_too_many_rules_error();
VntError share_rules_too_large_error();
VntError share_empty_error();

// CLOUD.
VntError cloud_sign_in_required_error();
// `message` is both the summary and what happened; `action` the recommended action.
VntError cloud_not_found_error(std::string_view message, std::string_view action);
VntError cloud_unavailable_error(std::string_view cause);
VntError cloud_sync_error(std::string_view detail);

// REPO-DISCOVERY.
VntError repository_not_catalogued_error(std::string_view repo_id);
// Details: the existing entry as a generic JSON value.
VntError repository_already_catalogued_error(const Repository& existing);
VntError not_a_repository_error(std::string_view folder_path);
// `reason` completes the sentence "… was rejected: {reason}."
VntError folder_refused_error(std::string_view folder_path, std::string_view reason);
VntError repository_missing_on_disk_error(std::string_view path);
VntError folder_unreadable_error(std::string_view folder_path, std::string_view cause);
VntError folder_access_refused_error(std::string_view folder_path);
// A repository Git itself refuses, told from Git's own words (`git_text`, its standard error):
// VNT-REPO-DISCOVERY-0007 for a format this Git cannot read (an unknown extension, a newer
// format version), VNT-REPO-DISCOVERY-0008 for a folder owned by another user, with the
// safe.directory command line Git printed; none when the text says neither.
std::optional<VntError> repository_refused_error(std::string_view command,
                                                 std::string_view git_text);
bool is_repository_refused_error(const VntError& error);

// POLICY. An empty `reason` leaves the reason part out.
VntError policy_locked_setting_error(std::string_view group, std::string_view key,
                                     std::string_view locked_value, std::string_view reason);
// One summary line per decision, joined with "; "; details: the decisions as a JSON array.
VntError policy_approval_required_error(const std::vector<PolicyDecision>& decisions);
VntError policy_blocked_error(const std::vector<PolicyDecision>& decisions);

// PROVIDER.
VntError provider_unreachable_error(std::string_view cause);
VntError provider_auth_failed_error(std::string_view detail);
VntError provider_rate_limited_error(uint64_t wait_secs);
VntError provider_not_found_error(std::string_view detail);

// REMOTE. A `commits_behind` of 0 means the remote itself rejected the push.
VntError remote_ahead_error(std::string_view branch, uint32_t commits_behind);
VntError remote_moved_error(std::string_view branch);

// HISTORY.
VntError history_session_missing_error();
VntError history_session_expired_error();
VntError history_changed_error();
VntError history_too_large_error(uint32_t bound);
VntError history_offset_out_of_range_error(uint32_t offset, uint32_t captured);

// AI. `feature` and `provider` as the caller names them.
VntError ai_unavailable_error();
VntError ai_disabled_error();
VntError ai_content_prohibited_error(std::string_view feature);
VntError ai_provider_not_configured_error(std::string_view provider);
VntError ai_consent_required_error(std::string_view feature);
VntError ai_feature_off_error(std::string_view feature);

// STORE: every database failure; `detail` names the failing step and the message.
VntError store_error(std::string_view detail);
// STORE, refusals of a start: another back end holds the data folder's lock file; the disk
// of the data folder has no room left (`detail` is the failure that met it); app.db is empty
// or no SQLite database while its folder still holds the app's data. `backups` are the paths
// of the pre-migration backups beside it, newest first (none: the action says so).
VntError data_folder_in_use_error(std::string_view folder, std::string_view lock_file);
VntError data_folder_full_error(std::string_view folder, std::string_view detail);
VntError app_db_unreadable_error(std::string_view path, bool empty,
                                 const std::vector<std::string>& backups);

}  // namespace vnt
