// The provider connection commands: who is signed in first, then where the connection's
// credential lives decides whether the provider service or the cloud gateway does the work.
#include "vantorel/app-core/provider_commands.h"

#include "vantorel/app-core/app-core.h"

#include <string>
#include <utility>

#include "command_steps.h"
#include "vantorel/app-core/providers.h"
#include "vantorel/app-core/providers_json.h"
#include "vantorel/base/text.h"
#include "vantorel/cloud-sync/cloud-sync.h"

namespace vnt::core {

namespace providers {

// True for LocalKeychainWithGateway as well: the token is on this device, so the provider service
// can do the work although the cloud also knows the connection.
bool held_on_device(const pa::ProviderConnection& connection) {
  return connection.credential_location != pa::CredentialLocation::Gateway;
}

// A connection that does not exist and one that this account cannot see give the same error, so
// callers cannot tell the two apart.
Result<pa::ProviderConnection> visible_connection(const ProviderService& service,
                                                  std::string_view connection_id,
                                                  const std::optional<std::string>& account) {
  VNT_TRY(auto found, service.connection_store().connection_for_account(connection_id, account));
  if (!found)
    return invalid_request_error(
        "the provider connection is not available for the signed-in product account");
  return std::move(*found);
}

// Turns "signed out" into an error for the commands that need the gateway. A failed read of the
// account has already ended the command before this is called.
Result<std::string> required_account(const std::optional<std::string>& account) {
  if (!account) return cloud_sign_in_required_error();
  return *account;
}

}  // namespace providers

namespace {

namespace pa = ::vnt::provider_adapters;
using providers::held_on_device;
using providers::required_account;
using providers::visible_connection;

// The connection inside a gateway answer, read and stored for the account; as stored.
Result<pa::ProviderConnection> store_gateway_connection(const providers::ProviderService& service,
                                                        const pa::ProviderConnection& connection,
                                                        const std::string& account) {
  // Written first and then read back, so the caller gets the row as the store keeps it; the
  // gateway's copy is the fallback when the lookup finds none.
  VNT_TRY_VOID(service.connection_store().reconcile_gateway_connection(connection, account));
  VNT_TRY(auto stored, service.connection_store().connection_for_account(connection.id, account));
  return stored ? std::move(*stored) : connection;
}

}  // namespace

Result<std::vector<pa::ProviderConnection>> ProviderCommands::provider_connections_list() const {
  // Being signed out is no error here: the empty account is passed to the store, which decides
  // what is visible for it.
  VNT_TRY(auto account, cloud_->cached_account_id());
  return providers_->connection_store().connections_for_account(account);
}

Result<std::vector<pa::ProviderAccount>> ProviderCommands::provider_accounts_list() const {
  VNT_TRY(auto account, cloud_->cached_account_id());
  return providers::list_connections(*providers_, account);
}

Result<json::Value> ProviderCommands::provider_auth_state(std::string_view account_id) const {
  VNT_TRY(auto account, cloud_->cached_account_id());
  VNT_TRY(auto connection, visible_connection(*providers_, account_id, account));
  // The visibility check has to come first, because auth_state is given only the id and not the
  // product account.
  if (held_on_device(connection)) return providers::auth_state(*providers_, account_id);
  // For a connection held by the gateway the answer is built from the stored row without asking
  // the cloud, so it is only as fresh as that row. lastTestedAt gets an empty value when no test
  // time is stored.
  json::Value state = json::Value::object();
  state.set("lastTestedAt", connection.last_tested_at ? json::Value(*connection.last_tested_at)
                                                      : json::Value());
  state.set("login", json::Value(connection.login));
  state.set("state", json::to_value(connection.state));
  return state;
}

Result<pa::ProviderConnection> ProviderCommands::provider_connect_token(
    const providers::ProviderTokenConnectRequest& request) const {
  // Only a GitLab token that comes with a base URL can be offered to the gateway; a GitHub token,
  // or a GitLab one without a base URL, is connected locally and nothing more.
  if (request.kind != ProviderKind::Gitlab || !request.base_url)
    return providers::connect_token(*providers_, request);
  // The same trimmed text the local connect stores, so either copy of the token is one.
  const std::string token(text::trim_unicode_whitespace(request.token));
  // Signed out, the token stays on this device; an account that cannot be read is an error,
  // not "signed out".
  VNT_TRY(const std::optional<std::string> signed_in, cloud_->cached_account_id());
  if (!signed_in) return providers::connect_token(*providers_, request);
  const std::string& account = *signed_in;

  // Only a connection registered with the cloud before is replaced as such.
  std::optional<std::string> replaced;
  if (request.replacing_connection_id) {
    // Looked up before connect_token runs, because that call is given the same request and could
    // change the row being read here.
    VNT_TRY(auto found, providers_->connection_store().connection_for_account(
                            *request.replacing_connection_id, account));
    if (found && found->credential_location == pa::CredentialLocation::LocalKeychainWithGateway)
      replaced = found->id;
  }

  // The local connect comes first and its error ends the call, so a token it rejects is not sent
  // to the gateway.
  VNT_TRY(pa::ProviderConnection local, providers::connect_token(*providers_, request));
  // An enrollment that fails, or answers without a readable connection, keeps the local one.
  std::optional<pa::ProviderConnection> enrolled;
  if (auto answer = cloud_->gateway_enroll_token("gitlab-self-managed", token, *request.base_url)) {
    if (const json::Value* connection = answer->find("connection");
        connection && !connection->is_null()) {
      if (auto gateway = providers::gateway_provider_connection(*connection))
        enrolled = std::move(*gateway);
    }
  }
  // With no gateway id and no earlier registration to carry over, the connection is purely local
  // and connect_token's result is final.
  if (!enrolled && !replaced) return local;
  // Say the local id is L. If the gateway answers with id G, the old id is L and the final id is
  // G. If enrollment gives nothing but R was registered before, the old id is R and the final id
  // stays L. In both cases the location is set to LocalKeychainWithGateway.
  pa::ProviderConnection final_connection = local;
  final_connection.credential_location = pa::CredentialLocation::LocalKeychainWithGateway;
  std::string old_id = local.id;
  if (enrolled) {
    final_connection.id = enrolled->id;
  } else {
    old_id = *replaced;
  }
  // The token goes along because a keyring entry is named after its connection id, so a new id
  // needs its own entry.
  VNT_TRY_VOID(providers::replace_connection_with_credential(*providers_, old_id,
                                                             final_connection, token, account));
  return final_connection;
}

Result<providers::ProviderConnectionTest> ProviderCommands::provider_connection_test(
    std::string_view connection_id) const {
  VNT_TRY(auto read, cloud_->cached_account_id());
  VNT_TRY(auto connection, visible_connection(*providers_, connection_id, read));
  if (held_on_device(connection)) return providers::test_connection(*providers_, connection_id);
  // Sign-in is required only from here on, since testing a connection held on this device needs no
  // cloud account.
  VNT_TRY(const std::string account, required_account(read));
  VNT_TRY(json::Value answer, cloud_->gateway_connection_test(connection_id));

  const json::Value* returned = answer.find("connection");
  if (!returned) return cloud_sync_error("provider test response carried no connection");
  VNT_TRY(auto tested, providers::gateway_provider_connection(*returned));
  // Checked before anything is stored, so an answer about another connection cannot overwrite that
  // connection's row.
  if (tested.id != connection_id)
    return cloud_sync_error("provider test response belonged to a different connection");
  // The row is written before the health part is read, so an error from the health checks below is
  // returned after the connection has been refreshed.
  VNT_TRY(auto stored, store_gateway_connection(*providers_, tested, account));

  const json::Value* health = answer.find("health");
  if (!health || !health->is_object())
    return cloud_sync_error("provider test response carried no health result");
  constexpr std::string_view kLabel = "provider connection test";
  VNT_TRY(std::string status, providers::json_required_string(*health, "status", kLabel));
  // The reported state comes from the health result, not from the stored connection, and a status
  // that cannot be parsed is an error.
  VNT_TRY(auto state, providers::parse_gateway_connection_state(status));
  VNT_TRY(std::string checked_at, providers::json_required_string(*health, "checkedAt", kLabel));
  std::optional<std::string> message;
  // The code is optional: when it is missing or not a string, the message stays unset.
  if (const json::Value* code = health->find("errorCode"); code && code->is_string())
    message = code->as_string();
  return providers::ProviderConnectionTest{std::move(stored), state, std::move(checked_at),
                                           std::move(message)};
}

Result<void> ProviderCommands::provider_disconnect(std::string_view account_id) const {
  VNT_TRY(auto account, cloud_->cached_account_id());
  VNT_TRY(auto connection, visible_connection(*providers_, account_id, account));
  // A connection the gateway knows is released there first. If that fails, the command stops with
  // the local rows and token still in place, so it can be run again. A LocalKeychain connection
  // needs neither sign-in nor the cloud.
  if (connection.credential_location != pa::CredentialLocation::LocalKeychain) {
    VNT_TRY_VOID(required_account(account));
    auto deleted = cloud_->gateway_disconnect(account_id);
    // Gone at the gateway already: only the rows here are left to remove.
    if (!deleted && deleted.error().code != "VNT-CLOUD-0404") return std::move(deleted.error());
  }
  // For LocalKeychainWithGateway this also removes the token on this device; for Gateway it
  // removes only the row.
  return providers::disconnect(*providers_, account_id, account);
}

Result<pa::ProviderRepositoryPage> ProviderCommands::provider_repositories_discover(
    std::string_view connection_id, const std::optional<std::string>& cursor,
    std::uint32_t limit) const {
  VNT_TRY(auto read, cloud_->cached_account_id());
  VNT_TRY(auto connection, visible_connection(*providers_, connection_id, read));
  if (held_on_device(connection))
    return providers::discover_repositories(*providers_, connection_id, cursor, limit);
  VNT_TRY_VOID(required_account(read));
  // The view borrows from cursor, which outlives the gateway call; on a first page without a
  // cursor it stays unset.
  std::optional<std::string_view> cursor_view;
  if (cursor) cursor_view = *cursor;
  VNT_TRY(json::Value answer,
          cloud_->gateway_repository_discovery(connection_id, cursor_view, limit));
  const json::Value* list = answer.find("repositories");
  if (!list || !list->is_array())
    return cloud_sync_error("provider discovery carried no repository list");
  pa::ProviderRepositoryPage page;
  // One entry that cannot be read fails the whole page, so the caller does not get a list with
  // silent gaps.
  for (const json::Value& entry : list->as_array()) {
    VNT_TRY(auto repository, providers::gateway_provider_repository(entry));
    page.repositories.push_back(std::move(repository));
  }
  page.next_cursor = providers::gateway_next_cursor(answer);
  return page;
}

Result<json::Value> ProviderCommands::provider_browser_connect_start(ProviderKind kind) const {
  VNT_TRY(auto read, cloud_->cached_account_id());
  VNT_TRY_VOID(required_account(read));
  // Sign-in is tested before the kind, so a signed-out user gets the sign-in error even for an
  // unsupported kind. This check also guards the two-way choice below, which would otherwise send
  // another kind as "gitlab".
  if (kind != ProviderKind::Github && kind != ProviderKind::Gitlab)
    return invalid_request_error(
        "browser authorization is available only for the public GitHub and GitLab services");
  return cloud_->gateway_authorization_start(kind == ProviderKind::Github ? "github" : "gitlab");
}

Result<json::Value> ProviderCommands::provider_app_install_start() const {
  VNT_TRY(auto read, cloud_->cached_account_id());
  VNT_TRY_VOID(required_account(read));
  return cloud_->gateway_app_installation_start();
}

Result<std::string> ProviderCommands::provider_browser_connect_open(std::string_view) const {
  VNT_TRY(auto read, cloud_->cached_account_id());
  return required_account(read);
}

Result<json::Value> ProviderCommands::provider_browser_connect_poll(
    std::string_view state_id) const {
  VNT_TRY(auto read, cloud_->cached_account_id());
  VNT_TRY(const std::string account, required_account(read));
  VNT_TRY(json::Value answer, cloud_->gateway_authorization_status(state_id));
  const json::Value* attempt = answer.find("attempt");
  if (!attempt || !attempt->is_object())
    return cloud_sync_error("provider authorization response carried no attempt");
  VNT_TRY(std::string status,
          providers::json_required_string(*attempt, "status", "provider authorization"));
  json::Value result = json::Value::object();
  result.set("status", json::Value(std::move(status)));
  // An attempt without a connection is a normal answer: the status, and the error if there is one,
  // are returned and nothing is stored.
  if (const json::Value* error = attempt->find("error")) result.set("error", *error);
  if (const json::Value* connection = attempt->find("connection");
      connection && !connection->is_null()) {
    // The connection is stored before the result is returned, so later commands can look it up by
    // id, and the result carries the stored row rather than the gateway's text.
    VNT_TRY(auto completed, providers::gateway_provider_connection(*connection));
    VNT_TRY(auto stored, store_gateway_connection(*providers_, completed, account));
    result.set("connection", json::to_value(stored));
  }
  return result;
}

}  // namespace vnt::core
