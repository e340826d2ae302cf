#include <unistd.h>

#include "vantorel/base/text.h"
#include "vantorel/base/version.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/crypto/crypto.h"

namespace vnt::cloud {
namespace {

// The link's text as the answer has it; anything but a text is no link at all.
std::string text_or_empty(const json::Value& answer, std::string_view key) {
  const json::Value* value = answer.find(key);
  return value && value->is_string() ? value->as_string() : std::string();
}

}  // namespace

Result<std::string> device_name_to_send(std::string_view name) {
  if (!text::trim_unicode_whitespace(name).empty()) return validate_shown_name(name, "a device name");
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) == 0)
    if (auto named = validate_shown_name(host, "a device name")) return named;
  return std::string("Vantorel desktop");
}

Result<std::string> CloudSync::installation_id() const {
  // Two first starts make one identity: the second reads what the first wrote.
  SessionHold hold(installation_lock_);
  VNT_TRY(auto stored, read_setting("cloud", "installationId"));
  if (stored) {
    if (!installation_id_is_valid(*stored))
      return cloud_sync_error(
          "the local installation identity is corrupt; no sign-in request was sent");
    return *std::move(stored);
  }
  std::string made = crypto::uuid_v4();
  VNT_TRY_VOID(write_setting("cloud", "installationId", made));
  return made;
}

VntError CloudSync::abandon_start(std::string_view attempt_id, VntError failure) {
  cancel_sign_in(attempt_id);
  return failure;
}

bool CloudSync::pending_is(std::string_view attempt_id, std::string_view device_code) const {
  return pending_ && pending_->attempt_id == attempt_id && pending_->device_code &&
         *pending_->device_code == device_code;
}

bool CloudSync::sign_in_pending() const {
  SessionHold pending(pending_lock_);
  return pending_.has_value();
}

Result<json::Value> CloudSync::start_sign_in(std::string_view attempt_id,
                                             std::string_view device_name) {
  VNT_TRY_VOID(validate_attempt_id(attempt_id));
  // Checked before anything is recorded or sent.
  VNT_TRY(const std::string name, device_name_to_send(device_name));
  {
    SessionHold second = lock_second();
    SessionHold pending(pending_lock_);
    pending_ = PendingSignIn{std::string(attempt_id), std::nullopt, std::nullopt};
  }
  auto origin = cloud_api_base_url(endpoint_);
  if (!origin) return abandon_start(attempt_id, std::move(origin).error());
  auto domain = owned_cloud_domain(endpoint_);
  if (!domain) return abandon_start(attempt_id, std::move(domain).error());
  auto installation = installation_id();
  if (!installation) return abandon_start(attempt_id, std::move(installation).error());

  json::Value body = json::Value::object();
  body.set("deviceName", name);
  body.set("installationId", *installation);
  body.set("platform", platform_name());
  auto answer = transport_->post_json(*origin, cloud_api_path("/device/code"), body, std::nullopt);
  if (!answer) return abandon_start(attempt_id, std::move(answer).error());

  std::string link = text_or_empty(answer->body, "verificationUri");
  if (auto reason = check_approval_link(link, *domain))
    return abandon_start(attempt_id,
                         cloud_sync_error("the approval link this deployment returned is not "
                                          "one this app will open: it " +
                                          *reason));
  std::string device_code = text_or_empty(answer->body, "deviceCode");
  if (device_code.empty())
    return abandon_start(attempt_id, cloud_sync_error("the sign-in response carried no device code"));

  SessionHold pending(pending_lock_);
  // A cancel or a newer start during the request: that attempt is theirs now.
  if (!pending_ || pending_->attempt_id != attempt_id) return attempt_replaced_error();
  pending_->device_code = std::move(device_code);
  pending_->approval_link = std::move(link);
  return mask_device_secrets(std::move(answer->body), device_secrets());
}

Result<json::Value> CloudSync::poll_sign_in(std::string_view attempt_id,
                                            std::string_view device_code,
                                            std::string_view device_name) {
  VNT_TRY(SessionLockGuard coordination, lock_session());
  SessionHold second = lock_second();
  {
    SessionHold pending(pending_lock_);
    if (!pending_is(attempt_id, device_code)) return attempt_replaced_error();
  }
  // A failed request keeps the attempt: the caller polls again.
  VNT_TRY(const std::string name, device_name_to_send(device_name));
  VNT_TRY(std::string origin, cloud_api_base_url(endpoint_));
  json::Value body = json::Value::object();
  body.set("deviceCode", device_code);
  body.set("deviceName", name);
  VNT_TRY(CloudAnswer answer,
          transport_->post_json(origin, cloud_api_path("/device/token"), body, std::nullopt));

  // An answer of no known status is no answer: the attempt stays, as after a failed request.
  const std::optional<DeviceSignInStatus> known = device_sign_in_status(answer.body);
  if (!known)
    return cloud_sync_error("the sign-in poll answered with no status this app knows; the "
                            "sign-in is still waiting");
  const DeviceSignInStatus status = *known;
  {
    SessionHold pending(pending_lock_);
    if (!pending_is(attempt_id, device_code)) return attempt_replaced_error();
    // Nothing else can take the pending attempt meanwhile: every other change of it waits
    // for the second session lock this poll holds.
    if (status != DeviceSignInStatus::pending) pending_.reset();
  }
  if (status == DeviceSignInStatus::approved) {
    VNT_TRY(SignInGrant grant, read_sign_in_grant(answer.body, "approved sign-in", now_seconds()));
    VNT_TRY_VOID(persist_sign_in_grant(std::move(grant)));
    // The secrets stay in the credential store; the caller gets the rest.
    answer.body.erase("sessionToken");
    answer.body.erase("refreshToken");
  }
  // What else the service said passes on without a secret of ours, the new session's included.
  return mask_device_secrets(std::move(answer.body), device_secrets());
}

bool CloudSync::cancel_sign_in(std::string_view attempt_id) {
  SessionHold second = lock_second();
  SessionHold pending(pending_lock_);
  if (!pending_ || pending_->attempt_id != attempt_id) return false;
  pending_.reset();
  return true;
}

Result<std::optional<std::string>> CloudSync::open_sign_in_approval(
    std::optional<std::string_view> attempt_id,
    const std::function<std::optional<std::string>(std::string_view)>& open) const {
  VNT_TRY(std::string domain, owned_cloud_domain(endpoint_));
  SessionHold pending(pending_lock_);
  if (!pending_) return cloud_sync_error("there is no sign-in waiting to be approved");
  if (attempt_id && *attempt_id != pending_->attempt_id) return attempt_replaced_error();
  if (!pending_->approval_link) return cloud_sync_error("the sign-in has no approval link yet");
  if (auto reason = check_approval_link(*pending_->approval_link, domain))
    return cloud_sync_error("the approval link " + *reason);
  return open(*pending_->approval_link);
}

}  // namespace vnt::cloud
