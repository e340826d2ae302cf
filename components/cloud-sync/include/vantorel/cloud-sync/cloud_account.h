// The signed-in account's pieces that stand apart from CloudSync: the display-name rules, the
// account record read from the cached profile, and the one request that changes the profile.
// Included through the facade.
#pragma once

#include <string>
#include <string_view>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/json/value.h"

namespace vnt::cloud {

class CloudTransport;
struct CloudAnswer;

// The name as it is sent and stored: NFC, then refused when any character is a control (Cc)
// or format (Cf) character, then trimmed of the white space at both ends (U+0085 is not
// trimmed, U+FEFF would be but is refused first), and then it must hold a letter, number,
// punctuation or symbol and at most 64 scalar values. Refusals are VNT-OPERATION-0002 with
// one of the rule texts; none quotes the name. Text that is not UTF-8 is refused too. The
// character data is the system ICU's (Unicode 15.0 on Debian 12): a character assigned in a
// later version counts as unassigned, so it is no visible character.
Result<std::string> validate_display_name(std::string_view name);
// The same rules for another name the user gives, the refusals naming it (`what`, such as
// "a device name") in place of "a display name".
Result<std::string> validate_shown_name(std::string_view name, std::string_view what);

// The device name a sign-in sends: the caller's under the display name's rules, or, when it
// is empty once trimmed, this computer's host name (if it passes them) or "Vantorel desktop".
Result<std::string> device_name_to_send(std::string_view name);

// {"displayName","email","id","state":"signed-in"} from a cached profile: "userId" and
// "email" must be non-empty texts ("the cached profile carried no account id", "… no email
// address"), "displayName" any text ("the cached profile carried an invalid display name").
Result<json::Value> account_record_from_profile(json::Value profile);

// PUT "/v1/account/profile" with {"displayName": name} and the session token as bearer; the
// answer as the transport gave it (status below 400 and body), or its error.
Result<CloudAnswer> put_account_profile(CloudTransport& transport, std::string_view origin,
                                        std::string_view session_token, std::string_view name);

// VNT-CLOUD-0510 "the profile was updated by the service but could not be saved on this
// device: {}" (the write error's what-happened text).
VntError profile_save_error(const VntError& write_error);

}  // namespace vnt::cloud
