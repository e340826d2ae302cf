/*
 * Builds previews for worktree, submodule, LFS and maintenance operations on real temporary
 * repositories and checks what each tells the user: preconditions, risk, summary, warnings and
 * rollback limits. The fixtures set up a known state, a test changes it on disk, and the next plan
 * must reflect the change. An unmet condition usually appears as a precondition with false in a
 * preview that is still built; an unreadable linked worktree status ends planning with an error
 * instead.
 */
#include <gmock/gmock.h>

#include <filesystem>

#include "plan_test_support.h"

namespace vnt::orchestrator {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::GitRepo;
using testing::planned;
using testing::TempDir;

// Starts each test with one commit on the main worktree and a clean linked worktree on the new
// branch "topic".
class WorktreePlans : public testing::PlanTest {
 protected:
  void SetUp() override {
    PlanTest::SetUp();
    // The commit has to come first: the new branch needs a commit to start from. Its id is kept so
    // that a test can compare it with the target of a planned ref movement.
    head_ = repo_.commit("base", "a.txt", "a\n");
    linked_ = (outside_.path() / "linked").string();
    repo_.git({"worktree", "add", "-q", "-b", "topic", linked_});
  }
  // Holds the linked worktree outside the main repository, so its files cannot show up as
  // untracked files in the main worktree's status.
  TempDir outside_;
  std::string head_, linked_;
};

TEST_F(WorktreePlans, RemovalCountsTheLinkedWorktreesOwnDirtyFiles) {
  OperationPreview clean = planned(plan(OperationType::WorktreeRemove, {{"path", linked_}}));
  EXPECT_EQ(clean.risk_level, RiskLevel::Safe);
  EXPECT_THAT(clean.preconditions,
              ElementsAre(Precondition{"\"" + linked_ + "\" is a registered worktree", true}));
  EXPECT_EQ(clean.summary, "Worktree " + linked_ + " is removed from disk.");
  EXPECT_FALSE(clean.rollback_plan.available);
  EXPECT_EQ(clean.rollback_plan.limitations,
            "The app cannot automatically recreate a removed linked worktree; add it again "
            "manually if needed.");
  EXPECT_THAT(clean.files_deleted, ElementsAre(linked_));

  // Changes in the main worktree do not count; three paths of the linked one do.
  repo_.write("a.txt", "main change\n");
  // The linked worktree gets one modified, one untracked and one staged file, which makes the
  // count of 3 below. The change to a.txt in the main worktree would make it 4 if it were counted.
  const GitRepo linked = GitRepo::adopt(linked_);
  linked.write("a.txt", "modified\n");
  linked.write("new.txt", "untracked\n");
  linked.write("staged.txt", "staged\n");
  linked.git({"add", "staged.txt"});
  // An empty force value counts as no confirmation. Confirming satisfies the precondition but does
  // not lower the risk: the plan stays Destructive in both rounds.
  for (const auto& [force, satisfied] : {std::pair{"", false}, {"yes", true}}) {
    OperationPreview dirty =
        planned(plan(OperationType::WorktreeRemove, {{"path", linked_}, {"force", force}}));
    EXPECT_EQ(dirty.risk_level, RiskLevel::Destructive);
    // The dirty-file precondition comes second, after the registration check, and is added only
    // when there are dirty files; the clean plan above had a single entry.
    EXPECT_EQ(dirty.preconditions.at(1),
              (Precondition{"3 dirty file(s) in the worktree: force removal confirmed", satisfied}));
    EXPECT_EQ(dirty.summary, "Worktree " + linked_ +
                                 " is removed from disk with its uncommitted changes; those "
                                 "changes are not recoverable by the app.");
    EXPECT_EQ(dirty.rollback_plan.limitations,
              "The app does not capture files from the linked worktree, so its uncommitted "
              "changes cannot be restored after forced removal.");
  }

  // A path that was never registered is no planning error. The preview is built, and its one
  // precondition is false.
  const std::string elsewhere = (outside_.path() / "never-added").string();
  OperationPreview unknown = planned(plan(OperationType::WorktreeRemove, {{"path", elsewhere}}));
  EXPECT_EQ(unknown.risk_level, RiskLevel::Safe);
  EXPECT_THAT(unknown.preconditions,
              ElementsAre(Precondition{"\"" + elsewhere + "\" is a registered worktree", false}));
}

TEST_F(WorktreePlans, AnUnreadableLinkedStatusEndsPlanning) {
  // A linked worktree keeps its own index in its own Git directory, so the path is asked from Git
  // inside that worktree. Overwriting that index breaks the status there and leaves the main
  // worktree readable.
  const std::string admin =
      testing::trimmed(GitRepo::adopt(linked_).git({"rev-parse", "--absolute-git-dir"}));
  vnt::testing::write_file(std::filesystem::path(admin) / "index", "not an index");
  // Force is set to show that it does not bypass the count: without a readable status the plan
  // cannot say what would be lost.
  auto refused = plan(OperationType::WorktreeRemove, {{"path", linked_}, {"force", "yes"}});
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().code, ::testing::StartsWith("VNT-GIT"));
}

