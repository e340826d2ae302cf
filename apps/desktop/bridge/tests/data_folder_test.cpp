// Two bridge programs on one data folder: the second refuses to start, says why in the
// error's four parts, and leaves the first and its operations as they were.
#include <gmock/gmock.h>

#include <string>

#include "bridge_session.h"
#include "vantorel/app-store/app-store.h"

namespace vnt::bridge::testing {
namespace {

using ::testing::HasSubstr;

std::vector<std::string> operation_statuses(const std::filesystem::path& database) {
  std::vector<std::string> out;
  auto opened = store::open_app_db(database);
  EXPECT_OK(opened);
  if (!opened) return out;
  auto guard = store::lock_app_db(*opened);
  EXPECT_OK(guard);
  if (!guard) return out;
  auto rows = guard->connection().prepare("SELECT id, status FROM operations ORDER BY id");
  EXPECT_TRUE(rows) << rows.error().message;
  if (!rows) return out;
  while (true) {
    auto row = rows->step();
    if (!row || !*row) break;
    out.push_back(*rows->column_text(0) + "|" + *rows->column_text(1));
  }
  return out;
}

TEST(DataFolderBridgeTest, ASecondProgramOnTheDataFolderRefusesToStartAndChangesNothing) {
  BridgeSession first;
  ASSERT_TRUE(first.started()) << first.failure();
  {
    // The first program's operation, running while the second starts.
    auto opened = store::open_app_db(first.database());
    ASSERT_OK(opened);
    auto guard = store::lock_app_db(*opened);
    ASSERT_OK(guard);
    auto added = guard->connection().execute(
        "INSERT INTO operations (id, repository_id, type, intent, initiator, origin, risk_level, "
        "preconditions_json, input_parameters_json, affected_refs_json, affected_paths_json, "
        "started_at, validation_results_json, rollback_plan_json, status) VALUES ('op-running', "
        "'repo-1', 'stage', 'stage a file', 'user', 'ui', 'low', '[]', '{}', '[]', '[]', "
        "'2024-05-01T10:00:00Z', '[]', '{}', 'executing')");
    ASSERT_TRUE(added) << added.error().message;
  }

  std::map<std::string, std::optional<std::string>> environment;
  for (const auto& [name, value] : first.environment()) environment[name] = value;
  // Its own runtime folder, as a start from another session would have.
  ::vnt::testing::TempDir runtime;
  environment["XDG_RUNTIME_DIR"] = runtime.path().string();
  const std::filesystem::path announcement = runtime / "second.json";
  auto second = ::vnt::testing::run_process(
      {bridge_program().string(), "--port", "0", "--announce", announcement.string()}, {},
      environment);

  EXPECT_EQ(second.exit_code, 101) << second.err;
  const std::filesystem::path folder = first.database().parent_path();
  EXPECT_THAT(second.err,
              HasSubstr("Failed to setup app: app core init failed: VNT-STORE-0002: Vantorel is "
                        "already running on this data folder.\nAnother Vantorel back end holds "
                        "the lock \"" + (folder / "app.db.lock").string() + "\" of the data folder \"" +
                        folder.string() + "\""));
  EXPECT_THAT(second.err, HasSubstr("\nNothing was opened or changed"));
  EXPECT_THAT(second.err, HasSubstr("\nSwitch to the Vantorel window that is already open"));
  EXPECT_FALSE(std::filesystem::exists(announcement));

  EXPECT_EQ(operation_statuses(first.database()), std::vector<std::string>{"op-running|executing"});
  IpcAnswer ping = first.call("core_ping");
  EXPECT_TRUE(ping.ok) << ping.body;
}

}  // namespace
}  // namespace vnt::bridge::testing
