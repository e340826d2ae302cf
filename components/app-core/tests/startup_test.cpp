/*
 * Builds cores over an app.db prepared with SQL or journal calls, and checks what start-up does to
 * the stored rows, the data folder, the log and the services it wires together. Most tests follow
 * one path: seed the database, start or construct a core, then read rows and warnings back. Only
 * one live core may hold a data folder, so a test that starts a second one first lets go of the
 * first. A second fixture repeats this on a small disk that can be filled up.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app_core_fixture.h"
#include "vantorel/ai-gateway/ai-gateway.h"
#include "vantorel/ai-gateway/ai_gateway_json.h"
#include "vantorel/app-core/providers.h"
#include "vantorel/app-core/settings.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/credential-broker/credential-broker.h"
#include "vantorel/credentials/memory_access.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/log/log.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/testing/small_disk.h"

namespace vnt::core {
namespace {

namespace fs = std::filesystem;
using testing::AppCoreTest;

// Adds to the core fixture a view of the log and of single settings rows. The log sink lives as
// long as the test, so a test with several starts clears it in between.
class StartupTest : public AppCoreTest {
 protected:
  // Keeps warnings of the app_core log alone, so the tests can ask for an exact count without
  // hearing from other parts.
  std::vector<log::Event> warnings() const {
    std::vector<log::Event> out;
    for (const log::Event& e : logs_.events("app_core")) {
      if (e.level == log::Level::warn) out.push_back(e);
    }
    return out;
  }
  // Tells three states apart: a value, a row whose value is NULL (given as "NULL") and no row at
  // all (given as "<no row>").
  std::string stored_value(std::string_view group, std::string_view key) {
    auto found = rows("SELECT ifnull(value, 'NULL') FROM settings WHERE group_id = '" +
                      std::string(group) + "' AND key = '" + std::string(key) + "'");
    return found.empty() ? "<no row>" : found.front();
  }

  // Threads of this process whose kernel name is exactly `name`.
  static int threads_named(std::string_view name) {
    // Looks at the kernel's list of this process's threads. The name read from comm ends in a
    // newline, which has to go before the exact comparison.
    int count = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
      std::string comm = ::vnt::testing::read_file(task.path() / "comm");
      if (!comm.empty() && comm.back() == '\n') comm.pop_back();
      if (comm == name) ++count;
    }
    return count;
  }

  log::CapturingSink logs_;
};

// One broker serves the provider service and the cloud, so that their locks on the secret
// store are the same locks; the cloud's lock file lies beside app.db and is made only on use.
TEST_F(StartupTest, TheCloudServiceSharesTheCoresBrokerAndLocksBesideAppDb) {
  AppCore& core = start();
  // Compares addresses, not contents: an equal but separate broker would bring its own locks and
  // fail here.
  EXPECT_EQ(&core.cloud().credentials(), &core.provider_service().broker());
  EXPECT_EQ(&core.cloud().credentials(), &core.credential_broker());
  EXPECT_EQ(core.cloud().session_lock_path(), db_path().parent_path() / "cloud-session.lock");
  EXPECT_FALSE(fs::exists(db_path().parent_path() / "cloud-session.lock"));
  // The shipped endpoint unless a test gives another.
  EXPECT_EQ(core.cloud().endpoint().api_origin, cloud::CloudEndpoint::built_in().api_origin);
}

TEST_F(StartupTest, AFirstStartCreatesTheDatabaseAndDerivesFoldersWithoutCreatingThem) {
  ASSERT_FALSE(fs::exists(db_path()));
  AppCore& core = start();
  EXPECT_TRUE(fs::exists(db_path()));
  EXPECT_EQ(core.app_db_path(), db_path());
  EXPECT_EQ(core.capsules_folder(), db_path().parent_path() / "capsules");
  EXPECT_EQ(core.agents_folder(), db_path().parent_path() / "agents");
  EXPECT_FALSE(fs::exists(core.capsules_folder()));
  EXPECT_FALSE(fs::exists(core.agents_folder()));
  // The agent coordination store is held on that folder and on handles of the core's app.db.
  EXPECT_EQ(core.agent_coordination().agents_folder(), core.agents_folder());
  EXPECT_EQ(core.agent_coordination().store().connection, core.store().connection);
  EXPECT_EQ(core.agent_coordination().own_store().connection, core.store().connection);
  // No retention setting is stored in a new database, so this is the default.
  EXPECT_EQ(core.flight_retention_events(), 200u);
  EXPECT_FALSE(core.git_path());
  EXPECT_TRUE(warnings().empty());
  EXPECT_TRUE(sink_->events().empty());
  // The thread names itself once running; the kernel keeps 15 bytes of the name.
  const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polls every 10 ms for up to 30 s, because the core may be ready before its thread has set its
  // name. The name compared is exactly 15 bytes long.
  while (threads_named("vantorel-watch-") == 0 && std::chrono::steady_clock::now() < patience) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(threads_named("vantorel-watch-"), 1);
  core_.reset();
  // There is no waiting this time: destroying the core has to end the watcher thread before it
  // returns.
  EXPECT_EQ(threads_named("vantorel-watch-"), 0);
}

TEST_F(StartupTest, TheElevenRetiredRowsAreDeletedInTheirOrderAndOthersStay) {
  // This row must survive. The value hosted is one the provider check accepts; another value might
  // be deleted for a reason that has nothing to do with the retired settings.
  std::string insert = "INSERT INTO settings VALUES ('ai', 'provider', 'hosted', 'global')";
  for (const auto& [group, key] : RETIRED_SETTINGS) {
    insert += ", ('" + std::string(group) + "', '" + std::string(key) + "', 'x', 'global')";
  }
  // Records the order in which the rows go, across the core's own connection.
  seed(insert + R"sql(, ('appearance', 'uiScale', '120', 'global');
      CREATE TABLE deleted_rows (n INTEGER PRIMARY KEY, name TEXT);
      CREATE TRIGGER log_delete AFTER DELETE ON settings
        BEGIN INSERT INTO deleted_rows (name) VALUES (OLD.group_id || '/' || OLD.key); END)sql");
  start();
  std::vector<std::string> expected;
  for (const auto& [group, key] : RETIRED_SETTINGS) {
    // Has the same form as the trigger writes, group and key joined by a slash. The row number n
    // gives the order of the deletes.
    expected.push_back(std::string(group) + "/" + std::string(key));
  }
  EXPECT_EQ(rows("SELECT name FROM deleted_rows ORDER BY n"), expected);
  EXPECT_EQ(rows("SELECT group_id, key, value FROM settings ORDER BY group_id"),
            (std::vector<std::string>{"ai|provider|hosted", "appearance|uiScale|120"}));
}

// Two retired rows are stored, and a trigger blocks the delete of the second. Start-up must end
// with that error.
TEST_F(StartupTest, AFailedRetiredDeleteEndsStartUpAndKeepsTheDeletesBeforeIt) {
  seed(R"sql(INSERT INTO settings VALUES ('appearance', 'theme', 'x', 'global'),
                                        ('safety', 'checkpointPolicy', 'x', 'global');
      CREATE TRIGGER stop_third BEFORE DELETE ON settings WHEN OLD.key = 'checkpointPolicy'
        BEGIN SELECT RAISE(ABORT, 'disk says no'); END)sql");
  auto built = construct();
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().code, "VNT-STORE-0001");
  EXPECT_EQ(built.error().what_happened, "cannot remove retired setting: disk says no");
  // The theme row is gone although start-up failed, so the deletes are not rolled back together.
  EXPECT_EQ(rows("SELECT key FROM settings"), std::vector<std::string>{"checkpointPolicy"});
}

// Runs one start for each stored value. Padding is tolerated and kept as written, and NULL stays,
// but a wrong case, an empty string or a provider the parser does not know loses its row.
TEST_F(StartupTest, AnAiProviderTheParserRefusesIsDeleted) {
  struct Case {
    std::string name;
    // An SQL literal with its own quotes, so that NULL can be written without them.
    std::string sql_value;
    std::string after;
  } cases[] = {
      {"hosted", "'hosted'", "hosted"},
      {"padded", "' hosted '", " hosted "},
      {"none", "'none'", "none"},
      {"NULL", "NULL", "NULL"},
      {"other provider", "'byok-anthropic'", "<no row>"},
      {"wrong case", "'Hosted'", "<no row>"},
      {"empty", "''", "<no row>"},
  };
  for (const Case& c : cases) {
    seed("DELETE FROM settings; INSERT INTO settings VALUES ('ai', 'provider', " + c.sql_value +
         ", 'global')");
    // Declared inside the loop so that the core is destroyed at the end of each round. A core
    // still alive would make the next construct fail because the folder is in use.
    auto built = construct();
    ASSERT_OK(built);
    EXPECT_EQ(stored_value("ai", "provider"), c.after) << c.name;
  }
}

TEST_F(StartupTest, TheAiGatewayShipsTheLocalPlaceholderAndTheHostedAdapterAndReadsTheStoredSwitch) {
  AppCoreOptions options;
  // An empty in-memory store means there is no cloud session, which the signed-out refusal below
  // depends on.
  options.credential_access = std::make_shared<credentials::MemoryCredentialAccess>();
  AppCore& core = start({}, std::move(options));
  const auto listing = core.ai_gateway().providers();
  ASSERT_EQ(listing.size(), 2u);
  EXPECT_EQ(listing[1].kind, ai_gateway::ProviderKind::VantorelHosted);
  EXPECT_TRUE(listing[1].configured);
  // The whole document is compared, so a change to any capability, the retention text or the note
  // shows up here.
  EXPECT_EQ(json::to_json(listing[0]),
            R"({"kind":"local","configured":false,"capabilities":{"structuredOutput":true,)"
            R"("streaming":false,"toolCalling":false,"maxContextTokens":0},)"
            R"("retentionDeclaration":"Local inference (when shipped): nothing leaves the )"
            R"(device; model files are downloaded only with explicit consent, size display, )"
            R"(and checksum verification.","note":"This deferred provider is not available )"
            R"(in the shipped desktop."})");

  ai_gateway::AiRequest request;
  request.feature = "explain-commit";
  request.messages = {{"hello", ai_gateway::AiMessageRole::User}};
  request.provider = ai_gateway::ProviderKind::Local;
  // The local provider is listed but not configured, so it refuses with the gateway's own code,
  // not with one from the cloud.
  EXPECT_EQ(testing::outcome(core.ai_gateway().complete(request)),
            "VNT-AI-0001: The Vantorel AI service is not configured for this build or account.");
  // The hosted adapter is always there; signed out, the cloud client refuses before sending.
  request.provider = ai_gateway::ProviderKind::VantorelHosted;
  EXPECT_EQ(testing::outcome(core.ai_gateway().complete(request)),
            "VNT-CLOUD-0401: No Vantorel cloud session is stored on this device, or it expired.");

  // A value written past the settings checks, straight into app.db, still reads as off.
  exec("INSERT INTO settings VALUES ('ai', 'enabled', 'OFF', 'admin')");
  EXPECT_EQ(testing::outcome(core.ai_gateway().complete(request)),
            "VNT-AI-0002: The administrator setting ai.enabled is off; no AI request is made "
            "while it is off.");
  // All three requests were refused, and a refused request leaves no usage row.
  EXPECT_EQ(rows("SELECT count(*) FROM ai_usage_events"), std::vector<std::string>{"0"});
}

// Covers a number that is not accepted as an event count and a text that is no number. Neither
// stops the start.
TEST_F(StartupTest, AnUnusableStoredRetentionKeeps200WithOneWarningAndTheRowUnchanged) {
  for (const std::string value : {"10", "abc"}) {
    // Replaces the row, since the second round finds the one left by the first.
    seed("INSERT OR REPLACE INTO settings VALUES ('safety', 'flightRetentionEvents', '" + value +
         "', 'global')");
    // Clears the previous round's warning; without this the count of one would fail in the second
    // round.
    logs_.clear();
    auto built = construct();
    ASSERT_OK(built);
    EXPECT_EQ((*built)->flight_retention_events(), 200u) << value;
    auto logged = warnings();
    ASSERT_EQ(logged.size(), 1u) << value;
    EXPECT_EQ(
        logged[0].text,
        "stored flight retention is not a usable event count; keeping the default value=" + value);
    EXPECT_EQ(stored_value("safety", "flightRetentionEvents"), value);
  }
  // A leading space is accepted: " 300" is read as 300 and gives no warning.
  seed("UPDATE settings SET value = ' 300' WHERE key = 'flightRetentionEvents'");
  logs_.clear();
  auto built = construct();
  ASSERT_OK(built);
  EXPECT_EQ((*built)->flight_retention_events(), 300u);
  EXPECT_TRUE(warnings().empty());
}

// Records differ only in id and status, so what recovery does to them can depend on nothing else
// here.
OperationRecord operation(std::string id, OperationStatus status) {
  OperationRecord record;
  record.id = std::move(id);
  record.repository_id = "repo-a";
  record.type = OperationType::Stage;
  record.intent = "stage a file";
  record.started_at = "2024-05-01T10:00:00Z";
  record.status = status;
  return record;
}

TEST_F(StartupTest, OperationsCaughtInFlightAreMarkedAndCountedOnce) {
  {
    // The inner block closes this connection before the core starts. The rows then look like those
    // left by an earlier run.
    auto opened = store::open_app_db(db_path());
    ASSERT_OK(opened);
    for (auto [id, status] : {std::pair("op-1", OperationStatus::Executing),
                              std::pair("op-2", OperationStatus::Executing),
                              std::pair("op-3", OperationStatus::Succeeded)}) {
      ASSERT_EQ(
          testing::outcome(journal::record_operation(*opened, operation(id, status), std::nullopt)),
          "ok");
    }
  }
  start();
  // Only the two executing operations change; the one that had succeeded keeps its status.
  EXPECT_EQ(rows("SELECT id, status FROM operations ORDER BY id"),
            (std::vector<std::string>{"op-1|requires-intervention", "op-2|requires-intervention",
                                      "op-3|succeeded"}));
  auto logged = warnings();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].text, "crash recovery: operations marked requires-intervention count=2");
  // Each marked operation gets one flight event, and op-3 gets none.
  EXPECT_EQ(rows("SELECT operation_id, type, outcome FROM flight_events ORDER BY operation_id"),
            (std::vector<std::string>{"op-1|crash-incomplete-detected|incomplete",
                                      "op-2|crash-incomplete-detected|incomplete"}));

  // A second start finds nothing left in flight.
  logs_.clear();
  // The first core has to go before the next construct, which would otherwise be refused because
  // the folder is in use.
  core_.reset();
  ASSERT_EQ(testing::outcome(construct()), "ok");
  EXPECT_TRUE(warnings().empty());
}

// The orchestrator keeps its checkpoints beside app.db and speaks to the user interface
// only through the shell's sink.
TEST_F(StartupTest, TheOrchestratorReportsThroughTheShellsSink) {
  {
    auto opened = store::open_app_db(db_path());
    ASSERT_OK(opened);
    // An operation waiting for confirmation has not begun, so the cancel below can end it before
    // execution.
    ASSERT_EQ(testing::outcome(journal::record_operation(
                  *opened, operation("op-1", OperationStatus::AwaitingConfirmation),
                  std::nullopt)),
              "ok");
  }
  AppCore& core = start();
  EXPECT_EQ(core.orchestrator().checkpoint_store().root(), core.capsules_folder());
  EXPECT_EQ(core.orchestrator().checkpoint_retention_days(), 90u);
  // These three are only checked for being present: the core has to hand them to the orchestrator
  // when it builds it.
  EXPECT_TRUE(core.orchestrator().flight_recorder());
  EXPECT_TRUE(core.orchestrator().branch_lease_source());
  EXPECT_TRUE(core.orchestrator().policy_hook());

  ASSERT_EQ(testing::outcome(core.orchestrator().cancel_operation("op-1")), "ok");
  // Calls the orchestrator's sink directly, as a finished operation would, to see how the core
  // translates it.
  core.orchestrator().event_sink()->repository_changed("repo-a", "op-1");
  const std::vector<CoreEvent> events = sink_->events();
  // The cancel gives the first event and the direct call the second; the start itself adds none.
  ASSERT_EQ(events.size(), 2u);
  const auto* progress = std::get_if<orchestrator::OperationProgress>(&events[0]);
  ASSERT_TRUE(progress);
  EXPECT_EQ(progress->operation_id, "op-1");
  EXPECT_EQ(progress->phase, "Cancelled before execution");
  // The sink is given only a repository and an operation; the reason OperationCompleted is added
  // on the way to the shell.
  EXPECT_EQ(events[1], CoreEvent(RepositoryChanged{
                           "repo-a", RepositoryChangeReason::OperationCompleted, "op-1"}));
}

TEST_F(StartupTest, AnInterruptedOperationThatCannotBeRecordedEndsStartUp) {
  {
    auto opened = store::open_app_db(db_path());
    ASSERT_OK(opened);
    ASSERT_EQ(testing::outcome(journal::record_operation(
                  *opened, operation("op-1", OperationStatus::Executing), std::nullopt)),
              "ok");
  }
  // Lets recovery change the status but blocks the flight event that goes with it.
  seed(R"sql(CREATE TRIGGER refuse BEFORE INSERT ON flight_events
        BEGIN SELECT RAISE(ABORT, 'disk says no'); END)sql");
  auto built = construct();
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().code, "VNT-STORE-0001");
  // The new status remains although its event could not be written, so the two writes are not
  // undone together.
  EXPECT_EQ(rows("SELECT status FROM operations"),
            std::vector<std::string>{"requires-intervention"});
}

TEST_F(StartupTest, BootstrapWithoutGitWarnsAndBuildsTheCore) {
  ::vnt::testing::TempDir nowhere;
  // The only Git program offered is a path in an empty folder, so the search finds nothing.
  auto built = AppCore::bootstrap(db_path(), std::nullopt, sink_, {nowhere / "git"});
  ASSERT_OK(built);
  EXPECT_FALSE((*built)->git_path());
  EXPECT_FALSE((*built)->selected_git_runtime());
  ASSERT_TRUE((*built)->git_runtime_problem());
  EXPECT_EQ((*built)->git_runtime_problem()->kind, GitRuntimeProblemKind::NoGitFound);
  auto logged = warnings();
  ASSERT_EQ(logged.size(), 1u);
  // rfind with position 0 tests for a prefix. The detail after it depends on the machine and is
  // left open.
  EXPECT_EQ(
      logged[0].text.rfind("the bundled Git runtime was not used kind=no-git-found detail=", 0), 0u)
      << logged[0].text;
}

// The core's broker works on the core's own app.db; building it reached no secret store.
TEST_F(StartupTest, TheCoreBuildsItsCredentialBrokerOnItsDatabase) {
  AppCore& core = start();
  exec("INSERT INTO credential_entries VALUES ('cloud/session', 'https-token', 'l', 't', "
       "'available', NULL)");
  auto marked =
      core.credential_broker().update_state("cloud/session", broker::CredentialState::Expired);
  ASSERT_OK(marked);
  // The change made through the broker is read back from app.db, which proves that both use the
  // same database.
  EXPECT_EQ(rows("SELECT state FROM credential_entries"), std::vector<std::string>{"expired"});
}

TEST_F(StartupTest, BootstrapKeepsTheSelectedSystemGit) {
  auto git = testing::fake_git_reporting("2.45.1");
  auto built = AppCore::bootstrap(db_path(), std::nullopt, sink_, {git.program()});
  ASSERT_OK(built);
  EXPECT_EQ((*built)->git_path(), git.program());
  ASSERT_TRUE((*built)->selected_git_runtime());
  EXPECT_EQ((*built)->selected_git_runtime()->version, "2.45.1");
  ASSERT_TRUE((*built)->git_runtime_problem());
  // Finding a usable system Git does not clear the problem: the missing bundled runtime is still
  // reported, once, as a warning.
  EXPECT_EQ((*built)->git_runtime_problem()->kind, GitRuntimeProblemKind::SidecarMissing);
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_NE(warnings()[0].text.find("kind=sidecar-missing"), std::string::npos);
}

TEST_F(StartupTest, ADatabaseThatCannotBeOpenedEndsStartUp) {
  fs::create_directories(db_path());  // a folder where the file should be
  auto built = construct();
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().code, "VNT-STORE-0001");
}

// What the app's data folder is on a small disk of its own.
class SmallDataFolderTest : public ::testing::Test {
 protected:
  // Skips the test where such a disk cannot be mounted, giving the reason, as the tests mean
  // nothing on a normal disk.
  void SetUp() override {
    if (!disk_.mounted()) GTEST_SKIP() << disk_.why();
  }
  // The vantorel subfolder does not exist on the new disk, so the first start has to create it.
  fs::path db_path() const { return disk_.path() / "vantorel" / "app.db"; }
  Result<std::shared_ptr<AppCore>> construct(GitRuntimeResolution resolution = {}) {
    return AppCore::construct(db_path(), std::move(resolution), sink_);
  }
  // Opens app.db on its own connection. The tests let go of their core before calling this.
  std::vector<std::string> statuses() {
    auto opened = store::open_app_db(db_path());
    EXPECT_TRUE(opened.has_value());
    return opened ? testing::query_rows(*opened, "SELECT id, status FROM operations ORDER BY id")
                  : std::vector<std::string>{};
  }
  // A run that stopped mid-capture: its operation is left "checkpointing".
  void stop_while_checkpointing() {
    // The core is local, so it is destroyed on return and gives up the folder, while the row
    // stays. A failed assertion here ends only this helper, not the test that called it.
    auto core = construct();
    ASSERT_OK(core);
    ASSERT_EQ(testing::outcome(journal::record_operation(
                  (*core)->store(), operation("op-1", OperationStatus::Checkpointing), std::nullopt)),
              "ok");
  }

  // Eight MiB: room for a database and its reserve, but less than the 9 MiB file of the capture
  // test.
  vnt::testing::SmallDisk disk_{8u * 1024 * 1024};
  std::shared_ptr<testing::RecordingSink> sink_ = std::make_shared<testing::RecordingSink>();
};

// A second back end would mark the first one's running operation interrupted and then run
// its own on the same repositories.
TEST_F(StartupTest, ASecondBackEndOnTheFolderIsRefusedAndChangesNothing) {
  // This core stays alive during the second construct; that is what makes the folder count as in
  // use.
  AppCore& first = start();
  ASSERT_EQ(testing::outcome(journal::record_operation(first.store(), operation("op-1", OperationStatus::Executing),
                                              std::nullopt)),
            "ok");
  auto second = construct();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), data_folder_in_use_error(db_path().parent_path().string(),
                                                     (db_path().parent_path() / "app.db.lock").string()));
  // Neither the status nor the error column has changed, so the refused start ended before crash
  // recovery.
  EXPECT_EQ(rows("SELECT id, status, ifnull(redacted_error, 'NULL') FROM operations"),
            std::vector<std::string>{"op-1|executing|NULL"});
  // The refused start must not use up the disk space reserve that belongs to the first core.
  EXPECT_TRUE(fs::exists(store::space_reserve_path(db_path())));

  // Once the first core is gone, the same folder can be opened again, and recovery now marks the
  // operation that was executing.
  core_.reset();
  start();
  EXPECT_EQ(rows("SELECT id, status FROM operations"),
            std::vector<std::string>{"op-1|requires-intervention"});
}

// An empty app.db beside what the app kept would start as a new, empty database and forget it
// all; it is refused and left as it is, naming the backups.
TEST_F(StartupTest, AnEmptyAppDbBesideCapsulesOrABackupIsRefused) {
  const fs::path folder = db_path().parent_path();
  struct Case {
    const char* name;
    std::string beside;
    std::vector<std::string> backups;
  };
  // In both cases something the app kept lies beside the empty file. The capsule case has no
  // backup to name, so its list is empty; the other one must name app.backup-v17 by its full path.
  for (const Case& c : {Case{"a capsule folder", "capsules/repo-1/cap-1/HEAD", {}},
                        Case{"a backup", "app.backup-v17", {(folder / "app.backup-v17").string()}}}) {
    // Empties the folder so that the capsules of the first case do not cause the refusal in the
    // second.
    fs::remove_all(folder);
    fs::create_directories((folder / c.beside).parent_path());
    ::vnt::testing::write_file(folder / c.beside, "ref: refs/heads/main\n");
    ::vnt::testing::write_file(db_path(), "");
    auto built = construct();
    ASSERT_FALSE(built) << c.name;
    EXPECT_EQ(built.error(), app_db_unreadable_error(db_path().string(), true, c.backups)) << c.name;
    // Still zero bytes: the refusal comes before anything is written to the file.
    EXPECT_EQ(fs::file_size(db_path()), 0u) << c.name;
  }
  // Nothing else in the folder: a first start that stopped before its first write.
  fs::remove_all(folder);
  fs::create_directories(folder);
  ::vnt::testing::write_file(db_path(), "");
  start();
  // All 17 migrations ran, so the empty file was treated as a new database.
  EXPECT_EQ(rows("SELECT count(*) FROM schema_migrations"), std::vector<std::string>{"17"});
}

// The room kept at the last start lets this one open app.db and recover on a full disk.
TEST_F(SmallDataFolderTest, AStartOnAFullDiskRecoversWhatWasInFlight) {
  stop_while_checkpointing();
  // Checked before the disk is filled: without the reserve this test could not tell its use from
  // space that happened to be left.
  ASSERT_TRUE(fs::exists(store::space_reserve_path(db_path())));
  disk_.fill("filler");

  auto core = construct();
  ASSERT_OK(core);
  // Ends the core so that the status is read from what it left on disk.
  core->reset();
  EXPECT_EQ(statuses(), std::vector<std::string>{"op-1|requires-intervention"});
}

TEST_F(SmallDataFolderTest, AStartThatCannotWriteSaysTheDiskIsFullAndWhere) {
  stop_while_checkpointing();
  // The reserve goes first and the filler second, so that the filler takes up the freed room too.
  // The other way round, the start would still find space.
  fs::remove(store::space_reserve_path(db_path()));
  disk_.fill("filler");

  auto refused = construct();
  ASSERT_FALSE(refused);
  // A full disk has its own code, different from the VNT-STORE-0001 of other database failures.
  EXPECT_EQ(refused.error().code, "VNT-STORE-0003");
  const std::string folder = db_path().parent_path().string();
  // The message contains a detail from the failed write, which this test cannot know. It therefore
  // compares the advice in full and only the opening of the message, which names the folder.
  EXPECT_EQ(refused.error().recommended_action,
            data_folder_full_error(folder, "").recommended_action);
  EXPECT_THAT(refused.error().what_happened,
              ::testing::HasSubstr("The app could not write to its data folder \"" + folder + "\": "));

  // With space available again the same folder starts normally and the operation is recovered, so
  // the failed start lost nothing.
  fs::remove(disk_.path() / "filler");
  auto core = construct();
  ASSERT_OK(core);
  core->reset();
  EXPECT_EQ(statuses(), std::vector<std::string>{"op-1|requires-intervention"});
}

// A capture that outgrows the disk leaves it as it found it, and the next start succeeds.
TEST_F(SmallDataFolderTest, AFullDiskCaptureIsFollowedByASuccessfulStart) {
  vnt::testing::GitRepo repo;
  repo.commit("first", "a.txt", "one\n");
  // Written but not committed, so the capture has to store it: 9 MiB do not fit on a disk of 8
  // MiB.
  repo.write("big.bin", std::string(9u * 1024 * 1024, 'x'));  // more than the disk holds

  auto core = construct();
  ASSERT_OK(core);
  // Measured after the core is up, so that the database and the reserve are already counted and
  // only the capture can change the figure.
  const std::uint64_t free_before = disk_.free_bytes();
  const auto& capsules = (*core)->orchestrator().checkpoint_store();
  auto captured = capsules.capture({"git", repo.root(), false}, "repo-1",
                                   checkpoint::CapsuleType::Standard, "before test",
                                   checkpoint::CapsuleCreator::Operation, std::string("op-1"), 90);
  ASSERT_FALSE(captured);
  // The folder for the repository may remain, but nothing of the failed capsule may be left in it.
  EXPECT_TRUE(fs::is_empty((*core)->capsules_folder() / "repo-1"));
  // Equal to the byte: a leftover temporary file elsewhere on the disk would show here even if the
  // capsule folder is empty.
  EXPECT_EQ(disk_.free_bytes(), free_before);
  // Gives up the folder, without which the restart would be refused for a reason that has nothing
  // to do with the disk.
  core->reset();

  auto restarted = construct();
  EXPECT_OK(restarted);
}

}  // namespace
}  // namespace vnt::core
