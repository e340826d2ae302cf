/*
 * Writes a connection's token through the credential broker and its rows through the connection
 * store so that the two agree, even when a step fails or the program stops halfway. A change
 * follows one order: read the token that may have to come back, record an intent, store the token,
 * write the rows, clear the intent. When the rows fail, the earlier token is put back where there
 * is a separate entry to undo. finish_unfinished_connection_saves walks the intents a stop left
 * behind and completes or drops them.
 */
#include <utility>

#include "credential_steps.h"
#include "vantorel/app-core/providers_json.h"
#include "vantorel/credential-broker/credential-broker.h"
#include "vantorel/json/json.h"
#include "vantorel/log/log.h"

namespace vnt::core::providers {

// Puts the broker back as it was after a failed row write: previous is stored again, or the entry
// is deleted when there was none. Returns primary, the error that started the undo, only if the
// undo works. If the undo fails too, that second failure is reported behind detail_prefix and
// primary is dropped.
VntError restore_token_after(const ProviderService& service, std::string_view connection_id,
                             const std::optional<std::string>& previous, VntError primary,
                             std::string_view operation, std::string_view detail_prefix) {
  const Result<void> restored =
      previous ? service.broker().store_provider_connection(connection_id, *previous)
               : service.broker().delete_provider_connection(connection_id);
  if (restored) return primary;
  return git_operation_error(operation,
                             std::string(detail_prefix) + restored.error().what_happened);
}

// Scans the full connection list instead of asking for one id. An id without a row gives an empty
// optional, which is a success; an error means the list could not be read.
Result<std::optional<pa::CredentialLocation>> stored_credential_location(
    const ProviderService& service, std::string_view connection_id) {
  VNT_TRY(auto stored, service.connection_store().list_connections());
  for (const auto& entry : stored) {
    if (entry.connection.id == connection_id) return entry.connection.credential_location;
  }
  return std::optional<pa::CredentialLocation>{};
}

Result<bool> held_by_gateway(const ProviderService& service, std::string_view connection_id) {
  VNT_TRY(auto location, stored_credential_location(service, connection_id));
  // An empty optional is not equal to Gateway, so an unknown id answers false and not an error.
  return location == pa::CredentialLocation::Gateway;
}

namespace {

// The token stored for the connection before this save, if any.
Result<std::optional<std::string>> previous_token(const ProviderService& service,
                                                  const pa::ProviderConnection& connection) {
  // Both lookups use connection.id, so a reconnect under its old id finds the token it is about to
  // overwrite. A fresh id matches nothing and ends at the empty optional, which makes a later undo
  // delete the entry.
  VNT_TRY(auto existing, service.connection_store().connection_by_id(connection.id));
  VNT_TRY(auto account, service.account_store().account_by_id(connection.id));
  if (existing) {
    if (existing->credential_location == pa::CredentialLocation::Gateway) {
      return invalid_request_error(kGatewayHeldText);
    }
    return service.broker().read_provider_connection(existing->id, existing->kind,
                                                     existing->login);
  }
  // A gateway connection's rows must never be turned into a device-held one here.
  VNT_TRY(const bool gateway, held_by_gateway(service, connection.id));
  if (gateway) return invalid_request_error(kGatewayHeldText);
  if (account) {
    return service.broker().read_provider_connection(account->id, account->kind, account->login);
  }
  return std::optional<std::string>{};
}

// The changes of a connection's token and rows, as recorded before the token is written: a
// start finishes each one whose token reached the keyring.
constexpr std::string_view kSaveIntent = "provider-connection-save";
constexpr std::string_view kReplaceIntent = "provider-connection-replace";
// Both kinds above begin with this, so one intents() query finds saves and replacements together.
constexpr std::string_view kIntentPrefix = "provider-connection-";

// {"connection": the rows' record, "oldId", "productAccountId"}; no token.
std::string intent_payload(const pa::ProviderConnection& connection,
                           std::optional<std::string_view> old_id,
                           std::optional<std::string_view> product_account_id) {
  // A plain save passes neither id, and both keys are then left out. finish_rows needs both for a
  // replacement, so the key names here and there must stay the same.
  json::Value payload = json::Value::object();
  auto record = json::parse(json::to_json(connection));
  payload.set("connection", record ? std::move(record).value() : json::Value());
  if (old_id) payload.set("oldId", *old_id);
  if (product_account_id) payload.set("productAccountId", *product_account_id);
  return payload.dump();
}

// The token's change recorded before the keyring is touched.
Result<broker::KeyringIntent> record_token_intent(const ProviderService& service,
                                                  std::string_view kind,
                                                  const pa::ProviderConnection& connection,
                                                  std::string_view token,
                                                  std::string payload) {
  VNT_TRY(std::string entry, broker::CredentialBroker::provider_connection_entry(connection.id));
  return service.broker().record_intent(kind, entry, token, payload);
}

// Once the rows agree with the keyring (or the keyring was put back), nothing is left to
// finish; an intent that cannot be cleared is finished again, harmlessly, at the next start.
void forget(const ProviderService& service, const broker::KeyringIntent& intent) {
  if (auto cleared = service.broker().clear_intent(intent.id); !cleared)
    log::warn("app_core::providers", "cannot clear a finished connection change",
              {log::Field("error", cleared.error().what_happened)});
}

// The rows a recorded change describes, written again (both writes are upserts).
Result<void> finish_rows(const ProviderService& service, const broker::KeyringIntent& intent) {
  auto payload = json::parse(intent.payload);
  const json::Value* record = payload ? payload->find("connection") : nullptr;
  auto connection = record ? json::from_json<pa::ProviderConnection>(record->dump())
                           : Expected<pa::ProviderConnection, json::ReadError>(
                                 json::ReadError{"no connection record"});
  if (!connection)
    return git_operation_error("provider account connection",
                               "an interrupted connection change cannot be read: " +
                                   connection.error().message);
  // A save needs only the record. What gets past this line is handled as a replacement, as the
  // disconnect kind is routed away by finish_unfinished_connection_saves.
  if (intent.kind == kSaveIntent) return service.connection_store().save_local_connection(*connection);
  const json::Value* old_id = payload->find("oldId");
  const json::Value* owner = payload->find("productAccountId");
  if (!old_id || !old_id->is_string() || !owner || !owner->is_string())
    return git_operation_error("provider connection replacement",
                               "an interrupted connection change names no connection it replaces");
  VNT_TRY_VOID(service.connection_store().replace_connection(old_id->as_string(), *connection,
                                                             owner->as_string()));
  // With equal ids the entry under old_id holds the new token, so deleting it would leave the
  // connection without one. For a change from "pa-1" to "pa-2" the entry of "pa-1" goes; for
  // "pa-1" to "pa-1" nothing is deleted.
  if (old_id->as_string() != connection->id)
    (void)service.broker().delete_provider_connection(old_id->as_string());
  return Ok{};
}

}  // namespace

Result<void> save_connection_with_credential(const ProviderService& service,
                                             const pa::ProviderConnection& connection,
                                             std::string_view token) {
  // Read first, because the store below overwrites the entry and the undo needs the old value.
  // This call also refuses a gateway connection before anything is recorded or written.
  VNT_TRY(auto previous, previous_token(service, connection));
  VNT_TRY(const broker::KeyringIntent intent,
          record_token_intent(service, kSaveIntent, connection, token,
                              intent_payload(connection, std::nullopt, std::nullopt)));
  if (auto stored = service.broker().store_provider_connection(connection.id, token); !stored) {
    forget(service, intent);
    return std::move(stored).error();
  }
  auto saved = service.connection_store().save_local_connection(connection);
  if (saved) {
    forget(service, intent);
    return {};
  }
  // The token is in place but the rows are not. With a previous token "A" and a new one "B", "A"
  // is stored again; a first-time connection has its entry deleted. The intent is cleared only
  // after this, so a stop during the undo still leaves a record of the change.
  VntError failure = restore_token_after(service, connection.id, previous, std::move(saved.error()),
                                         "provider account connection",
                                         "the account metadata could not be saved and the "
                                         "credential store could not be returned to its prior "
                                         "state: ");
  forget(service, intent);
  return failure;
}

Result<void> finish_unfinished_connection_saves(const ProviderService& service) {
  VNT_TRY(auto found, service.broker().intents(kIntentPrefix));
  // An error ends the loop, and the intent it arose on stays recorded along with those after it,
  // so the next run meets them again.
  for (const broker::KeyringIntent& intent : found) {
    if (intent.kind == kDisconnectIntent) {
      VNT_TRY_VOID(finish_disconnect(service, intent));
      log::info("app_core::providers", "finished a disconnect a stop interrupted");
      continue;
    }
    VNT_TRY(bool applied, service.broker().intent_applied(intent));
    // A token that never reached the keyring (or was put back) left the rows as they were.
    if (applied) VNT_TRY_VOID(finish_rows(service, intent));
    // Cleared after the rows are written: a stop between the two steps only repeats upserts, while
    // the other order would lose the record of unwritten rows.
    VNT_TRY_VOID(service.broker().clear_intent(intent.id));
    log::info("app_core::providers", applied ? "finished a connection save a stop interrupted"
                                             : "dropped a connection save a stop interrupted");
  }
  return Ok{};
}

Result<void> replace_connection_with_credential(const ProviderService& service,
                                                std::string_view old_id,
                                                const pa::ProviderConnection& connection,
                                                std::string_view token,
                                                std::string_view product_account_id) {
  // A connection that already stands under the new id keeps its own token when this fails.
  VNT_TRY(auto standing, service.connection_store().connection_by_id(connection.id));
  // Holds the token under the new id, not the one under old_id. It stays empty when no connection
  // stands there, and the undo then deletes the new entry.
  std::optional<std::string> previous;
  if (standing) {
    VNT_TRY(previous, service.broker().read_provider_connection(standing->id, standing->kind,
                                                                standing->login));
  }
  VNT_TRY(const broker::KeyringIntent intent,
          record_token_intent(service, kReplaceIntent, connection, token,
                              intent_payload(connection, old_id, product_account_id)));
  if (auto stored = service.broker().store_provider_connection(connection.id, token); !stored) {
    forget(service, intent);
    return std::move(stored).error();
  }
  auto replaced =
      service.connection_store().replace_connection(old_id, connection, product_account_id);
  const bool other_id = old_id != connection.id;
  if (!replaced) {
    // With the same id the token written is the only one there is; the rows stay as before.
    if (!other_id) {
      forget(service, intent);
      return std::move(replaced.error());
    }
    VntError failure = restore_token_after(service, connection.id, previous,
                                           std::move(replaced.error()),
                                           "provider connection replacement",
                                           "the connection could not be replaced and the "
                                           "credential store could not be returned to its "
                                           "prior state: ");
    forget(service, intent);
    return failure;
  }
  forget(service, intent);
  // The old token left behind is harmless: nothing names it any more.
  if (other_id) (void)service.broker().delete_provider_connection(old_id);
  return {};
}

}  // namespace vnt::core::providers
