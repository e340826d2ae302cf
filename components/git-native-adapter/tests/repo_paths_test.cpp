/*
 * Exercises the textual normalisation of repository paths, the check for zero bytes and the
 * confinement of paths on disk. The first two need only strings; the confinement tests share a
 * fixture whose tree of files and links is built anew for each test and handed over as `ctx` or
 * `root`. A confinement call answers with the root joined to the given path or with an error,
 * whose code tells a path that leaves the tree (0002) from a folder that cannot be resolved
 * (0001).
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "vantorel/git-native-adapter/paths.h"
#include "vantorel/testing/testing.h"

namespace vnt::git {
namespace {
namespace fs = std::filesystem;
using vnt::testing::TempDir;
using vnt::testing::write_file;

// Only empty and "." components and a trailing slash are dropped: "./a//b/" splits into ".", "a",
// "", "b" and "", which leaves "a/b". A colon is kept when it does not follow a single leading
// letter, so "ab:c" passes while "C:x" is refused below.
TEST(RepoPathsNormalize, AcceptsAndRewrites) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      // On Linux a backslash is part of the name.
      {"src\\main.rs", "src\\main.rs"}, {"./a//b/", "a/b"}, {"a/./b", "a/b"},
      {"a\\b", "a\\b"},                 {"./a", "a"},       {"a/.", "a"},
      {"\\x", "\\x"},                   {"\\\\server\\share\\x", "\\\\server\\share\\x"},
      {"ab:c", "ab:c"},                {"a/b:c/d", "a/b:c/d"},
  };
  for (const auto& c : cases) {
    auto result = normalize_repo_relative_path(c.input);
    ASSERT_OK(result) << c.input;
    EXPECT_EQ(*result, c.expected) << c.input;
  }
}

// A ".." is refused even where the path would come back inside, as in "a/../a". Drive prefixes are
// refused on every platform, although a backslash alone is an ordinary character here.
TEST(RepoPathsNormalize, Refuses) {
  struct Case {
    // A string with its length, not a `const char*`: "a.png", the NUL and ".txt" make 10
    // characters, and a C string would end at "a.png", which is a valid path.
    std::string input;
    std::string detail;
  };
  const Case cases[] = {
      {"a/../b", "\"a/../b\" escapes the repository."},
      {"a/../a", "\"a/../a\" escapes the repository."},
      {"../x", "\"../x\" escapes the repository."},
      {"/etc/x", "\"/etc/x\" escapes the repository."},
      {"C:x", "\"C:x\" escapes the repository."},
      {"C:", "\"C:\" escapes the repository."},
      {"C:\\x", "\"C:\\x\" escapes the repository."},
      {"C:/x", "\"C:/x\" is absolute; repository paths must be relative."},
      {"C:\\", "\"C:\\\" escapes the repository."},
      {"//host", "\"//host\" is absolute; repository paths must be relative."},
      {"", "empty repository path"},
      {".", "empty repository path"},
      {"./", "empty repository path"},
      // Cut at its NUL the path would name another file.
      {std::string("a.png\0.txt", 10), "a repository path cannot hold a NUL character"},
      {std::string("\0", 1), "a repository path cannot hold a NUL character"},
  };
  for (const auto& c : cases) {
    auto result = normalize_repo_relative_path(c.input);
    ASSERT_FALSE(result.has_value()) << c.input;
    EXPECT_EQ(result.error().code, "VNT-OPERATION-0002") << c.input;
    EXPECT_EQ(result.error().what_happened, c.detail) << c.input;
  }
}

TEST(RepoPathsNullByte, FindsAnyZero) {
  EXPECT_FALSE(contains_nul_byte(""));
  EXPECT_FALSE(contains_nul_byte("text"));
  // The length keeps the zero in the string; built from the literal alone it would stop at "abc".
  EXPECT_TRUE(contains_nul_byte(std::string("abc\0", 4)));
  EXPECT_TRUE(contains_nul_byte(std::string("\0", 1)));
}

// A working tree with links that stay inside and links that leave it, next to a sibling
// folder whose name starts with the working tree's own name.
class RepoPathsConfinement : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set first, because the files, the links and `ctx` are all derived from it.
    root = dir.path() / "repo";
    fs::create_directories(root / "inner");
    fs::create_directories(dir.path() / "outside");
    fs::create_directories(dir.path() / "repo2");
    write_file(root / "inner/file.txt", "inside");
    write_file(root / "plain.txt", "plain");
    write_file(dir.path() / "outside/secret.txt", "secret");
    // A relative target is resolved from the link's own folder, so this one stays inside the tree.
    fs::create_symlink("inner/file.txt", root / "inside_link");
    fs::create_symlink(dir.path() / "outside/secret.txt", root / "outside_link");
    // The target lies inside the tree by name but does not exist, so the link cannot be followed
    // to a place that proves it stays inside.
    fs::create_symlink(root / "missing", root / "dangling");
    // The link names itself; following it ends in an error, never in a path.
    fs::create_symlink("loop", root / "loop");
    fs::create_directory_symlink("inner", root / "inner_dir_link");
    fs::create_directory_symlink(dir.path() / "outside", root / "sub");
    // "repo2" starts with "repo", so comparing resolved paths as plain text prefixes would take
    // this folder for part of the tree. Whole components have to be compared.
    fs::create_directory_symlink(dir.path() / "repo2", root / "sibling");
    ctx.working_dir = root;
  }

  TempDir dir;
  fs::path root;
  GitContext ctx;
};

// The answer for "inside_link" is the link's own path, not "inner/file.txt" behind it, so a caller
// still sees the link. The last two paths do not exist yet, and missing folders are accepted.
TEST_F(RepoPathsConfinement, PathsInsideAreJoinedNotCanonicalised) {
  for (const char* rel : {"plain.txt", "inner/file.txt", "inside_link", "inner_dir_link/file.txt",
                          "newdir/deeper/file.txt", "inner/not-yet.txt"}) {
    auto plain = confined_worktree_path(ctx, rel, "file diff");
    ASSERT_OK(plain) << rel;
    EXPECT_EQ(*plain, root / rel) << rel;
    auto linked = confined_worktree_path_checking_link(ctx, rel, "file diff");
    ASSERT_OK(linked) << rel;
    EXPECT_EQ(*linked, root / rel) << rel;
  }
}

TEST_F(RepoPathsConfinement, LinksLeavingTheTreeAreCaughtByTheLinkCheck) {
  for (const char* rel : {"outside_link", "dangling", "loop"}) {
    // Only the folder is resolved here, and the folder is the working tree itself.
    auto plain = confined_worktree_path(ctx, rel, "file diff");
    EXPECT_OK(plain) << rel;
    auto linked = confined_worktree_path_checking_link(ctx, rel, "file diff");
    // "outside_link" resolves elsewhere, while the other two do not resolve at all; all three get
    // the same refusal.
    ASSERT_FALSE(linked.has_value()) << rel;
    EXPECT_EQ(linked.error().code, "VNT-OPERATION-0002") << rel;
    EXPECT_EQ(linked.error().what_happened,
              "\"" + std::string(rel) + "\" is a symbolic link that leaves this repository.")
        << rel;
  }
}

// The folder is judged before the last component: "sibling/file.txt" does not even exist in
// "repo2", and the link check reports the folder rather than a symbolic link.
TEST_F(RepoPathsConfinement, FolderLinksLeavingTheTreeFailEveryOperation) {
  for (const char* rel : {"sub/secret.txt", "sibling/file.txt"}) {
    const std::string expected = "\"" + std::string(rel) + "\" resolves outside this repository.";
    auto plain = confined_worktree_path(ctx, rel, "file diff");
    ASSERT_FALSE(plain.has_value()) << rel;
    EXPECT_EQ(plain.error().what_happened, expected) << rel;
    auto linked = confined_worktree_path_checking_link(ctx, rel, "file diff");
    ASSERT_FALSE(linked.has_value()) << rel;
    EXPECT_EQ(linked.error().what_happened, expected) << rel;
    auto conflict = confined_conflict_path(root, rel);
    ASSERT_FALSE(conflict.has_value()) << rel;
    EXPECT_EQ(conflict.error().code, "VNT-OPERATION-0002") << rel;
    EXPECT_EQ(conflict.error().what_happened,
              "the conflicted file's parent resolves outside this repository")
        << rel;
  }
}

// Stricter than the worktree functions, which accept a path below a missing "newdir". The missing
// parent is a failed operation (0001), not an escape (0002).
TEST_F(RepoPathsConfinement, ConflictWritesNeedAnExistingParent) {
  auto existing = confined_conflict_path(root, "inner/file.txt");
  ASSERT_OK(existing);
  EXPECT_EQ(*existing, root / "inner/file.txt");

  auto missing = confined_conflict_path(root, "newdir/file.txt");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, "VNT-OPERATION-0001");
  EXPECT_EQ(missing.error().summary, "The conflict resolution could not be completed.");
  // Searching backwards from position 0 can only match at the very start, so this tests a prefix
  // and leaves the rest of the message open.
  EXPECT_EQ(missing.error().what_happened.rfind(
                "Cannot resolve the conflicted file's parent directory: ", 0),
            0u)
      << missing.error().what_happened;
}

// The root has to be resolved as well as the target: "repo_link" compared with a resolved path
// under "repo" would refuse everything. The answer keeps the spelling of `working_dir`.
TEST_F(RepoPathsConfinement, WorkingTreeReachedThroughALink) {
  fs::create_directory_symlink(root, dir.path() / "repo_link");
  GitContext via_link;
  via_link.working_dir = dir.path() / "repo_link";
  auto path = confined_worktree_path_checking_link(via_link, "inside_link", "file diff");
  ASSERT_OK(path);
  EXPECT_EQ(*path, dir.path() / "repo_link/inside_link");
  auto conflict = confined_conflict_path(via_link.working_dir, "inner/file.txt");
  EXPECT_OK(conflict);
}

TEST_F(RepoPathsConfinement, UnresolvableFoldersGiveTheLabelledError) {
  // A regular file used as a folder: the parent exists in part but cannot be resolved.
  auto through_file = confined_worktree_path(ctx, "plain.txt/a/b.txt", "file diff");
  ASSERT_FALSE(through_file.has_value());
  EXPECT_EQ(through_file.error().code, "VNT-OPERATION-0001");
  EXPECT_EQ(through_file.error().summary, "The file diff could not be completed.");
  EXPECT_EQ(through_file.error().what_happened.rfind("Cannot resolve the containing directory: ", 0),
            0u)
      << through_file.error().what_happened;

  GitContext gone;
  gone.working_dir = dir.path() / "no-such-repo";
  // The label passed here reappears in the summary, and the failing root is reported although
  // "a.txt" is harmless in itself.
  auto root_error = confined_worktree_path(gone, "a.txt", "conflict inspection");
  ASSERT_FALSE(root_error.has_value());
  EXPECT_EQ(root_error.error().summary, "The conflict inspection could not be completed.");
  EXPECT_EQ(root_error.error().what_happened.rfind("Cannot resolve the repository worktree: ", 0),
            0u)
      << root_error.error().what_happened;

  // This function takes no label; its summary always speaks of the conflict resolution.
  auto conflict_root = confined_conflict_path(gone.working_dir, "a.txt");
  ASSERT_FALSE(conflict_root.has_value());
  EXPECT_EQ(conflict_root.error().summary, "The conflict resolution could not be completed.");
}

}  // namespace
}  // namespace vnt::git
