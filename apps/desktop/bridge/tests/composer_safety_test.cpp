// The commit composer through the real bridge program: it runs only the validation commands it
// proposed, never in Safe Mode, takes a checkpoint before the first group, carries a name that
// is not UTF-8 as its bytes, and, killed during a validation, tells of the cut run at restart.
#include <signal.h>
#include <sys/types.h>

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "catalogued_bridge.h"
#include "vantorel/testing/testing.h"

namespace vnt::bridge::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::vnt::testing::GitRepo;

// Build tools on the program's PATH that leave a marker when they run. The cargo one, asked to
// hold, starts a program of its own and waits, writing both process ids.
class MarkingTools {
 public:
  // The scripts are run from a repository's directory, so the marker paths written into them are
  // absolute and lead back to this object's own directory.
  MarkingTools() {
    fs::create_directories(dir_ / "bin");
    add("pnpm", "touch '" + marker("pnpm").string() + "'; echo pnpm ran");
    add("npm", "touch '" + marker("npm").string() + "'; echo npm ran");
    // $$ is the script's own process id and $! that of the sleep it put in the background. The
    // final wait keeps the script alive as long as the sleep, which leaves time to kill the bridge
    // in the middle of a validation.
    add("cargo", "touch '" + marker("cargo").string() + "'\n"
                 "sleep 300 &\necho $$ $! > '" + (dir_ / "pids").string() + "'\nwait");
  }
  // The own directory comes first so these scripts win over installed tools of the same name; the
  // others keep git, sh and touch within reach.
  std::string path() const { return (dir_ / "bin").string() + ":/usr/local/bin:/usr/bin:/bin"; }
  fs::path marker(const std::string& tool) const { return dir_ / ("ran-" + tool); }
  fs::path pids() const { return dir_ / "pids"; }

 private:
  void add(const std::string& name, const std::string& body) {
    const fs::path file = dir_ / "bin" / name;
    ::vnt::testing::write_file(file, "#!/bin/sh\n" + body + "\n");
    // A written file is not executable by itself, and without this permission the PATH lookup
    // would pass the script over.
    fs::permissions(file, fs::perms::owner_all);
  }
  ::vnt::testing::TempDir dir_;
};

// A base class rather than a member of the fixture, so that the scripts exist before the bridge is
// started with their directory on its PATH.
struct WithMarkingTools {
  MarkingTools tools_;
};

// Gone, or a zombie nobody reaped yet: either way it runs no more.
bool ended(pid_t pid) {
  // Signal 0 delivers nothing and merely asks whether the process can be signalled.
  if (::kill(pid, 0) != 0) return true;
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The line has the form "4711 (sleep) Z 1 ...". The name may itself contain blanks and brackets,
  // so the last closing bracket marks its end.
  const std::size_t name_end = stat.rfind(')');
  // The three characters from the bracket on are ") Z" for a zombie. If the process vanished after
  // the check above, the text is empty, no bracket is found, and it counts as ended.
  return name_end == std::string::npos || stat.compare(name_end, 3, ") Z") == 0;
}

BridgeOptions on_path(const MarkingTools& tools) {
  BridgeOptions options;
  options.environment["PATH"] = tools.path();
  return options;
}

class ComposerSafetyTest : protected WithMarkingTools, public CataloguedBridgeTest {
 protected:
  // tools_ lives in the first base and is complete by now, so on_path() can read it before the
  // second base starts the program.
  ComposerSafetyTest() : CataloguedBridgeTest(on_path(tools_)) {}
  void SetUp() override { ASSERT_TRUE(bridge_.started()) << bridge_.failure(); }

  // A committed TypeScript source with a package.json whose test script leaves a marker,
  // the source changed since and part of it staged.
  std::string repository(GitRepo& repo) {
    repo.git({"config", "user.name", "Composer Tester"});
    repo.git({"config", "user.email", "composer@example.com"});
    // The script writes to a relative path, so the file would turn up in the repository itself if
    // the script were run. expect_nothing_ran_or_changed() looks for it there.
    repo.write("package.json", R"({"scripts":{"test":"touch script-ran"}})");
    repo.write("web/app.ts", "export const x = 0\n");
    repo.git({"add", "."});
    repo.commit_staged("base");
    repo.write("web/app.ts", "export const x = 1\n");
    repo.git({"add", "web/app.ts"});
    // The file now has three states: x = 0 in HEAD, x = 1 in the index, and a second line in the
    // working tree alone. A composer that staged or restored whole files would lose the middle
    // one.
    repo.write("web/app.ts", "export const x = 1\nexport const y = 2\n");
    return catalogue(repo);
  }

