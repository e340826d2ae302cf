// The doctor and media entry points through the dispatcher, over a real app.db and a Git that
// records each start: an argument the reader refuses is answered before the core runs (no
// Git started, nothing written), and a maintenance run waits for no lease it cannot take.
#include <unistd.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "shell_fixture.h"
#include "vantorel/app-core/recovery.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"

namespace vnt::shell {
namespace {

namespace fs = std::filesystem;
using testing::call;
using testing::parsed;

// The git program found on PATH, for the recording wrapper to hand on to.
fs::path system_git() {
  // An unset PATH is read as empty text, so the loop finds nothing and the fixed path at the end
  // is returned.
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder) / "git";
    // An empty PATH entry would give the relative name "git", which depends on the working folder,
    // so it is skipped. The first executable match wins, as in a shell lookup.
    if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "/usr/bin/git";
}

// Git runs through a recording wrapper and app.db is counted table by table, so a test can take
// both figures, send a command through the dispatcher and prove that nothing ran or was written.
class DoctorEntryTest : public testing::ShellTest {
 protected:
  void adjust(SetupOptions& options) override {
    // The script appends its arguments as one line to `starts_` and then replaces itself with the
    // real Git, so output and exit status reach the caller unchanged.
    fs::create_directories(dir_ / "bin");
    ::vnt::testing::write_file(wrapper_, "#!/bin/sh\necho \"$*\" >> '" + starts_.string() +
                                             "'\nexec '" + system_git().string() + "' \"$@\"\n");
    // The script needs the execute bit to be started and the read bit for the shell to load it.
    fs::permissions(wrapper_, fs::perms::owner_all);
    // The wrapper is the sole candidate, so a Git chosen from this list is always a recorded one.
    options.git_candidates = {wrapper_};
    // With no startup steps, none of them can add Git starts or rows between a test's two
    // readings.
    options.startup_steps = {};
  }

  // The base set-up has to come first, because adding the repository already goes through the
  // dispatcher.
  void SetUp() override {
    testing::ShellTest::SetUp();
    repo_.commit("first", "a.txt", "one\n");
    CommandReply added = call(*shell_.dispatcher, "catalogue_add",
                              parsed(R"({"path":)" + json::quote(repo_.root().string()) + "}"));
    ASSERT_TRUE(added.ok) << added.json;
    // The id comes from the catalogue's reply, and the tests build their arguments from it.
    id_ = parsed(added.json).find("id")->as_string();
  }

  // How many times Git was started so far.
  std::size_t git_starts() const {
    // The wrapper creates the file on its first start, so no file means zero starts.
    if (!fs::exists(starts_)) return 0;
    const std::string lines = ::vnt::testing::read_file(starts_);
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n'));
  }

  // The rows the doctor and the operations write, as one text.
  std::string written() {
    auto core = shell_.state->core();
    // The guard holds the app.db lock until this function returns; a command that needs the
    // database should not be awaited while it is held.
    auto guard = store::lock_app_db(core->store());
    std::string counts;
    for (const char* table : {"doctor_scans", "doctor_findings", "repair_runs", "operations",
                              "capsules", "flight_events"}) {
      // The step happens inside the check, and the column read after it depends on that step.
      // COUNT(*) without grouping yields one row even for an empty table.
      auto statement = guard->connection().prepare(std::string("SELECT COUNT(*) FROM ") + table);
      EXPECT_TRUE(statement && *statement->step()) << table;
      // The text holds row counts alone, so it reveals added or removed rows but not a row changed
      // in place.
      counts += std::string(table) + "=" + std::to_string(*statement->column_int64(0)) + " ";
    }
    return counts;
  }

