// A broker over a real app.db and a secret store in memory whose outcomes a test scripts.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/app-store/app-store.h"
#include "vantorel/credential-broker/credential-broker.h"
#include "vantorel/credentials/memory_access.h"
#include "vantorel/testing/sql_rows.h"
#include "vantorel/testing/testing.h"

// ASSERT_OK and EXPECT_OK for a call: evaluated once, its result kept for the message.
#define ASSERT_DONE(call)                  \
  do {                                     \
    const auto& vnt_done_result_ = (call); \
    ASSERT_OK(vnt_done_result_);           \
  } while (0)
#define EXPECT_DONE(call)                  \
  do {                                     \
    const auto& vnt_done_result_ = (call); \
    EXPECT_OK(vnt_done_result_);           \
  } while (0)

namespace vnt::broker::testing {

using Op = credentials::MemoryCredentialAccess::Operation;
using Answer = credentials::MemoryCredentialAccess::Answer;

inline constexpr std::string_view kConnectionEntry = "vantorel/provider/connection/c1";

class BrokerTest : public ::testing::Test {
 protected:
  BrokerTest()
      : app_store_(open()),
        access_(std::make_shared<credentials::MemoryCredentialAccess>()),
        broker_(app_store_, std::make_unique<OsCredentialStore>(access_)) {}

  // Every row of credential_entries, ordered by id: id|kind|label|target|state|last_tested_at.
  std::vector<std::string> rows() const {
    return ::vnt::testing::sql_rows(
        app_store_,
        "SELECT id, kind, label, target, state, last_tested_at FROM credential_entries ORDER BY id");
  }
  std::vector<std::string> row_state(std::string_view id) const {
    return ::vnt::testing::sql_rows(
        app_store_, "SELECT state || '|' || COALESCE(last_tested_at, 'NULL') FROM "
                    "credential_entries WHERE id = '" + std::string(id) + "'");
  }
  void sql(std::string_view statement) const {
    auto guard = store::lock_app_db(app_store_);
    ASSERT_OK(guard);
    auto done = guard->connection().execute_batch(statement);
    ASSERT_TRUE(done) << done.error().message;
  }
  // Makes every statement of `event` ("INSERT", "UPDATE", "DELETE") on the table fail.
  void fail_statements(std::string_view event) const {
    sql("CREATE TRIGGER fail_" + std::string(event) + " BEFORE " + std::string(event) +
        " ON credential_entries BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
  }

  ::vnt::testing::TempDir folder_;
  store::AppStore app_store_;
  std::shared_ptr<credentials::MemoryCredentialAccess> access_;
  CredentialBroker broker_;

 private:
  store::AppStore open() {
    auto opened = store::open_app_db(folder_ / "app.db");
    EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().what_happened);
    return std::move(opened).value();
  }
};

}  // namespace vnt::broker::testing
