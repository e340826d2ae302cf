/*
 * Checks how raw change events become per-repository notices, at three levels: the path classifier
 * alone, RepositoryWatchers on a fake change watcher, and RepositoryWatchers on inotify with real
 * Git repositories. With the fake, a test pushes results into the handler that the watcher thread
 * registered; they are gathered into batches, and a batch that matters comes out of the
 * NoticeQueue as one notice. The fake and its watchers share one state block under a single mutex
 * and condition variable, which is how tests inject failures, hold a setup midway and see a
 * watcher destroyed. Both watched paths must exist before watch() is called, so most tests create
 * .git first.
 */
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "flight_fixture.h"
#include "vantorel/flight-recorder/watchers.h"
#include "vantorel/testing/testing.h"
#include "watch/classify.h"

namespace vnt::flight {
namespace {

namespace fs = std::filesystem;
using vnt::testing::GitRepo;
using vnt::testing::TempDir;
using vnt::testing::write_file;

// Only a hang crosses it.
constexpr auto kPatience = std::chrono::seconds(30);
// How long a test listens for a notice that must not come: several quiet periods.
constexpr auto kListen = std::chrono::milliseconds(1500);

watcher::WatchResult changed(std::vector<fs::path> paths) { return watcher::ChangeEvent{std::move(paths)}; }
// With `fatal` false the watcher has lost some changes but goes on; with true its thread ends
// after this result.
watcher::WatchResult lost(bool fatal = false) { return watcher::WatchError{"queue overflowed", fatal}; }

TEST(ClassifyEventPaths, SortsPathsByRootAndDropsGeneratedFolders) {
  // Ignored names count only in the part of a path below the root. Matched against the whole path,
  // the "build" above the repository would drop src/a.c and every other file in it.
  const fs::path tree = "/home/u/build/repo";  // kept below a folder named "build"
  const fs::path inside_git = "/home/u/build/repo/.git";
  const fs::path outside_git = "/home/u/main/.git/worktrees/repo";
  struct Case {
    std::string name;
    watcher::WatchResult result;
    fs::path git_dir;
    bool git, worktree, overflow;
  };
  // The expected flags are git, worktree, overflow, in that order. A path below the Git directory
  // sets only git, even when that directory lies inside the working tree. Ignored names match a
  // whole path component at any depth, so crate/target/debug/x is dropped and build.rs is kept;
  // they apply below the Git directory as well, so refs/heads/build sets nothing.
  const std::vector<Case> cases = {
      {"working-tree file", changed({tree / "src/a.c"}), inside_git, false, true, false},
      {"index", changed({inside_git / "index"}), inside_git, true, false, false},
      {"both in one result", changed({tree / "a", inside_git / "index"}), inside_git, true, true, false},
      {"below node_modules", changed({tree / "node_modules/x/y.js"}), inside_git, false, false, false},
      {"below target", changed({tree / "crate/target/debug/x"}), inside_git, false, false, false},
      {"every ignored name",
       changed({tree / "dist/a", tree / "build/a", tree / ".next/a", tree / ".turbo/a", tree / ".cache/a"}),
       inside_git, false, false, false},
      {"a file named build.rs", changed({tree / "build.rs"}), inside_git, false, true, false},
      {"case matters", changed({tree / "Build/a"}), inside_git, false, true, false},
      {"ignored name inside the Git directory", changed({inside_git / "refs/heads/build"}), inside_git,
       false, false, false},
      {"Git directory elsewhere", changed({outside_git / "HEAD"}), outside_git, true, false, false},
      {"outside both roots", changed({"/tmp/other"}), inside_git, false, false, false},
      {"the root itself", changed({tree}), inside_git, false, true, false},
      {"an error", lost(), inside_git, false, false, true},
  };
  for (const Case& c : cases) {
    // Fresh for each case, because the classifier reports through this reference and a flag left
    // over from an earlier case would hide a miss.
    BatchFlags flags;
    classify_event_paths(c.result, tree, c.git_dir, flags);
    EXPECT_EQ(flags.git_dir, c.git) << c.name;
    EXPECT_EQ(flags.worktree, c.worktree) << c.name;
    EXPECT_EQ(flags.overflow, c.overflow) << c.name;
  }
}

// A change watcher the test drives: it records the roots it was asked to watch and lets the
// test deliver results, fail on purpose, or hold a watch until released.
class FakeBackend {
 public:
  // State common to the test, the factory and the watchers. Each of them holds a shared_ptr to it,
  // so a test can still read the counters after a watcher is gone.
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<watcher::EventHandler> handlers;  // of the live watchers, newest last
    std::vector<fs::path> roots;
    int created = 0;
    int destroyed = 0;
    std::optional<std::string> fail_create;
    std::optional<std::string> fail_watch;
    bool hold_watch = false;
    bool holding = false;
    std::string thread_name;
    bool descends_into_ignored = false;
    bool skips_ordinary = false;
  };

