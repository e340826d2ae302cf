/*
 * Lists the provider connections an account can see and removes one of them, token and rows. Token
 * and rows live in separate stores, so remove_with_token records an intent, deletes the token,
 * then the rows, and clears the intent at the end; finish_disconnect completes an interrupted run
 * from the recorded intent alone. A connection held by the gateway skips that path, since only its
 * row is deleted here.
 */
#include <string>
#include <utility>

#include "credential_steps.h"
#include "vantorel/credential-broker/credential-broker.h"
#include "vantorel/json/json.h"
#include "vantorel/log/log.h"

namespace vnt::core::providers {
namespace {

// Which rows a disconnect removes: a connection's, or a legacy account row's.
constexpr std::string_view kConnectionRows = "connection";
constexpr std::string_view kAccountRows = "account";

// finish_disconnect reads this text back, so the keys "id" and "rows" must stay the same on both
// sides.
std::string disconnect_payload(std::string_view id, std::string_view rows) {
  json::Value payload = json::Value::object();
  payload.set("id", id);
  payload.set("rows", rows);
  return payload.dump();
}

Result<void> delete_rows(const ProviderService& service, std::string_view id,
                         std::string_view rows) {
  // A value other than "account" goes to the connection store.
  if (rows == kAccountRows) return service.account_store().delete_account(id);
  return service.connection_store().delete_connection(id);
}

// Recorded, token out, rows out; when the rows stay, the token goes back. A stop between the
// two leaves the intent for the next start, which finishes the disconnect.
Result<void> remove_with_token(const ProviderService& service, std::string_view id,
                               ProviderKind kind, std::string_view login, std::string_view rows,
                               std::string_view operation, std::string_view detail_prefix) {
  // Read before anything is deleted, since putting the token back after a failed row delete needs
  // its value.
  VNT_TRY(auto token, service.broker().read_provider_connection(id, kind, login));
  VNT_TRY(std::string entry, broker::CredentialBroker::provider_connection_entry(id));
  VNT_TRY(const broker::KeyringIntent intent,
          service.broker().record_intent(kDisconnectIntent, entry, std::nullopt,
                                         disconnect_payload(id, rows)));
  // A failed clear is only logged, so it does not change the result of the disconnect itself.
  auto forget = [&] {
    if (auto cleared = service.broker().clear_intent(intent.id); !cleared)
      log::warn("app_core::providers", "cannot clear a finished disconnect",
                {log::Field("error", cleared.error().what_happened)});
  };
  if (auto deleted = service.broker().delete_provider_connection(id); !deleted) {
    // The rows are untouched and the caller gets an error, so the intent must go; left in place,
    // it would make the next start finish a disconnect that was reported as failed.
    forget();
    return std::move(deleted).error();
  }
  auto deleted = delete_rows(service, id, rows);
  if (deleted) {
    forget();
    return {};
  }
  // Without a token there is nothing to put back, and the store's error is returned as it is.
  VntError failure = token ? restore_token_after(service, id, token, std::move(deleted.error()),
                                                 operation, detail_prefix)
                           : std::move(deleted.error());
  // Comes after the restore attempt, so a stop during that attempt still leaves the intent for the
  // next start.
  forget();
  return failure;
}

}  // namespace

Result<std::vector<pa::ProviderAccount>> list_connections(
    const ProviderService& service, const std::optional<std::string>& product_account_id) {
  VNT_TRY(auto visible, service.connection_store().connections_for_account(product_account_id));
  std::vector<std::string> ids;
  ids.reserve(visible.size());
  for (auto& connection : visible) ids.push_back(std::move(connection.id));
  // list_accounts takes no product account, so the visible connection ids are passed along to
  // carry that limit.
  VNT_TRY(auto accounts, service.account_store().list_accounts());
  return collect_provider_accounts(accounts, ids);
}

Result<void> disconnect(const ProviderService& service, std::string_view account_id,
                        const std::optional<std::string>& product_account_id) {
  VNT_TRY(auto connection,
          service.connection_store().connection_for_account(account_id, product_account_id));
  if (connection) {
    if (connection->credential_location == pa::CredentialLocation::Gateway) {
      return service.connection_store().delete_connection(account_id);
    }
    return remove_with_token(
        service, connection->id, connection->kind, connection->login, kConnectionRows,
        "provider connection disconnect",
        "the connection metadata could not be removed and its credential could not be "
        "restored: ");
  }
  VNT_TRY(auto account, service.account_store().account_by_id(account_id));
  // Only a legacy row without connection metadata is removed as an account; the row of a
  // connection this product account cannot see is not its to remove.
  VNT_TRY(auto hidden, stored_credential_location(service, account_id));
  if (!account || hidden) {
    return invalid_request_error("unknown account \"" + std::string(account_id) + "\"");
  }
  return remove_with_token(
      service, account->id, account->kind, account->login, kAccountRows,
      "provider account disconnect",
      "the account metadata could not be removed and its credential could not be restored: ");
}

Result<void> finish_disconnect(const ProviderService& service, const broker::KeyringIntent& intent) {
  auto payload = json::parse(intent.payload);
  // A payload that did not parse gives null pointers here, so one test below covers broken text, a
  // missing key and a value of the wrong type.
  const json::Value* id = payload ? payload->find("id") : nullptr;
  const json::Value* rows = payload ? payload->find("rows") : nullptr;
  if (!id || !id->is_string() || !rows || !rows->is_string())
    return git_operation_error("provider connection disconnect",
                               "an interrupted disconnect names no connection");
  // The order is that of the interrupted run, token before rows. The intent is cleared last, so a
  // failure in either delete keeps it for another attempt.
  VNT_TRY_VOID(service.broker().delete_entry(intent.entry));
  VNT_TRY_VOID(delete_rows(service, id->as_string(), rows->as_string()));
  return service.broker().clear_intent(intent.id);
}

}  // namespace vnt::core::providers