  json::Value proposal(const std::string& id) {
    IpcAnswer answer = bridge_.call("composer_propose", with_repo(id));
    EXPECT_TRUE(answer.ok) << answer.body;
    return answer.value;
  }

  IpcAnswer apply(const std::string& id, const json::Value& groups) {
    return bridge_.call("composer_apply", with_repo(id, ",\"groups\":" + groups.dump()));
  }

  // Takes the groups by value, so the caller's proposal stays as it was. The command list of the
  // first group is replaced; an empty vector gives [] and asks for no validation.
  static json::Value with_commands(json::Value groups, const std::vector<std::string>& commands) {
    json::Value list = json::Value::array();
    for (const std::string& command : commands) list.push_back(command);
    groups.as_array()[0].set("validationCommands", list);
    return groups;
  }

  void expect_nothing_ran_or_changed(const GitRepo& repo, const std::string& head,
                                     const std::string& index, const std::string& what) {
    // Markers are not removed once written, so this check is of use only until a tool has run for
    // the first time in a test.
    for (const char* tool : {"npm", "pnpm", "cargo"})
      EXPECT_FALSE(fs::exists(tools_.marker(tool))) << what << ": " << tool << " ran";
    EXPECT_FALSE(fs::exists(repo / "script-ran")) << what;
    EXPECT_EQ(repo.head(), head) << what;
    // The listing holds mode, object id and stage for each path, so a change in staged content
    // shows up even if HEAD stayed where it was. The caller has to record both values beforehand.
    EXPECT_EQ(repo.git({"ls-files", "-s"}), index) << what;
  }
};

TEST_F(ComposerSafetyTest, OnlyTheProposedCommandRunsAndAnythingElseIsRefusedBeforeStaging) {
  GitRepo repo;
  const std::string id = repository(repo);
  const std::string head = repo.head();
  const std::string index = repo.git({"ls-files", "-s"});
  const json::Value groups = proposal(id);
  ASSERT_EQ(groups.as_array().size(), 1u) << groups.dump();
  EXPECT_EQ(member(groups.as_array()[0], "validationCommands").dump(), R"(["pnpm test --if-present"])");
  EXPECT_THAT(member(groups.as_array()[0], "warnings").dump(),
              HasSubstr("Validation runs this repository's own scripts (pnpm test --if-present)"));

  // Near misses of the one proposed command, "pnpm test --if-present": another tool, the command
  // without its flag, with something added, and one for another language. The comparison therefore
  // has to be of the whole text; a match of the beginning would let the longer one through.
  const std::vector<std::string> refused = {
      "npm test", "npm config set script-shell /bin/sh", "npm exec -c touch${IFS}x",
      "pnpm test", "pnpm test --if-present --reporter x", "cargo test -q"};
  for (const std::string& command : refused) {
    IpcAnswer answer = apply(id, with_commands(groups, {command}));
    ASSERT_FALSE(answer.ok) << command;
    EXPECT_EQ(text_member(answer.value, "code"), "VNT-OPERATION-0002") << command;
    EXPECT_THAT(text_member(answer.value, "whatHappened"), HasSubstr("\"" + command + "\"")) << command;
    EXPECT_EQ(text_member(answer.value, "whatRemainsSafe"),
              "Nothing was staged or committed; the working tree and the index are as they were.")
        << command;
    expect_nothing_ran_or_changed(repo, head, index, command);
  }
  // A command the composer proposed for another group's files is not this group's.
  json::Value moved = groups;
  // Keeps the proposed command but puts package.json in place of web/app.ts. The pairing of
  // command and files is what gets refused.
  json::Value files = json::Value::array();
  files.push_back("package.json");
  moved.as_array()[0].set("filePaths", files);
  IpcAnswer elsewhere = apply(id, moved);
  ASSERT_FALSE(elsewhere.ok);
  expect_nothing_ran_or_changed(repo, head, index, "other files");

  // Comes last because it leaves the pnpm marker and moves HEAD, after which the check for
  // "nothing ran" could no longer hold.
  IpcAnswer applied = apply(id, groups);
  ASSERT_TRUE(applied.ok) << applied.body;
  // The marker proves that the script on the test's PATH was the one run, and that no npm was used
  // in its place.
  EXPECT_TRUE(fs::exists(tools_.marker("pnpm")));
  EXPECT_FALSE(fs::exists(tools_.marker("npm")));
  EXPECT_EQ(line_of(repo.git({"log", "-1", "--format=%s"})), "feat: web");
}

