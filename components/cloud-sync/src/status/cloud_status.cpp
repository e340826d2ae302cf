#include "vantorel/cloud-sync/cloud-sync.h"
#include "shared_names.h"
#include "vantorel/log/log.h"

namespace vnt::cloud {
namespace {

constexpr std::string_view kNote =
    "Local Git work never depends on this state; only cloud features degrade.";

// The session part's working values.
struct Check {
  std::optional<broker::StoredSession> held;
  bool online = false;
  bool requires_reauth = false;
  std::optional<std::string> session_error;
};

// How a session probe ended.
enum class Probe { online, rejected, unauthorised, offline };

// The probe answer's checks, in order; the first failing one's text.
std::optional<std::string> probe_mismatch(const json::Value& body,
                                          const broker::StoredSession& held) {
  auto user = read_required_text(body, {"user", "id"}, "session probe", "user id");
  if (!user) return user.error().what_happened;
  std::optional<std::string> device;
  if (const json::Value* found = body.find("deviceId"); found && !found->is_null()) {
    if (!found->is_string() || found->as_string().empty())
      return std::string("the session probe carried an invalid device id");
    device = found->as_string();
  }
  if (*user != held.user_id) return std::string("the session probe belongs to a different account");
  if (device != held.device_id) return std::string("the session probe belongs to a different device");
  return std::nullopt;
}

}  // namespace

Result<std::optional<std::string>> CloudSync::cached_account_id_or_none() const {
  auto account = cached_account_id();
  // A profile that cannot be read describes no account either.
  if (!account && account.error().code == "VNT-CLOUD-0510") return std::optional<std::string>();
  return account;
}

Result<bool> CloudSync::capsule_sync_enabled() const {
  VNT_TRY(auto value, read_setting("cloud", "capsuleSync"));
  return value == std::optional<std::string>("on");
}

Result<json::Value> CloudSync::status() const {
  // A sign-in or sign-out a stop caught half done is settled before anything is reported.
  VNT_TRY_VOID(finish_unfinished_changes());
  VNT_TRY(SessionLockGuard coordination, lock_session());
  VNT_TRY(std::string origin, cloud_api_base_url(endpoint_));
  Check check;
  VNT_TRY(auto first_read, read_stored_session());
  if (!first_read) {
    // Account rows without a session describe no sign-in: the device is signed out.
    VNT_TRY(auto profile, read_setting("cloud", "profile"));
    if (profile) VNT_TRY_VOID(clear_cloud_account_settings());
  }
  if (first_read) {
    SessionHold first = lock_first();
    SessionHold second = lock_second();
    VNT_TRY(check.held, read_stored_session());
    // A session whose account rows are missing, or name another account, was never stored
    // by a finished sign-in: it is removed, never refreshed or probed.
    if (check.held) {
      VNT_TRY(auto account, cached_account_id_or_none());
      if (account != check.held->user_id) {
        log::warn(kLogTarget, "removed a stored session that no account rows describe");
        VNT_TRY_VOID(credentials_->delete_entry(kSessionEntry));
        VNT_TRY_VOID(clear_cloud_account_settings());
        check.held.reset();
      }
    }

    // Removes the sign-in after a rejection; the working values follow.
    auto sign_out = [&](std::string error) -> Result<void> {
      VNT_TRY_VOID(clear_stored_sign_in());
      check.held.reset();
      check.session_error = std::move(error);
      check.requires_reauth = true;
      return Ok{};
    };
    // After a refresh that failed otherwise than unauthorised: what is stored now is held.
    auto keep_what_is_stored = [&](std::string error) -> Result<void> {
      VNT_TRY(check.held, read_stored_session());
      check.session_error = std::move(error);
      if (!check.held) check.requires_reauth = true;
      return Ok{};
    };
    // One refresh; true when the probe is to follow with the session stored after it.
    auto refresh = [&](bool force) -> Result<bool> {
      auto refreshed = refresh_session(force);
      if (refreshed) {
        VNT_TRY(check.held, read_stored_session());
        return check.held.has_value();
      }
      if (refreshed.error().code == kUnauthorized) {
        VNT_TRY_VOID(sign_out(refreshed.error().what_happened));
        return false;
      }
      VNT_TRY_VOID(keep_what_is_stored(refreshed.error().what_happened));
      return false;
    };

    bool probe = check.held.has_value();
    if (probe) {
      VNT_TRY(bool due, refresh_due());
      if (due) {
        VNT_TRY(probe, refresh(false));
      }
    }
    for (int attempt = 0; probe && attempt < 2; ++attempt) {
      probe = false;
      auto answer = transport_->get_json(origin, cloud_api_path("/session"),
                                         check.held->session_token);
      std::optional<VntError> unauthorised;
      if (answer && answer->status >= 200 && answer->status <= 299) {
        if (auto mismatch = probe_mismatch(answer->body, *check.held)) {
          VNT_TRY_VOID(sign_out(*std::move(mismatch)));
        } else {
          check.online = true;
        }
      } else if (answer && answer->status == 401) {
        unauthorised = cloud_sign_in_required_error();
      } else if (answer) {
        check.session_error =
            "the session check was refused with HTTP " + std::to_string(answer->status);
      } else if (answer.error().code == kUnauthorized) {
        unauthorised = std::move(answer).error();
      } else {
        check.session_error = answer.error().what_happened;
      }
      if (!unauthorised) break;
      if (attempt == 0) {
        VNT_TRY(probe, refresh(true));
      } else {
        VNT_TRY_VOID(sign_out(unauthorised->what_happened));
      }
    }
  }

  json::Value document = json::Value::object();
  document.set("state", !check.held ? "signed-out" : check.online ? "online" : "offline");
  document.set("baseUrl", origin);
  VNT_TRY(bool capsule_sync, capsule_sync_enabled());
  document.set("capsuleSync", capsule_sync);
  VNT_TRY(auto last_sync, read_setting("cloud", "lastSyncAt"));
  document.set("lastSyncAt", last_sync ? json::Value(*last_sync) : json::Value());
  VNT_TRY(std::uint32_t queued, audit::count_queued(store_));
  document.set("auditQueuePending", queued);
  document.set("requiresReauth", check.requires_reauth);
  document.set("sessionError",
               check.session_error ? json::Value(*check.session_error) : json::Value());
  document.set("note", kNote);
  return document;
}

}  // namespace vnt::cloud
