// Checking a provider connection: whether the stored credential still signs in as the
// connected identity, with the account and credential states it finds stored.
#include <string>
#include <utility>

#include "credential_steps.h"
#include "identity_read.h"
#include "vantorel/credential-broker/credential-broker.h"
#include "vantorel/app-core/providers_json.h"

namespace vnt::core::providers {
namespace {

constexpr std::string_view kMissingCredentialText =
    "The credential is missing from the OS credential store.";
constexpr std::string_view kOtherIdentityText =
    "The credential authenticates a different provider identity.";

struct Outcome {
  pa::ConnectionState state = pa::ConnectionState::Connected;
  std::optional<std::string> message;
};

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// The state a failed identity read stands for; none when the failure is no verdict on the
// connection (rate limits, refused endpoints, unsupported kinds) and must be returned.
std::optional<pa::ConnectionState> classify(const VntError& error) {
  std::string lowered = error.summary + " " + error.what_happened;
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  using S = pa::ConnectionState;
  if (error.code == "VNT-PROVIDER-0001") {
    const bool tls = contains(lowered, "certificate") || contains(lowered, " tls") ||
                     contains(lowered, "ssl");
    return tls ? S::TlsError : S::Unreachable;
  }
  if (error.code == "VNT-PROVIDER-0002") {
    if (contains(lowered, "sso")) return S::SsoRequired;
    if (contains(lowered, "scope") || contains(lowered, "forbidden")) return S::InsufficientScope;
    return S::Expired;
  }
  if (error.code == "VNT-PROVIDER-0004") return S::ReconnectRequired;
  return std::nullopt;
}

// A migrated row that matched by its login gets the provider's immutable id, so that later
// tests and reconnects compare ids. A refusal (another connection already has that identity)
// leaves the row as it was: the identity matched all the same, and the next test tries again.
void adopt_immutable_id(const ProviderService& service, pa::ProviderConnection& stored,
                        const pa::ProviderIdentity& user) {
  if (stored.provider_user_id == user.id) return;
  pa::ProviderConnection adopted = stored;
  adopted.provider_user_id = user.id;
  if (service.connection_store().save_local_connection(adopted)) stored = std::move(adopted);
}

}  // namespace

Result<ProviderConnectionTest> test_connection(const ProviderService& service,
                                               std::string_view connection_id) {
  VNT_TRY(auto found, service.connection_store().connection_by_id(connection_id));
  if (!found) {
    return invalid_request_error("unknown provider connection \"" + std::string(connection_id) +
                                 "\"");
  }
  pa::ProviderConnection connection = std::move(*found);
  const std::string now = service.now_text();
  if (connection.credential_location == pa::CredentialLocation::Gateway) {
    return invalid_request_error(kGatewayHeldText);
  }
  VNT_TRY(auto token, service.broker().read_provider_connection(
                          connection.id, connection.kind, connection.login));

  Outcome outcome;
  if (!token) {
    outcome = {pa::ConnectionState::ReconnectRequired, std::string(kMissingCredentialText)};
  } else {
    auto user = read_identity_at_origin(service, connection.kind, connection.origin, *token);
    if (!user) {
      const auto state = classify(user.error());
      if (!state) return std::move(user.error());
      outcome = {*state, user.error().summary};
    } else if (same_provider_identity(connection.provider_user_id, connection.login, *user)) {
      adopt_immutable_id(service, connection, *user);
    } else {
      outcome = {pa::ConnectionState::ReconnectRequired, std::string(kOtherIdentityText)};
    }
  }
  VNT_TRY_VOID(service.connection_store().set_connection_state(connection.id, outcome.state, now));
  connection.state = outcome.state;
  connection.last_tested_at = now;
  return ProviderConnectionTest{std::move(connection), outcome.state, now,
                                std::move(outcome.message)};
}

Result<json::Value> auth_state(const ProviderService& service, std::string_view account_id) {
  VNT_TRY(auto connection, service.connection_store().connection_by_id(account_id));
  json::Value answer = json::Value::object();
  if (connection) {
    VNT_TRY(auto tested, test_connection(service, account_id));
    answer.set("lastTestedAt", json::Value(tested.checked_at));
    answer.set("login", json::Value(tested.connection.login));
    answer.set("message", tested.message ? json::Value(*tested.message) : json::Value(nullptr));
    answer.set("state", json::to_value(tested.status));
    return answer;
  }
  VNT_TRY(auto account, service.account_store().account_by_id(account_id));
  if (!account) {
    return invalid_request_error("unknown account \"" + std::string(account_id) + "\"");
  }
  VNT_TRY(auto entry, broker::CredentialBroker::provider_connection_entry(account->id));
  VNT_TRY(auto token,
          service.broker().read_provider_connection(account->id, account->kind, account->login));
  if (!token) {
    answer.set("state", json::Value("missing"));
    return answer;
  }
  VNT_TRY(auto endpoints,
          service.endpoints().provider_endpoints(account->kind, account->base_url));
  auto user = account->kind == ProviderKind::Gitlab
                  ? service.gitlab_client(endpoints.web_base_url, *token).current_user()
                  : service.github_client(endpoints.api_base_url, endpoints.web_base_url, *token)
                        .current_user();
  const std::string now = service.now_text();
  if (user) {
    // The state answered is the state stored: a write that failed is the answer.
    VNT_TRY_VOID(service.account_store().set_account_state(account->id,
                                                           pa::ProviderAccountState::Connected));
    answer.set("lastTestedAt", json::Value(now));
    answer.set("login", json::Value(user->login));
    answer.set("state", json::Value("connected"));
    return answer;
  }
  if (user.error().code != "VNT-PROVIDER-0002") return std::move(user.error());
  VNT_TRY_VOID(
      service.account_store().set_account_state(account->id, pa::ProviderAccountState::Expired));
  VNT_TRY_VOID(service.broker().update_state(entry, broker::CredentialState::Expired));
  answer.set("lastTestedAt", json::Value(now));
  answer.set("state", json::Value("expired"));
  return answer;
}

}  // namespace vnt::core::providers
