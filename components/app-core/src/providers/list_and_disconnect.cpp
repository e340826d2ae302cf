#include <string>
#include <utility>

#include "credential_steps.h"
#include "vantorel/credential-broker/credential-broker.h"

namespace vnt::core::providers {
namespace {

// Token out, rows out; when the rows stay, the token goes back.
Result<void> remove_with_token(const ProviderService& service, std::string_view id,
                               ProviderKind kind, std::string_view login,
                               const std::function<Result<void>()>& delete_rows,
                               std::string_view operation, std::string_view detail_prefix) {
  VNT_TRY(auto token, service.broker().read_provider_connection(id, kind, login));
  VNT_TRY_VOID(service.broker().delete_provider_connection(id));
  auto deleted = delete_rows();
  if (deleted) return {};
  if (!token) return std::move(deleted.error());
  return restore_token_after(service, id, token, std::move(deleted.error()), operation,
                             detail_prefix);
}

}  // namespace

Result<std::vector<pa::ProviderAccount>> list_connections(
    const ProviderService& service, const std::optional<std::string>& product_account_id) {
  VNT_TRY(auto visible, service.connection_store().connections_for_account(product_account_id));
  std::vector<std::string> ids;
  ids.reserve(visible.size());
  for (auto& connection : visible) ids.push_back(std::move(connection.id));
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
        service, connection->id, connection->kind, connection->login,
        [&] { return service.connection_store().delete_connection(account_id); },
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
      service, account->id, account->kind, account->login,
      [&] { return service.account_store().delete_account(account_id); },
      "provider account disconnect",
      "the account metadata could not be removed and its credential could not be restored: ");
}

}  // namespace vnt::core::providers
