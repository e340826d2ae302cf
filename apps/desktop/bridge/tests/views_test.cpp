// The repository views driven through the real program: opening, reading and fetching a
// catalogued repository end to end, the error envelopes, watching with real inotify, and the
// events a fetch and a remote test leave in the event log.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "answer_members.h"
#include "bridge_session.h"
#include "vantorel/app-store/app-store.h"
#include "vantorel/repo-discovery/repo-discovery.h"
#include "vantorel/testing/testing.h"

namespace vnt::bridge::testing {
namespace {

namespace fs = std::filesystem;
using vnt::testing::GitRepo;

// The result carries its own quotation marks, so callers splice it into hand-written JSON without
// adding any.
std::string json_text(std::string_view text) { return json::quote(text); }

// Git ends a printed object id with a newline. The ids are spliced into a commit's header lines
// and passed as arguments, where that newline would break them. Empty text comes back unchanged.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// GoogleTest builds a new fixture object for each test, so each one talks to its own session. The
// helpers reach the program two ways: through commands, and through its database file, which shows
// what was really stored.
class ViewsBridgeTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs against a program
  // that did not start.
  void SetUp() override { ASSERT_TRUE(bridge_.started()) << bridge_.failure(); }

  // Catalogues the folder in the program's own app.db, as "catalogue_add" would.
  std::string catalogue(const fs::path& folder) {
    auto store = store::open_app_db(bridge_.database());
    EXPECT_TRUE(store.has_value());
    auto opened = discovery::open::open_repository_folder("/usr/bin/git", folder);
    EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().fmt_display());
    auto stored = discovery::catalogue::insert_repository(*store, *opened);
    EXPECT_TRUE(stored.has_value());
    // An empty id means the insert failed. The expectation above has then already marked the test
    // as failed, though its body goes on.
    return stored ? stored->id : std::string();
  }

  // Reads the row from the database instead of asking the program. An empty result covers a store
  // that does not open, a failed query and an unknown id alike.
  std::optional<Repository> stored_entry(std::string_view id) {
    auto store = store::open_app_db(bridge_.database());
    if (!store) return std::nullopt;
    auto entry = discovery::catalogue::get_repository(*store, id);
    return entry ? *entry : std::nullopt;
  }

  // `more` is raw JSON text placed before the closing brace, so it must start with a comma. With
  // id x and `,"limit":1` the arguments become {"repoId":"x","limit":1}.
  IpcAnswer call(const std::string& command, const std::string& repo_id,
                 const std::string& more = "") {
    return bridge_.call(command, "{\"repoId\":" + json_text(repo_id) + more + "}");
  }

  // The events of one name logged from `since` on.
  std::vector<LoggedEvent> events_named(std::string_view name, std::size_t since = 0) {
    std::vector<LoggedEvent> found;
    for (auto& event : bridge_.events(since))
      if (event.event == name) found.push_back(std::move(event));
    return found;
  }

