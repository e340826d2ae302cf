// The repository views and the watcher control in the core, against real repositories, real
// inotify and app.db: what the status does before it reads, what opening checks and stamps,
// and how the start routine, the two passes and the watch switch treat the stored wish.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app_core_fixture.h"
#include "vantorel/app-core/doctor.h"
#include "vantorel/app-core/history.h"
#include "vantorel/app-core/recovery.h"
#include "vantorel/app-core/repositories.h"
#include "vantorel/log/log.h"
#include "vantorel/repo-discovery/repo-discovery.h"
#include "vantorel/testing/fake_git.h"
#include "vantorel/testing/scripted_git.h"

namespace vnt::core::testing {
namespace {

namespace fs = std::filesystem;
using ::vnt::testing::FakeGit;
using ::vnt::testing::GitRepo;

class ViewsCoreTest : public AppCoreTest {
 protected:
  void SetUp() override { start(system_git("/usr/bin/git")); }

  std::string catalogue(const fs::path& folder, bool monitored = false) {
    auto opened = discovery::open::open_repository_folder("/usr/bin/git", folder);
    EXPECT_OK(opened);
    auto stored = discovery::catalogue::insert_repository(core_->store(), *opened);
    EXPECT_OK(stored);
    // Stored directly, as an earlier run of "watch_set" would have left it.
    EXPECT_EQ(outcome(discovery::catalogue::set_monitoring_enabled(core_->store(),
                                                                   stored->id, monitored)),
              "ok");
    return stored->id;
  }

  Repository entry(std::string_view id) {
    auto found = discovery::catalogue::get_repository(core_->store(), id);
    EXPECT_OK(found);
    return found && *found ? **found : Repository{};
  }

  std::size_t changes_for(std::string_view id) const {
    std::size_t count = 0;
    for (const CoreEvent& event : sink_->events())
      if (const auto* changed = std::get_if<RepositoryChanged>(&event))
        count += changed->repository_id == id ? 1 : 0;
    return count;
  }

  std::vector<std::string> warnings() const {
    std::vector<std::string> texts;
    for (const log::Event& event : logs_.events("app_core"))
      if (event.level == log::Level::warn) texts.push_back(event.text);
    return texts;
  }