  class Watcher final : public watcher::ChangeWatcher {
   public:
    Watcher(std::shared_ptr<Shared> shared, std::size_t index) : shared_(std::move(shared)), index_(index) {}
    // Empties its slot instead of erasing it: erasing would shift the others and make their index_
    // wrong. push() takes the empty slot as the sign that the watcher is gone.
    ~Watcher() override {
      std::lock_guard lock(shared_->mutex);
      shared_->handlers[index_] = nullptr;
      ++shared_->destroyed;
      shared_->changed.notify_all();
    }
    Expected<void, std::string> watch_recursive(const fs::path& root,
                                                const watcher::WatchOptions& options) override {
      std::unique_lock lock(shared_->mutex);
      // Asks the filter itself, since the fake walks no real folders. A missing filter counts as
      // descending into the ignored ones.
      for (std::string_view name : {"node_modules", "target", "dist", "build", ".next", ".turbo", ".cache"})
        if (!options.skip_folder || !options.skip_folder(name)) shared_->descends_into_ignored = true;
      if (options.skip_folder && (options.skip_folder("src") || options.skip_folder("build.rs")))
        shared_->skips_ordinary = true;
      // Announced before blocking, so a test that waits for `holding` knows setup has come this
      // far. The wait below gives up the mutex, which lets the test act while setup is held.
      shared_->holding = true;
      shared_->changed.notify_all();
      shared_->changed.wait(lock, [&] { return !shared_->hold_watch; });
      shared_->holding = false;
      // Looked at only after the hold ends, and before the root is recorded, so `roots` lists just
      // the successful watches.
      if (shared_->fail_watch) return *shared_->fail_watch;
      shared_->roots.push_back(root);
      return Ok{};
    }

   private:
    std::shared_ptr<Shared> shared_;
    std::size_t index_;
  };

  ChangeWatcherFactory factory() {
    return [shared = shared_](watcher::EventHandler handler)
               -> Expected<std::unique_ptr<watcher::ChangeWatcher>, std::string> {
      std::lock_guard lock(shared->mutex);
      char name[32] = {};
      // The factory runs on the watcher thread, so the name read here is that thread's own.
      pthread_getname_np(pthread_self(), name, sizeof name);
      shared->thread_name = name;
      // Comes before the counter, so a failed creation leaves `created` unchanged.
      if (shared->fail_create) return *shared->fail_create;
      ++shared->created;
      shared->handlers.push_back(std::move(handler));
      // The index is that of the handler just added; the lock taken at the top keeps another
      // thread from adding one in between.
      return std::unique_ptr<watcher::ChangeWatcher>(new Watcher(shared, shared->handlers.size() - 1));
    };
  }

