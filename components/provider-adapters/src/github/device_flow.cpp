/*
 * Signs a user in through GitHub's OAuth device flow. start_device_flow obtains the codes and
 * timing, the user enters user_code at verification_uri, and the caller then repeats
 * poll_device_flow with the device_code until it returns something other than Pending or SlowDown.
 * Both calls go through web_, which sends no token. Nothing about the attempt is kept in the
 * client, so the caller holds the codes, does the waiting and watches the expiry.
 */
#include "vantorel/provider-adapters/github.h"

#include <algorithm>
#include <string>

#include "common/json_terms.h"
#include "vantorel/ai-gateway/ai-gateway.h"
#include "vantorel/base/text.h"
#include "vantorel/credential-broker/credential-broker.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::provider_adapters {
namespace {

// GitHub's OAuth endpoints answer form-encoded unless JSON is asked for.
const ProviderHttpClient::Headers& json_accept() {
  static const ProviderHttpClient::Headers headers{{"Accept", "application/json"}};
  return headers;
}

// The error text as a debug rendering shows it: Some("…") with quotes, backslashes and
// control characters escaped, or None.
std::string described_error(const std::optional<std::string>& error) {
  if (!error) return "None";
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "Some(\"";
  for (char c : *error) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += "\\u{";
          if (byte >= 0x10) out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0xF]);
          out += "}";
        } else {
          out.push_back(c);
        }
    }
  }
  out += "\")";
  return out;
}

}  // namespace

// An unset, empty or non-UTF-8 variable all give nullopt, so a caller has one case to handle when
// no usable client id is configured.
std::optional<std::string> github_device_client_id(const http::EnvironmentReader& environment) {
  auto value = environment(std::string(kGitHubDeviceClientIdVariable));
  if (!value || value->empty() || !text::is_valid_utf8(*value)) return std::nullopt;
  return value;
}

Result<GitHubDeviceAuthorization> GitHubClient::start_device_flow(
    std::string_view client_id) const {
  const ProviderHttpClient::Headers form{{"client_id", std::string(client_id)},
                     {"scope", std::string(kGitHubDeviceScope)}};
  VNT_TRY(ProviderResponse response, web_.post_form("/login/device/code", form, json_accept()));
  VNT_TRY(json::Value value, parse_provider_json(response.body));
  GitHubDeviceAuthorization authorization;
  // Made up locally and not sent to GitHub; it lets the application name this attempt without
  // using the device code.
  authorization.attempt_id = "df-" + crypto::uuid_v4();
  VNT_TRY(authorization.device_code, required_json_string(value, "device_code"));
  VNT_TRY(authorization.user_code, required_json_string(value, "user_code"));
  VNT_TRY(authorization.verification_uri, required_json_string(value, "verification_uri"));
  // GitHub's interval can lengthen the wait but not take it below the minimum: if the minimum were
  // 5, an answer of 1 would give 5 and an answer of 10 would stay 10. Without an interval the
  // field keeps its default.
  if (const auto interval = unsigned_member(value, "interval"))
    authorization.interval_secs = std::max(*interval, kGitHubMinPollIntervalSecs);
  authorization.expires_in_secs =
      unsigned_member(value, "expires_in").value_or(kGitHubDefaultDeviceLifetimeSecs);
  return authorization;
}

Result<GitHubDevicePoll> GitHubClient::poll_device_flow(std::string_view client_id,
                                                        std::string_view device_code) const {
  const ProviderHttpClient::Headers form{{"client_id", std::string(client_id)},
                     {"device_code", std::string(device_code)},
                     {"grant_type", std::string(kGitHubDeviceGrantType)}};
  VNT_TRY(ProviderResponse response,
          web_.post_form("/login/oauth/access_token", form, json_accept()));
  VNT_TRY(json::Value value, parse_provider_json(response.body));
  using Kind = GitHubDevicePoll::Kind;
  // A token settles the poll, so it is looked for before any error. GitHub reports an unfinished
  // sign-in as an error word in the body of a successful response, which is why the outcome is
  // read from the JSON and not from the HTTP status.
  if (auto token = string_member(value, "access_token"))
    return GitHubDevicePoll{Kind::Authorized, std::move(*token)};
  const auto error = string_member(value, "error");
  // A missing error is nullopt, matches none of these words and ends in the failure below,
  // described as None. Pending and SlowDown mean the flow is still open; after SlowDown the caller
  // has to poll less often.
  if (error == "authorization_pending") return GitHubDevicePoll{Kind::Pending, {}};
  if (error == "slow_down") return GitHubDevicePoll{Kind::SlowDown, {}};
  if (error == "expired_token") return GitHubDevicePoll{Kind::Expired, {}};
  if (error == "access_denied") return GitHubDevicePoll{Kind::Denied, {}};
  // The provider's own word, masked like every text it sends back.
  return provider_unreachable_error(ai_gateway::mask_peer_text(
      "unexpected device-flow response: " + described_error(error), broker::held_secrets()));
}

}  // namespace vnt::provider_adapters
