/*
 * Checks the identifiers, answers and links that a device sign-in handles, and renders the outcome
 * of a sign-out as JSON. The two text checks, check_approval_link and check_user_code, return
 * nothing when the text passes and otherwise a reason worded to follow the caller's "it" or "the
 * approval link". The link check takes the link apart from left to right and ends by passing the
 * code to check_user_code.
 */
#include "vantorel/base/text.h"
#include "vantorel/cloud-sync/cloud-sync.h"

namespace vnt::cloud {
namespace {

constexpr std::string_view kApprovalPath = "/device/authorize";
// Leaves out I, L, O, 0 and 1, which are easily misread. Lower-case letters are refused as well.
constexpr std::string_view kUserCodeAlphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";

// Lengths are in bytes and both ends are included, so a shortest of 8 admits 8 to 128. Only ASCII
// letters, digits, '-' and '_' pass, which a hyphenated UUID satisfies.
bool opaque_id(std::string_view text, std::size_t shortest) {
  if (text.size() < shortest || text.size() > 128) return false;
  for (char c : text) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

}  // namespace

std::optional<DeviceSignInStatus> device_sign_in_status(const json::Value& answer) {
  const json::Value* status = answer.find("status");
  if (!status || !status->is_string()) return std::nullopt;
  const std::string& text = status->as_string();
  if (text == "approved") return DeviceSignInStatus::approved;
  if (text == "denied") return DeviceSignInStatus::denied;
  if (text == "expired") return DeviceSignInStatus::expired;
  // slow_down is still waiting, so poll_sign_in keeps the attempt. The match is exact, and an
  // unknown status gives nullopt instead of a guess, which also keeps the attempt.
  if (text == "pending" || text == "slow_down") return DeviceSignInStatus::pending;
  return std::nullopt;
}

Result<void> validate_attempt_id(std::string_view attempt_id) {
  if (!opaque_id(attempt_id, 8))
    return invalid_request_error("the sign-in attempt id is not a valid opaque identifier");
  return Ok{};
}

bool installation_id_is_valid(std::string_view installation_id) {
  return opaque_id(installation_id, 16);
}

VntError attempt_replaced_error() {
  return cloud_sync_error("this sign-in attempt was cancelled or replaced by a newer one");
}

std::optional<std::string> check_user_code(std::string_view code) {
  const auto dash = text::find_byte('-', code);
  if (!dash) return "must be two groups separated by a dash";
  if (*dash != 4 || code.size() != 9) return "must be four characters, a dash, then four";
  for (char c : code)
    if (c != '-' && kUserCodeAlphabet.find(c) == std::string_view::npos)
      return "contains a character no user code can contain";
  return std::nullopt;
}

std::optional<std::string> check_approval_link(std::string_view link, std::string_view domain) {
  if (text::contains_unicode_whitespace(link) || text::contains_control_character(link))
    return "contains whitespace or a control character";
  constexpr std::string_view scheme = "https://";
  if (!link.starts_with(scheme)) return "must be an https URL";
  const std::string_view rest = link.substr(scheme.size());
  // Looked for in everything after the scheme, before the host is split off, so the host taken
  // below cannot differ from the one a client reads.
  if (text::find_byte('\\', rest)) return "contains a backslash, which a client reads as a path separator";
  if (text::find_byte('?', rest)) return "contains a query; the code must use a fragment";
  const auto slash = text::find_byte('/', rest);
  if (!slash) return "must have the path " + std::string(kApprovalPath);
  const std::string_view host = rest.substr(0, *slash);
  if (auto reason = check_owned_cloud_origin(std::string(scheme) + std::string(host), domain))
    return reason;

  // With "/device/authorize#code=ABCD-2345" after the host, after starts at "device", the hash is
  // at index 16 and the path before it is "device/authorize". The comparison is exact, so a
  // trailing slash is refused.
  const std::string_view after = rest.substr(*slash + 1);
  const auto hash = text::find_byte('#', after);
  const std::string_view path = hash ? after.substr(0, *hash) : after;
  if ("/" + std::string(path) != kApprovalPath)
    return "must have the path " + std::string(kApprovalPath) + ", not /" + std::string(path);
  if (!hash) return "carries no code, so the page could not show anything";
  const std::string_view fragment = after.substr(*hash + 1);
  constexpr std::string_view parameter = "code=";
  if (!fragment.starts_with(parameter) || text::find_byte('&', fragment.substr(parameter.size())))
    return "must carry exactly one parameter, code";
  return check_user_code(fragment.substr(parameter.size()));
}

json::Value SignOutResult::to_json() const {
  json::Value out = json::Value::object();
  // Can be a constant because sign_out returns a result only once the credential has been deleted;
  // a failed deletion is returned as an error.
  out.set("localCredentialCleared", true);
  out.set("note", remote_session_revoked ? "Signed out on this device and the session was revoked."
                  : !session_stored
                      ? "This device held no session, so there was none to revoke on the server."
                      : "Signed out on this device. The session could not be revoked on the "
                        "server and stays valid until it expires: revoke it from another "
                        "device if this one may be compromised.");
  // Null when there is no remote error, so the key is present in either case.
  out.set("remoteError", remote_error ? json::Value(*remote_error) : json::Value());
  out.set("remoteSessionRevoked", remote_session_revoked);
  return out;
}

}  // namespace vnt::cloud