  // Delivers results to the newest watcher, all at once; nothing once it is gone.
  void push(std::vector<watcher::WatchResult> results) {
    // Copied under the lock and called outside it, so the handler never runs with the mutex held,
    // and the copy stays callable if the watcher empties its slot meanwhile. back() needs a
    // watcher to have been created, so watch() must have succeeded first.
    watcher::EventHandler handler;
    {
      std::lock_guard lock(shared_->mutex);
      handler = shared_->handlers.back();
    }
    if (!handler) return;  // that watcher is gone
    for (auto& r : results) handler(std::move(r));
  }

  // Waits until `pred` holds and returns false after kPatience. The predicate runs with the mutex
  // held and must not lock it again. It is evaluated on entry and at each notification; the
  // factory changes `created` without notifying, so that change is noticed only at the next one.
  template <class Pred>
  bool wait(Pred pred) {
    std::unique_lock lock(shared_->mutex);
    return shared_->changed.wait_for(lock, kPatience, [&] { return pred(*shared_); });
  }
  void release_hold() {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->hold_watch = false;
    }
    shared_->changed.notify_all();
  }

  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

class WatchersTest : public ::testing::Test {
 protected:
  // The log callback can run on a watcher thread while the test reads log_, hence the mutex.
  WatchersTest() : watchers_(notices_, backend_.factory(), [this](std::string_view line) {
    std::lock_guard lock(log_mutex_);
    log_.emplace_back(line);
  }) {}

  // The Git directory is given inside the working tree, the usual layout. It has to exist, or the
  // call fails while resolving it.
  Result<void> watch(const std::string& id = "repo-a") { return watchers_.watch(id, tree_.path(), tree_.path() / ".git"); }
  std::optional<WatchNotice> next() { return notices_.receive_for(std::chrono::duration_cast<std::chrono::milliseconds>(kPatience)); }

