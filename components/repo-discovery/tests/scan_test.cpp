#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "discovery_test_support.h"
#include "open/system_folders.h"
#include "vantorel/repo-discovery/repo-discovery.h"

namespace vnt::discovery {
namespace {

namespace fs = std::filesystem;
using open::ScanLimits;
using open::ScanOutcome;
using vnt::testing::TempDir;

// A working tree as the scan sees one: a folder holding a ".git" folder.
void make_worktree(const fs::path& folder) { fs::create_directories(folder / ".git"); }
void make_bare(const fs::path& folder) {
  fs::create_directories(folder / "objects");
  fs::create_directories(folder / "refs");
  vnt::testing::write_file(folder / "HEAD", "ref: refs/heads/main\n");
}

struct Scan {
  ScanOutcome outcome;
  // "relative path[ (bare)]" per hit, in discovery order; names checked on the way.
  std::vector<std::string> hits;
};

Scan scan(const fs::path& start, ScanLimits limits = {}, bool cancel_after_first = false) {
  std::atomic<bool> cancel = false;
  Scan result;
  auto outcome = open::scan_for_repositories(
      start, limits, cancel, [&](const open::DiscoveredRepository& found) {
        EXPECT_EQ(found.name, found.path.filename().string());
        std::string hit = found.path.lexically_relative(start).string();
        result.hits.push_back(found.is_bare ? hit + " (bare)" : hit);
        if (cancel_after_first) cancel = true;
      });
  EXPECT_OK(outcome);
  if (outcome) result.outcome = *outcome;
  return result;
}

std::set<std::string> as_set(const std::vector<std::string>& hits) {
  return {hits.begin(), hits.end()};
}

TEST(Scan, FindsWorkingTreesAndBareRepositoriesButEntersNeither) {
  TempDir dir;
  const fs::path root = dir / "root";
  fs::create_directories(root);
  ASSERT_EQ(vnt::testing::run_process({"git", "init", "-q", (root / "a/app").string()}).exit_code,
            0);
  ASSERT_EQ(vnt::testing::run_process({"git", "init", "-q", "--bare", (root / "b/x.git").string()})
                .exit_code,
            0);
  make_worktree(root / "a/app/nested/inner");  // inside a repository: never examined
  for (const char* excluded :
       {"node_modules/dep", "vendor/v", ".hidden/h", "$RECYCLE.BIN/r", "build/out", "Pods/p"})
    make_worktree(root / excluded);
  make_worktree(root / "Node_modules/kept");  // another case: walked
  // A checkout whose ".git" is a file (linked worktree, submodule) is walked like a folder.
  vnt::testing::write_file(root / "linked/.git", "gitdir: /elsewhere\n");
  make_worktree(root / "linked/sub");
  fs::create_directory_symlink(root / "a", root / "link-to-a");
  make_bare(root / "c/made.git");
  make_bare(root / "half");
  fs::remove(root / "half/refs");
  vnt::testing::write_file(root / "half/refs", "a file, not the refs folder");

  Scan result = scan(root);
  EXPECT_EQ(as_set(result.hits),
            (std::set<std::string>{"a/app", "b/x.git (bare)", "c/made.git (bare)",
                                   "Node_modules/kept", "linked/sub"}));
  const ScanOutcome& o = result.outcome;
  // root, a, a/app, b, b/x.git, c, c/made.git, half, half/objects, Node_modules,
  // Node_modules/kept, linked, linked/sub
  EXPECT_EQ(o.folders_visited, 13u);
  EXPECT_EQ(o.repositories_found, 5u);
  EXPECT_FALSE(o.stopped_early || o.cancelled);
  EXPECT_TRUE(o.skipped_folders.empty());
}

TEST(Scan, StartFolderThatIsARepositoryIsTheOnlyHit) {
  TempDir dir;
  make_worktree(dir / "repo");
  make_worktree(dir / "repo/sub/other");
  Scan result = scan(dir / "repo");
  EXPECT_EQ(result.hits, std::vector<std::string>{"."});
  EXPECT_EQ(result.outcome.folders_visited, 1u);
}

TEST(Scan, DepthLimit) {
  TempDir dir;
  make_worktree(dir / "d1/d2/repo");  // the repository is at depth 3
  struct Case {
    std::uint64_t max_depth;
    std::size_t hits;
    std::uint64_t visited;
    bool stopped_early;
  } cases[] = {{3, 1, 4, false}, {2, 0, 3, true}, {0, 0, 1, true}};
  for (const Case& c : cases) {
    Scan result = scan(dir.path(), {c.max_depth, 500});
    EXPECT_EQ(result.hits.size(), c.hits) << "depth " << c.max_depth;
    EXPECT_EQ(result.outcome.folders_visited, c.visited) << "depth " << c.max_depth;
    EXPECT_EQ(result.outcome.stopped_early, c.stopped_early) << "depth " << c.max_depth;
  }
  // Nothing to enter: the depth limit kept nothing out.
  fs::create_directory(dir / "empty");
  EXPECT_FALSE(scan(dir / "empty", {0, 500}).outcome.stopped_early);
}

TEST(Scan, ResultLimitAndCancellation) {
  TempDir dir;
  for (const char* name : {"r1", "r2", "r3"}) make_worktree(dir / name);
  struct Case {
    const char* name;
    std::uint64_t max_results;
    bool cancel_after_first;
    std::size_t hits;
    std::uint64_t visited;
    bool stopped_early;
    bool cancelled;
  } cases[] = {
      {"no results wanted", 0, false, 0, 0, true, false},
      {"two of three", 2, false, 2, 3, true, false},
      // The last hit needed is in the last folder: the walk simply ends.
      {"exactly all", 3, false, 3, 4, false, false},
      {"cancelled after the first hit", 500, true, 1, 2, true, true},
  };
  for (const Case& c : cases) {
    Scan result = scan(dir.path(), {6, c.max_results}, c.cancel_after_first);
    EXPECT_EQ(result.hits.size(), c.hits) << c.name;
    EXPECT_EQ(result.outcome.repositories_found, c.hits) << c.name;
    EXPECT_EQ(result.outcome.folders_visited, c.visited) << c.name;
    EXPECT_EQ(result.outcome.stopped_early, c.stopped_early) << c.name;
    EXPECT_EQ(result.outcome.cancelled, c.cancelled) << c.name;
  }

  std::atomic<bool> cancelled = true;
  int calls = 0;
  auto outcome = open::scan_for_repositories(dir.path(), {}, cancelled,
                                             [&](const open::DiscoveredRepository&) { ++calls; });
  ASSERT_OK(outcome);
  EXPECT_TRUE(outcome->cancelled && outcome->stopped_early);
  EXPECT_EQ(outcome->folders_visited, 0u);
  EXPECT_EQ(calls, 0);
}

TEST(Scan, RefusesStartsThatAreNoScannableFolder) {
  TempDir dir;
  vnt::testing::write_file(dir / "file", "x");
  for (const fs::path& start : {dir / "file", dir / "missing", fs::path("/proc"),
                                fs::path("/proc/self"), fs::path("/sys/kernel")}) {
    std::atomic<bool> cancel = false;
    auto outcome = open::scan_for_repositories(start, {}, cancel, [](const auto&) {});
    ASSERT_FALSE(outcome) << start;
    EXPECT_EQ(outcome.error().code, "VNT-OPERATION-0002") << start;
    EXPECT_EQ(outcome.error().what_happened,
              "\"" + start.string() + "\" is not a directory that can be scanned");
  }
}

// The root folder's kernel and boot folders are never listed; everything else at depth 1 is.
TEST(Scan, NeverEntersKernelFoldersFromTheRoot) {
  std::uint64_t eligible = 1;  // the root itself
  for (const auto& entry : fs::directory_iterator("/")) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory() && !entry.is_symlink() && !name.starts_with('.') &&
        !open::is_kernel_or_boot_folder(entry.path().string()))
      ++eligible;
  }
  Scan result = scan("/", {1, 1'000'000});
  // A top-level repository is found rather than listed; both count as visited.
  EXPECT_EQ(result.outcome.folders_visited, eligible);
}

