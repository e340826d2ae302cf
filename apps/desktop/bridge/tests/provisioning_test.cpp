// Provisioning through the real program: clone, create and discovery jobs with their events,
// cancelling, argument refusals and error envelopes, and the workspace document.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bridge_session.h"

namespace vnt::bridge::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::vnt::testing::GitRepo;

// Jobs are started in a running bridge and followed through its event log, while requests that
// answer at once are checked on their reply alone. start_job() returns the id of a new job and
// job_events() waits until that job has ended, then hands back its payloads in order. Source
// repositories and target folders are temporary, and git is run on the results to see what was
// really made. Bad input is expected in two forms: a text for an argument that cannot be read, and
// an error object for a request that was understood but refused.
class ProvisioningBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bridge_.started()) << bridge_.failure();
    // Git will not commit without a name and an address, and the create test asks for a first
    // commit. The stream is a temporary, so the file is written and closed by the end of this
    // statement.
    std::ofstream(bridge_.home() / ".gitconfig")
        << "[user]\n\tname = Tester\n\temail = t@example.com\n";
    fs::create_directories(parent_);
  }

  // A bare repository with one commit on main.
  fs::path bare_source() {
    // The push names main explicitly, whatever the work repository calls its branch, and HEAD of
    // the bare one is then pointed at it. If HEAD named a branch that does not exist, a clone
    // would check out no files and a.txt would be missing.
    work_.commit("first", "a.txt", "a\n");
    work_.git({"push", bare_.root().string(), "HEAD:refs/heads/main"});
    bare_.git({"symbolic-ref", "HEAD", "refs/heads/main"});
    return bare_.root();
  }

  // Gives a complete JSON string with its quotes and escapes, so callers put it into a request
  // without adding quotes.
  static std::string quoted(const fs::path& path) { return json::quote(path.string()); }

  // Every "provisioning-progress" payload of the job, once its last event has arrived.
  std::vector<json::Value> job_events(const std::string& job_id) {
    std::vector<json::Value> seen;
    // Each try reads the whole log again, so the list is emptied first or earlier payloads would
    // be counted twice. Events of other kinds and other jobs are passed over.
    const bool ended = ::vnt::testing::eventually([&] {
      seen.clear();
      for (const LoggedEvent& event : bridge_.events()) {
        if (event.event != "provisioning-progress") continue;
        const json::Value* id = event.payload.find("jobId");
        if (id && id->is_string() && id->as_string() == job_id) seen.push_back(event.payload);
      }
      // A job has ended when its newest payload has a state other than running, so a failed job
      // ends the wait as well. Callers check for succeeded themselves.
      return !seen.empty() && seen.back().find("state")->as_string() != "running";
    });
    EXPECT_TRUE(ended) << "job " << job_id << " sent no last event";
    return seen;
  }

  // The request is JSON text and goes in unchanged. On failure the result is empty, which then
  // fails the caller's check for the "job-" prefix.
  std::string start_job(const std::string& command, const std::string& request) {
    IpcAnswer started = bridge_.call(command, R"({"request":)" + request + "}");
    EXPECT_TRUE(started.ok) << started.body;
    if (!started.ok || !started.value.is_string()) return {};
    return started.value.as_string();
  }

  BridgeSession bridge_{BridgeOptions{{}, {{"VANTOREL_ALLOW_LOCAL_CLONE_SOURCE", "1"}}, {}}};
  ::vnt::testing::TempDir dir_;
  // Built from dir_, so it must stay declared after it. The folder itself is created in SetUp.
  fs::path parent_ = dir_ / "parent";
  GitRepo bare_{{"--bare"}};
  GitRepo work_;
};

TEST_F(ProvisioningBridgeTest, CloneJobReportsProgressAndCataloguesTheCopy) {
  const fs::path source = bare_source();
  const std::string job_id = start_job(
      "clone_repository_start", R"({"url":)" + quoted(source) + R"(,"parentDirectory":)" +
                                    quoted(parent_) + R"(,"directoryName":"copy","depth":null})");
  ASSERT_THAT(job_id, StartsWith("job-"));
  // The prefix takes 4 of the 40 characters, leaving 36 for the rest of the id.
  EXPECT_EQ(job_id.size(), 40u);

  const auto events = job_events(job_id);
  // At least the starting and the final event. How many come between depends on the run, so only
  // the two ends are compared.
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front().dump(),
            R"({"jobId":")" + job_id + R"(","kind":"clone","percent":0,"phase":"Starting","state":"running"})");
  const json::Value& last = events.back();
  ASSERT_EQ(last.find("state")->as_string(), "succeeded") << last.dump();
  EXPECT_EQ(last.find("percent")->dump(), "100");
  EXPECT_EQ(last.find("error"), nullptr);
  ASSERT_NE(last.find("repository"), nullptr);
  EXPECT_TRUE(fs::exists(parent_ / "copy" / "a.txt"));

  // The registry lets the job go just after its last event.
  EXPECT_TRUE(::vnt::testing::eventually([&] {
    // While the job is still registered a cancel may answer differently, so it is repeated until
    // the value is false, the answer for a job that is not there.
    IpcAnswer cancel = bridge_.call("provisioning_cancel", R"({"jobId":")" + job_id + R"("})");
    return cancel.ok && cancel.body == R"({"ok":true,"value":false})";
  }));
}

