/*
 * Checks the worktree list parser and the path comparison against hand-written values. The listing
 * test builds NUL-separated text, parses it and compares the whole resulting list, so order and
 * number of records count as well as their fields. Its expected records come from one shared
 * builder and are then adjusted per case. The path test needs no files on disk, since it passes
 * only literal texts.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vantorel/git-native-adapter/worktrees.h"

namespace vnt::git {
namespace {

using namespace std::string_literals;

WorktreeInfo worktree(std::string path, std::string head, std::optional<std::string> branch) {
  WorktreeInfo info;
  // The id is copied before the next line moves the path away; swapped, the id would be taken from
  // a moved-from string.
  info.id = path;
  info.path = std::move(path);
  info.head_oid = std::move(head);
  info.branch_ref = std::move(branch);
  return info;
}

TEST(WorktreeParser, Listings) {
  const std::string a(40, 'a'), b(40, 'b');
  struct Case {
    const char* name;
    std::string output;
    std::vector<WorktreeInfo> expected;
  };
  WorktreeInfo main_wt = worktree("/r", a, "refs/heads/main");
  main_wt.is_main = true;
  WorktreeInfo bare = worktree("/r.git", "", std::nullopt);
  bare.is_main = true;
  WorktreeInfo locked = worktree("/l", b, std::nullopt);
  locked.locked = true;
  // Differs from the plain locked record only in id and path: a "detached" line after a "branch"
  // line must leave no branch, and the words after "locked" still just mean locked.
  WorktreeInfo locked_reason = locked;
  locked_reason.id = locked_reason.path = "/l2";
  auto prunable = [&](std::string path, PrunableReason reason) {
    WorktreeInfo info = worktree(std::move(path), b, "refs/heads/x");
    info.prunable_reason = reason;
    return info;
  };
  // The s suffix makes the first operand a std::string, so adding '\0' appends a NUL; on a bare
  // literal it would be pointer arithmetic. One NUL ends a line, a second ends the group.
  const std::string main_group =
      "worktree /r"s + '\0' + "HEAD " + a + '\0' + "branch refs/heads/main" + '\0' + '\0';
  const Case cases[] = {
      {"only the main worktree", main_group, {main_wt}},
      {"a detached and locked linked worktree, with and without a reason",
       main_group + "worktree /l" + '\0' + "HEAD " + b + '\0' + "detached" + '\0' + "locked" +
           '\0' + '\0' + "worktree /l2" + '\0' + "HEAD " + b + '\0' + "branch refs/heads/y" +
           '\0' + "detached" + '\0' + "locked being moved" + '\0' + '\0',
       {main_wt, locked, locked_reason}},
      {"prunable reasons",
       main_group + "worktree /p1" + '\0' + "HEAD " + b + '\0' + "branch refs/heads/x" + '\0' +
           "prunable gitdir file points to non-existent location" + '\0' + '\0' +
           "worktree /p2" + '\0' + "HEAD " + b + '\0' + "branch refs/heads/x" + '\0' +
           "prunable stale lock" + '\0' + '\0' + "worktree /p3" + '\0' + "HEAD " + b + '\0' +
           "branch refs/heads/x" + '\0' + "prunable was moved away" + '\0' + '\0' +
           "worktree /p4" + '\0' + "HEAD " + b + '\0' + "branch refs/heads/x" + '\0' +
           "prunable" + '\0',
       {main_wt, prunable("/p1", PrunableReason::Missing), prunable("/p2", PrunableReason::Stale),
        prunable("/p3", PrunableReason::Moved), prunable("/p4", PrunableReason::Missing)}},
      {"a bare main repository", "worktree /r.git"s + '\0' + "bare" + '\0' + '\0', {bare}},
      {"a group without a worktree line gives no record",
       "HEAD "s + a + '\0' + '\0' + main_group, {main_wt}},
      {"the last group needs no final empty piece",
       "worktree /r"s + '\0' + "HEAD " + a + '\0' + "branch refs/heads/main", {main_wt}},
      {"empty output", "", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_worktree_list(c.output), c.expected) << c.name;
  }
}

TEST(WorktreeParser, PathsEqualComparesComponents) {
  EXPECT_TRUE(paths_equal("/a/b", "/a/b/"));
  EXPECT_TRUE(paths_equal("/a//b", "/a/./b"));
  EXPECT_FALSE(paths_equal("/a/b", "/a/c"));
  // ".." is not resolved, so a path that climbs back differs from its parent.
  EXPECT_FALSE(paths_equal("/a/b/..", "/a"));
  EXPECT_FALSE(paths_equal("a/b", "/a/b"));
}

}  // namespace
}  // namespace vnt::git