  // Waits, with a bound only a hang would reach, for a "repository-changed" of the id.
  bool wait_for_change(std::string_view id, std::string_view reason, std::size_t since) {
    // 600 rounds with a 50 ms pause give about 30 seconds. The log is read before the first pause,
    // so an event that is already there returns at once.
    for (int i = 0; i < 600; ++i) {
      for (const auto& event : events_named("repository-changed", since))
        if (text_or_empty(event.payload, "repositoryId") == id &&
            text_or_empty(event.payload, "reason") == reason)
          return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // The ASSERT leaves only this helper, not the calling test, which carries on with its next step.
  // It keeps the code lookup from running on something that is not an object.
  static void expect_envelope(const IpcAnswer& answer, std::string_view code) {
    EXPECT_FALSE(answer.ok) << answer.body;
    ASSERT_TRUE(answer.value.is_object()) << answer.body;
    EXPECT_EQ(text_or_empty(answer.value, "code"), code) << answer.body;
  }

  BridgeSession bridge_;
};

TEST_F(ViewsBridgeTest, ACataloguedRepositoryOpensAndReadsEndToEnd) {
  GitRepo repo;
  const std::string first = repo.commit("first", "a.txt", "one\n");
  const std::string second = repo.commit("second", "a.txt", "one\ntwo\n");
  // This third line stays uncommitted. It is what the status and the unstaged diff below must
  // find, while the two commits feed the log, reflog and compare checks.
  repo.write("a.txt", "one\ntwo\nthree\n");
  const std::string id = catalogue(repo.root());

  IpcAnswer opened = call("repository_open", id);
  EXPECT_TRUE(opened.ok && opened.value.is_null()) << opened.body;
  ASSERT_TRUE(stored_entry(id).has_value());
  EXPECT_TRUE(stored_entry(id)->opened_at.has_value());

  IpcAnswer status = call("repository_status", id);
  ASSERT_TRUE(status.ok) << status.body;
  // Fatal on purpose, because the next line reads element 0.
  ASSERT_EQ(status.value.find("unstaged")->size(), 1u) << status.body;
  EXPECT_EQ(text_or_empty(status.value.find("unstaged")->as_array()[0], "path"), "a.txt");

  // The word "three" exists only in the uncommitted text, so finding it shows that the diff covers
  // the working tree and not just the commits.
  IpcAnswer diff = call("repository_diff", id, R"(,"fileId":"a.txt","staged":false)");
  ASSERT_TRUE(diff.ok) << diff.body;
  EXPECT_NE(diff.body.find("three"), std::string::npos) << diff.body;

  // A limit of 0 does not mean no entries: both commits are expected back, the newest first.
  IpcAnswer log = call("repository_log", id, R"(,"offset":0,"limit":0)");
  ASSERT_TRUE(log.ok) << log.body;
  ASSERT_EQ(log.value.size(), 2u);
  EXPECT_EQ(text_or_empty(log.value.as_array()[0], "oid"), second);

  IpcAnswer refs = call("repository_refs", id);
  ASSERT_TRUE(refs.ok) << refs.body;
  EXPECT_NE(refs.body.find("refs/heads/main"), std::string::npos) << refs.body;

  IpcAnswer show = call("repository_show", id, ",\"oid\":" + json_text(second));
  ASSERT_TRUE(show.ok) << show.body;
  EXPECT_EQ(text_or_empty(show.value, "oid"), second);

  IpcAnswer commit_diff = call("repository_commit_file_diff", id,
                               ",\"oid\":" + json_text(second) + R"(,"path":"a.txt","displayOptions":null)");
  ASSERT_TRUE(commit_diff.ok) << commit_diff.body;
  EXPECT_NE(commit_diff.body.find("two"), std::string::npos);

  IpcAnswer history = call("repository_file_history", id, R"(,"path":"a.txt","limit":1)");
  ASSERT_TRUE(history.ok) << history.body;
  EXPECT_EQ(history.value.size(), 1u);

  // The two commits each moved HEAD once, which gives two entries; the limit lies far above that.
  IpcAnswer reflog = call("repository_reflog", id, R"(,"limit":5000)");
  ASSERT_TRUE(reflog.ok) << reflog.body;
  EXPECT_EQ(reflog.value.size(), 2u);

  // The base itself is left out of the range, so from the first commit to main there is one
  // commit, the second.
  IpcAnswer compare =
      call("repository_compare", id, ",\"baseRef\":" + json_text(first) + R"(,"headRef":"main")");
  ASSERT_TRUE(compare.ok) << compare.body;
  EXPECT_EQ(compare.value.find("commits")->size(), 1u) << compare.body;
  IpcAnswer compare_diff = call("repository_compare_diff", id,
                                ",\"baseRef\":" + json_text(first) + R"(,"headRef":"main","path":"a.txt")");
  ASSERT_TRUE(compare_diff.ok) << compare_diff.body;
  EXPECT_NE(compare_diff.body.find("two"), std::string::npos);

  IpcAnswer submodules = call("submodule_list", id);
  EXPECT_TRUE(submodules.ok) << submodules.body;
  EXPECT_TRUE(submodules.value.is_array() && submodules.value.size() == 0) << submodules.body;

  IpcAnswer environment = bridge_.call("environment_get");
  ASSERT_TRUE(environment.ok) << environment.body;
  EXPECT_TRUE(environment.value.is_object());
}

// A short answer goes out copied into its envelope, a long one (here a diff of 500 KB) in
// parts straight from its own text; the page reads the same envelope either way.
TEST_F(ViewsBridgeTest, ShortAndLongAnswersComeWholeInTheSameEnvelope) {
  GitRepo repo;
  repo.commit("first", "short.txt", "one\n");
  std::string lines;
  for (int i = 0; i < 4000; ++i) lines += "line " + std::to_string(i) + " of a long file\n";
  repo.write("short.txt", "one\ntwo\n");
  repo.write("long.txt", lines);
  // A new file has no diff until Git tracks it. Staging it makes every line an added one, read
  // with staged true, while short.txt stays an unstaged change.
  repo.git({"add", "long.txt"});
  const std::string id = catalogue(repo.root());

  // The third value is text from the end of each file, so an answer cut short would fail the
  // search. The second is spliced in unquoted, as a JSON boolean.
  for (const auto& [path, staged, last] :
       {std::tuple{"short.txt", "false", "two"}, std::tuple{"long.txt", "true", "line 3999 of"}}) {
    IpcAnswer diff =
        call("repository_diff", id, R"(,"fileId":")" + std::string(path) + R"(","staged":)" + staged);
    ASSERT_TRUE(diff.ok) << path << ": " << diff.body.substr(0, 200);
    ASSERT_FALSE(diff.reply.empty()) << path;
    EXPECT_TRUE(diff.value.is_object()) << path;
    EXPECT_NE(diff.reply.find(last), std::string::npos) << path;
  }
}

TEST_F(ViewsBridgeTest, ALatinOneSubjectReachesThePageAsValidText) {
  GitRepo repo;
  repo.commit("first", "a.txt", "one\n");
  // `git commit` would convert the message, so the object is written with its raw byte, as
  // an older Git or another tool may have left it.
  const std::string tree = trimmed(repo.git({"write-tree"}));
  const std::string parent = repo.head();
  // A commit object is header lines, a blank line and the message. The space after \xE9 also ends
  // the escape, which would otherwise swallow any hex digits that follow.
  const std::string object = trimmed(repo.git(
      {"hash-object", "-t", "commit", "-w", "--stdin"},
      "tree " + tree + "\nparent " + parent +
          "\nauthor A <a@example.com> 1700000000 +0000\ncommitter A <a@example.com> 1700000000 "
          "+0000\n\ncaf\xE9 au lait\n"));
  // Moves the current branch to the new object; without this the log would still start at the
  // first commit.
  repo.git({"update-ref", "HEAD", object});
  const std::string id = catalogue(repo.root());

  IpcAnswer log = call("repository_log", id, R"(,"offset":0,"limit":1)");
  ASSERT_TRUE(log.ok) << log.body;
  ASSERT_EQ(log.value.size(), 1u) << log.body;
  // The bytes EF BF BD are U+FFFD, the replacement character, in UTF-8. The one invalid byte
  // becomes one such character and the text around it is kept.
  EXPECT_EQ(text_or_empty(log.value.as_array()[0], "subject"), "caf\xEF\xBF\xBD au lait");
  EXPECT_EQ(log.body.find('\xE9'), std::string::npos) << "a raw Latin-1 byte reached the page";
}

TEST_F(ViewsBridgeTest, FailuresAnswerTheEnvelopeOrTheArgumentText) {
  GitRepo repo;
  repo.commit("first", "a.txt", "one\n");
  repo.write("a.txt", "changed\n");
  const std::string id = catalogue(repo.root());
  GitRepo bare({"--bare"});
  const std::string bare_id = catalogue(bare.root());

  expect_envelope(call("repository_status", "no-such-id"), "VNT-REPO-DISCOVERY-0001");
  expect_envelope(call("repository_log", "no-such-id", R"(,"offset":0,"limit":1)"),
                  "VNT-REPO-DISCOVERY-0001");
  IpcAnswer bare_status = call("repository_status", bare_id);
  expect_envelope(bare_status, "VNT-GIT-RUNTIME-0006");
  EXPECT_EQ(text_or_empty(bare_status.value, "summary"), "This repository has no working tree.");
  // The fileId and staged arguments are valid here, so the refusal comes from the display options.
  expect_envelope(call("repository_diff", id,
                       R"(,"fileId":"a.txt","staged":false,"displayOptions":{"contextLines":5})"),
                  "VNT-OPERATION-0002");
  expect_envelope(call("repository_show", id, R"(,"oid":"not-a-commit")"), "VNT-OPERATION-0002");

  // A missing argument is answered with plain text naming the argument and the command, not with a
  // coded envelope. Searching backwards from position 0 tests that the text starts with that
  // message.
  IpcAnswer no_offset = call("repository_log", id, R"(,"limit":0)");
  EXPECT_FALSE(no_offset.ok);
  ASSERT_FALSE(refused_argument_text(no_offset).empty()) << no_offset.body;
  EXPECT_EQ(refused_argument_text(no_offset).rfind("invalid args `offset` for command `repository_log`", 0),
            0u)
      << no_offset.body;

  // Kept for comparison: an open that fails because the folder is gone must not touch the stored
  // opening time.
  const std::optional<std::string> opened_before = stored_entry(id)->opened_at;
  fs::remove_all(repo.root());
  IpcAnswer gone = call("repository_open", id);
  expect_envelope(gone, "VNT-REPO-DISCOVERY-0005");
  EXPECT_EQ(stored_entry(id)->opened_at, opened_before);
}

TEST_F(ViewsBridgeTest, WatchingReportsOutsideChangesAndRefusesABareRepository) {
  GitRepo repo;
  repo.commit("first", "a.txt", "one\n");
  const std::string id = catalogue(repo.root());
  GitRepo bare({"--bare"});
  const std::string bare_id = catalogue(bare.root());

  // Switching off a watch that was never on succeeds with null, so a caller need not know the
  // current state.
  IpcAnswer never_watched = call("watch_set", id, R"(,"enabled":false)");
  EXPECT_TRUE(never_watched.ok && never_watched.value.is_null()) << never_watched.body;

  // The refusal must also leave the stored flag off, which the next line checks.
  expect_envelope(call("watch_set", bare_id, R"(,"enabled":true)"), "VNT-GIT-RUNTIME-0006");
  EXPECT_FALSE(stored_entry(bare_id)->monitoring_enabled);

  IpcAnswer on = call("watch_set", id, R"(,"enabled":true)");
  ASSERT_TRUE(on.ok && on.value.is_null()) << on.body;
  EXPECT_TRUE(stored_entry(id)->monitoring_enabled);
  // Opening a watched repository leaves its running watcher running.
  IpcAnswer opened = call("repository_open", id);
  EXPECT_TRUE(opened.ok) << opened.body;

  // Taken after the watch is on and the repository opened, so events from those two steps cannot
  // satisfy the wait.
  const std::size_t since = bridge_.events().size();
  // Git runs here outside the bridge. The new branch starts at the current commit, so no working
  // file changes and the watcher must notice the change in Git's own data.
  repo.git({"checkout", "-q", "-b", "outside"});
  EXPECT_TRUE(wait_for_change(id, "external-change", since));

  IpcAnswer off = call("watch_set", id, R"(,"enabled":false)");
  EXPECT_TRUE(off.ok) << off.body;
  EXPECT_FALSE(stored_entry(id)->monitoring_enabled);
}

TEST_F(ViewsBridgeTest, AFetchIsFramedByTwoProgressEventsAndAnnouncedOnlyOnSuccess) {
  GitRepo origin_work;
  origin_work.commit("first", "a.txt", "one\n");
  vnt::testing::TempDir dir;
  const fs::path origin = dir.path() / "origin.git";
  const fs::path clone = dir.path() / "clone";
  ASSERT_EQ(vnt::testing::run_process({"git", "clone", "-q", "--bare", origin_work.root().string(),
                                       origin.string()})
                .exit_code,
            0);
  ASSERT_EQ(vnt::testing::run_process({"git", "clone", "-q", origin.string(), clone.string()})
                .exit_code,
            0);
  // Committed and pushed after the clone was made, so the clone is one commit behind and the fetch
  // has something to bring.
  origin_work.commit("second", "b.txt", "two\n");
  origin_work.git({"push", "-q", origin.string(), "HEAD:refs/heads/main"});
  const std::string id = catalogue(clone);

  std::size_t since = bridge_.events().size();
  IpcAnswer fetched = call("repository_fetch", id);
  ASSERT_TRUE(fetched.ok) << fetched.body;
  EXPECT_TRUE(fetched.value.is_null()) << fetched.body;
  std::vector<LoggedEvent> fixed;
  std::vector<std::string> order;
  for (const LoggedEvent& event : bridge_.events(since)) {
    // Progress events that carry a log line vary with Git's output, so they are left out; the two
    // that frame the fetch remain.
    if (event.event == "operation-progress" && !event.payload.find("logLine")) {
      fixed.push_back(event);
      order.push_back("progress");
    } else if (event.event == "repository-changed") {
      order.push_back("changed");
      EXPECT_EQ(text_or_empty(event.payload, "repositoryId"), id);
      EXPECT_EQ(text_or_empty(event.payload, "reason"), "operation-completed");
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"progress", "progress", "changed"}));
  ASSERT_EQ(fixed.size(), 2u);
  EXPECT_EQ(text_or_empty(fixed[0].payload, "status"), "executing");
  EXPECT_EQ(fixed[0].payload.find("percent")->as_unsigned(), 0u);
  EXPECT_EQ(text_or_empty(fixed[1].payload, "status"), "succeeded");
  EXPECT_EQ(fixed[1].payload.find("percent")->as_unsigned(), 100u);
  EXPECT_EQ(text_or_empty(fixed[0].payload, "operationId"), text_or_empty(fixed[1].payload, "operationId"));
  EXPECT_EQ(text_or_empty(fixed[1].payload, "phase"), "fetch");

  // The clone's remote points at this folder, so the next fetch has to fail. The log position is
  // then taken afresh to keep the first fetch's events out.
  fs::remove_all(origin);
  since = bridge_.events().size();
  IpcAnswer failed = call("repository_fetch", id);
  EXPECT_FALSE(failed.ok);
  EXPECT_TRUE(failed.value.is_object()) << failed.body;
  EXPECT_TRUE(events_named("repository-changed", since).empty());
  // Log-line events are not filtered out here, so only the last event is checked: it must report
  // the failure.
  auto progress = events_named("operation-progress", since);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(text_or_empty(progress.back().payload, "status"), "failed");
}

TEST_F(ViewsBridgeTest, ARemoteTestOfAnUnreachableHostStillAnnouncesTheChange) {
  GitRepo repo;
  repo.commit("first", "a.txt", "one\n");
  // Port 9 on the loopback: nothing listens there, so the connection is refused at once.
  repo.git({"remote", "add", "origin", "git://127.0.0.1:9/nothing.git"});
  const std::string id = catalogue(repo.root());

  // A remote name that is not configured is refused with an envelope, unlike the configured but
  // unreachable one below, which is a successful answer with reachable false.
  expect_envelope(call("repository_test_remote", id, R"(,"remote":"upstream")"),
                  "VNT-OPERATION-0002");

  const std::size_t since = bridge_.events().size();
  IpcAnswer tested = call("repository_test_remote", id, R"(,"remote":"origin")");
  ASSERT_TRUE(tested.ok) << tested.body;
  ASSERT_TRUE(tested.value.find("reachable"));
  EXPECT_FALSE(tested.value.find("reachable")->as_bool()) << tested.body;
  auto changed = events_named("repository-changed", since);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(text_or_empty(changed[0].payload, "reason"), "operation-completed");
}

TEST_F(ViewsBridgeTest, TheLfsStateOfARepositoryWithoutLfsFilesIsItsEmptyRecord) {
  GitRepo repo;
  repo.commit("first", "a.txt", "one\n");
  const std::string id = catalogue(repo.root());

  IpcAnswer lfs = call("lfs_status", id);
  ASSERT_TRUE(lfs.ok) << lfs.body;
  // Compares the whole reply as text, so member order and spelling count too, not just the values.
  EXPECT_EQ(lfs.reply, R"({"enabled":true,"trackedPatterns":[],"objectCount":0,"missingLocal":0,)"
                       R"("missingRemote":0,"locks":[]})");
  expect_envelope(call("lfs_status", "nope"), "VNT-REPO-DISCOVERY-0001");
}

}  // namespace
}  // namespace vnt::bridge::testing