TEST_F(WorktreePlans, CreateLockUnlockAndPrune) {
  const std::string fresh = (outside_.path() / "fresh").string();
  OperationPreview create = planned(plan(
      OperationType::WorktreeCreate,
      {{"path", fresh}, {"branch", "feature"}, {"createBranch", "true"}, {"startPoint", "main"}}));
  EXPECT_THAT(create.preconditions,
              ElementsAre(Precondition{"\"" + fresh + "\" is not already a registered worktree", true},
                          Precondition{"No local branch named \"feature\" exists", true},
                          Precondition{"\"main\" resolves to a commit", true}));
  // The empty old value marks a branch that does not exist yet; it is to start at the commit main
  // points to, which is head_.
  EXPECT_THAT(create.ref_movements,
              ElementsAre(RefMovement{"refs/heads/feature", std::nullopt, head_}));
  EXPECT_EQ(create.summary,
            "Create linked worktree \"" + fresh + "\" on new branch \"feature\" from main.");
  OperationPreview existing =
      planned(plan(OperationType::WorktreeCreate, {{"path", linked_}, {"branch", "topic"}}));
  EXPECT_THAT(existing.preconditions,
              ElementsAre(Precondition{"\"" + linked_ + "\" is not already a registered worktree",
                                       false},
                          Precondition{"Existing branch \"topic\" is available for a linked "
                                       "worktree",
                                       true}));
  // Using an existing branch moves no ref, unlike the creation above, which adds
  // refs/heads/feature.
  EXPECT_THAT(existing.ref_movements, IsEmpty());

  // One lock serves both plans: it makes the lock plan's second precondition false and the unlock
  // plan's true.
  repo_.git({"worktree", "lock", linked_});
  OperationPreview lock = planned(plan(OperationType::WorktreeLock, {{"path", linked_}}));
  EXPECT_EQ(lock.preconditions.at(1), (Precondition{"The worktree is not already locked", false}));
  OperationPreview unlock = planned(plan(OperationType::WorktreeUnlock, {{"path", linked_}}));
  EXPECT_EQ(unlock.preconditions.at(1), (Precondition{"The worktree is currently locked", true}));
  EXPECT_EQ(unlock.checkpoint_scope, "No checkpoint (worktree registration metadata only).");

  OperationPreview none = planned(plan(OperationType::WorktreePrune));
  EXPECT_EQ(none.summary,
            "Prune stale worktree registration records. Git currently reports none, so this "
            "should be a no-op.");
  // The risk does not depend on the number of stale records: it is Caution even when there is
  // nothing to prune.
  EXPECT_EQ(none.risk_level, RiskLevel::Caution);
  // The unlock must come before the prune plan, since Git does not prune a locked worktree even
  // when its directory is gone. Deleting the directory by hand leaves the registration behind, and
  // that is the one stale record counted.
  repo_.git({"worktree", "unlock", linked_});
  std::filesystem::remove_all(linked_);
  EXPECT_EQ(planned(plan(OperationType::WorktreePrune)).summary,
            "Prune 1 stale worktree registration record(s).");
}