  log::CapturingSink logs_;
};

TEST_F(ViewsCoreTest, StatusOfABareRepositoryIsRefusedBeforeAnythingIsWritten) {
  GitRepo bare({"--bare"});
  const std::string id = catalogue(bare.root());
  const std::string before = entry(id).to_catalogue_json();

  auto status = core_->repositories().repository_status(id);
  ASSERT_FALSE(status);
  EXPECT_EQ(outcome(status),
            "VNT-GIT-RUNTIME-0006: The selected repository is bare, so Git cannot report "
            "working-tree status or stage files there.");
  EXPECT_EQ(entry(id).to_catalogue_json(), before);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM flight_events"), std::vector<std::string>{"0"});
}

TEST_F(ViewsCoreTest, StatusRecordsOutsideChangesAndFreshRemotesAndAnnouncesTheChange) {
  GitRepo repo;
  repo.commit("first", "a.txt", "a\n");
  repo.git({"remote", "add", "origin", "https://example.invalid/old.git"});
  const std::string id = catalogue(repo.root());
  ASSERT_EQ(outcome(core_->repositories().repository_status(id)), "ok");  // the first reconciliation only takes a baseline

  repo.git({"checkout", "-q", "-b", "outside"});
  repo.git({"remote", "set-url", "origin", "https://user:secret@example.invalid/new.git"});
  auto status = core_->repositories().repository_status(id);
  ASSERT_OK(status);

  EXPECT_NE(rows("SELECT COUNT(*) FROM flight_events WHERE repository_id = '" + id + "'"),
            std::vector<std::string>{"0"});
  // What it recorded, the watcher will not find again: the read announces it.
  EXPECT_EQ(changes_for(id), 1u);
  const Repository stored = entry(id);
  ASSERT_EQ(stored.remotes.size(), 1u);
  EXPECT_NE(stored.remotes[0].url_redacted.find("new.git"), std::string::npos);
  EXPECT_EQ(stored.remotes[0].url_redacted.find("secret"), std::string::npos);
}

// The status command skips its refresh and reconciliation when nothing they read changed;
// each of these changes leaves the status answer itself alike, yet must still be seen.
TEST_F(ViewsCoreTest, StatusStillSeesOutsideChangesThatLeaveItsAnswerAlike) {
  struct Case {
    const char* name;
    std::vector<std::string> change;  // git arguments; none changes nothing
    bool recorded;                    // a flight event must follow
    std::size_t remotes;
  };
  const Case cases[] = {
      {"nothing changed", {}, false, 1},
      {"tag created", {"tag", "v1"}, true, 1},
      {"branch created", {"branch", "side"}, true, 1},
      {"remote added", {"remote", "add", "upstream", "https://example.invalid/up.git"}, false, 2},
  };
  for (const Case& c : cases) {
    GitRepo repo;
    repo.commit("first", "a.txt", "a\n");
    repo.git({"remote", "add", "origin", "https://example.invalid/old.git"});
    const std::string id = catalogue(repo.root());
    auto first = core_->repositories().repository_status(id);
    ASSERT_OK(first) << c.name;
    auto again = core_->repositories().repository_status(id);  // nothing changed: both skipped
    ASSERT_OK(again) << c.name;
    if (!c.change.empty()) repo.git(c.change);

    auto status = core_->repositories().repository_status(id);
    ASSERT_OK(status) << c.name;
    EXPECT_EQ(*status, *first) << c.name;
    const bool recorded =
        rows("SELECT COUNT(*) FROM flight_events WHERE repository_id = '" + id + "'") !=
        std::vector<std::string>{"0"};
    EXPECT_EQ(recorded, c.recorded) << c.name;
    EXPECT_EQ(entry(id).remotes.size(), c.remotes) << c.name;
  }
}

// A change that lands after the capture but before the reconciliation goes into the baseline,
// so no watcher would announce it: the answer must show it.
TEST_F(ViewsCoreTest, StatusIsNoOlderThanTheOutsideChangesItRecords) {
  GitRepo repo;
  repo.commit("first", "a.txt", "a\n");

  // Git as the core starts it, except that once armed, the second reading of the status
  // capture (its last reading) is followed by a commit made outside.
  ::vnt::testing::TempDir wrapper_dir;
  const fs::path armed = wrapper_dir.path() / "armed";
  const fs::path wrapper = wrapper_dir.path() / "git";
  {
    std::ofstream script(wrapper);
    script << "#!/bin/bash\n/usr/bin/git \"$@\"\nstatus=$?\n"
           << "if [ -e '" << armed.string() << "' ] && [[ \" $* \" == *' status --porcelain=v2 --branch '* ]]; then\n"
           << "  echo x >> '" << armed.string() << "'\n"
           << "  if [ \"$(wc -l < '" << armed.string() << "')\" -ge 2 ]; then\n"
           << "    rm -f '" << armed.string() << "'\n"
           << "    env -i HOME=/nonexistent /usr/bin/git -C '" << repo.root().string()
           << "' -c user.name=Outside -c user.email=outside@example.invalid commit -q -m outside\n"
           << "  fi\nfi\nexit $status\n";
  }
  fs::permissions(wrapper, fs::perms::owner_all);
  start(system_git(wrapper));
  const std::string id = catalogue(repo.root());
  ASSERT_EQ(outcome(core_->repositories().repository_status(id)), "ok");  // the baseline
  repo.write("a.txt", "staged\n");
  repo.git({"add", "a.txt"});
  { std::ofstream(armed.string()) << ""; }

  auto status = core_->repositories().repository_status(id);
  ASSERT_OK(status);
  EXPECT_FALSE(fs::exists(armed)) << "the outside commit did not run";
  EXPECT_TRUE(status->staged.empty()) << "the answer is older than the recorded commit";
  EXPECT_EQ(changes_for(id), 1u);
}

// A read that reconciles takes the flight recorder's snapshot from what its own capture
// answered (the Git directory, the status, HEAD, the stash and worktree lists it knew), so
// none of those questions reaches Git twice in one request; a failed capture lends the
// snapshot nothing, and the snapshot's own status failure is no answer either.
TEST_F(ViewsCoreTest, AReconcilingStatusReadAsksGitNothingItsCaptureAnswered) {
  GitRepo repo;
  repo.commit("first", "a.txt", "a\n");
  repo.write("a.txt", "changed\n");
  ::vnt::testing::ScriptedAnswer refused;
  refused.args = {"status", "--porcelain=v2", "--untracked-files=all", "-z"};
  refused.exit_code = 128;
  const ::vnt::testing::ScriptedGit git({refused});
  start(system_git(git.program()));
  const std::string id = catalogue(repo.root());
  git.clear_calls();

  ASSERT_EQ(outcome(core_->repositories().repository_status(id)), "ok");  // reconciles: takes the baseline
  std::vector<std::string> runs;
  for (const std::vector<std::string>& call : git.calls()) {
    std::string line;
    for (const std::string& arg : call) line += (line.empty() ? "" : " ") + arg;
    runs.push_back(line);
  }
  const std::string capture = "status --porcelain=v2 --branch --untracked-files=all -z";
  EXPECT_EQ(std::count(runs.begin(), runs.end(), capture), 2) << ::testing::PrintToString(runs);
  for (const char* asked_once : {"rev-parse --absolute-git-dir", "rev-parse --verify --quiet HEAD",
                                 "symbolic-ref --quiet HEAD", "stash list --format=%H",
                                 "worktree list --porcelain -z",
                                 "status --porcelain=v2 --untracked-files=all -z"})
    EXPECT_EQ(std::count(runs.begin(), runs.end(), asked_once), 0)
        << asked_once << ::testing::PrintToString(runs);
  EXPECT_EQ(std::count(runs.begin(), runs.end(), "for-each-ref --format=%(refname)%00%(objectname)"), 1);
  ASSERT_TRUE(core_->flight_recorder().baseline_status_entries(id));

  // A capture that fails leaves the snapshot to ask Git itself: its refused status stays
  // unread in the baseline, never an empty status.
  const ::vnt::testing::ScriptedGit broken({refused, [] {
                                              ::vnt::testing::ScriptedAnswer both;
                                              both.args = {"status", "--porcelain=v2", "--branch",
                                                           "--untracked-files=all", "-z"};
                                              both.exit_code = 128;
                                              return both;
                                            }()});
  start(system_git(broken.program()));  // a new core: no baseline yet
  EXPECT_NE(outcome(core_->repositories().repository_status(id)), "ok");
  EXPECT_FALSE(core_->flight_recorder().baseline_status_entries(id));
  EXPECT_TRUE(core_->flight_recorder().baseline_hash(id)) << "the rest was read";
}

// A configuration include that Git would wait on (a FIFO) refuses the status read and the
// doctor's scan at once, naming it, before any Git child starts in the repository.
TEST_F(ViewsCoreTest, AnIncludeGitWouldWaitOnRefusesStatusAndScanBeforeAnyGitChild) {
  GitRepo repo;
  repo.commit("first", "a.txt", "a\n");
  const ::vnt::testing::ScriptedGit git;
  start(system_git(git.program()));
  const std::string id = catalogue(repo.root());
  ASSERT_EQ(::mkfifo((repo / ".git/held").c_str(), 0600), 0);
  repo.git({"config", "include.path", "held"});
  git.clear_calls();

  const std::string status = outcome(core_->repositories().repository_status(id));
  EXPECT_THAT(status, ::testing::StartsWith("VNT-GIT-RUNTIME-0003: "));
  EXPECT_THAT(status, ::testing::HasSubstr("/.git/held' is a FIFO"));
  // The scan gives no verdict on a repository Git would not read, and stores none.
  const std::string scanned = outcome(core_->doctor().doctor_scan(id, false));
  EXPECT_THAT(scanned, ::testing::StartsWith("VNT-GIT-RUNTIME-0003: "));
  EXPECT_THAT(scanned, ::testing::HasSubstr("/.git/held' is a FIFO"));
  EXPECT_EQ(outcome(core_->doctor().health_last(id)), "ok");
  EXPECT_FALSE(*core_->doctor().health_last(id));
  for (const std::vector<std::string>& call : git.calls())
    EXPECT_EQ(call, std::vector<std::string>{"--version"}) << ::testing::PrintToString(call);
}

TEST_F(ViewsCoreTest, OpeningChecksTheFolderStampsItAndOnlyLogsAWatcherThatCannotStart) {
  GitRepo repo;
  repo.commit("first", "a.txt", "a\n");
  const std::string id = catalogue(repo.root());
  ASSERT_EQ(outcome(core_->repositories().repository_open(id)), "ok");
  const std::optional<std::string> opened_at = entry(id).opened_at;
  EXPECT_TRUE(opened_at.has_value());
  EXPECT_FALSE(core_->watchers().has_live_watcher(id));  // not monitored

  // Monitored but bare: the start refuses, the opening still succeeds.
  GitRepo bare({"--bare"});
  const std::string bare_id = catalogue(bare.root(), true);
  ASSERT_EQ(outcome(core_->repositories().repository_open(bare_id)), "ok");
  EXPECT_EQ(warnings(), std::vector<std::string>{
                            "watcher failed to start: VNT-GIT-RUNTIME-0006: This repository has "
                            "no working tree. repo=" + bare_id});

  fs::remove_all(repo.root());
  auto gone = core_->repositories().repository_open(id);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().code, "VNT-REPO-DISCOVERY-0005");
  EXPECT_EQ(gone.error().what_happened,
            "\"" + entry(id).path_alias + "\" is missing or is not a repository anymore.");
  EXPECT_EQ(entry(id).opened_at, opened_at);
}

TEST_F(ViewsCoreTest, OpeningAFolderGitMayNotEnterNamesThePermissionProblem) {
  GitRepo repo;
  repo.commit("first", "a.txt", "a\n");
  const std::string id = catalogue(repo.root());
  FakeGit denied({.stderr_text = "fatal: cannot change to 'x': Permission denied\n",
                  .exit_code = 128});
  core_.reset();
  start(system_git(denied.program()));

  auto opened = core_->repositories().repository_open(id);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().code, "VNT-REPO-DISCOVERY-0006");
  EXPECT_EQ(opened.error().what_happened,
            "\"" + entry(id).path_alias + "\" could not be read: Git could not enter it.");
  EXPECT_FALSE(entry(id).opened_at.has_value());
}

