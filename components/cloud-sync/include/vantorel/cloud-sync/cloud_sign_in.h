// The device sign-in's pieces that stand apart from CloudSync: the one pending attempt, the
// checks of the ids and of the approval link the service returns, and the sign-out's result.
// Included through the facade.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/json/value.h"

namespace vnt::cloud {

// The one device sign-in in progress. The device code and the approval link are set together,
// once the start succeeded; until then only the attempt id is known.
struct PendingSignIn {
  std::string attempt_id;
  std::optional<std::string> device_code;
  std::optional<std::string> approval_link;  // passed `check_approval_link` when it was set
};

// What a token answer's "status" means here; compared exactly.
enum class DeviceSignInStatus { approved, denied, expired, pending };
// "pending" and "slow_down" are pending; none for any other text, for no text, and for an
// answer that is no object: no status the service is known to send.
std::optional<DeviceSignInStatus> device_sign_in_status(const json::Value& answer);

// VNT-OPERATION-0002 "the sign-in attempt id is not a valid opaque identifier" unless the id
// has 8 to 128 characters, each an ASCII letter, digit, '-' or '_'.
Result<void> validate_attempt_id(std::string_view attempt_id);
// 16 to 128 characters of the same kinds.
bool installation_id_is_valid(std::string_view installation_id);
// VNT-CLOUD-0510 "this sign-in attempt was cancelled or replaced by a newer one".
VntError attempt_replaced_error();

// None when `link` is an approval link this program opens: "https://", a host that is
// `domain` or under it, the path "/device/authorize", no query, and the fragment
// "code=" and a user code. Otherwise the first broken rule's reason, completing a sentence
// that begins with "it" ("must be an https URL").
std::optional<std::string> check_approval_link(std::string_view link, std::string_view domain);
// None for two groups of four characters of "ABCDEFGHJKMNPQRSTUVWXYZ23456789" joined by '-';
// otherwise the reason, in the same form.
std::optional<std::string> check_user_code(std::string_view code);

// The outcome of a sign-out that removed the sign-in from this device.
struct SignOutResult {
  // Whether a logout was sent and the service answered it with 2xx; never for a device that
  // held no session, where nothing was sent.
  bool remote_session_revoked = false;
  // Whether a session (readable or not) was stored when the sign-out began.
  bool session_stored = true;
  // Why it was not revoked.
  std::optional<std::string> remote_error;

  // {"localCredentialCleared":true,"note":…,"remoteError":…,"remoteSessionRevoked":…}.
  json::Value to_json() const;
};

}  // namespace vnt::cloud
