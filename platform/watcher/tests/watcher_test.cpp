/*
 * Exercises the change watcher against real temporary folders, with results arriving on another
 * thread and the test thread waiting for them. A test makes a Collected, passes its handler to the
 * watcher through start, changes files, and then blocks until an expected path turns up. Paths
 * pile up in one set under a mutex, so the checks ask whether a path was ever reported, not how
 * often or in what order. To show that something was not reported, tests first wait for a marker
 * file written last.
 */
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "vantorel/testing/testing.h"
#include "vantorel/watcher/watcher.h"

namespace vnt::watcher {
namespace {

namespace fs = std::filesystem;
using vnt::testing::TempDir;
using vnt::testing::write_file;

// Long enough that only a hang crosses it.
constexpr auto kPatience = std::chrono::seconds(30);

// Every result the watcher delivered, for the test thread to wait on.
class Collected {
 public:
  // The handler holds a bare pointer to this object, so the Collected must outlive the watcher.
  // Tests declare it before the watcher, and locals are destroyed in reverse order.
  EventHandler handler() {
    return [this](WatchResult result) {
      std::lock_guard lock(mutex_);
      if (result)
        for (const fs::path& p : result->paths) paths_.insert(p);
      else
        errors_.push_back(result.error().message);
      changed_.notify_all();
    };
  }
  bool wait_for_path(const fs::path& path) {
    std::unique_lock lock(mutex_);
    // The predicate is checked before sleeping, so a path delivered before this call returns true
    // at once. False means the full wait passed without it.
    return changed_.wait_for(lock, kPatience, [&] { return paths_.contains(path); });
  }
  bool seen(const fs::path& path) {
    std::lock_guard lock(mutex_);
    return paths_.contains(path);
  }
  bool seen_below(const fs::path& folder) {
    std::lock_guard lock(mutex_);
    // The added slash keeps the folder itself and its siblings out: for "/t/src", "/t/src/a"
    // counts, while "/t/src" and "/t/src2" do not.
    for (const fs::path& p : paths_)
      if (p.string().starts_with(folder.string() + "/")) return true;
    return false;
  }
  std::vector<std::string> errors() {
    std::lock_guard lock(mutex_);
    return errors_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<fs::path> paths_;
  std::vector<std::string> errors_;
};

// Returns null only when no watcher could be made. A failed watch marks the test as failed but
// still hands the watcher back. EXPECT is used because ASSERT macros need a function returning
// void.
std::unique_ptr<ChangeWatcher> start(Collected& collected, const fs::path& root,
                                     WatchOptions options = {}) {
  auto made = make_change_watcher(collected.handler());
  EXPECT_TRUE(made) << (made ? "" : made.error());
  if (!made) return nullptr;
  auto watched = (*made)->watch_recursive(root, options);
  EXPECT_TRUE(watched) << (watched ? "" : watched.error());
  return std::move(*made);
}

TEST(ChangeWatcher, ReportsChangesAnywhereInTheTreeAsAbsolutePaths) {
  TempDir dir;
  fs::create_directories(dir / "a/b");
  Collected collected;
  auto watcher = start(collected, dir.path());
  ASSERT_TRUE(watcher);
  write_file(dir / "top.txt", "1");
  write_file(dir / "a/b/deep.txt", "2");
  EXPECT_TRUE(collected.wait_for_path(dir / "top.txt"));
  EXPECT_TRUE(collected.wait_for_path(dir / "a/b/deep.txt"));
  // The removal is not waited for: its path is already in the set from the write, so a wait would
  // prove nothing. The rename is checked by its new name.
  fs::remove(dir / "a/b/deep.txt");
  fs::rename(dir / "top.txt", dir / "a/moved.txt");
  EXPECT_TRUE(collected.wait_for_path(dir / "a/moved.txt"));
  EXPECT_TRUE(collected.errors().empty());
}

TEST(ChangeWatcher, WatchesFoldersAsTheyAppear) {
  TempDir dir;
  Collected collected;
  auto watcher = start(collected, dir.path());
  ASSERT_TRUE(watcher);
  // Created in one go: the deepest file may exist before its folder is watched.
  fs::create_directories(dir / "x/y/z");
  write_file(dir / "x/y/z/early.txt", "1");
  EXPECT_TRUE(collected.wait_for_path(dir / "x/y/z/early.txt"));
  // By now early.txt has been reported, so this second file shows that the new folder is still
  // followed after its first report.
  write_file(dir / "x/y/z/late.txt", "2");
  EXPECT_TRUE(collected.wait_for_path(dir / "x/y/z/late.txt"));

  // A folder moved in from outside is watched; one moved out is forgotten.
  TempDir outside;
  fs::create_directories(outside / "in/sub");
  fs::rename(outside / "in", dir / "in");
  // Waiting for the folder's own report first keeps the next write from racing with the move.
  EXPECT_TRUE(collected.wait_for_path(dir / "in"));
  write_file(dir / "in/sub/after.txt", "3");
  EXPECT_TRUE(collected.wait_for_path(dir / "in/sub/after.txt"));
  TempDir away;
  fs::rename(dir / "in", away / "in");
  write_file(away / "in/sub/gone.txt", "4");
  write_file(dir / "marker.txt", "5");  // queued after anything the moved folder gave
  ASSERT_TRUE(collected.wait_for_path(dir / "marker.txt"));
  EXPECT_FALSE(collected.seen(dir / "in/sub/gone.txt"));
  EXPECT_TRUE(collected.errors().empty());
}

TEST(ChangeWatcher, SkippedFoldersAreNeitherWatchedNorDescended) {
  TempDir dir;
  fs::create_directories(dir / "node_modules/pkg");
  WatchOptions options;
  options.skip_folder = [](std::string_view name) { return name == "node_modules"; };
  Collected collected;
  auto watcher = start(collected, dir.path(), options);
  ASSERT_TRUE(watcher);
  write_file(dir / "node_modules/pkg/index.js", "1");
  fs::create_directories(dir / "src/node_modules");
  write_file(dir / "src/node_modules/x.js", "2");
  write_file(dir / "done.txt", "3");  // a marker written last
  // An assertion, because the negative checks below mean something only once the last write has
  // come through.
  ASSERT_TRUE(collected.wait_for_path(dir / "done.txt"));
  // The skipped folder is itself reported, as an entry of its watched parent; only what lies below
  // it stays silent.
  ASSERT_TRUE(collected.wait_for_path(dir / "src/node_modules"));
  EXPECT_FALSE(collected.seen_below(dir / "node_modules"));
  EXPECT_FALSE(collected.seen_below(dir / "src/node_modules"));
}

TEST(ChangeWatcher, AMissingRootFailsWithTheSystemsText) {
  TempDir dir;
  Collected collected;
  auto made = make_change_watcher(collected.handler());
  ASSERT_TRUE(made);
  auto watched = (*made)->watch_recursive(dir / "missing");
  ASSERT_FALSE(watched);
  EXPECT_EQ(watched.error(), "No such file or directory");
}

TEST(ChangeWatcher, NothingIsDeliveredAfterTheWatcherIsGone) {
  TempDir dir;
  Collected collected;
  auto watcher = start(collected, dir.path());
  ASSERT_TRUE(watcher);
  // Destroying the watcher comes before the write, so the file appears when nobody should be
  // delivering.
  watcher.reset();
  write_file(dir / "after.txt", "1");
  EXPECT_FALSE(collected.seen(dir / "after.txt"));
}

TEST(ThreadName, TheKernelKeepsTheFirstFifteenBytes) {
  std::string shown;
  // A thread of its own takes the name, so the test runner's thread keeps its name. The join makes
  // reading shown afterwards free of a race.
  std::thread([&] {
    set_current_thread_name("vantorel-watch-repo-0123456789");
    // Linux names take 16 bytes with the terminator, so a buffer of 32 cannot be what shortens the
    // name.
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    shown = name;
  }).join();
  EXPECT_EQ(shown, "vantorel-watch-");
}

}  // namespace
}  // namespace vnt::watcher