  fs::path wrapper_ = dir_ / "bin" / "git";
  fs::path starts_ = dir_ / "git-starts";
  ::vnt::testing::GitRepo repo_;
  std::string id_;
};

TEST_F(DoctorEntryTest, ArgumentRefusalsNeverReachTheCore) {
  // The fragment has no braces, so a case can close it at once or add further keys: "{" + id + "}"
  // is an object with only repoId.
  const std::string id = R"("repoId":")" + id_ + "\"";
  struct Case {
    const char* command;
    std::string arguments;
    std::string answer;
  };
  auto refused = [](std::string_view key, std::string_view command, std::string_view reason) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
           "`: " + std::string(reason);
  };
  // For "deep" and "doctor_scan" this gives "invalid args `deep` for command `doctor_scan`:
  // command doctor_scan missing required key deep".
  auto missing = [&](std::string_view key, std::string_view command) {
    return refused(key, command,
                   "command " + std::string(command) + " missing required key " + std::string(key));
  };
  // Keys match by exact case, so "repoid" counts as missing, and so does any key when the
  // arguments are an array or a number. A null is a wrong kind rather than a missing key, and
  // neither "true" nor 1 is converted to a boolean.
  const Case cases[] = {
      {"health_get", R"({"repoid":"x"})", missing("repoId", "health_get")},
      {"health_last", R"(["x"])", missing("repoId", "health_last")},
      {"doctor_scan", "{" + id + R"(,"deep":"true"})",
       refused("deep", "doctor_scan", "invalid type: string \"true\", expected a boolean")},
      {"doctor_scan", R"({"deep":true})", missing("repoId", "doctor_scan")},
      {"doctor_scan", "{" + id + "}", missing("deep", "doctor_scan")},
      {"doctor_findings", R"({"repoId":null})",
       refused("repoId", "doctor_findings", "invalid type: null, expected a string")},
      {"repair_recipe", R"({"repoId":5,"recipeId":"stale-lock-quarantine"})",
       refused("repoId", "repair_recipe", "invalid type: integer `5`, expected a string")},
      {"repair_recipe", "{" + id + "}", missing("recipeId", "repair_recipe")},
      {"repair_run", "{" + id + R"(,"findingGroupId":"g"})", missing("recipeId", "repair_run")},
      {"repair_run", "{" + id + R"(,"recipeId":"stale-lock-quarantine"})",
       missing("findingGroupId", "repair_run")},
      {"repair_runs_list", R"({"repoId":[]})",
       refused("repoId", "repair_runs_list", "invalid type: sequence, expected a string")},
      {"doctor_export", "{" + id + R"(,"kind":"plain"})", missing("redactPaths", "doctor_export")},
      {"doctor_export", "{" + id + R"(,"kind":"plain","redactPaths":1})",
       refused("redactPaths", "doctor_export", "invalid type: integer `1`, expected a boolean")},
      {"doctor_export", "{" + id + R"(,"redactPaths":false})", missing("kind", "doctor_export")},
      {"maintenance_list", "7", missing("repoId", "maintenance_list")},
      {"maintenance_run", "{" + id + R"(,"findingId":{}})",
       refused("findingId", "maintenance_run", "invalid type: map, expected a string")},
      {"diff_media", "{" + id + R"(,"fileId":"a.txt"})", missing("staged", "diff_media")},
      {"diff_media", "{" + id + R"(,"staged":false})", missing("fileId", "diff_media")},
  };
  // Both readings are taken after set-up, so whatever adding the repository did is already
  // included.
  const std::string rows = written();
  const std::size_t starts = git_starts();
  for (const Case& c : cases) {
    CommandReply reply = call(*shell_.dispatcher, c.command, parsed(c.arguments));
    EXPECT_EQ(reply, testing::argument_refused(c.answer)) << c.command << " " << c.arguments;
  }
  // The comparison comes once after the whole table: a difference says that some case got through,
  // not which one.
  EXPECT_EQ(written(), rows);
  EXPECT_EQ(git_starts(), starts);
}

// A text for "deep" is refused by doctor_scan but passes here, because health_last does not
// declare that key. Before any scan the last health is null, while the findings are an empty list.
TEST_F(DoctorEntryTest, UndeclaredKeysAreIgnoredAndAnEmptyAnswerIsNull) {
  const std::size_t starts = git_starts();
  CommandReply last = call(*shell_.dispatcher, "health_last",
                           parsed(R"({"repoId":")" + id_ + R"(","deep":"anything","extra":5})"));
  EXPECT_EQ(last, CommandReply::success("null"));
  CommandReply findings =
      call(*shell_.dispatcher, "doctor_findings", parsed(R"({"repoId":")" + id_ + R"("})"));
  EXPECT_EQ(findings, CommandReply::success("[]"));
  EXPECT_EQ(git_starts(), starts) << "reading stored rows starts no Git";
}

TEST_F(DoctorEntryTest, MaintenanceIsRefusedWhileAnotherOperationHoldsTheRepository) {
  const std::string id = R"({"repoId":")" + id_ + "\"";
  // The scan runs before the readings below, so its rows and events are not mistaken for those of
  // the maintenance run.
  ASSERT_TRUE(call(*shell_.dispatcher, "doctor_scan", parsed(id + R"(,"deep":false})")).ok);
  const std::string run = id + R"(,"findingId":"maint-commit-graph"})";
  auto core = shell_.state->core();
  const std::string before = written();
  const std::size_t events = emitter_->seen().size();
  {
    // The test holds the lease on the same thread that awaits the reply. A command that waited for
    // the lease would never answer, since the lease ends only with this block.
    auto lease = core->orchestrator().acquire_repository_lease(id_);
    ASSERT_OK(lease);
    CommandReply busy = call(*shell_.dispatcher, "maintenance_run", parsed(run));
    ASSERT_FALSE(busy.ok);
    const json::Value envelope = parsed(busy.json);
    EXPECT_EQ(envelope.find("code")->as_string(), "VNT-OPERATION-0001") << busy.json;
    EXPECT_EQ(envelope.find("summary")->as_string(),
              "Another operation is already running on this repository.");
    // The refusal comes before any bookkeeping: no operation row, no capsule and no event is left
    // behind.
    EXPECT_EQ(written(), before);
    auto capsules = core->recovery().capsule_list(id_);
    ASSERT_OK(capsules);
    EXPECT_TRUE(capsules->empty());
    EXPECT_EQ(emitter_->seen().size(), events);
  }
  // The lease ended with the block, and the same arguments now succeed, so the lease alone was in
  // the way.
  CommandReply ran = call(*shell_.dispatcher, "maintenance_run", parsed(run));
  ASSERT_TRUE(ran.ok) << ran.json;
  EXPECT_EQ(parsed(ran.json).find("type")->as_string(), "maintenance");
  const std::vector<testing::Emitted> seen = emitter_->seen();
  // Counting starts at the index noted before the refused call, so earlier events, such as those
  // from adding the repository, are left out.
  const auto changes = std::count_if(seen.begin() + static_cast<std::ptrdiff_t>(events), seen.end(),
                                     [](const testing::Emitted& e) { return e.event == "repository-changed"; });
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace vnt::shell