// Sets up a superproject with two submodules cloned from the same source, of which lib/a has a
// local change and lib/b has none.
class SubmodulePlans : public testing::PlanTest {
 protected:
  void SetUp() override {
    PlanTest::SetUp();
    // The source needs a commit before it is added, because a submodule records a commit id.
    upstream_.commit("sub", "s.txt", "s\n");
    repo_.commit("base", "a.txt", "a\n");
    // Git by default refuses to clone a submodule over the file transport, so the setting is
    // passed for this one command.
    for (const char* path : {"lib/a", "lib/b"})
      repo_.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q",
                 upstream_.root().string(), path});
    repo_.commit_staged("add submodules");
    // Written after the commit, so the recorded commits stay as they are and only the working tree
    // of lib/a differs.
    repo_.write("lib/a/s.txt", "dirty\n");
  }
  GitRepo upstream_;
};

TEST_F(SubmodulePlans, DirtySubmodulesBlockUpdatesAndAreNamed) {
  const std::string warning =
      "Dirty submodule(s): lib/a. This operation is blocked until those changes are committed, "
      "stashed, or discarded.";
  // Only selected submodules count. With no path, both are selected and lib/a blocks the update;
  // with lib/b alone, the precondition holds and no warning appears. A sync has no precondition to
  // fail, yet it still carries the warning.
  const struct Case {
    const char* name;
    ParameterMap params;
    std::vector<Precondition> preconditions;
    std::string summary;
    RiskLevel risk;
    std::vector<std::string> warnings;
  } cases[] = {
      {"update-init of all", {},
       {{"Selected submodules have no local changes before updating", false}},
       "Submodule(s) all are initialized and updated to the recorded commits.", RiskLevel::Caution,
       {warning}},
      {"update-init of a clean one", {{"path", "lib/b"}},
       {{"Selected submodules have no local changes before updating", true}},
       "Submodule(s) lib/b are initialized and updated to the recorded commits.",
       RiskLevel::Caution, {}},
      {"deinit", {{"action", "deinit"}, {"path", "lib/a"}},
       {{"Selected submodules have no local changes before de-initializing", false}},
       "Submodule(s) lib/a are de-initialized; their checked-out files are removed from disk.",
       RiskLevel::Destructive, {warning}},
      {"sync", {{"action", "sync"}}, {},
       "Submodule remote URLs are re-synced from .gitmodules.", RiskLevel::Caution, {warning}},
  };
  for (const Case& c : cases) {
    OperationPreview preview = planned(plan(OperationType::SubmoduleUpdate, c.params));
    EXPECT_EQ(preview.preconditions, c.preconditions) << c.name;
    EXPECT_EQ(preview.summary, c.summary) << c.name;
    EXPECT_EQ(preview.risk_level, c.risk) << c.name;
    EXPECT_EQ(preview.provider_policy_warnings, c.warnings) << c.name;
    EXPECT_FALSE(preview.rollback_plan.available) << c.name;
    EXPECT_EQ(preview.checkpoint_scope,
              "No automatic checkpoint: a superproject checkpoint cannot restore nested "
              "submodule worktrees.")
        << c.name;
  }
}

TEST_F(SubmodulePlans, AListingThatFailsVouchesForNoCleanSubmodule) {
  // Puts the committed content back so that no submodule is dirty. A false precondition below can
  // then come only from the listing that failed.
  repo_.write("lib/a/s.txt", "s\n");
  // The listing's status run overflows its output cap: no answer about any submodule.
  vnt::testing::ScriptedAnswer flood;
  flood.args = {"submodule--helper", "status", "--recursive", "--"};
  flood.stdout_zero_bytes = 9u * 1024 * 1024;
  const testing::ScriptedGit git({flood});
  const git::GitContext in = testing::context_for(git, repo_.root());
  for (const char* action : {"update-init", "deinit"}) {
    OperationPreview preview = planned(
        plan_in(in, OperationType::SubmoduleUpdate, {{"action", action}, {"path", "lib/b"}}));
    // The size is asserted first because the next line indexes the vector. The precondition is
    // unmet, but there is no warning, since no submodule is known to be dirty.
    ASSERT_EQ(preview.preconditions.size(), 1u) << action;
    EXPECT_FALSE(preview.preconditions[0].satisfied) << action;
    EXPECT_THAT(preview.provider_policy_warnings, IsEmpty()) << action;
  }
  // The same selection planned with the ordinary Git is satisfied, which ties the refusal above to
  // the scripted run and not to the repository.
  EXPECT_TRUE(planned(plan(OperationType::SubmoduleUpdate, {{"path", "lib/b"}}))
                  .preconditions.at(0)
                  .satisfied);
}

