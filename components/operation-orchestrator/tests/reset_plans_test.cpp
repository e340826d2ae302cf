#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "plan_test_support.h"

namespace vnt::orchestrator {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::planned;

constexpr const char* kLightCheckpoint = "Light checkpoint: refs, HEAD, index metadata, staged + working patches";
constexpr const char* kStandard =
    "Standard capsule: refs, HEAD, index, staged + working patches, untracked archive, bundle";

class ResetPlans : public testing::PlanTest {
 protected:
  void SetUp() override {
    PlanTest::SetUp();
    for (int i = 0; i < 16; ++i)
      commits_.push_back(repo_.commit("c" + std::to_string(i), "a.txt", std::to_string(i) + "\n"));
  }
  std::vector<std::string> commits_;
};

TEST_F(ResetPlans, SoftResetListsTheCommitsItStrandsAndKeepsTheIndex) {
  OperationPreview soft = planned(plan(OperationType::Reset, {{"mode", "soft"}, {"target", "HEAD~2"}}));
  EXPECT_EQ(soft.summary, "main moves to " + commits_[13].substr(0, 7) +
                              " (soft). Your files stay as they are; the index is kept.");
  EXPECT_THAT(soft.commits_unreachable, ElementsAre(UnreachableCommit{commits_[15], "c15", false},
                                                    UnreachableCommit{commits_[14], "c14", false}));
  EXPECT_EQ(soft.risk_level, RiskLevel::Caution);
  EXPECT_EQ(soft.checkpoint_scope, kLightCheckpoint);
  EXPECT_EQ(soft.simulation_confidence, SimulationConfidence::Deterministic);
  EXPECT_THAT(soft.preconditions, ElementsAre(Precondition{"\"HEAD~2\" resolves to a commit", true}));
  EXPECT_THAT(soft.ref_movements,
              ElementsAre(RefMovement{"refs/heads/main", commits_[15], commits_[13]}));
  EXPECT_FALSE(soft.remote_implication);
  EXPECT_FALSE(soft.alternatives);

  OperationPreview mixed = planned(plan(OperationType::Reset, {{"target", "HEAD~1"}}));
  EXPECT_EQ(mixed.summary, "main moves to " + commits_[14].substr(0, 7) +
                               " (mixed). Your files stay as they are; the index is reset to the "
                               "target.");
  EXPECT_EQ(mixed.working_tree_implication, "No working-tree files are overwritten.");
}

TEST_F(ResetPlans, HardResetCountsEveryStrandedCommitAndEachFileOnce) {
  repo_.commit("b", "b.txt", "b\n");
  repo_.git({"branch", "keep", commits_[2]});  // a commit another ref holds is not lost
  repo_.write("b.txt", "staged\n");
  repo_.write("a.txt", "staged\n");
  repo_.git({"add", "a.txt", "b.txt"});
  repo_.write("a.txt", "and modified\n");

  OperationPreview hard =
      planned(plan(OperationType::Reset, {{"mode", "hard"}, {"target", commits_[0]}}));
  EXPECT_EQ(hard.summary, "main moves to " + commits_[0].substr(0, 7) +
                              ". 14 commit(s) become unreachable; 1 file(s) are overwritten and 1 "
                              "file(s) the target does not have are deleted.");
  ASSERT_EQ(hard.commits_unreachable.size(), 10u);
  EXPECT_EQ(hard.commits_unreachable.front().subject, "b");
  // b.txt is not in the target: the reset deletes it.
  EXPECT_THAT(hard.files_overwritten, ElementsAre("a.txt"));
  EXPECT_THAT(hard.files_deleted, ElementsAre("b.txt"));
  EXPECT_EQ(hard.working_tree_implication,
            "2 staged and 1 modified file(s) lose their uncommitted changes (preserved in the "
            "checkpoint). Untracked files stay on disk.");
  EXPECT_EQ(hard.risk_level, RiskLevel::Destructive);
  EXPECT_EQ(hard.checkpoint_scope, kStandard);
  ASSERT_TRUE(hard.alternatives);
  EXPECT_THAT(*hard.alternatives,
              ElementsAre(OperationAlternative{"Revert the commits instead",
                                               "Adds inverse commits. Safe for shared history; "
                                               "nothing becomes unreachable.",
                                               true},
                          OperationAlternative{"Move the tip to a new branch first",
                                               "Keeps the commits reachable under another name "
                                               "before resetting.",
                                               std::nullopt}));
  EXPECT_THAT(hard.rollback_plan.steps, ElementsAre("Restore the branch tip from the checkpoint",
                                                    "Restore the index from the checkpoint",
                                                    "Restore the working-tree files from the checkpoint"));
}

// The preview names what Git then does: a hard reset to an older commit removes the files
// the commits it leaves added (committed, nothing uncommitted about them) and the staged new
// ones, rewrites every file the target holds otherwise, the committed ones included, and
// writes over an untracked file where the target has one.
TEST_F(ResetPlans, HardResetPreviewsEveryFileGitRemovesOrRewrites) {
  repo_.commit("topic", "docs/topic.md", "topic\n");
  repo_.commit("old gone", "old.txt", "old\n");
  const std::string target = repo_.head();
  repo_.commit("later", "a.txt", "later\n");
  repo_.commit("more docs", "docs/topic.md", "more\n");
  repo_.commit("notes", "docs/notes.md", "notes\n");
  repo_.git({"rm", "-q", "--cached", "old.txt"});  // the target has it, the index not: untracked now
  repo_.write("old.txt", "untracked in the way\n");
  repo_.write("src/extra.py", "new\n");
  repo_.git({"add", "src/extra.py"});
  repo_.write("a.txt", "modified\n");
  repo_.write("stray.txt", "untracked, kept\n");

  OperationPreview hard = planned(plan(OperationType::Reset, {{"mode", "hard"}, {"target", target}}));
  const auto before = testing::files_on_disk(repo_.root());
  repo_.git({"reset", "-q", "--hard", target});
  const testing::FilesChanged done = testing::files_changed(before, testing::files_on_disk(repo_.root()));
  EXPECT_THAT(done.deleted, ElementsAre("docs/notes.md", "src/extra.py"));
  EXPECT_EQ(hard.files_deleted, done.deleted);
  EXPECT_EQ(hard.files_overwritten, done.overwritten);
  EXPECT_THAT(hard.files_overwritten, ElementsAre("a.txt", "docs/topic.md", "old.txt"));
}

// The counts are the target's against the upstream, and the sentence says what pushing or
// pulling then does. HEAD is c15.
TEST_F(ResetPlans, TheRemoteImplicationIsMeasuredFromTheTarget) {
  repo_.git({"remote", "add", "origin", repo_.root().string()});
  // A commit the remote has on top of c10, which the local branch never had.
  const std::string elsewhere =
      repo_.git({"commit-tree", "-p", commits_[10], "-m", "remote", commits_[10] + "^{tree}"});
  const struct Case {
    const char* name;
    std::string upstream;
    std::string target;
    std::string expected;
  } cases[] = {
      {"ahead of the upstream: a plain push", commits_[12], "HEAD~1",
       "After this reset the branch is 2 ahead / 0 behind origin/main; a plain push publishes it, "
       "no force needed."},
      {"behind a pushed tip: nothing to push, the dropped commits stay there", commits_[15], "HEAD~3",
       "After this reset the branch is 0 ahead / 3 behind origin/main; nothing is left to push, a "
       "pull would bring those 3 commit(s) back, and removing them from origin/main needs a force "
       "push (a separate, previewed operation)."},
      {"diverged: a force push", elsewhere.substr(0, 40), "HEAD~1",
       "After this reset the branch is 4 ahead / 1 behind origin/main; publishing a rewritten tip "
       "needs a force push (a separate, previewed operation)."},
      {"onto the upstream itself", commits_[14], "HEAD~1",
       "After this reset the branch is 0 ahead / 0 behind origin/main: it matches its upstream."},
  };
  for (const Case& c : cases) {
    repo_.git({"update-ref", "refs/remotes/origin/main", c.upstream});
    repo_.git({"branch", "--set-upstream-to=origin/main", "main"});
    OperationPreview reset = planned(plan(OperationType::Reset, {{"target", c.target}}));
    EXPECT_EQ(reset.remote_implication, c.expected) << c.name;
  }
}

TEST_F(ResetPlans, RestoreWithStagedStillTakesACheckpoint) {
  const struct Case {
    const char* staged;
    std::string summary;
  } cases[] = {
      {"yes", "2 path(s) are restored in the index (and worktree)."},
      {"no", "2 path(s) lose their uncommitted worktree changes."},
  };
  for (const Case& c : cases) {
    OperationPreview restore =
        planned(plan(OperationType::Restore, {{"paths", "a.txt,b.txt"}, {"staged", c.staged}}));
    EXPECT_EQ(restore.summary, c.summary) << c.staged;
    EXPECT_EQ(restore.risk_level, RiskLevel::Caution) << c.staged;
    EXPECT_EQ(restore.checkpoint_scope, kLightCheckpoint) << c.staged;
    EXPECT_THAT(restore.files_overwritten, ElementsAre("a.txt", "b.txt"));
    EXPECT_THAT(restore.rollback_plan.steps,
                ElementsAre("Re-apply the discarded changes from the checkpoint patch"));
  }
  auto refused = plan(OperationType::Restore, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().what_happened, "parameter \"paths\" is required");
}

TEST_F(ResetPlans, CleanListsWhatItDeletesAndNamesWhatTheCheckpointWillNotKeep) {
  repo_.write(".gitignore", "*.log\n");
  repo_.git({"add", ".gitignore"});
  repo_.commit_staged("ignore logs");
  for (const char* name : {"u1.txt", "u2.txt", "d/u3.txt", "x.log", "d/y.log"})
    repo_.write(name, "x\n");
  // Over the archive's per-file limit: deleted without a copy.
  { std::ofstream(repo_ / "big.bin"); }
  std::filesystem::resize_file(repo_ / "big.bin", 33u * 1024 * 1024);

  OperationPreview kept = planned(plan(OperationType::Clean));
  EXPECT_THAT(kept.files_deleted, ElementsAre("big.bin", "d/u3.txt", "u1.txt", "u2.txt"));
  EXPECT_EQ(kept.summary,
            "4 untracked file(s) are permanently deleted from disk. 2 ignored file(s) are kept "
            "(not included).");
  EXPECT_THAT(kept.provider_policy_warnings,
              ElementsAre("1 file(s) are deleted without a copy in the checkpoint: big.bin"));
  EXPECT_EQ(kept.risk_level, RiskLevel::Destructive);
  EXPECT_EQ(kept.checkpoint_scope, kStandard);

  OperationPreview all = planned(plan(OperationType::Clean, {{"includeIgnored", "true"}}));
  EXPECT_THAT(all.files_deleted,
              ElementsAre("big.bin", "d/u3.txt", "u1.txt", "u2.txt", "d/y.log", "x.log"));
  EXPECT_EQ(all.summary,
            "4 untracked file(s) are permanently deleted from disk. 2 ignored file(s) are also "
            "deleted.");
  // The checkpoint of a clean that includes ignored files keeps them too.
  EXPECT_THAT(all.provider_policy_warnings,
              ElementsAre("1 file(s) are deleted without a copy in the checkpoint: big.bin"));
  EXPECT_EQ(all.working_tree_implication,
            "Tracked and staged changes are not touched. Deleted files are preserved in the "
            "checkpoint's untracked archive, except the 1 named in the warning.");
}

// The preview names the files Git's clean then removes, and no more: a repository nested in
// the working tree is left whole by a clean without a second -f.
TEST_F(ResetPlans, CleanPreviewsTheFilesGitRemoves) {
  repo_.write(".gitignore", "*.log\n");
  repo_.git({"add", ".gitignore"});
  repo_.commit_staged("ignore logs");
  for (const char* name : {"u1.txt", "d/u2.txt", "x.log", "d/y.log"}) repo_.write(name, "x\n");
  repo_.git({"init", "-q", (repo_.root() / "nested").string()});
  repo_.write("nested/inner.txt", "nested work\n");
  for (const bool ignored : {false, true}) {
    OperationPreview clean = planned(plan(OperationType::Clean, {{"includeIgnored", ignored ? "true" : "false"}}));
    const auto before = testing::files_on_disk(repo_.root());
    std::vector<std::string> args = {"clean", "-q", "-f", "-d"};
    if (ignored) args.push_back("-x");
    repo_.git(args);
    testing::FilesChanged done = testing::files_changed(before, testing::files_on_disk(repo_.root()));
    std::vector<std::string> previewed = clean.files_deleted;
    std::sort(previewed.begin(), previewed.end());
    EXPECT_EQ(previewed, done.deleted) << ignored;
    EXPECT_TRUE(done.overwritten.empty()) << ignored;
    EXPECT_TRUE(std::filesystem::exists(repo_ / "nested/inner.txt")) << ignored;
  }
}

class StashPlans : public testing::PlanTest {
 protected:
  void SetUp() override {
    PlanTest::SetUp();
    repo_.commit("base", "a.txt", "a\n");
  }
  std::string stash(const std::string& contents) {
    repo_.write("a.txt", contents);
    repo_.git({"stash", "push", "-q"});
    return testing::trimmed(repo_.git({"rev-parse", "stash@{0}"}));
  }
};

TEST_F(StashPlans, SelectionIsByIndexAndPinnedByTheReviewedId) {
  const std::string older = stash("one\n");
  const std::string newer = stash("two\n");
  std::string upper = older;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) {
    return static_cast<char>(std::toupper(c));
  });
  const struct Case {
    const char* name;
    OperationType type;
    ParameterMap params;
    std::string summary;
    bool exists, reviewed;
    RiskLevel risk;
  } cases[] = {
      {"drop defaults to entry 0", OperationType::StashDrop, {{"stashOid", newer}},
       "Stash entry 0 is dropped. Its changes remain findable via the stash reflog until it "
       "expires.",
       true, true, RiskLevel::Destructive},
      {"pop of entry 1", OperationType::StashApply,
       {{"index", " 1 "}, {"pop", "true"}, {"stashOid", older}},
       "Stash entry 1 is applied to your worktree and dropped on success.", true, true,
       RiskLevel::Caution},
      {"the list moved", OperationType::StashApply, {{"stashOid", older}},
       "Stash entry 0 is applied to your worktree.", true, false, RiskLevel::Caution},
      {"ids compare exactly", OperationType::StashDrop, {{"index", "1"}, {"stashOid", upper}},
       "Stash entry 1 is dropped. Its changes remain findable via the stash reflog until it "
       "expires.",
       true, false, RiskLevel::Destructive},
      {"no such entry", OperationType::StashDrop, {{"index", "5"}, {"stashOid", older}},
       "Stash entry 5 is dropped. Its changes remain findable via the stash reflog until it "
       "expires.",
       false, false, RiskLevel::Destructive},
  };
  for (const Case& c : cases) {
    OperationPreview preview = planned(plan(c.type, c.params));
    const std::string index(1, c.summary.at(std::string("Stash entry ").size()));
    EXPECT_EQ(preview.summary, c.summary) << c.name;
    EXPECT_THAT(preview.preconditions,
                ElementsAre(Precondition{"Stash entry stash@{" + index + "} exists", c.exists},
                            Precondition{"The selected stash entry still resolves to the object "
                                         "reviewed before confirmation",
                                         c.reviewed}))
        << c.name;
    EXPECT_EQ(preview.risk_level, c.risk) << c.name;
    EXPECT_TRUE(preview.rollback_plan.available) << c.name;
  }
  auto missing = plan(OperationType::StashDrop, {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().what_happened, "parameter \"stashOid\" is required");
}