TEST_F(ComposerSafetyTest, SafeModeRunsNoValidationAndTheCheckpointGivesThePartialStagingBack) {
  GitRepo repo;
  const std::string id = repository(repo);
  const std::string head = repo.head();
  const std::string index = repo.git({"ls-files", "-s"});
  const json::Value groups = proposal(id);
  // rows() reads results, so the INSERT returns its id to prove that the row was written. The date
  // in 2099 makes this scan later than one the program could make during the test, and the 1 is
  // its safe_mode.
  ASSERT_EQ(rows("INSERT INTO doctor_scans (id, repository_id, scanned_at, status, confidence, "
                 "safe_mode, report_json) VALUES ('scan-safe', '" + id + "', '2099-01-01T00:00:00Z', "
                 "'critical', 'confirmed', 1, '{}') RETURNING id"),
            std::vector<std::string>{"scan-safe"});

  // The same unchanged proposal that is accepted without Safe Mode, so the scan row is what makes
  // the difference.
  IpcAnswer refused = apply(id, groups);
  ASSERT_FALSE(refused.ok) << refused.body;
  EXPECT_EQ(text_member(refused.value, "whatHappened"),
            "group \"grp-1\" asks to run \"pnpm test --if-present\", and validation runs the "
            "repository's own scripts, which Safe Mode switches off");
  expect_nothing_ran_or_changed(repo, head, index, "Safe Mode");

  // Without its command the group is committed, after a checkpoint of the state before.
  IpcAnswer applied = apply(id, with_commands(groups, {}));
  ASSERT_TRUE(applied.ok) << applied.body;
  EXPECT_FALSE(fs::exists(tools_.marker("pnpm")));
  const std::string checkpoint = text_member(applied.value, "checkpointId");
  ASSERT_THAT(checkpoint, ::testing::StartsWith("chk-"));
  // HEAD has to have moved; otherwise the restore below would have nothing to undo.
  EXPECT_NE(repo.head(), head);

  // Asks for the references and the index alone. The working tree is not among the domains.
  IpcAnswer restored = bridge_.call(
      "operation_restore", R"({"request":{"repositoryId":")" + id + R"(","capsuleId":")" + checkpoint +
                               R"(","domains":["refs","index"]}})");
  ASSERT_TRUE(restored.ok) << restored.body;
  EXPECT_EQ(repo.head(), head);
  EXPECT_EQ(repo.git({"ls-files", "-s"}), index) << "the user's partial staging is back";
}

// Beside a name holding a real U+FFFD, which displays alike: each group commits the file its
// paths name, the text for the one, the byte form the proposal carries for the other.
TEST_F(ComposerSafetyTest, ANameThatIsNotUtf8IsCommittedAsItsBytes) {
  GitRepo repo;
  repo.git({"config", "user.name", "Composer Tester"});
  repo.git({"config", "user.email", "composer@example.com"});
  // The byte E9 followed by a dot is not valid UTF-8, while the lookalike holds the three bytes
  // that encode U+FFFD.
  const std::string name = "notes/caf\xe9.md";
  const std::string lookalike = "notes/caf\xEF\xBF\xBD.md";
  repo.write(name, "one\n");
  repo.write(lookalike, "one\n");
  repo.git({"add", "."});
  repo.commit_staged("base");
  repo.write(name, "two\n");
  repo.write(lookalike, "two\n");
  const std::string id = catalogue(repo);
  // Reads HEAD anew on each call. With core.quotePath off git prints bytes above 127 as they are,
  // so the result can be compared with the names directly.
  const auto committed = [&] {
    return repo.git({"-c", "core.quotePath=false", "show", "--format=", "--name-only", "HEAD"});
  };

  json::Value groups = proposal(id);
  ASSERT_EQ(groups.as_array().size(), 1u) << groups.dump();
  json::Value& group = groups.as_array()[0];
  // Both names show as the lookalike's text; the byte forms tell them apart.
  ASSERT_TRUE(group.find("rawFilePaths"));
  // The byte form holds one backslash, doubled here by JSON: notes/caf\xE9.md. The lookalike is
  // valid UTF-8 and appears as its own text.
  EXPECT_EQ(group.find("rawFilePaths")->dump(), R"(["notes/caf\\xE9.md",")" + lookalike + R"("])");
  json::Value texts = json::Value::array();
  texts.push_back(lookalike);
  group.set("filePaths", texts);
  // With the byte forms removed, the text is all that names the file, and it must then mean the
  // one that really contains U+FFFD.
  group.set("rawFilePaths", nullptr);
  IpcAnswer lookalike_applied = apply(id, groups);
  ASSERT_TRUE(lookalike_applied.ok) << lookalike_applied.body;
  EXPECT_EQ(committed(), lookalike + "\n");

  // Proposed again because the first commit changed HEAD. Only the file with the odd byte still
  // differs, and its group is sent back untouched, byte form included.
  groups = proposal(id);
  ASSERT_EQ(groups.as_array().size(), 1u) << groups.dump();
  IpcAnswer applied = apply(id, groups);
  ASSERT_TRUE(applied.ok) << applied.body;
  EXPECT_EQ(committed(), name + "\n");
  // An empty status shows that the two commits together took both changes and left nothing staged.
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
}

