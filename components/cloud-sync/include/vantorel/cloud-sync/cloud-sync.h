// The cloud account service: the transport of every request to the cloud service
// (cloud_transport.h), and the answer to one question for the code that writes settings:
// does the organization policy cached in app.db lock this setting?
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vantorel/app-store/app-store.h"
#include "vantorel/cloud-sync/cloud_transport.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/json/value.h"

namespace vnt::cloud {

// One element of the cached policy document's "lockedSettings".
struct LockedSetting {
  std::string group_id;
  std::string key;
  std::string value;
  std::string reason;  // empty when missing or not a text

  // None for an element to skip: not an object, or without a text "groupId", "key" or
  // "value".
  static std::optional<LockedSetting> from_json(const json::Value& element);
};

// Nothing when `document` lets the write of `value` (none: removing the setting) to
// group/key go ahead; otherwise VNT-POLICY-0001 naming the first entry, in array order, that
// pins the setting to another value. A "lockedSettings" that is missing or not an array
// locks nothing.
Result<void> policy_refuse_locked_setting(const json::Value& document, std::string_view group,
                                          std::string_view key,
                                          std::optional<std::string_view> value);

class CloudSync {
 public:
  // Holds its own copy of the handle; it shares the one connection.
  explicit CloudSync(store::AppStore store) : store_(std::move(store)) {}

  // Whether the cached organization policy ("cloud-policy"/"doc", unless "expiresAt" is not
  // later than now) lets the write go ahead. A document that is not JSON locks nothing.
  // Fails with VNT-POLICY-0001 for a locked setting, or VNT-STORE-0001 "cannot read
  // setting: …" when a row cannot be read. Locks the store once per row read; writes
  // nothing. Callable from any thread.
  Result<void> cached_organization_policy(std::string_view group, std::string_view key,
                                          std::optional<std::string_view> value) const;

 private:
  // The value of one settings row; none when the row is missing or holds NULL.
  Result<std::optional<std::string>> read_setting(std::string_view group,
                                                  std::string_view key) const;

  store::AppStore store_;
};

}  // namespace vnt::cloud
