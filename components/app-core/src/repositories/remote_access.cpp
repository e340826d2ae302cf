// Keeping each catalogue entry's remote list current and its learned state truthful: what
// the program learned about reaching a remote survives only while that remote is unchanged,
// and every write merges against the row as it is stored at that moment.
#include "vantorel/app-core/repositories.h"

#include <string>
#include <utility>
#include <vector>

#include "vantorel/app-core/app-core.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/repo-discovery/repo-discovery.h"

namespace vnt::core {
namespace {

constexpr std::string_view kAccepted = "The remote accepted the Git operation.";

bool same_remote(const RemoteInfo& a, const RemoteInfo& b) {
  return a.name == b.name && a.url_redacted == b.url_redacted &&
         a.push_url_redacted == b.push_url_redacted;
}

// The fresh listing, each remote carrying what was learned about the same remote before.
std::vector<RemoteInfo> with_learned_state(std::vector<RemoteInfo> fresh,
                                           const std::vector<RemoteInfo>& stored) {
  for (RemoteInfo& remote : fresh) {
    for (const RemoteInfo& known : stored) {
      if (!same_remote(remote, known)) continue;
      remote.is_reachable = known.is_reachable;
      remote.default_branch = known.default_branch;
      remote.auth_state = known.auth_state;
      remote.last_access = known.last_access;
      break;
    }
  }
  return fresh;
}

// Applies the check to the first remote of that name; none when no remote has it.
discovery::catalogue::RemotesMerge applying(const RemoteAccessCheck& check) {
  return [&check](const std::vector<RemoteInfo>& stored)
             -> std::optional<std::vector<RemoteInfo>> {
    std::vector<RemoteInfo> remotes = stored;
    for (RemoteInfo& remote : remotes) {
      if (remote.name != check.remote) continue;
      remote.apply_access_check(check);
      return remotes;
    }
    return std::nullopt;
  };
}

// Replaces the stored remotes by a fresh listing that keeps what was learned before, with
// `check` applied on top when given: one write, so no reader sees the list without the check.
Result<Repository> store_fresh_remotes(const store::AppStore& store, const git::GitContext& ctx,
                                       std::string_view repository_id,
                                       const RemoteAccessCheck* check) {
  // A listing that failed says nothing about the remotes: nothing is replaced.
  VNT_TRY(std::vector<RemoteInfo> fresh, discovery::open::read_remotes_checked(ctx));
  return discovery::catalogue::merge_remotes(
      store, repository_id,
      [&fresh, check](const std::vector<RemoteInfo>& stored)
          -> std::optional<std::vector<RemoteInfo>> {
        std::vector<RemoteInfo> merged = with_learned_state(fresh, stored);
        if (check) {
          if (auto checked = applying(*check)(merged)) merged = std::move(*checked);
        }
        if (merged == stored) return std::nullopt;
        return merged;
      });
}

bool is_remote_operation(OperationType type) {
  return type == OperationType::Fetch || type == OperationType::Pull ||
         type == OperationType::Push || type == OperationType::ForcePush;
}

// The last non-blank standard-error summary, else the operation's error, else nothing.
std::string failure_text(const OperationRecord& operation) {
  for (auto it = operation.command_records.rbegin(); it != operation.command_records.rend();
       ++it) {
    if (it->stderr_summary && !text::trim_unicode_whitespace(*it->stderr_summary).empty())
      return *it->stderr_summary;
  }
  return operation.redacted_error.value_or("");
}

}  // namespace

Result<Repository> Repositories::refresh_catalogue_remotes(std::string_view repository_id) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  return store_fresh_remotes(store_, resolved.context, repository_id, nullptr);
}

Result<void> Repositories::record_remote_access(std::string_view repository_id,
                                                const OperationRecord& operation) const {
  if (!is_remote_operation(operation.type)) return Ok{};
  const auto remote = operation.input_parameters.find("remote");
  if (remote == operation.input_parameters.end() ||
      text::trim_unicode_whitespace(remote->second).empty())
    return Ok{};

  RemoteAccessCheck check;
  if (operation.status == OperationStatus::Succeeded) {
    check = {remote->second, true, RemoteAccessStatus::Ok, std::string(kAccepted), std::nullopt};
  } else {
    check = git::classify_remote_failure(remote->second, failure_text(operation));
    // A failure that names no network or credential problem teaches nothing about the remote.
    if (check.status == RemoteAccessStatus::Failed) return Ok{};
  }
  VNT_TRY(auto entry, discovery::catalogue::get_repository(store_, repository_id));
  if (!entry) return repository_not_catalogued_error(repository_id);
  VNT_TRY_VOID(
      discovery::catalogue::merge_remotes(store_, repository_id, applying(check)));
  return Ok{};
}

Result<RemoteAccessCheck> Repositories::repository_test_remote(std::string_view repository_id,
                                                               std::string_view remote) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  VNT_TRY(RemoteAccessCheck check, git::ops::test_remote(resolved.context, remote));
  VNT_TRY_VOID(store_fresh_remotes(store_, resolved.context, repository_id, &check));
  emit_repository_changed(repository_id, std::nullopt);
  return check;
}

}  // namespace vnt::core