TEST_F(ComposerSafetyTest, AProgramKilledDuringAValidationTellsOfTheCutRunAtRestart) {
  GitRepo repo;
  repo.git({"config", "user.name", "Composer Tester"});
  repo.git({"config", "user.email", "composer@example.com"});
  repo.write("src/lib.rs", "pub fn a() {}\n");
  repo.git({"add", "."});
  repo.commit_staged("base");
  repo.write("src/lib.rs", "pub fn a() { 2 }\n");
  const std::string id = catalogue(repo);
  const json::Value groups = proposal(id);
  ASSERT_EQ(member(groups.as_array()[0], "validationCommands").dump(), R"(["cargo test -q"])");

  // The call does not return while the validation runs, and the cargo script waits for a sleep of
  // 300 seconds, so it needs a thread of its own. The thread uses id and groups by reference; both
  // outlive the join.
  std::thread applying([&] { (void)apply(id, groups); });
  // The shell creates the file when it opens the redirection, before echo has written to it.
  // Waiting for content as well avoids reading it too early.
  ASSERT_TRUE(::vnt::testing::eventually([&] { return fs::exists(tools_.pids()) &&
                                                      !::vnt::testing::read_file(tools_.pids()).empty(); }));
  pid_t tool = 0, started = 0;
  {
    std::istringstream in(::vnt::testing::read_file(tools_.pids()));
    in >> tool >> started;
  }
  // Numbers that could not be read would leave 0 here, and kill() with 0 signals the test's own
  // process group.
  ASSERT_GT(tool, 0);
  ASSERT_GT(started, 0);
  // SIGKILL cannot be caught, so the program gets no chance to record an ending or to stop its
  // tools in an orderly way.
  ASSERT_EQ(::kill(bridge_.pid(), SIGKILL), 0);
  // The pending call comes back once the program at its other end is gone.
  applying.join();
  // The build tool and what it started end with the program that ran them.
  EXPECT_TRUE(::vnt::testing::eventually([&] { return ended(tool) && ended(started); }));
  ::kill(started, SIGKILL);
  ::kill(tool, SIGKILL);

  BridgeOptions again = on_path(tools_);
  // The same data directory means the same app.db, in which the killed program left its traces of
  // the unfinished run.
  again.environment["XDG_DATA_HOME"] = bridge_.data_home().string();
  BridgeSession restarted(again);
  ASSERT_TRUE(restarted.started()) << restarted.failure();
  ASSERT_TRUE(restarted.call("catalogue_list").ok);
  // COALESCE turns a missing checkpoint into empty text. The row would then end at the bar and
  // fail the match on "|chk-", so the event has to name the checkpoint taken before the run.
  const std::vector<std::string> events =
      rows("SELECT title || '|' || COALESCE(checkpoint_id, '') FROM flight_events WHERE repository_id = '" +
           id + "' AND type = 'crash-incomplete-detected'");
  // Exactly one event: a single cut run must not be reported twice.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_THAT(events[0], ::testing::StartsWith("Interrupted composer run detected|chk-"));
}

}  // namespace
}  // namespace vnt::bridge::testing
