/*
 * Carries reads, writes and deletes of single secrets to a CredentialAccess and turns each
 * AccessStatus into a value, Ok or a VntError. Failures of the access calls pass through
 * refused(), which logs the store's reason before it builds the error. read_raw hands back bytes
 * as they are, and read adds a UTF-8 check on top of it. Each call that reaches the store holds
 * the lock for its entry name until it returns.
 */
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
  // Only a timeout puts result.detail into the returned error; for a refusal the detail goes to
  // the log alone.
  if (result.status == AccessStatus::timed_out) {
    log::warn(kLogTarget, "the OS credential store did not answer in time",
              {log::Field("action", action), log::Field("entry", name),
               log::Field("reason", result.detail)});
    return os_store_timeout(action, result.detail);
  }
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

VntError os_store_timeout(std::string_view action, std::string_view detail) {
  return VntError::from_texts(
      "VNT-OPERATION-0001", "The system keyring did not answer in time.",
      "the OS credential store did not answer the " + std::string(action) + " (" +
          std::string(detail) +
          "): the keyring may be locked and waiting for an unlock prompt that has not "
          "appeared, or its service is not responding",
      "Nothing else was changed; your repositories, local work and the other stored "
      "credentials are untouched.",
      "Unlock the system keyring (or restart its service), then retry.");
}

Result<std::optional<std::string>> CredentialStore::read(std::string_view name) {
  VNT_TRY(std::optional<std::string> bytes, read_raw(name));
  // The result is the same text as for a denied read, but without a log line, since refused() is
  // bypassed. An absent entry skips the check and stays an empty optional.
  if (bytes && !text::is_valid_utf8(*bytes)) return os_store_refusal("read");
  return bytes;
}

OsCredentialStore::OsCredentialStore(std::shared_ptr<credentials::CredentialAccess> access)
    : access_(std::move(access)) {}

Result<void> OsCredentialStore::write(std::string_view name, std::string_view secret) {
  // read_provider_connection already holds credential_lock_for(name) when it reaches this class,
  // so the order is that lock first, then this one.
  std::lock_guard lock(secret_store_lock_for(name));
  const AccessResult result = access_->write_secret(name, secret);
  // "No entry" after a write means the item did not come to exist: a refusal as well.
  if (result.status != AccessStatus::done) return refused("write", name, result);
  return Ok{};
}

Result<std::optional<std::string>> OsCredentialStore::read_raw(std::string_view name) {
  std::lock_guard lock(secret_store_lock_for(name));
  AccessResult result = access_->read_secret(name);
  // Tested before the general failure check, because an absent entry is a normal answer to a read
  // and not a refusal.
  if (result.status == AccessStatus::no_entry) return std::optional<std::string>();
  if (result.status != AccessStatus::done) return refused("read", name, result);
  return std::optional<std::string>(std::move(result.bytes));
}

Result<void> OsCredentialStore::delete_entry(std::string_view name) {
  std::lock_guard lock(secret_store_lock_for(name));
  const AccessResult deleted = access_->delete_secret(name);
  // no_entry falls through on purpose: deleting an absent entry goes on to the read-back and ends
  // in Ok.
  if (deleted.status == AccessStatus::failed || deleted.status == AccessStatus::timed_out)
    return refused("delete", name, deleted);
  // A reported success is not taken as proof. The read-back runs under the same lock, and only
  // no_entry counts as deleted; done means the secret can still be read.
  const AccessResult after = access_->read_secret(name);
  if (after.status == AccessStatus::no_entry) return Ok{};
  // Names the action "read", because the read-back is the call that failed, although the caller
  // asked for a delete.
  if (after.status != AccessStatus::done) return refused("read", name, after);
  return git_operation_error("credential-store",
                             "the OS credential store reported success but the credential is "
                             "still present");
}

}  // namespace vnt::broker