TEST_F(ViewsCoreTest, TheWatchSwitchStoresTheWishAndTakesItBackWhenTheStartFails) {
  GitRepo repo;
  repo.commit("first", "a.txt", "a\n");
  const std::string id = catalogue(repo.root());

  ASSERT_EQ(outcome(core_->repositories().watch_set(id, true)), "ok");
  ASSERT_EQ(outcome(core_->repositories().watch_set(id, true)), "ok");  // a running watcher is a successful start
  EXPECT_TRUE(entry(id).monitoring_enabled);
  EXPECT_TRUE(core_->watchers().has_live_watcher(id));
  ASSERT_EQ(outcome(core_->repositories().watch_set(id, false)), "ok");
  EXPECT_FALSE(entry(id).monitoring_enabled);
  EXPECT_FALSE(core_->watchers().has_live_watcher(id));

  GitRepo bare({"--bare"});
  const std::string bare_id = catalogue(bare.root());
  EXPECT_EQ(outcome(core_->repositories().watch_set(bare_id, true)).substr(0, 20), "VNT-GIT-RUNTIME-0006");
  EXPECT_EQ(outcome(core_->repositories().watch_set(bare_id, false)), "ok");

  EXPECT_EQ(outcome(core_->repositories().watch_set("no-such-id", true)).substr(0, 23),
            "VNT-REPO-DISCOVERY-0001");

  GitRepo doomed;
  doomed.commit("first", "a.txt", "a\n");
  const std::string doomed_id = catalogue(doomed.root());
  fs::remove_all(doomed.root());
  auto failed = core_->repositories().watch_set(doomed_id, true);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "VNT-OPERATION-0001");
  EXPECT_EQ(failed.error().what_happened.rfind(
                "cannot resolve repository paths, so it cannot be watched: ", 0),
            0u)
      << failed.error().what_happened;
  EXPECT_FALSE(entry(doomed_id).monitoring_enabled);
  EXPECT_FALSE(core_->watchers().is_starting(doomed_id));  // the start mark is gone
}