  TempDir tree_;
  NoticeQueue notices_;
  FakeBackend backend_;
  std::mutex log_mutex_;
  std::vector<std::string> log_;
  // Declared last, so it is destroyed first, while the queue, the backend and the log its threads
  // use still exist.
  RepositoryWatchers watchers_;
};

TEST_F(WatchersTest, WatchReturnsOnceReadyAndASecondWatchStartsNothing) {
  fs::create_directories(tree_ / ".git");
  ASSERT_CALL_OK(watch());
  EXPECT_TRUE(watchers_.has_live_watcher("repo-a"));
  EXPECT_FALSE(watchers_.is_starting("repo-a"));
  EXPECT_FALSE(watchers_.watcher_error("repo-a"));
  // Succeeds without building another watcher, which is why `created` is still 1.
  ASSERT_CALL_OK(watch());
  EXPECT_EQ(backend_.shared_->created, 1);
  // The Git directory lies in the working tree: one root, canonical.
  EXPECT_EQ(backend_.shared_->roots, std::vector<fs::path>{fs::canonical(tree_.path())});
  // Linux keeps at most 15 characters of a thread name. "vantorel-watch-" is exactly 15 long, so
  // the repository id that follows it is cut off.
  EXPECT_EQ(backend_.shared_->thread_name, "vantorel-watch-");
  // Generated folders are not descended into, so they cannot use up the watch limit.
  EXPECT_FALSE(backend_.shared_->descends_into_ignored);
  EXPECT_FALSE(backend_.shared_->skips_ordinary);
}

TEST_F(WatchersTest, AGitDirectoryOutsideTheWorkingTreeIsASecondRoot) {
  TempDir git_dir;
  ASSERT_CALL_OK(watchers_.watch("repo-a", tree_.path(), git_dir.path()));
  EXPECT_EQ(backend_.shared_->roots,
            (std::vector<fs::path>{fs::canonical(tree_.path()), fs::canonical(git_dir.path())}));
}

TEST_F(WatchersTest, OneBurstGivesOneNoticeAndGitMetadataWinsOverFiles) {
  fs::create_directories(tree_ / ".git");
  ASSERT_CALL_OK(watch());
  // The watcher was given the canonical root, so pushed paths start from the same spelling;
  // otherwise they might not count as lying below it.
  const fs::path root = fs::canonical(tree_.path());
  // Three working-tree files and one Git file in one batch: a single notice, whose kind is decided
  // by .git/index although other files came before and after it.
  backend_.push({changed({root / "a.txt"}), changed({root / "b.txt"}), changed({root / ".git/index"}),
                 changed({root / "c.txt"})});
  auto notice = next();
  ASSERT_TRUE(notice);
  EXPECT_EQ(*notice, (WatchNotice{"repo-a", WatchNoticeKind::GitMetadata, false}));
  watchers_.unwatch("repo-a");  // joins the thread: every batch it had is sent
  // No wait is needed, because after the join nobody is left to send.
  EXPECT_FALSE(notices_.receive_for(std::chrono::milliseconds(0)));
}

TEST_F(WatchersTest, ErrorsInABatchAskForAFullReconciliation) {
  fs::create_directories(tree_ / ".git");
  ASSERT_CALL_OK(watch());
  const fs::path root = fs::canonical(tree_.path());
  // The error sets only the overflow mark; the kind still comes from the file that arrived with
  // it.
  backend_.push({lost(), changed({root / "a.txt"})});
  auto with_file = next();
  ASSERT_TRUE(with_file);
  EXPECT_EQ(*with_file, (WatchNotice{"repo-a", WatchNoticeKind::Worktree, true}));
  // An error alone: changes were lost, so a notice still goes out.
  backend_.push({lost()});
  auto alone = next();
  ASSERT_TRUE(alone);
  // With no path to decide the kind, the notice falls back to GitMetadata.
  EXPECT_EQ(*alone, (WatchNotice{"repo-a", WatchNoticeKind::GitMetadata, true}));
  // Neither error was fatal, so the same watcher went on through both batches.
  EXPECT_TRUE(watchers_.has_live_watcher("repo-a"));
}

TEST_F(WatchersTest, ABatchOfIgnoredPathsSendsNothing) {
  fs::create_directories(tree_ / ".git");
  ASSERT_CALL_OK(watch());
  const fs::path root = fs::canonical(tree_.path());
  // The first two paths are dropped for their folder names, the third because it lies outside both
  // roots.
  backend_.push({changed({root / "node_modules/a.js", root / "target/x", "/elsewhere/y"})});
  // The thread is still running, so a zero wait could pass before the batch is even closed; the
  // test has to listen past the quiet period.
  EXPECT_FALSE(notices_.receive_for(kListen));
}

TEST_F(WatchersTest, AStartFailureIsReportedAndKeptUntilASuccessOrUnwatch) {
  fs::create_directories(tree_ / ".git");
  backend_.shared_->fail_watch = "No space left on device";
  auto failed = watch();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "VNT-OPERATION-0001");
  EXPECT_EQ(failed.error().what_happened,
            "cannot watch worktree " + fs::canonical(tree_.path()).string() + ": No space left on device");
  // The kept text is the code with a general sentence; the path and the system's reason are only
  // in the error that watch() returned.
  EXPECT_EQ(watchers_.watcher_error("repo-a"), "VNT-OPERATION-0001: The watcher could not be completed.");
  EXPECT_FALSE(watchers_.has_live_watcher("repo-a"));
  EXPECT_FALSE(watchers_.is_starting("repo-a"));
  // A watcher that was created but could not watch its root must still be destroyed.
  EXPECT_TRUE(backend_.wait([](auto& s) { return s.destroyed == 1; }));

  // The failed watcher is known to be destroyed by now, so the setting is not changed under a
  // running setup.
  backend_.shared_->fail_watch.reset();
  ASSERT_CALL_OK(watch());
  EXPECT_FALSE(watchers_.watcher_error("repo-a"));