TEST_F(StashPlans, CreateBranchAndClear) {
  OperationPreview create = planned(plan(OperationType::StashCreate));
  EXPECT_EQ(create.summary,
            "0 changed file(s) are set aside as a new stash entry; your worktree becomes clean.");
  EXPECT_THAT(create.preconditions, ElementsAre(Precondition{"There are local changes to stash", false}));
  EXPECT_THAT(create.ref_movements, ElementsAre(RefMovement{"refs/stash", std::nullopt, std::nullopt}));
  OperationPreview none = planned(plan(OperationType::StashClear));
  EXPECT_EQ(none.summary, "Permanently remove all 0 stash entries.");
  EXPECT_FALSE(none.preconditions.at(0).satisfied);

  const std::string entry = stash("one\n");
  OperationPreview branch =
      planned(plan(OperationType::StashBranch, {{"branch", "main"}, {"stashOid", entry}}));
  EXPECT_EQ(branch.preconditions.at(2),
            (Precondition{"No local branch named \"main\" exists", false}));
  EXPECT_EQ(branch.summary,
            "Create branch \"main\" at the stash base, apply stash entry 0, and drop it only if Git "
            "applies it successfully.");
  EXPECT_EQ(branch.checkpoint_scope, kLightCheckpoint);
  OperationPreview one = planned(plan(OperationType::StashClear));
  EXPECT_EQ(one.summary, "Permanently remove all 1 stash entry.");
  EXPECT_TRUE(one.preconditions.at(0).satisfied);
  // The clear runs under a standard capsule, whose refs and stash reflog bring every entry back.
  EXPECT_TRUE(one.rollback_plan.available);
  EXPECT_THAT(one.rollback_plan.steps,
              ElementsAre("Restore refs/stash and its reflog (every entry) from the checkpoint"));
  EXPECT_EQ(one.checkpoint_scope, kStandard);
}

}  // namespace
}  // namespace vnt::orchestrator