// Between launch and the pass's turn for a repository, its state reads as starting, not as a
// watcher that failed; the pass ends every mark, whatever its start's outcome.
TEST_F(ViewsCoreTest, TheLaunchPassStartsEachMonitoredRepositoryAndLogsTheOnesThatFail) {
  core_->repositories().start_watchers_at_launch();  // nothing catalogued: nothing started, nothing logged
  EXPECT_TRUE(warnings().empty());

  GitRepo watched;
  watched.commit("first", "a.txt", "a\n");
  GitRepo unwatched;
  unwatched.commit("first", "a.txt", "a\n");
  GitRepo gone;
  gone.commit("first", "a.txt", "a\n");
  const std::string watched_id = catalogue(watched.root(), true);
  const std::string unwatched_id = catalogue(unwatched.root());
  const std::string gone_id = catalogue(gone.root(), true);

  core_->repositories().expect_watcher_launch();
  for (const auto& [id, starting] : {std::pair{watched_id, true}, {unwatched_id, false},
                                     {gone_id, true}}) {
    auto state = core_->recovery().flight_recorder_state(id);
    ASSERT_OK(state);
    EXPECT_EQ(state->watcher_starting, starting) << id;
    EXPECT_FALSE(state->watching) << id;
  }
  fs::remove_all(gone.root());

  core_->repositories().start_watchers_at_launch();
  EXPECT_TRUE(core_->watchers().has_live_watcher(watched_id));
  EXPECT_FALSE(core_->watchers().has_live_watcher(unwatched_id));
  EXPECT_FALSE(core_->watchers().has_live_watcher(gone_id));
  for (const std::string& id : {watched_id, unwatched_id, gone_id})
    EXPECT_FALSE(core_->watchers().is_starting(id)) << id;
  const auto logged = warnings();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].rfind("watcher failed to start: VNT-OPERATION-0001: The watcher could not "
                            "be completed.",
                            0),
            0u)
      << logged[0];
  EXPECT_NE(logged[0].find("repo=" + gone_id), std::string::npos);
}

