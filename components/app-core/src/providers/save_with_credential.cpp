#include <utility>

#include "credential_steps.h"
#include "vantorel/credential-broker/credential-broker.h"

namespace vnt::core::providers {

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
  return location == pa::CredentialLocation::Gateway;
}

namespace {

// The token stored for the connection before this save, if any.
Result<std::optional<std::string>> previous_token(const ProviderService& service,
                                                  const pa::ProviderConnection& connection) {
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

}  // namespace

Result<void> save_connection_with_credential(const ProviderService& service,
                                             const pa::ProviderConnection& connection,
                                             std::string_view token) {
  VNT_TRY(auto previous, previous_token(service, connection));
  VNT_TRY_VOID(service.broker().store_provider_connection(connection.id, token));
  auto saved = service.connection_store().save_local_connection(connection);
  if (saved) return {};
  return restore_token_after(service, connection.id, previous, std::move(saved.error()),
                             "provider account connection",
                             "the account metadata could not be saved and the credential "
                             "store could not be returned to its prior state: ");
}

Result<void> replace_connection_with_credential(const ProviderService& service,
                                                std::string_view old_id,
                                                const pa::ProviderConnection& connection,
                                                std::string_view token,
                                                std::string_view product_account_id) {
  // A connection that already stands under the new id keeps its own token when this fails.
  VNT_TRY(auto standing, service.connection_store().connection_by_id(connection.id));
  std::optional<std::string> previous;
  if (standing) {
    VNT_TRY(previous, service.broker().read_provider_connection(standing->id, standing->kind,
                                                                standing->login));
  }
  VNT_TRY_VOID(service.broker().store_provider_connection(connection.id, token));
  auto replaced =
      service.connection_store().replace_connection(old_id, connection, product_account_id);
  const bool other_id = old_id != connection.id;
  if (!replaced) {
    // With the same id the token written is the only one there is; the rows stay as before.
    if (!other_id) return std::move(replaced.error());
    return restore_token_after(service, connection.id, previous, std::move(replaced.error()),
                               "provider connection replacement",
                               "the connection could not be replaced and the credential store "
                               "could not be returned to its prior state: ");
  }
  // The old token left behind is harmless: nothing names it any more.
  if (other_id) (void)service.broker().delete_provider_connection(old_id);
  return {};
}

}  // namespace vnt::core::providers
