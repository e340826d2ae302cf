/*
 * Converts Repository records to and from JSON, and folds the result of a remote access check into
 * the stored RemoteInfo.
 */
#include "vantorel/git-domain/records.h"
#include "vantorel/git-domain/records_json.h"

namespace vnt {

std::string Repository::to_catalogue_json() const { return json::to_json(*this); }

Expected<Repository, json::ReadError> Repository::from_catalogue_json(std::string_view text) {
  return json::from_json<Repository>(text);
}

JsonValue Repository::to_json_value() const { return json::to_value(*this); }

void RemoteInfo::apply_access_check(const RemoteAccessCheck& check) {
  is_reachable = check.reachable;
  // A check that reports no default branch keeps the one already known.
  if (check.default_branch) default_branch = check.default_branch;
  switch (check.status) {
    case RemoteAccessStatus::Ok: auth_state = RemoteAuthState::Ok; break;
    case RemoteAccessStatus::AccessDenied:
    case RemoteAccessStatus::CredentialsRequired: auth_state = RemoteAuthState::Missing; break;
    case RemoteAccessStatus::CredentialsExpired: auth_state = RemoteAuthState::Expired; break;
    // Other statuses leave auth_state at its earlier value, while reachability and last_access are
    // still updated.
    default: break;
  }
  last_access = check;
}

}  // namespace vnt