TEST_F(ViewsCoreTest, TheFocusPassCanRunAnyNumberOfTimes) {
  GitRepo repo;
  repo.commit("first", "a.txt", "a\n");
  const std::string id = catalogue(repo.root(), true);

  core_->repositories().restart_watchers_on_focus();  // starts the monitored repository
  EXPECT_TRUE(core_->watchers().has_live_watcher(id));
  const std::size_t after_start = changes_for(id);
  core_->repositories().restart_watchers_on_focus();  // reconciles it: nothing changed, nothing announced
  core_->repositories().restart_watchers_on_focus();
  EXPECT_TRUE(core_->watchers().has_live_watcher(id));
  EXPECT_EQ(changes_for(id), after_start);
  EXPECT_TRUE(warnings().empty());
}

// An empty history is an answer only where Git still reads the repository; where it cannot
// (the entry names a folder whose Git folder is gone, or a work tree that a repository's
// core.worktree put elsewhere, as catalogue_add once stored it) the views answer Git's failure.
TEST_F(ViewsCoreTest, TheHistoryViewsAnswerGitsFailureNotAnEmptyList) {
  struct Case {
    std::string name;
    std::function<fs::path(GitRepo&)> entry_folder;
    bool fails;
  };
  const std::vector<Case> cases = {
      {"an unborn HEAD", [](GitRepo& repo) { return repo.root(); }, false},
      {"the Git folder gone",
       [](GitRepo& repo) {
         repo.commit("first", "a.txt", "a\n");
         fs::remove_all(repo / ".git");
         return repo.root();
       },
       true},
      {"the work tree elsewhere",
       [this](GitRepo& repo) {
         repo.commit("first", "a.txt", "a\n");
         const fs::path elsewhere = dir_.path() / "elsewhere";
         fs::create_directories(elsewhere);
         repo.git({"config", "core.worktree", elsewhere.string()});
         return elsewhere;
       },
       true},
  };
  for (const Case& c : cases) {
    GitRepo repo;
    auto opened = discovery::open::open_repository_folder("/usr/bin/git", repo.root());
    ASSERT_OK(opened);
    opened->repository.path_alias = c.entry_folder(repo).string();
    auto stored = discovery::catalogue::insert_repository(core_->store(), *opened);
    ASSERT_OK(stored);

    auto log = core_->repositories().repository_log(stored->id, 0, 0);
    auto history = core_->repositories().repository_file_history(stored->id, 10, "a.txt");
    if (!c.fails) {
      EXPECT_EQ(outcome(log), "ok") << c.name;
      EXPECT_EQ(outcome(history), "ok") << c.name;
      EXPECT_TRUE(log && log->empty()) << c.name;
      continue;
    }
    EXPECT_EQ(outcome(log).substr(0, 20), "VNT-GIT-RUNTIME-0003") << c.name;
    EXPECT_EQ(outcome(history).substr(0, 20), "VNT-GIT-RUNTIME-0003") << c.name;
    EXPECT_FALSE(core_->repositories().repository_status(stored->id)) << c.name;
    auto removed = discovery::catalogue::delete_repository(core_->store(), stored->id);
    ASSERT_OK(removed);
  }
}

