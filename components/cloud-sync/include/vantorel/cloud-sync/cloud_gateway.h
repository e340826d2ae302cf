// The provider gateway's pieces that stand apart from CloudSync: the one browser
// authorization in progress, the checks of every value that goes into a gateway path, and
// the check of the browser destination the gateway hands back. Included through the facade.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vantorel/git-domain/git-domain.h"

namespace vnt::cloud {

// The public web hosts of the two providers whose pages an authorization may open.
inline constexpr std::string_view kGithubWebHost = "github.com";
inline constexpr std::string_view kGitlabWebHost = "gitlab.com";

// The browser authorization that waits for the user, accepted from a start's answer.
struct PendingProviderAuthorization {
  std::string attempt_id;         // passed `validate_gateway_id`
  std::string provider;           // "github", "gitlab" or "github-app"
  std::string authorization_url;  // passed `check_authorization_destination` for `provider`
};

// How a gateway request goes out: the transport operation the frame calls.
enum class GatewaySend { get_json, post_json, delete_ };

// The identifier as given when it has 1 to 128 bytes, each an ASCII letter, digit, '-' or
// '_'; otherwise VNT-OPERATION-0002 "invalid {label} id". Such an id needs no escaping in a
// path.
Result<std::string> validate_gateway_id(std::string_view id, std::string_view label);
// 1 to 32 ASCII digits, the first not '0'; otherwise VNT-OPERATION-0002 "invalid {label} id".
Result<std::string> validate_provider_repository_id(std::string_view id, std::string_view label);
// None for no cursor (absent or empty), the cursor for 1 to 32 ASCII digits (a leading '0'
// allowed), otherwise VNT-OPERATION-0002 "invalid provider page cursor".
Result<std::optional<std::string>> parse_provider_page_cursor(
    std::optional<std::string_view> cursor);
// Exactly "open", "closed", "merged" or "all"; otherwise "invalid pull request state".
Result<void> validate_pull_request_state(std::string_view state);

// Nothing when `url` is the one browser page of `provider`: "github-app" the app installation
// page (https://github.com/apps/…/installations/new?…state=…), "github" the OAuth page
// (https://github.com/login/oauth/authorize?…), "gitlab" the OAuth page
// (https://gitlab.com/oauth/authorize?…). Another provider text is VNT-OPERATION-0002
// "browser authorization is available for github or gitlab cloud only"; a URL that breaks
// a rule is VNT-CLOUD-0510 "the provider authorization response carried an unexpected
// browser destination", one the URL policy cannot read that policy's VNT-OPERATION-0002.
Result<void> check_authorization_destination(std::string_view provider, std::string_view url);

}  // namespace vnt::cloud