  backend_.shared_->fail_watch = "Permission denied";
  ASSERT_FALSE(watch("repo-b"));
  EXPECT_TRUE(watchers_.watcher_error("repo-b"));
  // There is no live watcher to stop here; unwatch still has to clear the kept error.
  watchers_.unwatch("repo-b");
  EXPECT_FALSE(watchers_.watcher_error("repo-b"));
}

TEST_F(WatchersTest, SetupFailuresNameTheirCause) {
  // Both paths are missing, and the error names the worktree, so that one is resolved first.
  auto missing = watchers_.watch("repo-a", tree_ / "gone", tree_ / "gone/.git");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().what_happened, "cannot resolve the worktree path " + (tree_ / "gone").string() +
                                               " before watching it: No such file or directory");
  auto no_git = watchers_.watch("repo-a", tree_.path(), tree_ / "nogit");
  ASSERT_FALSE(no_git);
  // Position 0 means the message starts with this text; the rest depends on the temporary path.
  EXPECT_EQ(no_git.error().what_happened.rfind("cannot resolve the Git metadata path ", 0), 0u);

  TempDir elsewhere;
  // Both directories exist this time, so the call gets past resolving and reaches the factory.
  backend_.shared_->fail_create = "Too many open files";
  auto no_watcher = watchers_.watch("repo-a", tree_.path(), elsewhere.path());
  ASSERT_FALSE(no_watcher);
  EXPECT_EQ(no_watcher.error().what_happened, "native watcher could not start: Too many open files");
  EXPECT_EQ(backend_.shared_->created, 0);
}

TEST_F(WatchersTest, AThreadThatEndsOnItsOwnMarksItsSlotDead) {
  fs::create_directories(tree_ / ".git");
  ASSERT_CALL_OK(watch());
  backend_.push({lost(/*fatal=*/true)});
  auto last = next();  // what it saw before ending asks for a full reconciliation
  ASSERT_TRUE(last);
  EXPECT_TRUE(last->overflow);
  // Two waits are needed: the fake signals its destruction, but nothing signals the slot's change,
  // so that is polled for up to 3000 times 10 ms, the same 30 seconds as kPatience.
  ASSERT_TRUE(backend_.wait([](auto& s) { return s.destroyed == 1; }));
  // The slot is marked right after the change watcher is gone.
  for (int n = 0; n < 3000 && watchers_.has_live_watcher("repo-a"); ++n)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(watchers_.has_live_watcher("repo-a"));
  EXPECT_EQ(watchers_.watcher_error("repo-a"), "VNT-OPERATION-0001: The watcher could not be completed.");
  {
    std::lock_guard lock(log_mutex_);
    ASSERT_EQ(log_.size(), 1u);
    // The log line carries the full name with the repository id, unlike the thread name, which is
    // cut.
    EXPECT_EQ(log_[0], "vantorel-watch-repo-a: stopped on its own: queue overflowed");
  }
  // A new watch replaces the dead one.
  ASSERT_CALL_OK(watch());
  EXPECT_TRUE(watchers_.has_live_watcher("repo-a"));
  EXPECT_EQ(backend_.shared_->created, 2);
  EXPECT_FALSE(watchers_.watcher_error("repo-a"));
}

TEST_F(WatchersTest, UnwatchDuringSetupLeavesNoSlotAndStopsTheNewThread) {
  fs::create_directories(tree_ / ".git");
  backend_.shared_->hold_watch = true;
  // Written by the caller thread and read only after the join below.
  Result<void> result = Ok{};
  // watch() blocks until setup is finished, and setup is on hold, so it needs a thread of its own.
  std::thread caller([&] { result = watch(); });
  ASSERT_TRUE(backend_.wait([](auto& s) { return s.holding; }));
  EXPECT_TRUE(watchers_.is_starting("repo-a"));
  // Must return while the hold is still on. If it waited for the first start, the test would hang
  // here, as the release comes later.
  ASSERT_CALL_OK(watch());  // a second watch of a starting repository starts nothing
  // Also has to return before the release, so it may not wait for the held setup.
  watchers_.unwatch("repo-a");
  backend_.release_hold();
  caller.join();
  // Being unwatched midway is not a failure: the first caller gets a success, though no watcher is
  // left.
  EXPECT_OK(result);
  EXPECT_FALSE(watchers_.has_live_watcher("repo-a"));
  EXPECT_FALSE(watchers_.is_starting("repo-a"));
  EXPECT_EQ(backend_.shared_->created, 1);
  // Checked without waiting: the thread was joined before watch() returned.
  EXPECT_EQ(backend_.shared_->destroyed, 1);  // its thread was stopped and joined
}

