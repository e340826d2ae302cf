/*
 * Connects a GitHub or GitLab account from a token in the request, either as a new connection or
 * in place of a stored one. connect_token asks the provider who the token belongs to before it
 * settles on an id, because reconnect_target compares that identity with the stored row. Nothing
 * is stored until the last step, save_connection_with_credential, so a refusal before it leaves
 * tokens and rows unchanged.
 */
#include <string>
#include <utility>

#include "credential_steps.h"
#include "identity_read.h"
#include "vantorel/base/text.h"

namespace vnt::core::providers {
namespace {

constexpr std::string_view kSameServerText = "a reconnect must keep the same provider and server";

constexpr std::string_view kGatewayConnectionText =
    "this browser-authorized connection must be reconnected through the provider gateway";

struct ChosenId {
  std::string id;
  std::optional<std::string> created_at;  // none: now
};

// The stored connection being reconnected, checked against what the token turned out to be.
Result<ChosenId> reconnect_target(const ProviderService& service, const std::string& replacing,
                                  ProviderKind kind, const std::string& origin_display,
                                  const std::string& web_base, const pa::ProviderIdentity& user) {
  VNT_TRY(auto stored, service.connection_store().connection_by_id(replacing));
  if (!stored) {
    // No row came back, so the full list is asked as well: a gateway connection gets its own
    // message, and another id is reported as missing.
    VNT_TRY(const bool gateway, held_by_gateway(service, replacing));
    if (gateway) return invalid_request_error(kGatewayConnectionText);
    return provider_connection_missing_error(replacing);
  }
  if (stored->kind != kind) return invalid_request_error(kSameServerText);
  VNT_TRY(auto stored_origin, parse_provider_base_url(stored->origin));
  if (stored_origin.fmt_display() != origin_display) return invalid_request_error(kSameServerText);
  VNT_TRY(auto stored_base, pa::normalize_provider_base_url(stored->origin));
  if (stored_base != web_base) return invalid_request_error(kSameServerText);
  if (!same_provider_identity(stored->provider_user_id, stored->login, user)) {
    return invalid_request_error(
        "this token belongs to a different provider identity; add it as a separate account");
  }
  if (stored->credential_location == pa::CredentialLocation::Gateway) {
    return invalid_request_error(kGatewayConnectionText);
  }
  // Braced initialisers are evaluated left to right, so id is copied before *stored is moved away.
  // As arguments of an ordinary function call the order would be open, and id could be read after
  // the move.
  return ChosenId{stored->id, take_connection_created_at(std::move(*stored))};
}

}  // namespace

Result<pa::ProviderConnection> connect_token(const ProviderService& service,
                                             const ProviderTokenConnectRequest& request) {
  // The trimmed text is both tried against the provider and stored, so a newline pasted along with
  // the token does not reach the keyring.
  const std::string token(text::trim_unicode_whitespace(request.token));
  if (token.empty()) return invalid_request_error("the provider token is empty");
  if (request.kind != ProviderKind::Github && request.kind != ProviderKind::Gitlab) {
    return invalid_request_error("token connections currently support GitHub and GitLab");
  }
  VNT_TRY(auto endpoints, service.endpoints().provider_endpoints(request.kind, request.base_url));
  VNT_TRY(auto web_base, pa::normalize_provider_base_url(endpoints.web_base_url));
  VNT_TRY(auto origin, parse_provider_base_url(web_base));
  const std::string origin_display = origin.fmt_display();

  VNT_TRY(auto user, read_provider_user(service, request.kind, endpoints, token));

  // A new id without a date stands for a first connection, and value_or(now) below dates it. A
  // reconnect overwrites both fields with the stored id and created_at.
  ChosenId chosen{new_provider_account_id(), std::nullopt};
  if (request.replacing_connection_id) {
    VNT_TRY(chosen, reconnect_target(service, *request.replacing_connection_id, request.kind,
                                     origin_display, web_base, user.identity));
  }
  const std::string now = service.now_text();
  auto record = local_connection_record(
      std::move(chosen.id), request.kind, web_base, user.identity,
      pa::AuthMethod::PersonalAccessToken, std::move(user.organizations),
      chosen.created_at.value_or(now), now);
  VNT_TRY_VOID(save_connection_with_credential(service, record, token));
  return record;
}

}  // namespace vnt::core::providers
