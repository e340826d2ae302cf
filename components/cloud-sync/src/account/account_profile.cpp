#include "vantorel/cloud-sync/cloud-sync.h"
#include "shared_names.h"

#include <algorithm>

namespace vnt::cloud {
namespace {

constexpr std::string_view kResponse = "profile update response";

}  // namespace

Result<json::Value> account_record_from_profile(json::Value profile) {
  VNT_TRY(std::string id, read_required_text(profile, {"userId"}, "cached profile", "account id"));
  VNT_TRY_VOID(read_required_text(profile, {"email"}, "cached profile", "email address"));
  const json::Value* name = profile.find("displayName");
  if (!name || !name->is_string())
    return cloud_sync_error("the cached profile carried an invalid display name");
  // The record is the profile less what it does not show, its name and email members kept
  // rather than made again: the page reads the account on every view.
  for (;;) {
    const json::Value::Object& members = profile.as_object();
    auto other = std::find_if(members.begin(), members.end(), [](const json::Member& member) {
      return member.key != "displayName" && member.key != "email";
    });
    if (other == members.end()) break;
    const std::string key = other->key;
    profile.erase(key);
  }
  profile.append_in_order("id", std::move(id));
  profile.append_in_order("state", "signed-in");
  return profile;
}

Result<CloudAnswer> put_account_profile(CloudTransport& transport, std::string_view origin,
                                        std::string_view session_token, std::string_view name) {
  json::Value body = json::Value::object();
  body.set("displayName", name);
  return transport.put_json(origin, cloud_api_path("/account/profile"), body, session_token);
}

VntError profile_save_error(const VntError& write_error) {
  return cloud_sync_error(
      "the profile was updated by the service but could not be saved on this device: " +
      write_error.what_happened);
}

Result<std::optional<json::Value>> CloudSync::cloud_account() const {
  SessionHold second = lock_second();
  Result<std::optional<json::Value>> none{std::optional<json::Value>()};
  VNT_TRY(bool stored, session_stored());
  if (!stored) return none;
  VNT_TRY(auto text, read_setting("cloud", "profile"));
  if (!text) return none;
  {
    std::lock_guard lock(account_record_lock_);
    // Emplaced, as GCC 12 takes a returned optional JSON value for uninitialised.
    if (account_record_ && account_record_->profile_text == *text) {
      none->emplace(account_record_->record);
      return none;
    }
  }
  VNT_TRY(json::Value profile, parse_cached_profile(*text));
  VNT_TRY(json::Value record, account_record_from_profile(std::move(profile)));
  {
    std::lock_guard lock(account_record_lock_);
    account_record_.emplace(AccountRecord{std::move(*text), record});
  }
  none->emplace(std::move(record));
  return none;
}

Result<json::Value> CloudSync::update_account_profile(std::string_view display_name) const {
  VNT_TRY(const std::string name, validate_display_name(display_name));

  // What the cached profile says before anything is sent, and whose session was in use.
  json::Value profile;
  std::string cached_email;
  std::string in_use;
  const SessionCheck check = [&](const broker::StoredSession& session) -> Result<void> {
    VNT_TRY(auto cached, cached_profile());
    if (!cached)
      return cloud_sync_error(
          "the signed-in account has no cached profile; sign in again before changing it");
    profile = std::move(*cached);
    VNT_TRY(std::string cached_id, read_required_text(profile, {"userId"}, "cached profile",
                                                      "cached account id"));
    VNT_TRY(cached_email, read_required_text(profile, {"email"}, "cached profile",
                                             "cached email address"));
    if (cached_id != session.user_id)
      return cloud_sync_error(
          "the cached account belongs to a different session; sign in again before changing it");
    return Ok{};
  };

  // Every session lock is held from here to the end, so the profile rewritten below is the
  // one the checks read; a refusal with VNT-CLOUD-0401 twice removes the sign-in only.
  VNT_TRY(SessionLockGuard coordination, lock_session());
  SessionHold first = lock_first();
  SessionHold second = lock_second();
  VNT_TRY(CloudAnswer answer,
          send_authorized_held(
              [&](std::string_view origin, const broker::StoredSession& session, bool) {
                in_use = session.user_id;
                return put_account_profile(*transport_, origin, session.session_token, name);
              },
              check));

  if (answer.status < 200 || answer.status > 299)
    return cloud_sync_error("the account service refused the profile update with HTTP " +
                            std::to_string(answer.status));
  VNT_TRY(std::string answered_id,
          read_required_text(answer.body, {"user", "id"}, kResponse, "account id"));
  if (answered_id != in_use)
    return cloud_sync_error("the profile update response belongs to a different account");
  VNT_TRY(std::string answered_email,
          read_required_text(answer.body, {"user", "email"}, kResponse, "email address"));
  if (answered_email != cached_email)
    return cloud_sync_error(
        "the profile update response changed the account email; no local profile was updated");
  VNT_TRY(std::string answered_name,
          read_required_text(answer.body, {"user", "displayName"}, kResponse, "display name"));
  if (answered_name != name)
    return cloud_sync_error("the profile update response did not confirm the requested display name");

  // The compact writer cannot fail on a parsed value: its text is the profile, keys sorted.
  profile.set("displayName", name);
  if (auto saved = write_setting("cloud", "profile", profile.dump()); !saved)
    return profile_save_error(saved.error());
  return account_record_from_profile(std::move(profile));
}

}  // namespace vnt::cloud