TEST_F(WatchersTest, UnwatchReturnsWhileABurstGoesOn) {
  fs::create_directories(tree_ / ".git");
  ASSERT_CALL_OK(watch());
  const fs::path root = fs::canonical(tree_.path());
  std::atomic<bool> writing = true;
  // A push every 5 ms leaves no quiet period, so the batch stays open for as long as this loop
  // runs.
  std::thread build([&] {
    while (writing) {
      backend_.push({changed({root / "out.o"})});
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  ASSERT_TRUE(backend_.wait([](auto& s) { return s.created == 1; }));
  watchers_.unwatch("repo-a");  // would wait for the burst to end without polling the stop
  // unwatch has joined the thread, so the watcher is already destroyed while the loop still
  // writes. Later pushes find an empty slot and deliver nothing.
  EXPECT_EQ(backend_.shared_->destroyed, 1);
  writing = false;
  build.join();
}

TEST_F(WatchersTest, StopAllJoinsEveryThread) {
  fs::create_directories(tree_ / ".git");
  // All three watch the same folder: slots go by repository id, not by path.
  for (std::string id : {"repo-a", "repo-b", "repo-c"}) ASSERT_CALL_OK(watch(id));
  watchers_.stop_all();
  EXPECT_EQ(backend_.shared_->destroyed, 3);
  for (std::string id : {"repo-a", "repo-b", "repo-c"}) EXPECT_FALSE(watchers_.has_live_watcher(id));
}

TEST_F(WatchersTest, TheStartGuardCoversTheWholeStartSequence) {
  {
    WatchStartGuard guard = watchers_.mark_starting("repo-a");
    {
      // Ending this inner guard must not clear the mark that the outer one still holds.
      WatchStartGuard overlapping = watchers_.mark_starting("repo-a");
    }
    EXPECT_TRUE(watchers_.is_starting("repo-a"));  // the first mark still holds
    fs::create_directories(tree_ / ".git");
    // The repository is already marked as starting, yet this call must start a watcher: a mark
    // alone is not a watch in progress. The end of its own setup must not clear the guard's mark
    // either.
    ASSERT_CALL_OK(watch());
    EXPECT_TRUE(watchers_.is_starting("repo-a"));  // its reconciliation still runs
  }
  EXPECT_FALSE(watchers_.is_starting("repo-a"));
  EXPECT_TRUE(watchers_.has_live_watcher("repo-a"));
}

TEST(WatchDispatch, HandsNoticesOverInOrderOnANamedThread) {
  NoticeQueue notices;
  // Filled on the dispatch thread and compared only after the join, so it needs no lock.
  std::vector<WatchNotice> seen;
  std::string name;
  std::thread dispatch([&] {
    run_watch_dispatch(notices, [&](const WatchNotice& notice) {
      char buffer[32] = {};
      pthread_getname_np(pthread_self(), buffer, sizeof buffer);
      name = buffer;
      seen.push_back(notice);
    });
  });
  notices.send({"a", WatchNoticeKind::Worktree, false});
  notices.send({"b", WatchNoticeKind::GitMetadata, true});
  // The queue may close before the dispatch thread has taken anything. The two notices already
  // sent must still be handed over, and only then does the loop end.
  notices.close();
  notices.send({"c", WatchNoticeKind::Worktree, false});  // after closing: dropped
  dispatch.join();
  EXPECT_EQ(seen, (std::vector<WatchNotice>{{"a", WatchNoticeKind::Worktree, false},
                                           {"b", WatchNoticeKind::GitMetadata, true}}));
  EXPECT_EQ(name, "vantorel-watch-");
}

// ---- With inotify and real repositories

class InotifyWatchersTest : public ::testing::Test {
 protected:
  std::optional<WatchNotice> next() {
    return notices_.receive_for(std::chrono::duration_cast<std::chrono::milliseconds>(kPatience));
  }
  NoticeQueue notices_;
  // Without a factory argument the real change watcher is used. It comes after notices_ so that it
  // is destroyed before the queue it sends to.
  RepositoryWatchers watchers_{notices_};
};

TEST_F(InotifyWatchersTest, NoticesWorkingTreeAndGitDirectoryChanges) {
  GitRepo repo;
  // Committed before the watch starts, so these changes cause no notice.
  repo.commit("one", "a.txt", "a");
  ASSERT_CALL_OK(watchers_.watch("repo-a", repo.root(), repo / ".git"));
  repo.write("a.txt", "edited");
  auto edit = next();
  ASSERT_TRUE(edit);
  EXPECT_EQ(*edit, (WatchNotice{"repo-a", WatchNoticeKind::Worktree, false}));
  repo.commit("two", "b.txt", "b");
  // Writing the file and running Git may fall into separate batches on a loaded machine;
  // the Git directory's changes come in one of them.
  std::optional<WatchNotice> commit;
  // Takes up to five notices and stops at the first of kind GitMetadata; working-tree notices
  // before it are passed over.
  for (int n = 0; n < 5 && !(commit && commit->kind == WatchNoticeKind::GitMetadata); ++n) commit = next();
  ASSERT_TRUE(commit);
  EXPECT_EQ(commit->kind, WatchNoticeKind::GitMetadata);
  EXPECT_FALSE(commit->overflow);
}

// The same rule as in the classifier table, but through the real watcher, whose folder filter must
// not reject the root for a folder name above it.
TEST_F(InotifyWatchersTest, ARepositoryKeptBelowAFolderNamedBuildStillGetsNotices) {
  TempDir dir;
  fs::create_directories(dir / "build");
  ASSERT_EQ(vnt::testing::run_process({"git", "init", "-q", (dir / "build/repo").string()}).exit_code, 0);
  const fs::path root = dir / "build/repo";
  ASSERT_CALL_OK(watchers_.watch("repo-a", root, root / ".git"));
  write_file(root / "src.txt", "x");
  auto notice = next();
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->kind, WatchNoticeKind::Worktree);
}

TEST_F(InotifyWatchersTest, ALinkedWorktreeIsWatchedWithItsOwnGitDirectory) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a");
  TempDir elsewhere;
  const fs::path linked = elsewhere / "linked";
  repo.git({"worktree", "add", "-q", "-b", "side", linked.string()});
  GitRepo linked_repo = GitRepo::adopt(linked);
  // Git keeps a linked worktree's own directory below the main repository's .git, outside the
  // linked tree, so it becomes a second root. The output ends in a newline, which the substr calls
  // below cut off.
  const std::string git_dir = linked_repo.git({"rev-parse", "--absolute-git-dir"});
  ASSERT_CALL_OK(watchers_.watch("repo-l", linked, git_dir.substr(0, git_dir.size() - 1)));
  // Only the linked worktree's own Git directory changes when HEAD is rewritten by hand.
  write_file(fs::path(git_dir.substr(0, git_dir.size() - 1)) / "HEAD", "ref: refs/heads/main\n");
  auto notice = next();
  ASSERT_TRUE(notice);
  EXPECT_EQ(*notice, (WatchNotice{"repo-l", WatchNoticeKind::GitMetadata, false}));
}

}  // namespace
}  // namespace vnt::flight
