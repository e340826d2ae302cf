// The vocabulary every provider component shares: how a connection was authorised, where its
// credential lives, its health, and the records in which the provider store keeps accounts,
// connections, repository links and cached responses. The provider family is the domain's
// `vnt::ProviderKind`.
//
// Every enumeration has one text, used alike as the stored column value and as the JSON
// string; no other spelling is accepted anywhere (no case folding, no '_' for '-', no
// blanks). The descriptors of the JSON forms are in model_json.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/base/expected.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/json/read_error.h"
#include "vantorel/provider-adapters/capabilities.h"

namespace vnt::provider_adapters {

// "browser-oauth" (a browser or device authorisation), "personal-access-token".
enum class AuthMethod { BrowserOauth, PersonalAccessToken };
// "gateway" (held by the product account's cloud gateway), "local-keychain" (held on this
// device), "local-keychain-with-gateway" (held here, possibly owned by a product account).
enum class CredentialLocation { Gateway, LocalKeychain, LocalKeychainWithGateway };
// "connected", "pending", "reconnect-required", "expired", "revoked", "insufficient-scope",
// "sso-required", "unreachable", "tls-error".
enum class ConnectionState {
  Connected,
  Pending,
  ReconnectRequired,
  Expired,
  Revoked,
  InsufficientScope,
  SsoRequired,
  Unreachable,
  TlsError
};
// "connected", "expired", "revoked", "pending": the coarse state of the account row, never
// chosen on its own when a connection is written (see account_state_for_connection_state).
enum class ProviderAccountState { Connected, Expired, Revoked, Pending };
// "all", "selected": the repository scope of a GitHub App installation.
enum class RepositorySelection { All, Selected };

// connected -> connected, pending -> pending, revoked -> revoked, every other state -> expired.
ProviderAccountState account_state_for_connection_state(ConnectionState state);

// A GitHub App installation that backs a connection.
struct AppInstallation {
  RepositorySelection repository_selection = RepositorySelection::All;
  std::optional<std::string> suspended_at;

  friend bool operator==(const AppInstallation&, const AppInstallation&) = default;
};

// One provider_accounts row. `id` is the connection id.
struct ProviderAccount {
  std::string id;
  ProviderKind kind = ProviderKind::Github;
  std::string login;
  std::string display_name;
  std::optional<std::string> avatar_color;  // no write of this component sets it
  std::optional<std::string> base_url;      // written with the connection's origin
  std::vector<std::string> scopes;
  ProviderAccountState state = ProviderAccountState::Pending;
  std::vector<std::string> organizations;

  friend bool operator==(const ProviderAccount&, const ProviderAccount&) = default;
};

// One connection: the account row joined with its metadata row.
struct ProviderConnection {
  std::string id;
  ProviderKind kind = ProviderKind::Github;
  std::string origin;            // also written to the account row's base_url
  std::string provider_user_id;  // the login, for rows carried over from before ids were kept
  std::string login;
  std::string display_name;
  std::optional<std::string> avatar_url;
  AuthMethod auth_method = AuthMethod::BrowserOauth;
  // Present exactly when the provider holds this connection to a GitHub App installation.
  std::optional<AppInstallation> app_installation;
  CredentialLocation credential_location = CredentialLocation::LocalKeychain;
  std::vector<std::string> scopes;
  ConnectionState state = ConnectionState::Pending;
  ProviderCapabilities capabilities;
  std::vector<std::string> organizations;
  std::optional<std::string> expires_at;
  std::optional<std::string> refresh_expires_at;
  std::optional<std::string> last_tested_at;
  std::string created_at;  // kept from the first write
  std::string updated_at;

  friend bool operator==(const ProviderConnection&, const ProviderConnection&) = default;
};

// A connection with the signed-in product (cloud) account that owns its row, if any. Only
// the store hands these out; the owner decides who may see the connection.
struct StoredProviderConnection {
  ProviderConnection connection;
  std::optional<std::string> product_account_id;

  friend bool operator==(const StoredProviderConnection&,
                         const StoredProviderConnection&) = default;
};

// One Git remote of a catalogued repository linked to one provider repository through one
// stored connection; (repository_id, remote_name) identifies it.
struct RepositoryProviderLink {
  std::string repository_id;
  std::string remote_name;
  std::string connection_id;
  std::string provider_repository_id;
  std::string namespace_;  // owner or group path
  std::string name;
  std::optional<std::string> web_url;
  std::string linked_at;

  friend bool operator==(const RepositoryProviderLink&, const RepositoryProviderLink&) = default;
};

struct CachedProviderResponse {
  std::optional<std::string> etag;
  std::string payload_json;
  std::string cached_at;

  friend bool operator==(const CachedProviderResponse&, const CachedProviderResponse&) = default;
};

// ---------------------------------------------------------------------------------------
// Stored texts

std::string provider_kind_wire_text(ProviderKind kind);
std::string provider_auth_method_wire_text(AuthMethod method);
std::string provider_account_state_wire_text(ProviderAccountState state);
std::string provider_connection_health_wire_text(ConnectionState state);
std::string provider_credential_storage_wire_text(CredentialLocation location);
std::string provider_repository_selection_wire_text(RepositorySelection selection);

// Each accepts exactly the texts above. Any other text fails with store_error
// "corrupt enum value "{text}": {the JSON reader's description}".
Result<ProviderKind> parse_stored_provider_kind(std::string_view text);
Result<AuthMethod> parse_stored_auth_method(std::string_view text);
Result<ConnectionState> parse_stored_connection_state(std::string_view text);
Result<CredentialLocation> parse_stored_credential_storage(std::string_view text);
Result<RepositorySelection> parse_stored_repository_selection(std::string_view text);
Result<ProviderAccountState> parse_stored_account_state(std::string_view text);

// ---------------------------------------------------------------------------------------
// Stored JSON documents

// Compact, keys in declaration order: {"repositoryDiscovery":true,...,"write":false}.
std::string provider_capabilities_json(const ProviderCapabilities& capabilities);
// All eight boolean keys required, a repeated key refused, unknown keys skipped, only white
// space after the document. The refusal carries its line and column.
Expected<ProviderCapabilities, json::ReadError> parse_provider_capabilities_json(
    std::string_view text);

// A compact array of strings ("[]" when empty), and its strict reader.
std::string string_list_json(const std::vector<std::string>& list);
Expected<std::vector<std::string>, json::ReadError> parse_string_list_json(std::string_view text);

}  // namespace vnt::provider_adapters
