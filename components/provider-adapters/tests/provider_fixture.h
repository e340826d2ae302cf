// A fresh app.db per test with the provider store over it, connections to write, and the
// rows of the provider tables read back as text.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/app-store/app-store.h"
#include "vantorel/provider-adapters/provider-adapters.h"
#include "vantorel/testing/testing.h"

namespace vnt::provider_adapters::testing {

// A connection with every text derived from `id` and `login`, on "https://github.com",
// with the provider user id "uid-{login}".
ProviderConnection sample_connection(std::string_view id, std::string_view login,
                                     CredentialLocation location = CredentialLocation::LocalKeychain);

class ProviderStoreTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Runs a batch of SQL without parameters; fails the test when it fails.
  void sql(std::string_view batch);
  std::vector<std::string> rows(std::string_view query);
  // Every row of the provider accounts, metadata and link tables, whole and in key order:
  // what a failed write must leave as it was.
  std::vector<std::string> provider_rows();
  // A catalogue entry that links may name.
  void add_repository(std::string_view id);
  // A link of `remote` of `repository` through `connection`.
  static RepositoryProviderLink link_of(std::string_view repository, std::string_view remote,
                                        std::string_view connection,
                                        std::string_view linked_at = "2026-01-01T00:00:00Z");

  ::vnt::testing::TempDir dir_;
  store::AppStore app_store_;
  ProviderStore store_{store::AppStore{}};
};

}  // namespace vnt::provider_adapters::testing

// ASSERT_OK and EXPECT_OK of a call whose result is not kept.
#define ASSERT_DONE(call)   \
  do {                      \
    const auto done_ = call; \
    ASSERT_OK(done_);       \
  } while (false)
#define EXPECT_DONE(call)   \
  do {                      \
    const auto done_ = call; \
    EXPECT_OK(done_);       \
  } while (false)
