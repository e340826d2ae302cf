// Listing accounts and connections, and who may see which connection.
#include "vantorel/provider-adapters/provider-adapters.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/statements.h"

namespace vnt::provider_adapters {
namespace {

// read_account_columns fetches these by position, 0 for id to 8 for organizations_json; a column
// added or moved here must be matched there.
constexpr std::string_view kListAccounts =
    "SELECT id, kind, login, display_name, avatar_color, base_url, scopes_json, state, "
    "organizations_json FROM provider_accounts ORDER BY login";

// Positions 0 to 20 are what read_connection_columns expects. Login, display name, scopes and
// organizations come from the account row, the rest from the metadata. The inner join leaves out
// metadata that has no account row, and lower() makes the order ignore ASCII letter case.
constexpr std::string_view kListConnections =
    "SELECT m.account_id, m.kind, m.origin, m.provider_user_id, a.login, a.display_name, "
    "m.avatar_url, m.auth_method, m.credential_location, a.scopes_json, m.state, "
    "m.capabilities_json, a.organizations_json, m.expires_at, m.refresh_expires_at, "
    "m.last_tested_at, m.created_at, m.updated_at, m.product_account_id, "
    "m.github_app_repository_selection, m.github_app_suspended_at\n"
    "FROM provider_connection_metadata m JOIN provider_accounts a ON a.id = m.account_id\n"
    "ORDER BY lower(a.login), lower(m.origin)";

// Turns a JSON read failure into a store error whose text starts with `what`, such as "corrupt
// scopes: " and then the reader's message, so that the error names the bad column.
template <class T>
Result<T> stored_document(Expected<T, json::ReadError> read, std::string_view what) {
  if (!read) return store_error(std::string(what) + ": " + read.error().message);
  return std::move(read).value();
}

// One account row as raw text. Fetching columns and interpreting them are separate steps, so
// decode_account needs no access to the statement.
struct AccountColumns {
  std::string id, kind, login, display_name;
  std::optional<std::string> avatar_color, base_url;
  std::string scopes_json, state, organizations_json;
};

// Only avatar_color and base_url are read as optional; the others go through text(), and the first
// failed read ends the function with its error.
Result<AccountColumns> read_account_columns(const store::Statement& row) {
  const detail::RowReader read(row, "bad account row");
  AccountColumns c;
  VNT_TRY(c.id, read.text(0));
  VNT_TRY(c.kind, read.text(1));
  VNT_TRY(c.login, read.text(2));
  VNT_TRY(c.display_name, read.text(3));
  VNT_TRY(c.avatar_color, read.optional_text(4));
  VNT_TRY(c.base_url, read.optional_text(5));
  VNT_TRY(c.scopes_json, read.text(6));
  VNT_TRY(c.state, read.text(7));
  VNT_TRY(c.organizations_json, read.text(8));
  return c;
}

// Takes the columns by value so the plain strings can be moved out. Kind, state and the two JSON
// lists are parsed, and one bad value fails the whole record instead of being defaulted.
Result<ProviderAccount> decode_account(AccountColumns c) {
  ProviderAccount account;
  account.id = std::move(c.id);
  VNT_TRY(account.kind, parse_stored_provider_kind(c.kind));
  account.login = std::move(c.login);
  account.display_name = std::move(c.display_name);
  account.avatar_color = std::move(c.avatar_color);
  account.base_url = std::move(c.base_url);
  VNT_TRY(account.scopes, stored_document(parse_string_list_json(c.scopes_json), "corrupt scopes"));
  VNT_TRY(account.state, parse_stored_account_state(c.state));
  VNT_TRY(account.organizations, stored_document(parse_string_list_json(c.organizations_json),
                                                 "corrupt organizations"));
  return account;
}

// One joined row as raw text, under the same split as AccountColumns. The optional members are the
// ones read_connection_columns fetches with optional_text.
struct ConnectionColumns {
  std::string id, kind, origin, provider_user_id, login, display_name;
  std::optional<std::string> avatar_url;
  std::string auth_method, credential_location, scopes_json, state, capabilities_json,
      organizations_json;
  std::optional<std::string> expires_at, refresh_expires_at, last_tested_at;
  std::string created_at, updated_at;
  std::optional<std::string> product_account_id, app_selection, app_suspended_at;
};

// The indexes follow the SELECT list of kListConnections, not the order of the members in the
// struct or in ProviderConnection.
Result<ConnectionColumns> read_connection_columns(const store::Statement& row) {
  const detail::RowReader read(row, "bad provider connection row");
  ConnectionColumns c;
  VNT_TRY(c.id, read.text(0));
  VNT_TRY(c.kind, read.text(1));
  VNT_TRY(c.origin, read.text(2));
  VNT_TRY(c.provider_user_id, read.text(3));
  VNT_TRY(c.login, read.text(4));
  VNT_TRY(c.display_name, read.text(5));
  VNT_TRY(c.avatar_url, read.optional_text(6));
  VNT_TRY(c.auth_method, read.text(7));
  VNT_TRY(c.credential_location, read.text(8));
  VNT_TRY(c.scopes_json, read.text(9));
  VNT_TRY(c.state, read.text(10));
  VNT_TRY(c.capabilities_json, read.text(11));
  VNT_TRY(c.organizations_json, read.text(12));
  VNT_TRY(c.expires_at, read.optional_text(13));
  VNT_TRY(c.refresh_expires_at, read.optional_text(14));
  VNT_TRY(c.last_tested_at, read.optional_text(15));
  VNT_TRY(c.created_at, read.text(16));
  VNT_TRY(c.updated_at, read.text(17));
  VNT_TRY(c.product_account_id, read.optional_text(18));
  VNT_TRY(c.app_selection, read.optional_text(19));
  VNT_TRY(c.app_suspended_at, read.optional_text(20));
  return c;
}

// Builds the public connection together with the product account that owns it. The owner is kept
// beside the connection rather than in it, because visible_to needs it and callers of
// connections_for_account do not receive it.
Result<StoredProviderConnection> decode_connection(ConnectionColumns c) {
  StoredProviderConnection stored;
  ProviderConnection& out = stored.connection;
  // The suspension time belongs to an installation; without a selection there is none.
  if (c.app_selection) {
    // The stored text is parsed even though it is optional: an absent selection is fine, but an
    // unknown one fails the record.
    VNT_TRY(const RepositorySelection selection,
            parse_stored_repository_selection(*c.app_selection));
    out.app_installation = AppInstallation{selection, std::move(c.app_suspended_at)};
  }
  VNT_TRY(out.kind, parse_stored_provider_kind(c.kind));
  VNT_TRY(out.auth_method, parse_stored_auth_method(c.auth_method));
  VNT_TRY(out.credential_location, parse_stored_credential_storage(c.credential_location));
  VNT_TRY(out.scopes,
          stored_document(parse_string_list_json(c.scopes_json), "corrupt provider scopes"));
  VNT_TRY(out.state, parse_stored_connection_state(c.state));
  VNT_TRY(out.capabilities, stored_document(parse_provider_capabilities_json(c.capabilities_json),
                                            "corrupt provider capabilities"));
  VNT_TRY(out.organizations, stored_document(parse_string_list_json(c.organizations_json),
                                             "corrupt provider organizations"));
  out.id = std::move(c.id);
  out.origin = std::move(c.origin);
  out.provider_user_id = std::move(c.provider_user_id);
  out.login = std::move(c.login);
  out.display_name = std::move(c.display_name);
  out.avatar_url = std::move(c.avatar_url);
  out.expires_at = std::move(c.expires_at);
  out.refresh_expires_at = std::move(c.refresh_expires_at);
  out.last_tested_at = std::move(c.last_tested_at);
  out.created_at = std::move(c.created_at);
  out.updated_at = std::move(c.updated_at);
  stored.product_account_id = std::move(c.product_account_id);
  return stored;
}

// Runs `sql` (no parameters) and decodes every row; the first failure ends the listing.
template <class Record, class ReadColumns, class Decode>
Result<std::vector<Record>> list_rows(const store::AppStore& app_store, std::string_view sql,
                                      std::string_view list_step, std::string_view row_step,
                                      ReadColumns read_columns, Decode decode) {
  // The guard is declared before the statement and so is destroyed after it: the lock covers
  // preparing, stepping and reading, and decoding too, since that happens inside the loop.
  VNT_TRY(auto guard, store::lock_app_db(app_store));
  VNT_TRY(auto statement, store::with_step(guard->prepare(sql), list_step));
  std::vector<Record> records;
  for (;;) {
    // A false step means the rows have run out, while a step that fails returns its error, so a
    // partly filled list is never returned.
    VNT_TRY(const bool row, store::with_step(statement.step(), row_step));
    if (!row) break;
    // The columns are copied out of the current row before the next step moves the statement on.
    VNT_TRY(auto columns, read_columns(statement));
    VNT_TRY(Record record, decode(std::move(columns)));
    records.push_back(std::move(record));
  }
  return records;
}

// Decides whether a connection may be shown to a product account, where an empty id means that no
// account is given. The rule depends on where the credential is kept.
bool visible_to(const StoredProviderConnection& stored,
                const std::optional<std::string>& product_account_id) {
  const std::optional<std::string>& owner = stored.product_account_id;
  switch (stored.connection.credential_location) {
    case CredentialLocation::Gateway:
      // Both ids must be present and equal; two absent ids do not count as a match, so an unowned
      // gateway connection is shown to nobody.
      return owner && product_account_id && *owner == *product_account_id;
    case CredentialLocation::LocalKeychain: return true;
    case CredentialLocation::LocalKeychainWithGateway:
      // Hidden only when both ids are present and differ: owner "a" is hidden from "b", but
      // visible to "a" and when no account is given.
      return !product_account_id || !owner || *owner == *product_account_id;
  }
  // A location value outside the three cases is treated as not visible.
  return false;
}

}  // namespace

Result<std::vector<ProviderAccount>> ProviderStore::list_accounts() const {
  return list_rows<ProviderAccount>(app_store_, kListAccounts, "cannot list provider accounts",
                                    "bad account row", read_account_columns, decode_account);
}

// Searches the full listing instead of querying for one row, so a corrupt row of another account
// makes this lookup fail as well. An unknown id is a success holding an empty optional, not an
// error.
Result<std::optional<ProviderAccount>> ProviderStore::account_by_id(std::string_view id) const {
  VNT_TRY(std::vector<ProviderAccount> accounts, list_accounts());
  for (ProviderAccount& account : accounts)
    if (account.id == id) return std::optional<ProviderAccount>(std::move(account));
  return std::optional<ProviderAccount>();
}

Result<std::vector<StoredProviderConnection>> ProviderStore::list_connections() const {
  return list_rows<StoredProviderConnection>(app_store_, kListConnections,
                                             "cannot list provider connections",
                                             "bad provider connection row",
                                             read_connection_columns, decode_connection);
}

// Filters after decoding, so a corrupt row fails the call even if it would have been hidden. The
// SQL order is kept, and the owner id is dropped when the connection is moved out.
Result<std::vector<ProviderConnection>> ProviderStore::connections_for_account(
    const std::optional<std::string>& product_account_id) const {
  VNT_TRY(std::vector<StoredProviderConnection> stored, list_connections());
  std::vector<ProviderConnection> visible;
  for (StoredProviderConnection& one : stored)
    if (visible_to(one, product_account_id)) visible.push_back(std::move(one.connection));
  return visible;
}

// Searches only what the account may see, so a hidden connection and an unknown id give the same
// empty result.
Result<std::optional<ProviderConnection>> ProviderStore::connection_for_account(
    std::string_view id, const std::optional<std::string>& product_account_id) const {
  VNT_TRY(std::vector<ProviderConnection> visible, connections_for_account(product_account_id));
  for (ProviderConnection& connection : visible)
    if (connection.id == id) return std::optional<ProviderConnection>(std::move(connection));
  return std::optional<ProviderConnection>();
}

// Looks up with no product account, so by the rules of visible_to a Gateway connection is not
// found here, while both keychain locations are found whoever owns them.
Result<std::optional<ProviderConnection>> ProviderStore::connection_by_id(
    std::string_view id) const {
  return connection_for_account(id, std::nullopt);
}

}  // namespace vnt::provider_adapters