TEST(Scan, FoldersTheSystemWillNotListAreSkipped) {
  TempDir dir;
  testing::open_to_everyone(dir.path());
  const fs::path tree = dir / "tree";
  fs::create_directories(tree / "closed");
  make_worktree(tree / "open/repo");
  for (const char* rel : {"tree", "tree/open", "tree/open/repo"})
    testing::open_to_everyone(dir / rel);
  fs::permissions(tree / "closed", fs::perms::none);
  fs::create_directories(dir / "locked/inner");
  fs::permissions(dir / "locked", fs::perms::none);

  const std::string seen = testing::run_unprivileged(dir.path(), [&] {
    std::ostringstream text;
    Scan result = scan(tree);
    for (const fs::path& skipped : result.outcome.skipped_folders)
      text << "skipped " << skipped.string() << "\n";
    for (const std::string& hit : result.hits) text << "found " << hit << "\n";
    text << "visited " << result.outcome.folders_visited << "\n";
    std::atomic<bool> cancel = false;
    auto denied = open::scan_for_repositories(dir / "locked/inner", {}, cancel, [](const auto&) {});
    text << (denied ? "scanned" : denied.error().code);
    return text.str();
  });
  EXPECT_EQ(seen, "skipped " + (tree / "closed").string() +
                      "\nfound open/repo\nvisited 4\nVNT-REPO-DISCOVERY-0006");
}

}  // namespace
}  // namespace vnt::discovery
