// The core builds its provider service on its own app.db and credential broker.
#include "app_core_fixture.h"
#include "vantorel/app-core/providers.h"

namespace vnt::core::testing {
namespace {

using ProviderStartupTest = AppCoreTest;

TEST_F(ProviderStartupTest, TheCoreSharesItsDatabaseAndBrokerWithTheProviderService) {
  AppCore& core = start();
  providers::ProviderService& service = core.provider_service();
  // Compares addresses: an equal but separate broker would not do.
  EXPECT_EQ(&service.broker(), &core.credential_broker());
  EXPECT_EQ(service.pending_count(), 0u);
  // The row is written through the core, not the service. Each of the four stores must then list
  // it, which fails if one of them were opened on another database.
  exec("INSERT INTO provider_accounts (id, kind, login, display_name, base_url, scopes_json, "
       "state, organizations_json) VALUES ('pa-1', 'github', 'octo', 'Octo', NULL, '[]', "
       "'connected', '[]')");
  for (const auto* store : {&service.account_store(), &service.connection_store(),
                            &service.link_store(), &service.cache_store()}) {
    auto accounts = store->list_accounts();
    ASSERT_OK(accounts);
    ASSERT_EQ(accounts->size(), 1u);
    EXPECT_EQ(accounts->front().login, "octo");
  }
}

}  // namespace
}  // namespace vnt::core::testing
