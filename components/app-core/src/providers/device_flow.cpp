#include <string>
#include <utility>

#include "credential_steps.h"
#include "identity_read.h"
#include "vantorel/app-core/providers_json.h"

namespace vnt::core::providers {
namespace {

// RFC 8628 §3.5: each slow-down asks for five more seconds between polls.
constexpr uint64_t kSlowDownStepSecs = 5;

json::Value status_answer(std::string_view status) {
  json::Value answer = json::Value::object();
  answer.set("status", json::Value(status));
  return answer;
}

Result<pa::ProviderAccount> account_with_id(const ProviderService& service,
                                            std::string_view id) {
  VNT_TRY(auto accounts, service.account_store().list_accounts());
  for (auto& account : accounts) {
    if (account.id == id) return std::move(account);
  }
  return invalid_request_error("no provider account with id \"" + std::string(id) + "\"");
}

// The checks of a reconnect start, before anything is asked of the provider.
Result<void> check_reconnect_start(const ProviderService& service, ProviderKind kind,
                                   const std::optional<std::string>& base_url,
                                   const std::string& replacing) {
  VNT_TRY(auto account, account_with_id(service, replacing));
  if (account.kind != kind) {
    return invalid_request_error("that account belongs to a different provider");
  }
  VNT_TRY(auto connection, service.connection_store().connection_by_id(replacing));
  // The lookup hides gateway connections; their rows must not be taken over either.
  VNT_TRY(const bool gateway, held_by_gateway(service, replacing));
  if (gateway ||
      (connection && connection->credential_location != pa::CredentialLocation::LocalKeychain)) {
    return invalid_request_error("this connection must be reconnected through the provider PAT flow");
  }
  VNT_TRY(auto target, service.endpoints().provider_web_base_url(kind, base_url));
  VNT_TRY(auto current, service.endpoints().provider_web_base_url(account.kind, account.base_url));
  if (target != current) {
    return invalid_request_error("that account is on " + current + "; this reconnect targets " +
                                 target + ". Add the other host as a separate account instead.");
  }
  return {};
}

// The id the authorised user's connection is stored under.
Result<std::string> poll_connection_id(const ProviderService& service,
                                       const PendingAuthorization& pending,
                                       const pa::ProviderIdentity& user) {
  if (!pending.replacing_account_id) return new_provider_account_id();
  const std::string& replacing = *pending.replacing_account_id;
  VNT_TRY(auto accounts, service.account_store().list_accounts());
  const pa::ProviderAccount* account = nullptr;
  for (const auto& candidate : accounts) {
    if (candidate.id == replacing) account = &candidate;
  }
  if (!account) return invalid_request_error("the account being reconnected no longer exists");
  VNT_TRY(auto target, pa::normalize_provider_base_url(pending.web_base_url));
  VNT_TRY(auto current,
          service.endpoints().provider_web_base_url(account->kind, account->base_url));
  if (current != target) {
    return invalid_request_error("that account is on " + current + "; this reconnect targets " +
                                 target);
  }
  if (user.login != account->login) {
    return invalid_request_error("this reconnect signed in as \"" + user.login +
                                 "\" but the account is \"" + account->login +
                                 "\"; disconnect it and add the other account instead");
  }
  VNT_TRY(auto stored, service.connection_store().connection_by_id(replacing));
  if (stored && !same_provider_identity(stored->provider_user_id, stored->login, user)) {
    return invalid_request_error(
        "this reconnect authenticated a different provider identity; disconnect it and add the "
        "other account separately");
  }
  return replacing;
}

Result<json::Value> finish_connect(ProviderService& service, const PendingAuthorization& pending,
                                   const std::string& token) {
  const auto client = service.github_client(pending.api_base_url, pending.web_base_url, token);
  VNT_TRY(auto user, client.current_user());
  std::vector<std::string> organizations;
  if (auto read = client.organizations()) organizations = std::move(*read);

  VNT_TRY(auto id, poll_connection_id(service, pending, user));
  const std::string now = service.now_text();
  VNT_TRY(auto existing, service.connection_store().connection_by_id(id));
  std::string created_at = existing ? take_connection_created_at(std::move(*existing)) : now;
  VNT_TRY(auto origin, pa::normalize_provider_base_url(pending.web_base_url));
  auto record = local_connection_record(std::move(id), ProviderKind::Github, std::move(origin),
                                        user, pa::AuthMethod::BrowserOauth,
                                        std::move(organizations), std::move(created_at), now);
  VNT_TRY_VOID(save_connection_with_credential(service, record, token));
  VNT_TRY(auto account, service.account_store().account_by_id(record.id));
  if (!account) return store_error("the connected account row is missing");

  json::Value answer = json::Value::object();
  answer.set("account", json::to_value(*account));
  answer.set("connection", json::to_value(record));
  answer.set("status", json::Value("connected"));
  return answer;
}

}  // namespace

Result<json::Value> connect_start(ProviderService& service, ProviderKind kind,
                                  const std::optional<std::string>& base_url,
                                  const std::optional<std::string>& replacing_account_id) {
  if (replacing_account_id) {
    VNT_TRY_VOID(check_reconnect_start(service, kind, base_url, *replacing_account_id));
  }
  if (kind == ProviderKind::Gitlab) {
    return invalid_request_error(
        "GitLab connects with a personal access token (Settings → Provider connections → Use "
        "token). Interactive OAuth for self-hosted instances needs per-instance app "
        "registration and lands with the cloud work (P9).");
  }
  if (kind != ProviderKind::Github) {
    return invalid_request_error("provider kind " + std::string(provider_kind_display_name(kind)) +
                                 " is not supported yet");
  }
  const auto client_id = service.github_client_id();
  if (!client_id) {
    return invalid_request_error(
        "no GitHub OAuth client id configured (set "
        "VANTOREL_DESKTOP_PROVIDER_GITHUB_DEVICE_OAUTH_CLIENT_ID: see "
        "docs/cloud-and-services-plan.md)");
  }
  VNT_TRY(auto endpoints, service.endpoints().provider_endpoints(ProviderKind::Github, base_url));
  const auto client =
      service.github_client(endpoints.api_base_url, endpoints.web_base_url, std::nullopt);
  VNT_TRY(auto started, client.start_device_flow(*client_id));

  const uint64_t now = service.now_secs();
  service.add_pending(started.attempt_id,
                      PendingAuthorization{.api_base_url = endpoints.api_base_url,
                                           .web_base_url = endpoints.web_base_url,
                                           .device_code = started.device_code,
                                           .created_at = unix_secs_to_utc_text(now),
                                           .replacing_account_id = replacing_account_id,
                                           .interval_secs = started.interval_secs,
                                           .expires_in_secs = started.expires_in_secs,
                                           .kind = ProviderKind::Github,
                                           .created_secs = now,
                                           .last_call_secs = now});

  json::Value answer = json::Value::object();
  answer.set("expiresInSecs", json::Value(started.expires_in_secs));
  answer.set("intervalSecs", json::Value(started.interval_secs));
  json::Value scopes = json::Value::array();
  scopes.push_back(json::Value(pa::kGitHubDeviceScope));
  answer.set("scopes", std::move(scopes));
  answer.set("stateId", json::Value(started.attempt_id));
  answer.set("userCode", json::Value(started.user_code));
  answer.set("verificationUri", json::Value(started.verification_uri));
  return answer;
}

Result<json::Value> connect_poll(ProviderService& service, const std::string& state_id) {
  // Decided under the table's lock, so that of two polls at once only one reaches GitHub
  // when the interval allows one request.
  enum class Next { Missing, Expired, Wait, Ask };
  Next next = Next::Missing;
  PendingAuthorization pending;
  const uint64_t now = service.now_secs();
  service.update_pending(state_id, [&](PendingAuthorization& entry) {
    if (now >= entry.created_secs + entry.expires_in_secs) {
      next = Next::Expired;
    } else if (now < entry.last_call_secs + entry.interval_secs) {
      next = Next::Wait;
    } else {
      next = Next::Ask;
      entry.last_call_secs = now;
      pending = entry;
    }
  });
  switch (next) {
    case Next::Missing: return operation_not_found_error(state_id);
    case Next::Expired: service.remove_pending(state_id); return status_answer("expired");
    case Next::Wait: return status_answer("pending");
    case Next::Ask: break;
  }

  const std::string client_id = service.github_client_id().value_or("");
  const auto client =
      service.github_client(pending.api_base_url, pending.web_base_url, std::nullopt);
  VNT_TRY(auto polled, client.poll_device_flow(client_id, pending.device_code));
  using Kind = pa::GitHubDevicePoll::Kind;
  switch (polled.kind) {
    case Kind::Pending: return status_answer("pending");
    case Kind::SlowDown: {
      service.update_pending(state_id, [](PendingAuthorization& entry) {
        entry.interval_secs += kSlowDownStepSecs;
      });
      json::Value answer = status_answer("pending");
      answer.set("slowDown", json::Value(true));
      return answer;
    }
    case Kind::Expired: service.remove_pending(state_id); return status_answer("expired");
    case Kind::Denied: service.remove_pending(state_id); return status_answer("denied");
    case Kind::Authorized: break;
  }
  // The attempt ends here whatever follows; another poll may have removed it already.
  service.remove_pending(state_id);
  return finish_connect(service, pending, polled.access_token);
}

}  // namespace vnt::core::providers