TEST_F(ProvisioningBridgeTest, RefusedRequestsStartNoJob) {
  struct Case {
    const char* name;
    std::string command;
    std::string arguments;
    std::string error;
  };
  const std::string parent = quoted(parent_);
  // Each error is the expected beginning of the text. Those ending in a colon and a space leave
  // the explanation open; the others fix it in full. A request given as an array is read by
  // position, so one element is refused for its length and not for a missing field.
  const Case cases[] = {
      {"clone without url", "clone_repository_start", R"({"request":{"parentDirectory":"/"}})",
       "invalid args `request` for command `clone_repository_start`: missing field `url`"},
      {"negative depth", "clone_repository_start",
       R"({"request":{"url":"u","parentDirectory":"/","depth":-1}})",
       "invalid args `request` for command `clone_repository_start`: "},
      {"clone array of one", "clone_repository_start", R"({"request":["u"]})",
       "invalid args `request` for command `clone_repository_start`: invalid length 1, expected "
       "struct CloneJobRequest with 9 elements"},
      {"null branch", "create_repository",
       R"({"request":{"parentDirectory":)" + parent + R"(,"name":"x","initialBranch":null}})",
       "invalid args `request` for command `create_repository`: "},
      {"negative depth bound", "discover_repositories_start",
       R"({"request":{"root":"/","maxDepth":-1}})",
       "invalid args `request` for command `discover_repositories_start`: "},
      {"no job id", "provisioning_cancel", "{}",
       "invalid args `jobId` for command `provisioning_cancel`: command provisioning_cancel "
       "missing required key jobId"},
      {"null job id", "provisioning_cancel", R"({"jobId":null})",
       "invalid args `jobId` for command `provisioning_cancel`: "},
      {"no document", "workspace_import", "{}",
       "invalid args `document` for command `workspace_import`: command workspace_import missing "
       "required key document"},
  };
  for (const Case& c : cases) {
    IpcAnswer answer = bridge_.call(c.command, c.arguments);
    EXPECT_FALSE(answer.ok) << c.name;
    ASSERT_FALSE(refused_argument_text(answer).empty()) << c.name << ": " << answer.body;
    EXPECT_THAT(refused_argument_text(answer), StartsWith(c.error)) << c.name;
  }
  // A job would have sent a progress event, so a log without one shows that none of the refused
  // requests started any.
  for (const LoggedEvent& event : bridge_.events())
    EXPECT_NE(event.event, "provisioning-progress") << event.payload.dump();
  // An empty id is still a string, so it passes as an argument and simply matches no job. A
  // missing or null id is refused above.
  EXPECT_EQ(bridge_.call("provisioning_cancel", R"({"jobId":""})").body,
            R"({"ok":true,"value":false})");
}

TEST_F(ProvisioningBridgeTest, CreateAnswersTheRecordOrTheEnvelope) {
  // A null gitignore counts as not given, while a null initialBranch is refused in the test above.
  IpcAnswer created = bridge_.call(
      "create_repository", R"({"request":{"parentDirectory":)" + quoted(parent_) +
                               R"(,"name":"made","readme":true,"initialCommit":true,"gitignore":null}})");
  ASSERT_TRUE(created.ok) << created.body;
  ASSERT_TRUE(created.value.is_object());
  EXPECT_NE(created.value.find("id"), nullptr);
  const GitRepo made = GitRepo::adopt(parent_ / "made");
  // No branch was asked for, so main is the default. The listing shows the readme as the only file
  // committed.
  EXPECT_EQ(made.git({"symbolic-ref", "--short", "HEAD"}), "main\n");
  EXPECT_EQ(made.git({"ls-tree", "--name-only", "HEAD"}), "README.md\n");

  // The folder now exists, so the same name is refused with an error object instead of an argument
  // text.
  IpcAnswer again = bridge_.call(
      "create_repository",
      R"({"request":{"parentDirectory":)" + quoted(parent_) + R"(,"name":"made"}})");
  EXPECT_FALSE(again.ok);
  ASSERT_TRUE(again.value.is_object()) << again.body;
  EXPECT_EQ(again.value.find("code")->as_string(), "VNT-OPERATION-0002");
  EXPECT_THAT(again.value.find("whatHappened")->as_string(), HasSubstr("already exists"));
  // The document form: keys in byte order.
  EXPECT_THAT(again.body, StartsWith(R"({"ok":false,"error":{"code":"VNT-OPERATION-0002","recommendedAction":)"));
}

