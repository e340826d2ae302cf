/*
 * Runs browser authorization with a provider through the gateway, keeping one pending attempt at a
 * time. A start call asks the gateway for an attempt; accept_authorization_attempt checks it and
 * stores it in authorization_, which is read and written under authorization_lock_. The caller
 * gets the attempt's id back and passes it on to open the stored URL or to ask for the status. A
 * status other than pending clears the attempt.
 */
#include "vantorel/cloud-sync/cloud-sync.h"

namespace vnt::cloud {
namespace {

constexpr std::string_view kAttemptLabel = "provider authorization attempt";
constexpr std::string_view kStartContext = "provider authorization response";

VntError no_longer_pending() {
  return cloud_sync_error("this provider authorization attempt is no longer pending");
}

}  // namespace

// Every check comes before the store, so a bad answer leaves an earlier pending attempt in place.
// The result carries the id, kind and expiry but not the URL, which stays in authorization_.
Result<json::Value> CloudSync::accept_authorization_attempt(const json::Value& answer,
                                                            std::string_view provider,
                                                            std::string_view kind) {
  const json::Value* attempt = answer.find("attempt");
  if (!attempt) return cloud_sync_error("provider authorization response carried no attempt");
  VNT_TRY(std::string id, read_required_text(*attempt, {"state"}, kStartContext, "attempt id"));
  VNT_TRY_VOID(validate_gateway_id(id, kAttemptLabel));
  VNT_TRY(std::string url,
          read_required_text(*attempt, {"authorizationUrl"}, kStartContext, "authorization URL"));
  VNT_TRY_VOID(check_authorization_destination(provider, url));
  VNT_TRY(std::string expires_at,
          read_required_text(*attempt, {"expiresAt"}, kStartContext, "expiry"));

  json::Value result = json::Value::object();
  result.set("expiresAt", std::move(expires_at));
  result.set("kind", kind);
  // Must come before `id` is moved below, or the result would carry a moved-from string.
  result.set("stateId", id);
  // The store replaces any earlier attempt, whose id is refused from then on.
  SessionHold pending(authorization_lock_);
  authorization_ =
      PendingProviderAuthorization{std::move(id), std::string(provider), std::move(url)};
  return result;
}

Result<json::Value> CloudSync::gateway_authorization_start(std::string_view provider) {
  if (provider != "github" && provider != "gitlab")
    return invalid_request_error(
        "browser authorization is available for github or gitlab cloud only");
  const json::Value body = json::Value::object();
  VNT_TRY(json::Value answer,
          gateway_request("/oauth/" + std::string(provider) + "/start", GatewaySend::post_json,
                          &body, "provider authorization start"));
  return accept_authorization_attempt(answer, provider, provider);
}

// Stored as "github-app", the name the destination check gets here and again on opening, while the
// result reports kind "github".
Result<json::Value> CloudSync::gateway_app_installation_start() {
  const json::Value body = json::Value::object();
  VNT_TRY(json::Value answer, gateway_request("/oauth/github-app/start", GatewaySend::post_json,
                                              &body, "provider app installation start"));
  return accept_authorization_attempt(answer, "github-app", "github");
}

Result<json::Value> CloudSync::gateway_authorization_status(std::string_view attempt_id) {
  VNT_TRY(std::string id, validate_gateway_id(attempt_id, kAttemptLabel));
  {
    // Held for this check alone, so a start or an open need not wait for the request below.
    SessionHold pending(authorization_lock_);
    if (!authorization_ || authorization_->attempt_id != id) return no_longer_pending();
  }
  VNT_TRY(json::Value answer, gateway_request("/oauth/attempts/" + id, GatewaySend::get_json,
                                              nullptr, "provider authorization status"));
  const json::Value* attempt = answer.find("attempt");
  const json::Value* status = attempt ? attempt->find("status") : nullptr;
  if (!status || !status->is_string())
    return cloud_sync_error("provider authorization status carried no attempt state");
  // Any other word ends the attempt, even one unknown here; a missing or non-string status has
  // already returned an error and left it pending.
  if (status->as_string() != "pending") {
    SessionHold pending(authorization_lock_);
    // A start meanwhile made a newer attempt pending: that one stays.
    if (authorization_ && authorization_->attempt_id == id) authorization_.reset();
  }
  return answer;
}

Result<std::optional<std::string>> CloudSync::open_provider_authorization(
    std::string_view attempt_id,
    const std::function<std::optional<std::string>(std::string_view)>& open) const {
  VNT_TRY_VOID(validate_gateway_id(attempt_id, kAttemptLabel));
  // Held until `open` returns, so no start can swap the attempt between the id check and the use
  // of its URL.
  SessionHold pending(authorization_lock_);
  VNT_TRY(auto stored, read_stored_session());
  if (!stored) return cloud_sign_in_required_error();
  if (!authorization_ || authorization_->attempt_id != attempt_id) return no_longer_pending();
  VNT_TRY_VOID(check_authorization_destination(authorization_->provider,
                                               authorization_->authorization_url));
  return open(authorization_->authorization_url);
}

// Returns a copy made under the lock, so later changes to authorization_ do not reach it; empty
// when nothing is pending.
std::optional<PendingProviderAuthorization> CloudSync::pending_provider_authorization() const {
  SessionHold pending(authorization_lock_);
  return authorization_;
}

}  // namespace vnt::cloud