// A diff of a path in the Git folder would show its configuration (a credential in a remote
// URL here) as an added file; however the path reaches it, it is refused.
// The folder is there and holds a repository; Git will not read it, and the opening says why
// and what to do, never that the repository has gone.
TEST_F(ViewsCoreTest, OpeningARepositoryOfAFormatGitCannotReadNamesTheFormat) {
  GitRepo repo;
  repo.commit("first", "a.txt", "a\n");
  const std::string id = catalogue(repo.root());
  repo.git({"config", "core.repositoryformatversion", "1"});
  repo.git({"config", "extensions.foo", "bar"});
  auto opened = core_->repositories().repository_open(id);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().code, "VNT-REPO-DISCOVERY-0007");
  EXPECT_NE(opened.error().what_happened.find("extension foo"), std::string::npos)
      << opened.error().what_happened;
  auto log = core_->repositories().repository_log(id, 0, 10);
  ASSERT_FALSE(log);
  EXPECT_EQ(log.error().code, "VNT-REPO-DISCOVERY-0007");
}

// A file id is the path's byte form, and the path commands take Git's bytes (the shell reads
// them from a text or from a byte form): a name that is not UTF-8 is reached, never the name
// that displays alike, and a text that spells a byte form out names another file.
TEST_F(ViewsCoreTest, IdsAreByteFormsAndPathsAreGitsBytes) {
  GitRepo repo;
  const std::string invalid = "x-\xFF.txt";
  const std::string lookalike = "x-\xEF\xBF\xBD.txt";
  repo.write(invalid, "one\n");
  repo.write(lookalike, "one\n");
  repo.git({"add", "."});
  const std::string tip = repo.commit_staged("names");
  repo.write(invalid, "invalid changed\n");
  const std::string id = catalogue(repo.root());

  auto status = core_->repositories().repository_status(id);
  ASSERT_OK(status);
  ASSERT_EQ(status->unstaged.size(), 1u);
  const std::string form = status->unstaged[0].id;
  EXPECT_EQ(form, "x-\\xFF.txt");
  auto diff = core_->repositories().repository_diff(id, form, false, std::nullopt);
  ASSERT_OK(diff);
  EXPECT_EQ(diff->path, invalid);
  ASSERT_EQ(diff->hunks.size(), 1u);
  auto lookalike_diff = core_->repositories().repository_diff(id, lookalike, false, std::nullopt);
  ASSERT_OK(lookalike_diff);
  EXPECT_TRUE(lookalike_diff->hunks.empty()) << "the lookalike has no change of its own";
  auto history = core_->repositories().repository_file_history(id, 10, invalid);
  ASSERT_OK(history);
  ASSERT_EQ(history->size(), 1u);
  EXPECT_EQ(history->front().oid, tip);
  auto spelled = core_->repositories().repository_file_history(id, 10, form);
  ASSERT_OK(spelled);
  EXPECT_TRUE(spelled->empty()) << "no file is named by the characters of the byte form";
  auto commit_diff = core_->repositories().repository_commit_file_diff(id, invalid, tip, std::nullopt);
  ASSERT_OK(commit_diff);
  EXPECT_EQ(commit_diff->kind, git::ChangeKind::Added);
  auto blame = core_->history().history_blame(id, invalid, std::nullopt, std::nullopt);
  ASSERT_OK(blame);
  EXPECT_EQ(blame->size(), 1u);
}

