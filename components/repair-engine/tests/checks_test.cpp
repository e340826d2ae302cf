// The checks before and after each recipe, over hand-built evidence.
#include <functional>

#include <gtest/gtest.h>

#include "vantorel/repair-engine/runner.h"

namespace vnt::repair_engine {
namespace {

using evidence::RepositoryEvidence;

const std::string kTip = "0123456789abcdef0123456789abcdef01234567";

std::vector<bool> satisfied(std::string_view recipe, const RepositoryEvidence& e,
                            const std::optional<BranchTarget>& target = std::nullopt) {
  std::vector<bool> out;
  for (const Precondition& p : check_preconditions(*recipe_by_id(recipe), e, target)) out.push_back(p.satisfied);
  return out;
}

TEST(Preconditions, EachRecipeChecksItsEvidence) {
  struct Case {
    std::string name;
    std::string recipe;
    std::function<void(RepositoryEvidence&)> setup;
    std::vector<bool> satisfied;
    std::optional<BranchTarget> target = std::nullopt;
  };
  const std::vector<Case> cases = {
      {"sound index", "repair-index-rebuild", [](RepositoryEvidence& e) { e.head_text = "ref: refs/heads/main"; },
       {false, true, true}},
      {"index read failure", "repair-index-rebuild",
       [](RepositoryEvidence& e) { e.index.status_error = "fatal: index file smaller than expected"; },
       {true, false, true}},
      {"ownership refusal is no index damage", "repair-index-rebuild",
       [](RepositoryEvidence& e) { e.index.status_error = "fatal: detected dubious ownership in repository"; },
       {false, false, true}},
      {"bad checksum during a bisect", "repair-index-rebuild",
       [](RepositoryEvidence& e) {
         e.index.checksum_ok = false;
         e.head_oid = kTip;
         e.operation_markers = {"BISECT"};
       },
       {true, true, false}},
      {"stale lock", "stale-lock-quarantine",
       [](RepositoryEvidence& e) {
         e.lock_files = {{"index.lock", 9}};
         e.process_listing_taken = true;
       },
       {true, true}},
      {"lock without a process listing", "stale-lock-quarantine",
       [](RepositoryEvidence& e) { e.lock_files = {{"index.lock", 9}}; }, {true, false}},
      {"lock while git runs", "stale-lock-quarantine",
       [](RepositoryEvidence& e) {
         e.lock_files = {{"index.lock", 9}};
         e.process_listing_taken = true;
         e.git_process_running = true;
       },
       {true, false}},
      {"merge", "interrupted-merge-recovery", [](RepositoryEvidence& e) { e.operation_markers = {"MERGE_HEAD"}; }, {true}},
      {"rebase", "interrupted-rebase-recovery", [](RepositoryEvidence&) {}, {false}},
      {"deleted branch without a target", "deleted-branch-recovery", [](RepositoryEvidence&) {}, {false, true}},
      {"deleted branch back already", "deleted-branch-recovery",
       [](RepositoryEvidence& e) { e.refs = {{"refs/heads/gone", kTip, "loose", "commit", false, true}}; },
       {true, false}, BranchTarget{"refs/heads/gone", kTip}},
      {"detached", "detached-head-preservation", [](RepositoryEvidence& e) { e.head_detached = true; }, {true, false}},
      {"no worktrees", "moved-worktree-repair", [](RepositoryEvidence&) {}, {false, true}},
      {"a registration names a folder that is not its worktree", "moved-worktree-repair",
       [](RepositoryEvidence& e) {
         e.worktrees = {{"/gone", "", false}, {"/someone/else", "", true, false, false, true, true}};
       },
       {true, false}},
      {"no upstreams", "invalid-upstream-repair", [](RepositoryEvidence&) {}, {false}},
  };
  for (const Case& c : cases) {
    RepositoryEvidence e;
    c.setup(e);
    EXPECT_EQ(satisfied(c.recipe, e, c.target), c.satisfied) << c.name;
  }
  const auto deleted = check_preconditions(*recipe_by_id("deleted-branch-recovery"), {}, std::nullopt);
  EXPECT_EQ(deleted[0].description, "The tip oid is known (reflog or flight event) and verifies");
}

std::vector<ValidationResult> verified(std::string_view recipe, const RepositoryEvidence& before,
                                       const RepositoryEvidence& after, const std::vector<BranchTarget>& deleted = {}) {
  return verify_postconditions(*recipe_by_id(recipe), before, after, deleted);
}

TEST(Verification, ProbesThenDeclaredChecksInOrder) {
  RepositoryEvidence clean;
  clean.head_oid = kTip;
  const auto index = verified("repair-index-rebuild", clean, clean);
  const std::vector<ValidationResult> expected_index = {
      {"git status parses the new index", true},
      {"Checksum of the rebuilt index verifies", true},
      {"All recoverable staged paths are staged again", true},
      {"Working-tree files are byte-identical to before the repair", true},
      {"Working-tree files were not touched by the repair", true}};
  EXPECT_EQ(index, expected_index);
  RepositoryEvidence locked = clean;
  locked.lock_files = {{"HEAD.lock", 1}};
  const std::vector<ValidationResult> expected_lock = {
      {"The lock file is gone from the git dir", false},
      {"Status parses (the blocked operation can proceed)", true},
      {"The previously blocked operation can proceed (status parses)", true}};
  EXPECT_EQ(verified("stale-lock-quarantine", clean, locked), expected_lock);
  EXPECT_EQ(verified("moved-worktree-repair", clean, clean).size(), 1u);
  EXPECT_EQ(verified("interrupted-rebase-recovery", clean, clean).size(), 3u);
}

TEST(Verification, ChecksThatCompareWithTheStateBefore) {
  RepositoryEvidence before;
  before.head_oid = kTip;
  before.head_text = "ref: refs/heads/main";
  before.refs = {{"refs/heads/main", kTip, "loose", "commit", false, true},
                 {"refs/heads/other", kTip, "loose", "commit", false, true}};
  const std::string other_tip(40, 'f');

  // Merge: HEAD must be where it was.
  RepositoryEvidence moved = before;
  moved.head_oid = other_tip;
  EXPECT_FALSE(verified("interrupted-merge-recovery", before, moved)[2].passed);
  EXPECT_TRUE(verified("interrupted-merge-recovery", before, before)[2].passed);

  // Deleted branches: every one of the group back at its tip, and nothing else moved.
  const std::vector<BranchTarget> deleted = {{"refs/heads/a", kTip}, {"refs/heads/b", kTip}};
  RepositoryEvidence one_back = before;
  one_back.refs.push_back({"refs/heads/a", kTip, "loose", "commit", false, true});
  auto partial = verified("deleted-branch-recovery", before, one_back, deleted);
  EXPECT_FALSE(partial[0].passed);
  EXPECT_TRUE(partial[1].passed);
  RepositoryEvidence both_back = one_back;
  both_back.refs.push_back({"refs/heads/b", kTip, "loose", "commit", false, true});
  EXPECT_TRUE(verified("deleted-branch-recovery", before, both_back, deleted)[0].passed);
  RepositoryEvidence other_moved = both_back;
  other_moved.refs[1].value = other_tip;
  EXPECT_FALSE(verified("deleted-branch-recovery", before, other_moved, deleted)[1].passed);
  RepositoryEvidence extra = both_back;
  extra.refs.push_back({"refs/tags/new", kTip, "loose", "commit", false, true});
  EXPECT_FALSE(verified("deleted-branch-recovery", before, extra, deleted)[1].passed);

  // Detached HEAD: a recovery branch at the HEAD from before, HEAD itself unchanged.
  RepositoryEvidence anchored = before;
  anchored.refs.push_back({"refs/heads/vantorel-recovery-detached-2", kTip, "loose", "commit", false, true});
  auto detached = verified("detached-head-preservation", before, anchored);
  EXPECT_TRUE(detached[0].passed);
  EXPECT_TRUE(detached[1].passed);
  anchored.refs.back().value = other_tip;
  EXPECT_FALSE(verified("detached-head-preservation", before, anchored)[0].passed);
  RepositoryEvidence head_moved = anchored;
  head_moved.head_text = "ref: refs/heads/other";
  EXPECT_FALSE(verified("detached-head-preservation", before, head_moved)[1].passed);

  // Upstream: no branch may move.
  EXPECT_TRUE(verified("invalid-upstream-repair", before, before)[2].passed);
  EXPECT_FALSE(verified("invalid-upstream-repair", before, other_moved)[2].passed);
}

}  // namespace
}  // namespace vnt::repair_engine