TEST_F(ProvisioningBridgeTest, DiscoveryFindsWhatIsThereAndMarksTheCatalogued) {
  // Created through the bridge and so already catalogued. The two repositories below are made by
  // git alone, which is why only this one is expected with added=true.
  IpcAnswer created = bridge_.call(
      "create_repository", R"({"request":{"parentDirectory":)" + quoted(parent_) + R"(,"name":"known"}})");
  ASSERT_TRUE(created.ok) << created.body;
  GitRepo::adopt(parent_).git({"init", "-q", "--bare", (parent_ / "loose.git").string()});
  // A folder named in Latin-1 reaches the page as valid UTF-8.
  GitRepo::adopt(parent_).git({"init", "-q", (parent_ / "caf\xe9").string()});

  const std::string job_id =
      start_job("discover_repositories_start", R"({"root":)" + quoted(parent_) + "}");
  ASSERT_THAT(job_id, StartsWith("job-"));
  const auto events = job_events(job_id);
  ASSERT_FALSE(events.empty());
  const json::Value& last = events.back();
  ASSERT_EQ(last.find("state")->as_string(), "succeeded") << last.dump();
  EXPECT_EQ(last.find("kind")->as_string(), "discover");
  std::vector<std::string> found;
  // Finds can be spread over several events, and an event without any has no such member, so the
  // entries of all of them are collected.
  for (const auto& progress : events) {
    const json::Value* entries = progress.find("found");
    if (!entries) continue;
    for (const json::Value& entry : entries->as_array()) {
      found.push_back(entry.find("name")->as_string() + " bare=" + entry.find("isBare")->dump() +
                      " added=" + entry.find("alreadyAdded")->dump());
    }
  }
  // The order in which folders are found is not fixed, so the names are sorted before the
  // comparison. The single byte e9 is not valid UTF-8 and comes back as ef bf bd, the replacement
  // character.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"caf\xef\xbf\xbd bare=false added=false",
                                             "known bare=false added=true",
                                             "loose.git bare=true added=false"}));

  // This folder was never created. The refusal comes as the answer to the start call itself, not
  // as a failed job.
  IpcAnswer refused = bridge_.call("discover_repositories_start",
                                   R"({"request":{"root":)" + quoted(dir_ / "nowhere") + "}}");
  EXPECT_FALSE(refused.ok);
  ASSERT_TRUE(refused.value.is_object()) << refused.body;
  EXPECT_EQ(refused.value.find("whatHappened")->as_string(),
            "\"" + (dir_ / "nowhere").string() + "\" is not a folder that can be scanned");
}

TEST_F(ProvisioningBridgeTest, WorkspaceDocumentRoundTrip) {
  IpcAnswer write = bridge_.call(
      "settings_write", R"({"patch":[{"groupId":"appearance","key":"uiScale","value":"120"}]})");
  ASSERT_TRUE(write.ok) << write.body;
  IpcAnswer exported = bridge_.call("workspace_export");
  ASSERT_TRUE(exported.ok) << exported.body;
  EXPECT_EQ(exported.value.find("formatVersion")->dump(), "1");
  // Only the setting written above is listed, so settings left at their defaults are not exported.
  EXPECT_EQ(exported.value.find("settings")->dump(),
            R"([{"group_id":"appearance","key":"uiScale","source":"global","value":"120"}])");

  IpcAnswer imported =
      bridge_.call("workspace_import", R"({"document":)" + exported.value.dump() + "}");
  ASSERT_TRUE(imported.ok) << imported.body;
  // The imported value equals the one already stored and is still counted as one setting. The
  // other counts are zero because the document holds nothing else and nothing was skipped.
  EXPECT_EQ(imported.value.dump(),
            R"({"changeSetRepositories":0,"changeSets":0,"localPolicies":0,"repositories":0,)"
            R"("settings":1,"skippedExcluded":0,"skippedInvalidValue":0,"skippedLockedByPolicy":0})");

  // A null document passes as an argument and is refused by the import itself, with an error
  // object. Leaving the argument out is refused earlier, as the table of refused requests shows.
  IpcAnswer no_version = bridge_.call("workspace_import", R"({"document":null})");
  EXPECT_FALSE(no_version.ok);
  ASSERT_TRUE(no_version.value.is_object()) << no_version.body;
  EXPECT_EQ(no_version.value.find("whatHappened")->as_string(),
            "workspace document has no formatVersion");
}

}  // namespace
}  // namespace vnt::bridge::testing