TEST_F(ViewsCoreTest, TheDiffRefusesPathsInsideTheGitFolder) {
  GitRepo repo;
  repo.commit("first", "a.txt", "a\n");
  repo.git({"remote", "add", "origin", "https://ada:s3cret@example.com/r.git"});
  fs::create_symlink(repo / ".git/config", repo / "settings-link");
  fs::create_symlink(".git", repo / "meta");
  repo.write("notes.txt", "kept\n");
  const std::string id = catalogue(repo.root());

  for (const std::string file_id :
       {".git/config", ".GIT/config", "./.git/config", "sub/.git/config", "settings-link",
        "meta/config"}) {
    for (const bool staged : {false, true}) {
      auto diff = core_->repositories().repository_diff(id, file_id, staged, std::nullopt);
      EXPECT_EQ(outcome(diff),
                "VNT-OPERATION-0002: that path lies inside a Git folder, which holds no changes "
                "of the working tree")
          << file_id << (staged ? " staged" : "");
    }
  }
  auto untracked = core_->repositories().repository_diff(id, "notes.txt", false, std::nullopt);
  ASSERT_OK(untracked);
  EXPECT_EQ(untracked->kind, git::ChangeKind::Added);
}

// Offsets are whole 64-bit numbers: one past the history, or far past anything Git counts in
// 32 bits, is an empty page, never the first page again.
TEST_F(ViewsCoreTest, LogOffsetsPastTheEndAnswerAnEmptyPage) {
  GitRepo repo;
  repo.commit("first", "a.txt", "a\n");
  const std::string newest = repo.commit("second", "a.txt", "b\n");
  const std::string id = catalogue(repo.root());
  struct Case {
    std::uint64_t offset;
    std::size_t commits;
  };
  for (const Case& c : {Case{0, 2}, Case{1, 1}, Case{2, 0}, Case{2'147'483'647, 0},
                        Case{2'147'483'648, 0}, Case{4'294'967'295, 0}, Case{4'294'967'296, 0},
                        Case{UINT64_MAX, 0}}) {
    auto page = core_->repositories().repository_log(id, c.offset, 10);
    ASSERT_OK(page);
    EXPECT_EQ(page->size(), c.commits) << c.offset;
  }
  auto first = core_->repositories().repository_log(id, 0, 1);
  ASSERT_OK(first);
  EXPECT_EQ(first->at(0).oid, newest);
}

// The bounds of the history views are the adapter's and reach Git unchanged; the core adds
// none of its own. Seen in the arguments Git was given, not in a history that large.
TEST_F(ViewsCoreTest, HistoryLimitsReachGitAsTheAdapterBoundsThem) {
  GitRepo repo;
  repo.commit("first", "a.txt", "a\n");
  const std::string id = catalogue(repo.root());
  const ::vnt::testing::ScriptedGit git;
  core_.reset();
  start(system_git(git.program()));

  // The count Git was asked for by the run of `subcommand`: "" when none was given.
  const auto count_asked = [&git](std::string_view subcommand) {
    for (const auto& call : git.calls()) {
      const auto at = std::find(call.begin(), call.end(), subcommand);
      if (at == call.end()) continue;
      const auto n = std::find(at, call.end(), "-n");
      return n == call.end() || n + 1 == call.end() ? std::string() : *(n + 1);
    }
    return std::string("no run");
  };
  struct Case {
    std::string name;
    std::function<bool()> call;
    std::string subcommand;
    std::string count;
  };
  const std::vector<Case> cases{
      {"log, limit 0: the whole history", [&] { return !!core_->repositories().repository_log(id, 0, 0); }, "log", ""},
      {"log, limit 200000", [&] { return !!core_->repositories().repository_log(id, 0, 200000); }, "log", "100000"},
      {"reflog, limit 0", [&] { return !!core_->repositories().repository_reflog(id, 0); }, "reflog", "1"},
      {"reflog, limit 5000", [&] { return !!core_->repositories().repository_reflog(id, 5000); }, "reflog", "1000"},
      {"file history, limit 0", [&] { return !!core_->repositories().repository_file_history(id, 0, "a.txt"); },
       "log", "1"},
      {"file history, limit 5000",
       [&] { return !!core_->repositories().repository_file_history(id, 5000, "a.txt"); }, "log", "1000"},
  };
  for (const Case& c : cases) {
    git.clear_calls();
    EXPECT_TRUE(c.call()) << c.name;
    EXPECT_EQ(count_asked(c.subcommand), c.count) << c.name;
  }
}

}  // namespace
}  // namespace vnt::core::testing
