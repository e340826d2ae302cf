/*
 * Sends one request to the cloud gateway under the stored session and turns the reply into a JSON
 * body or an error. gateway_request passes send_authorized a callback that makes the call;
 * send_authorized takes the session locks, and send_authorized_held runs the callback once, then a
 * second time after a forced refresh if the first attempt failed as unauthorized. If the forced
 * refresh or the second send is refused as unauthorized too, the stored sign-in is removed.
 * Secrets are masked in the body before its code or summary is read.
 */
#include "vantorel/cloud-sync/cloud-sync.h"
#include "shared_names.h"
#include "vantorel/log/log.h"

namespace vnt::cloud {
namespace {

constexpr std::string_view kNotFound = "VNT-CLOUD-0404";

// None for a missing key and for a member that is no string alike, so a malformed error body falls
// back to the fixed texts in gateway_request.
std::optional<std::string> text_member(const json::Value& body, std::string_view key) {
  const json::Value* member = body.find(key);
  if (!member || !member->is_string()) return std::nullopt;
  return member->as_string();
}

// False for a null pointer, so a post without a body takes the plain post_json path on both sends.
bool is_empty_object(const json::Value* body) {
  return body && body->is_object() && body->size() == 0;
}

}  // namespace

// Gives back the refusal it was handed once the sign-in is gone; if the removal fails, that error
// takes its place.
VntError CloudSync::clear_rejected_sign_in(VntError refusal) const {
  // What the log says names neither the session nor the request.
  log::warn(kLogTarget, "cloud session rejected twice; sign-in removed from this device");
  if (auto cleared = clear_stored_sign_in(); !cleared) return std::move(cleared).error();
  return refusal;
}

Result<CloudAnswer> CloudSync::send_authorized(const AuthorizedSend& send,
                                               const SessionCheck& check) const {
  // All three holds last until the return, so the refresh, both sends and a removal of the sign-in
  // run under them.
  VNT_TRY(SessionLockGuard coordination, lock_session());
  SessionHold first = lock_first();
  SessionHold second = lock_second();
  return send_authorized_held(send, check);
}

// Expects the caller to hold the session locks, as send_authorized does.
Result<CloudAnswer> CloudSync::send_authorized_held(const AuthorizedSend& send,
                                                    const SessionCheck& check) const {
  VNT_TRY_VOID(refresh_session(false));
  VNT_TRY(auto stored, read_stored_session());
  if (!stored) return cloud_sign_in_required_error();
  if (check) VNT_TRY_VOID(check(*stored));
  VNT_TRY(std::string origin, cloud_api_base_url(endpoint_));

  auto answer = send(origin, *stored, false);
  // An answer of any HTTP status counts as delivered and goes back as it is; only an error with
  // the unauthorized code leads to a second try.
  if (answer || answer.error().code != kUnauthorized) return answer;

  if (auto refreshed = refresh_session(true); !refreshed) {
    if (refreshed.error().code == kUnauthorized)
      return clear_rejected_sign_in(std::move(refreshed).error());
    return std::move(refreshed).error();
  }
  // Read again because the refresh may have replaced the tokens; the copy in hand is the one just
  // refused.
  VNT_TRY(stored, read_stored_session());
  if (!stored) return cloud_sign_in_required_error();
  auto again = send(origin, *stored, true);
  if (!again && again.error().code == kUnauthorized)
    return clear_rejected_sign_in(std::move(again).error());
  return again;
}

Result<json::Value> CloudSync::gateway_request(std::string_view path, GatewaySend send,
                                               const json::Value* body,
                                               std::string_view label) const {
  const std::string target = cloud_api_path(path);
  // The session's tokens as sent, every other secret the device holds and anything shaped
  // like a credential: what the gateway echoes of them never reaches the page.
  std::vector<std::string> sent;
  VNT_TRY(CloudAnswer answer,
          send_authorized([&](std::string_view origin, const broker::StoredSession& session,
                              bool again) -> Result<CloudAnswer> {
            const std::string_view token = session.session_token;
            // Recorded on each send, since the refresh between two sends can change the tokens:
            // after a retry the list holds both pairs, four texts.
            sent.push_back(session.session_token);
            sent.push_back(session.refresh_token);
            switch (send) {
              case GatewaySend::get_json: return transport_->get_json(origin, target, token);
              case GatewaySend::delete_: return transport_->delete_(origin, target, token);
              case GatewaySend::post_json:
                // An empty body goes out afresh on the second send; any other the same again.
                if (again && is_empty_object(body))
                  return post_empty_json_object(*transport_, origin, target, token);
                return transport_->post_json(origin, target, body ? *body : json::Value::object(),
                                             token);
            }
            return transport_->get_json(origin, target, token);
          }));

  std::vector<std::string> held = device_secrets();
  sent.insert(sent.end(), std::make_move_iterator(held.begin()), std::make_move_iterator(held.end()));
  // Must come before the error below is built, because its texts are taken from this body.
  answer.body = mask_peer_json(std::move(answer.body), sent);
  // Not-found first, so that a 2xx carrying the code is one.
  if (answer.status == 404 || text_member(answer.body, "code") == kNotFound)
    return cloud_not_found_error(
        text_member(answer.body, "summary").value_or("The cloud resource does not exist."),
        text_member(answer.body, "recommendedAction")
            .value_or("Refresh the authoritative list and retry."));
  if (answer.status >= 200 && answer.status <= 299) return std::move(answer.body);
  return cloud_sync_error("the gateway refused " + std::string(label) + " with HTTP " +
                          std::to_string(answer.status));
}

}  // namespace vnt::cloud
