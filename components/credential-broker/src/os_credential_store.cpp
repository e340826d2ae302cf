#include <mutex>
#include <string>

#include "refusals.h"
#include "vantorel/base/text.h"
#include "vantorel/credential-broker/credential-broker.h"
#include "vantorel/log/log.h"

namespace vnt::broker {
namespace {

using credentials::AccessResult;
using credentials::AccessStatus;

constexpr std::string_view kLogTarget = "credential_broker";

// The refusal, with the store's own reason in the log (it names no secret).
VntError refused(std::string_view action, std::string_view name, const AccessResult& result) {
  log::warn(kLogTarget, "the OS credential store refused a call",
            {log::Field("action", action), log::Field("entry", name),
             log::Field("reason", result.detail)});
  return os_store_refusal(action);
}

}  // namespace

VntError os_store_refusal(std::string_view action) {
  return git_operation_error("credential-store", "the OS credential store refused the " +
                                                     std::string(action) +
                                                     " (it may be locked, unavailable, or "
                                                     "access may have been denied)");
}

Result<std::optional<std::string>> CredentialStore::read(std::string_view name) {
  VNT_TRY(std::optional<std::string> bytes, read_raw(name));
  if (bytes && !text::is_valid_utf8(*bytes)) return os_store_refusal("read");
  return bytes;
}

OsCredentialStore::OsCredentialStore(std::shared_ptr<credentials::CredentialAccess> access)
    : access_(std::move(access)) {}

Result<void> OsCredentialStore::write(std::string_view name, std::string_view secret) {
  std::lock_guard lock(secret_store_lock_for(name));
  const AccessResult result = access_->write_secret(name, secret);
  // "No entry" after a write means the item did not come to exist: a refusal as well.
  if (result.status != AccessStatus::done) return refused("write", name, result);
  return Ok{};
}

Result<std::optional<std::string>> OsCredentialStore::read_raw(std::string_view name) {
  std::lock_guard lock(secret_store_lock_for(name));
  AccessResult result = access_->read_secret(name);
  if (result.status == AccessStatus::no_entry) return std::optional<std::string>();
  if (result.status == AccessStatus::failed) return refused("read", name, result);
  return std::optional<std::string>(std::move(result.bytes));
}

Result<void> OsCredentialStore::delete_entry(std::string_view name) {
  std::lock_guard lock(secret_store_lock_for(name));
  const AccessResult deleted = access_->delete_secret(name);
  if (deleted.status == AccessStatus::failed) return refused("delete", name, deleted);
  const AccessResult after = access_->read_secret(name);
  if (after.status == AccessStatus::no_entry) return Ok{};
  if (after.status == AccessStatus::failed) return refused("read", name, after);
  return git_operation_error("credential-store",
                             "the OS credential store reported success but the credential is "
                             "still present");
}

}  // namespace vnt::broker
