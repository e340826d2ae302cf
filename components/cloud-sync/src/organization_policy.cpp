/*
 * Decides from the cached organization policy whether a setting may take a value, and reads the
 * organization id from the same document. cached_policy_document loads the text and its expiry
 * from the settings and gives none when the text is absent, expired or not JSON; the other two
 * methods build on it. Without a document no setting is locked, but a failed settings read is
 * passed on as an error.
 */
#include "vantorel/cloud-sync/cloud-sync.h"
#include "shared_names.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/json/json.h"
#include "vantorel/log/log.h"

namespace vnt::cloud {

// None unless group, key and value are all texts; the caller then skips that one element and still
// honours the rest of the list.
std::optional<LockedSetting> LockedSetting::from_json(const json::Value& element) {
  const json::Value* group = element.find("groupId");
  const json::Value* key = element.find("key");
  const json::Value* value = element.find("value");
  if (!group || !group->is_string() || !key || !key->is_string() || !value || !value->is_string()) {
    return std::nullopt;
  }
  LockedSetting entry{group->as_string(), key->as_string(), value->as_string(), {}};
  // A missing or non-text reason leaves the field empty and does not undo the lock.
  if (const json::Value* reason = element.find("reason"); reason && reason->is_string()) {
    entry.reason = reason->as_string();
  }
  return entry;
}

// Refuses a change when an entry locks the same group and key to another value: a lock on "dark"
// refuses "light" and lets "dark" through. Without a value, any entry for the pair refuses.
Result<void> policy_refuse_locked_setting(const json::Value& document, std::string_view group,
                                          std::string_view key,
                                          std::optional<std::string_view> value) {
  const json::Value* locked = document.find("lockedSettings");
  if (!locked || !locked->is_array()) return Ok{};
  for (const json::Value& element : locked->as_array()) {
    std::optional<LockedSetting> entry = LockedSetting::from_json(element);
    if (!entry || entry->group_id != group || entry->key != key) continue;
    // Goes on rather than returning, so a later entry for the same pair with a different value
    // still refuses.
    if (value && *value == entry->value) continue;
    return policy_locked_setting_error(entry->group_id, entry->key, entry->value, entry->reason);
  }
  return Ok{};
}

Result<std::optional<json::Value>> CloudSync::cached_policy_document() const {
  Result<std::optional<json::Value>> found{std::optional<json::Value>()};
  VNT_TRY(auto document_text, read_setting("cloud-policy", "doc"));
  if (!document_text) return found;
  // A document stored without an expiry stays in force, and an expiry equal to the present time
  // already counts as passed.
  VNT_TRY(auto expires_at, read_setting("cloud-policy", "expiresAt"));
  // Compared as texts, byte by byte: a date alone sorts before every time of that day.
  if (expires_at && *expires_at <= options_.now_utc()) return found;
  auto document = json::parse(*document_text);
  if (!document) {
    // Still fail-open, but never silently: the reason names a position, never the text.
    log::warn(kLogTarget, "cached organization policy is not valid JSON; no setting is locked",
              {log::Field("reason", document.error().message)});
    return found;
  }
  found->emplace(std::move(document).value());
  return found;
}

Result<void> CloudSync::cached_organization_policy(std::string_view group, std::string_view key,
                                                   std::optional<std::string_view> value) const {
  VNT_TRY(auto document, cached_policy_document());
  if (!document) return Ok{};
  return policy_refuse_locked_setting(*document, group, key, value);
}

Result<std::optional<std::string>> CloudSync::cached_organization_id() const {
  VNT_TRY(auto document, cached_policy_document());
  const json::Value* id = document ? document->find("orgId") : nullptr;
  if (!id || !id->is_string() || id->as_string().empty()) return std::optional<std::string>();
  return std::optional<std::string>(id->as_string());
}

}  // namespace vnt::cloud
