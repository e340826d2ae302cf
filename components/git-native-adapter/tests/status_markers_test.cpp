/*
 * Covers the two steps that lead to a reported operation, without creating a repository. First,
 * marker files and folders are laid out by hand in a temporary folder and must be recognised as a
 * kind. Then a kind and a list of conflicted entries are combined, and the flags offered to the
 * user must follow from the kind.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vantorel/git-native-adapter/status.h"
#include "vantorel/testing/testing.h"

namespace vnt::git {
namespace {

namespace fs = std::filesystem;

// Order and file type both count. With MERGE_HEAD and CHERRY_PICK_HEAD present the answer is
// Merge, and a folder named BISECT_LOG is passed over so that the REVERT_HEAD file is still found.
TEST(StatusMarkers, DetectsTheFirstMarkerInOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::optional<InProgressKind> expected;
  };
  const Case cases[] = {
      {"nothing", {}, {}, std::nullopt},
      {"merge before cherry-pick", {"MERGE_HEAD", "CHERRY_PICK_HEAD"}, {}, InProgressKind::Merge},
      {"rebase-merge folder", {}, {"rebase-merge"}, InProgressKind::Rebase},
      {"rebase-apply with applying is am", {"rebase-apply/applying"}, {"rebase-apply"},
       InProgressKind::Am},
      {"rebase-apply without applying", {"rebase-apply/next"}, {"rebase-apply"},
       InProgressKind::Rebase},
      {"cherry-pick", {"CHERRY_PICK_HEAD"}, {}, InProgressKind::CherryPick},
      {"revert", {"REVERT_HEAD"}, {}, InProgressKind::Revert},
      {"bisect", {"BISECT_LOG"}, {}, InProgressKind::Bisect},
      {"a folder named MERGE_HEAD is no merge", {}, {"MERGE_HEAD"}, std::nullopt},
      {"a file named rebase-merge is no rebase", {"rebase-merge"}, {}, std::nullopt},
      {"a folder named BISECT_LOG then a revert file", {"REVERT_HEAD"}, {"BISECT_LOG"},
       InProgressKind::Revert},
  };
  for (const auto& c : cases) {
    vnt::testing::TempDir git_dir;
    // Folders come first so that the parent of a file such as `rebase-apply/applying` is already
    // there.
    for (const auto& folder : c.folders) fs::create_directories(git_dir / folder);
    for (const auto& file : c.files) vnt::testing::write_file(git_dir / file, "x\n");
    EXPECT_EQ(detect_operation_marker(git_dir.path()), c.expected) << c.name;
  }
  // A folder that does not exist means no operation and must not throw.
  EXPECT_EQ(detect_operation_marker("/nonexistent/git/dir"), std::nullopt);
}

TEST(StatusMarkers, FlagsFollowTheKind) {
  StatusEntry conflicted;
  conflicted.path = conflicted.id = "a b";
  conflicted.kind = ChangeKind::Conflicted;
  struct Case {
    std::optional<InProgressKind> marker;
    InProgressKind kind;
    bool can_continue;
    // Empty, not false, for the kinds that offer no skip.
    std::optional<bool> can_skip;
  };
  const Case cases[] = {
      {InProgressKind::Merge, InProgressKind::Merge, true, std::nullopt},
      {InProgressKind::Rebase, InProgressKind::Rebase, true, true},
      {InProgressKind::Am, InProgressKind::Am, true, true},
      {InProgressKind::CherryPick, InProgressKind::CherryPick, true, std::nullopt},
      {InProgressKind::Revert, InProgressKind::Revert, true, std::nullopt},
      {InProgressKind::Bisect, InProgressKind::Bisect, false, std::nullopt},
      {std::nullopt, InProgressKind::Apply, false, std::nullopt},
  };
  // Every row passes one conflicted entry, which is why the row without a marker still yields an
  // operation, of kind Apply.
  for (const auto& c : cases) {
    auto op = build_operation_in_progress(c.marker, {conflicted});
    const std::string name(in_progress_kind_text(c.kind));
    ASSERT_TRUE(op) << name;
    EXPECT_EQ(op->kind, c.kind) << name;
    EXPECT_EQ(op->can_continue, c.can_continue) << name;
    EXPECT_TRUE(op->can_abort) << name;
    EXPECT_EQ(op->can_skip, c.can_skip) << name;
    EXPECT_EQ(op->conflicted_paths, std::vector<std::string>{"a b"}) << name;
    EXPECT_FALSE(op->onto_ref || op->step) << name;
  }
  // Nothing is reported when marker and conflicts are both missing. A marker alone is enough, as
  // in a rebase stopped with its conflicts already resolved, and then the path list is empty.
  EXPECT_FALSE(build_operation_in_progress(std::nullopt, {}));
  auto stopped = build_operation_in_progress(InProgressKind::Rebase, {});
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(stopped->conflicted_paths.empty());
}

}  // namespace
}  // namespace vnt::git