class LfsAndMaintenancePlans : public testing::PlanTest {};

TEST_F(LfsAndMaintenancePlans, LfsPlansCountMissingObjects) {
  // Git LFS is a separate program, so the test is skipped where it is not installed.
  if (repo_.git_result({"lfs", "version"}).exit_code != 0) GTEST_SKIP() << "git lfs is missing";
  // The filters go into this repository's configuration only. They and the tracked pattern must be
  // in place before the add, for it is the add that stores the content as an LFS object and puts a
  // pointer in the index.
  repo_.git({"lfs", "install", "--local"});
  repo_.git({"lfs", "track", "*.bin"});
  repo_.write("data.bin", "binary content\n");
  repo_.git({"add", ".gitattributes", "data.bin"});
  repo_.commit_staged("lfs");

  // With the object just stored, nothing is missing. The plan is still built, with a false second
  // precondition and the full list of four commands.
  OperationPreview present = planned(plan(OperationType::LfsFetch));
  EXPECT_THAT(present.preconditions,
              ElementsAre(Precondition{"Git LFS is available for this repository", true},
                          Precondition{"At least one LFS object is missing locally", false}));
  EXPECT_EQ(present.summary, "Fetch, verify, and check out 0 missing Git LFS object(s).");
  EXPECT_EQ(present.remote_implication,
            "Git LFS contacts the repository's configured LFS endpoint and may download "
            "substantial data.");
  EXPECT_EQ(present.exact_commands.size(), 4u);
  EXPECT_EQ(present.simulation_confidence, SimulationConfidence::Advisory);

  // The file is left as its pointer, as a clone that skipped the download leaves it: with its
  // real content, a racily clean index entry would run the LFS clean filter again on the next
  // index refresh and store the removed object anew.
  repo_.write("data.bin", repo_.git({"show", ":data.bin"}));
  // Emptying the local object store leaves one pointer without its object, so the count goes from
  // 0 to 1 and the summary takes its singular wording.
  std::filesystem::remove_all(repo_ / ".git/lfs/objects");
  OperationPreview missing = planned(plan(OperationType::LfsFetch));
  EXPECT_EQ(missing.summary, "Fetch, verify, and check out the one missing Git LFS object.");
  EXPECT_TRUE(missing.preconditions.at(1).satisfied);
}

// One operation type covers both cases, and the parameters decide which. A native task is Safe and
// needs no checkpoint; a sparse change is Caution and gets a light one.
TEST_F(LfsAndMaintenancePlans, MaintenanceTaskVersusSparseChange) {
  repo_.commit("base", "a.txt", "a\n");
  OperationPreview task = planned(plan(OperationType::Maintenance, {{"task", "pack-refs"}}));
  EXPECT_EQ(task.summary, "Native maintenance task: git maintenance run --task=pack-refs.");
  EXPECT_EQ(task.risk_level, RiskLevel::Safe);
  EXPECT_EQ(task.checkpoint_scope, "No checkpoint (safe operation)");
  EXPECT_EQ(task.confidence, Confidence::Confirmed);
  EXPECT_FALSE(task.rollback_plan.available);

  OperationPreview sparse = planned(plan(OperationType::Maintenance, {{"sparsePaths", "src,docs"}}));
  EXPECT_EQ(sparse.summary, "Sparse-checkout paths set to: src,docs.");
  EXPECT_EQ(sparse.risk_level, RiskLevel::Caution);
  EXPECT_EQ(sparse.checkpoint_scope,
            "Light checkpoint protects refs, HEAD, index metadata, staged + working patches; it "
            "does not capture the previous sparse definition.");
  // The comma-separated value is split, so "src,docs" becomes two arguments. They follow "--",
  // which keeps a path from being read as an option.
  EXPECT_THAT(sparse.exact_commands, ElementsAre("git sparse-checkout set -- src docs"));
}

}  // namespace
}  // namespace vnt::orchestrator
