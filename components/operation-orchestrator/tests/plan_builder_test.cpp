#include <gmock/gmock.h>

#include "orchestrator_test_support.h"
#include "plan/plan_draft.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/git-native-adapter/partial_json.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-journal/operation_model_json.h"

namespace vnt::orchestrator {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::ProbeTest;
using testing::TempDir;

constexpr const char* kSafeLimitation =
    "No checkpoint is captured for a safe commit; manual Git recovery remains possible, but "
    "app-driven Undo is unavailable.";

class PlanBuilder : public ProbeTest {
 protected:
  void SetUp() override {
    auto store = store::open_app_db(dir_ / "app.db");
    ASSERT_OK(store);
    orchestrator_ = std::make_unique<OperationOrchestrator>(
        checkpoint::CheckpointStore(dir_ / "capsules", *store), *store, std::nullopt, 90, nullptr);
    head_ = repo_.commit("base", "a.txt", "a\n");
  }
  std::string tree() const { return testing::trimmed(repo_.git({"write-tree"})); }
  ParameterMap commit_params() const {
    return {{"message", "msg"},
            {"expectedTree", tree()},
            {"beforeHead", head_},
            {"beforeHeadRef", "refs/heads/main"}};
  }
  Result<OperationPreview> plan(OperationType type, const ParameterMap& params) {
    return orchestrator_->build_preview(ctx(), type, "the intent", params);
  }

  TempDir dir_;
  std::unique_ptr<OperationOrchestrator> orchestrator_;
  std::string head_;
};

TEST_F(PlanBuilder, CommitWithAmendIsRefusedBeforeAnyGitChild) {
  git_.clear_calls();
  auto refused = plan(OperationType::Commit, {{"amend", "yes"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), invalid_request_error(
                                 "commit with amend=true must be planned as operation type amend"));
  EXPECT_THAT(git_.calls(), IsEmpty());

  for (const char* value : {"no", "YES"}) {
    ParameterMap params = commit_params();
    params["amend"] = value;
    EXPECT_CALL_OK(plan(OperationType::Commit, params)) << value;
  }
}

TEST_F(PlanBuilder, TheStepBuildersRefusalComesBackUnchanged) {
  for (auto type : {OperationType::TagDelete, OperationType::Clone, OperationType::Init,
                    OperationType::Repair, OperationType::Checkout}) {
    auto planned = plan(type, {});
    auto steps = commands::build_command_steps(ctx(), type, {});
    ASSERT_FALSE(planned);
    ASSERT_FALSE(steps);
    EXPECT_EQ(planned.error(), steps.error());
  }
  ParameterMap no_message = commit_params();
  no_message.erase("message");
  auto planned = plan(OperationType::Commit, no_message);
  ASSERT_FALSE(planned);
  EXPECT_EQ(planned.error(), invalid_request_error("parameter \"message\" is required"));
}

TEST_F(PlanBuilder, ExactCommandsAreTheStepsDisplayTexts) {
  ParameterMap params = commit_params();
  params["message"] = "see https://bob:hunter2@example.com/x";
  auto preview = plan(OperationType::Commit, params);
  ASSERT_OK(preview);
  auto steps = commands::build_command_steps(ctx(), OperationType::Commit, params);
  ASSERT_OK(steps);
  ASSERT_EQ(preview->exact_commands.size(), 2u);
  for (std::size_t i = 0; i < steps->size(); ++i)
    EXPECT_EQ(preview->exact_commands[i], git::command_display_text((*steps)[i].argv));
  EXPECT_THAT(preview->exact_commands[0], ::testing::StartsWith("git commit-tree --no-gpg-sign "));
  EXPECT_THAT(preview->exact_commands[0], Not(HasSubstr("hunter2")));
}

TEST_F(PlanBuilder, TwoBuildsGiveByteEqualJson) {
  repo_.write("b.txt", "b\n");
  repo_.git({"add", "b.txt"});
  for (auto [type, params] :
       {std::pair{OperationType::Commit, commit_params()},
        std::pair{OperationType::Stage, ParameterMap{{"paths", "a.txt"}}},
        std::pair{OperationType::Discard, ParameterMap{{"paths", "a.txt,b.txt"}}}}) {
    auto first = plan(type, params);
    auto second = plan(type, params);
    ASSERT_OK(first);
    ASSERT_OK(second);
    EXPECT_EQ(json::to_json(*first), json::to_json(*second));
    EXPECT_FALSE(first->operation_id);
    EXPECT_EQ(first->intent, "the intent");
    EXPECT_EQ(first->operation_type, type);
  }
}

TEST_F(PlanBuilder, AListingGitCouldNotMakeIsNoPreview) {
  // Each plan's own listing fails while every other read works: an empty answer would
  // preview nothing to overwrite, delete or lose, an unpublished tip, and no hooks. The
  // configuration includes another file, so that no reading of it is kept and the Git
  // folder's name is Git's own answer too.
  repo_.git({"config", "include.path", "extra.config"});
  const auto fails = [](testing::Args args) {
    testing::ScriptedAnswer a = testing::answer(std::move(args), "", 128);
    a.stderr_text = "fatal: unable to read\n";
    return a;
  };
  struct Case {
    const char* name;
    OperationType type;
    ParameterMap parameters;
    testing::Args failing;
  };
  const ParameterMap hard = {{"mode", "hard"}, {"target", "HEAD"}};
  const Case cases[] = {
      {"hard reset, index against the target", OperationType::Reset, hard,
       {"diff", "--no-textconv", "--no-ext-diff", "--cached", "--name-status", "--no-renames", "-z",
        head_, "--"}},
      {"hard reset, working tree against the target", OperationType::Reset, hard,
       {"diff", "--no-textconv", "--no-ext-diff", "--name-status", "--no-renames", "-z", head_,
        "--"}},
      {"clean, untracked", OperationType::Clean, {},
       {"ls-files", "--others", "--exclude-standard", "-z"}},
      {"clean, ignored", OperationType::Clean, {},
       {"ls-files", "--others", "--ignored", "--exclude-standard", "-z"}},
      {"hard reset, other refs", OperationType::Reset, hard, {"for-each-ref", "--format=%(refname)"}},
      {"commit, hooks", OperationType::Commit, commit_params(), {"rev-parse", "--absolute-git-dir"}},
      {"amend, published", OperationType::Amend, commit_params(),
       {"for-each-ref", "--format=%(refname)", "refs/remotes/"}},
      {"worktree add, registered", OperationType::WorktreeCreate,
       {{"path", (dir_ / "fresh").string()}, {"branch", "main"}},
       {"worktree", "list", "--porcelain", "-z"}},
      {"worktree prune, stale", OperationType::WorktreePrune, {},
       {"worktree", "list", "--porcelain", "-z"}},
  };
  for (const Case& c : cases) {
    auto whole = orchestrator_->build_preview(ctx(), c.type, "the intent", c.parameters);
    ASSERT_OK(whole) << c.name;
    testing::ScriptedGit broken({fails(c.failing)});
    auto preview = orchestrator_->build_preview(testing::context_for(broken, repo_.root()), c.type,
                                                "the intent", c.parameters);
    if (preview) {
      ADD_FAILURE() << c.name << ": planned from a listing Git could not make";
      continue;
    }
    EXPECT_THAT(preview.error().what_happened, HasSubstr("unable to read")) << c.name;
  }
}

TEST(PreviewAssembly, ConfidenceFollowsTheSimulationAndRiskMustBeSet) {
  plan::PlanDraft unset;
  auto refused = plan::assemble_preview(unset, OperationType::Commit, "i");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), invalid_request_error(
                                 "operation risk classification is missing; execution is refused"));

  const std::pair<SimulationConfidence, Confidence> table[] = {
      {SimulationConfidence::Deterministic, Confidence::Confirmed},
      {SimulationConfidence::High, Confidence::High},
      {SimulationConfidence::Advisory, Confidence::Medium},
      {SimulationConfidence::Unavailable, Confidence::Low},
  };
  for (auto [simulation, confidence] : table) {
    plan::PlanDraft draft;
    draft.risk = RiskLevel::Safe;
    draft.simulation_confidence = simulation;
    auto preview = plan::assemble_preview(draft, OperationType::Stage, "i");
    ASSERT_OK(preview);
    EXPECT_EQ(preview->confidence, confidence);
  }

  // The defaults every rule starts from.
  plan::PlanDraft defaults;
  defaults.risk = RiskLevel::Informational;
  auto preview = plan::assemble_preview(defaults, OperationType::Fetch, "i");
  ASSERT_OK(preview);
  EXPECT_EQ(preview->checkpoint_scope, "No checkpoint (safe operation)");
  EXPECT_EQ(preview->rollback_plan, RollbackPlan{});
  EXPECT_EQ(preview->simulation_confidence, SimulationConfidence::High);
  EXPECT_FALSE(preview->alternatives);
  EXPECT_FALSE(preview->remote_implication);
  EXPECT_FALSE(preview->simulation_limitations);
}

TEST_F(PlanBuilder, ASafeCommitOnABranch) {
  auto nothing_staged = plan(OperationType::Commit, commit_params());
  ASSERT_OK(nothing_staged);
  EXPECT_EQ(nothing_staged->preconditions,
            (std::vector<Precondition>{
                {"Staged changes exist (or amending the tip commit)", false},
                {"HEAD still matches the commit basis captured by the caller", true},
                {"The staged index still matches the tree captured by the caller", true}}));

  repo_.write("b.txt", "b\n");
  repo_.write("c.txt", "c\n");
  repo_.git({"add", "b.txt", "c.txt"});
  ParameterMap params = commit_params();
  params["beforeHead"] = head_ + " ";  // the builder trims it; the basis check does not
  params["expectedTree"] = tree();
  auto preview = plan(OperationType::Commit, params);
  ASSERT_OK(preview);
  EXPECT_EQ(preview->preconditions,
            (std::vector<Precondition>{
                {"Staged changes exist (or amending the tip commit)", true},
                {"HEAD still matches the commit basis captured by the caller", false},
                {"The staged index still matches the tree captured by the caller", true}}));
  EXPECT_EQ(preview->risk_level, RiskLevel::Safe);
  EXPECT_EQ(preview->summary, "2 staged file(s) become a new commit on main.");
  EXPECT_EQ(preview->ref_movements,
            (std::vector<RefMovement>{{"refs/heads/main", head_, std::nullopt}}));
  EXPECT_EQ(preview->working_tree_implication, "Your working tree is not touched.");
  EXPECT_EQ(preview->rollback_plan,
            (RollbackPlan{false, std::nullopt, std::nullopt, {}, kSafeLimitation}));
  EXPECT_EQ(preview->checkpoint_scope, "No checkpoint (safe operation)");
  EXPECT_EQ(preview->simulation_confidence, SimulationConfidence::High);
  EXPECT_EQ(preview->confidence, Confidence::High);
  EXPECT_THAT(preview->provider_policy_warnings, IsEmpty());

  // The index moved after review.
  repo_.write("d.txt", "d\n");
  repo_.git({"add", "d.txt"});
  auto moved = plan(OperationType::Commit, params);
  ASSERT_OK(moved);
  EXPECT_FALSE(moved->preconditions[2].satisfied);

  repo_.git({"switch", "-q", "--detach"});
  auto detached = plan(OperationType::Commit, commit_params());
  ASSERT_OK(detached);
  EXPECT_EQ(detached->summary, "3 staged file(s) become a new commit on HEAD.");
  EXPECT_EQ(detached->ref_movements[0].ref, "HEAD");
}

TEST_F(PlanBuilder, ATreeIdThatIsNoFullIdRunsNoGitCommand) {
  // The builder only checks "expectedTree"; a message-only amend takes its tree elsewhere.
  ParameterMap params = commit_params();
  params["messageOnly"] = "true";
  params["messageOnlyIndexTree"] = std::string(39, 'a');
  git_.clear_calls();
  auto preview = plan(OperationType::Amend, params);
  ASSERT_OK(preview);
  EXPECT_EQ(
      preview->preconditions.back(),
      (Precondition{"The staged index still matches the tree captured by the caller", false}));
  for (const auto& call : testing::probe_calls(git_))
    EXPECT_NE(call.front(), "diff-index") << "no Git child for a malformed tree id";

  params["messageOnlyIndexTree"] = tree();
  auto matching = plan(OperationType::Amend, params);
  ASSERT_OK(matching);
  EXPECT_TRUE(matching->preconditions.back().satisfied);
  EXPECT_THAT(testing::probe_calls(git_), ::testing::Contains(testing::Args{
                                              "diff-index", "--cached", "--quiet", tree(), "--"}));
}

TEST_F(PlanBuilder, AnAmendIsCautionOnlyOncePublished) {
  ParameterMap params = commit_params();
  auto unpublished = plan(OperationType::Amend, params);
  ASSERT_OK(unpublished);
  EXPECT_EQ(unpublished->preconditions[0],
            (Precondition{"Staged changes exist (or amending the tip commit)", true}));
  EXPECT_EQ(unpublished->preconditions[1],
            (Precondition{"HEAD resolves to a commit that can be amended", true}));
  EXPECT_EQ(unpublished->risk_level, RiskLevel::Safe);
  EXPECT_EQ(unpublished->summary,
            "The tip commit will be replaced by a new commit with the staged changes.");
  EXPECT_EQ(unpublished->checkpoint_scope, "No checkpoint (safe operation)");
  EXPECT_EQ(unpublished->rollback_plan.limitations, kSafeLimitation);

  repo_.git({"update-ref", "refs/remotes/origin/main", head_});
  repo_.write(".git/hooks/pre-commit", "#!/bin/sh\n");
  auto published = plan(OperationType::Amend, params);
  ASSERT_OK(published);
  EXPECT_EQ(published->risk_level, RiskLevel::Caution);
  EXPECT_THAT(
      published->provider_policy_warnings,
      ElementsAre("The tip commit is already reachable from refs/remotes/origin/main; "
                  "amending rewrites published history and needs a force push to publish.",
                  "1 repo hook(s) exist in .git/hooks. They do NOT run during app-driven "
                  "commits (the app uses git commit-tree; terminal commits are untouched)."));
  EXPECT_EQ(published->rollback_plan,
            (RollbackPlan{true,
                          std::nullopt,
                          std::nullopt,
                          {"Restore the pre-commit checkpoint from the Activity center"},
                          std::nullopt}));
  EXPECT_EQ(published->checkpoint_scope,
            "Light checkpoint: refs, HEAD, index metadata, staged + working patches");
}

TEST_F(PlanBuilder, ACommitOntoANewBranch) {
  repo_.git({"branch", "taken"});
  ParameterMap params = commit_params();
  params["newBranchName"] = " taken ";
  auto preview = plan(OperationType::Commit, params);
  ASSERT_OK(preview);
  EXPECT_EQ(preview->preconditions.back(),
            (Precondition{"Branch \"taken\" does not already exist", false}));
  EXPECT_EQ(preview->risk_level, RiskLevel::Caution);
  EXPECT_EQ(preview->ref_movements,
            (std::vector<RefMovement>{{"refs/heads/taken", std::nullopt, std::nullopt}}));
  EXPECT_EQ(preview->summary, "0 staged file(s) become a new commit on a new branch named taken.");
  EXPECT_EQ(preview->exact_commands.size(), 3u);
  EXPECT_TRUE(preview->rollback_plan.available);

  params["newBranchName"] = "fresh";
  auto fresh = plan(OperationType::Commit, params);
  ASSERT_OK(fresh);
  EXPECT_TRUE(fresh->preconditions.back().satisfied);
}

TEST_F(PlanBuilder, StagingByPathsAndBySelection) {
  auto one = plan(OperationType::Stage, {{"paths", "a.txt"}});
  ASSERT_OK(one);
  EXPECT_EQ(one->summary, "stage 1 selected file.");
  EXPECT_EQ(
      one->preconditions,
      (std::vector<Precondition>{{"None of the selected files is conflicted", true}}));
  EXPECT_EQ(one->working_tree_implication,
            "Only the Git index changes; your working-tree files stay as they are.");
  EXPECT_EQ(one->risk_level, RiskLevel::Safe);
  EXPECT_EQ(one->simulation_confidence, SimulationConfidence::Deterministic);
  EXPECT_EQ(one->confidence, Confidence::Confirmed);
  EXPECT_EQ(one->rollback_plan, RollbackPlan{});
  EXPECT_THAT(one->ref_movements, IsEmpty());
  auto two = plan(OperationType::Unstage, {{"paths", "a.txt,b.txt"}});
  ASSERT_OK(two);
  EXPECT_EQ(two->summary, "unstage 2 selected files.");

  // Three changes far apart make three hunks of the staged diff.
  std::string lines;
  for (int i = 0; i < 30; ++i) lines += "line " + std::to_string(i) + "\n";
  repo_.commit("lines", "f.txt", lines);
  std::string changed = lines;
  for (const char* at : {"line 1\n", "line 15\n", "line 28\n"}) {
    const std::size_t pos = changed.find(at);
    changed.insert(pos, "new\n");
  }
  repo_.write("f.txt", changed);
  repo_.git({"add", "f.txt"});
  auto diff = git::ops::file_diff_default(ctx(), "f.txt", true);
  ASSERT_OK(diff);
  ASSERT_EQ(diff->hunks.size(), 3u);
  const git::PartialDiffMutationRequest request{
      "f.txt", true, diff->state_token, {{"h0", {}}, {"h1", {}}, {"h2", {}}}};
  auto partial = plan(OperationType::Unstage, {{"partialDiff", json::to_json(request)}});
  ASSERT_OK(partial);
  EXPECT_EQ(partial->summary, "unstage the selected changes in f.txt.");
  EXPECT_EQ(
      partial->preconditions,
      (std::vector<Precondition>{
          {"The selected diff still matches the index and working tree you reviewed", true}}));
  EXPECT_EQ(partial->working_tree_implication,
            "Only the Git index changes; your working-tree file stays as it is.");
}

TEST_F(PlanBuilder, DiscardIsDestructiveWithTheStandardCapsule) {
  repo_.write("a.txt", "changed\n");
  repo_.write("new.txt", "n\n");
  auto preview = plan(OperationType::Discard, {{"paths", "new.txt,a.txt"}});
  ASSERT_OK(preview);
  EXPECT_EQ(preview->risk_level, RiskLevel::Destructive);
  EXPECT_THAT(preview->preconditions, IsEmpty());
  // The untracked file is removed, not overwritten.
  EXPECT_THAT(preview->files_overwritten, ElementsAre("a.txt"));
  EXPECT_THAT(preview->files_deleted, ElementsAre("new.txt"));
  EXPECT_EQ(preview->summary,
            "Uncommitted changes on the selected paths are discarded, and new files are deleted.");
  EXPECT_EQ(preview->working_tree_implication,
            "The selected file content reverts to the Git index version. Changes are preserved "
            "in the checkpoint's patches.");
  EXPECT_EQ(preview->rollback_plan,
            (RollbackPlan{true,
                          std::nullopt,
                          std::nullopt,
                          {"Re-apply the discarded changes from the checkpoint patch",
                           "Restore the deleted files from the checkpoint's untracked archive"},
                          std::nullopt}));
  EXPECT_EQ(preview->checkpoint_scope,
            "Standard capsule: refs, HEAD, index, staged + working patches, untracked archive, "
            "bundle");
  EXPECT_EQ(preview->confidence, Confidence::Confirmed);
  EXPECT_THAT(preview->provider_policy_warnings, IsEmpty()) << "every file fits the archive";
  EXPECT_THAT(preview->exact_commands,
              ElementsAre("git restore --worktree -- a.txt", "git clean -f -d -- new.txt"));
}

TEST_F(PlanBuilder, ADiscardWithTheStagedSideRevertsToHeadAndSaysTheIndexComesBack) {
  repo_.write("a.txt", "staged\n");
  repo_.write("n.txt", "new staged\n");
  repo_.git({"add", "a.txt", "n.txt"});
  auto preview = plan(OperationType::Discard, {{"paths", "a.txt,n.txt"}, {"includeStaged", "true"}});
  ASSERT_OK(preview);
  // The staged new file is gone after the discard: deleted, not overwritten.
  EXPECT_THAT(preview->files_overwritten, ElementsAre("a.txt"));
  EXPECT_THAT(preview->files_deleted, ElementsAre("n.txt"));
  EXPECT_EQ(preview->working_tree_implication,
            "The selected file content reverts to the HEAD version, in the index and the working "
            "tree. Changes are preserved in the checkpoint's patches and its copy of the index.");
  EXPECT_THAT(preview->rollback_plan.steps,
              ElementsAre("Re-apply the discarded changes from the checkpoint patch",
                          "Restore the index from the checkpoint"));
}

TEST_F(PlanBuilder, ADiscardNamesAnUntrackedFileTooLargeForTheCheckpointArchive) {
  // The capture's own selection: one file over the archive's per-file limit, made sparse so
  // the test writes no data.
  repo_.write("junk/small.txt", "kept\n");
  repo_.write("junk/huge.bin", "");
  std::filesystem::resize_file(repo_.root() / "junk/huge.bin", 33554433);
  repo_.write("other/huge.bin", "");
  std::filesystem::resize_file(repo_.root() / "other/huge.bin", 33554433);

  auto preview = plan(OperationType::Discard, {{"paths", "junk"}});
  ASSERT_OK(preview);
  EXPECT_THAT(preview->provider_policy_warnings,
              ElementsAre("1 file(s) are deleted without a copy in the checkpoint: junk/huge.bin"));
}

TEST_F(PlanBuilder, ADiscardNamesTheFilesItsCheckpointWillNotKeep) {
  std::vector<std::vector<std::string>> asked;
  std::vector<std::string> omitted;
  for (int i = 0; i < 12; ++i) omitted.push_back("big" + std::to_string(i) + ".bin");
  orchestrator_->set_capsule_archive_omissions(
      [&](const git::GitContext&, const std::vector<std::string>& paths,
          checkpoint::UntrackedScope) -> Result<std::vector<std::string>> {
        asked.push_back(paths);
        return omitted;
      });
  repo_.write("a.txt", "changed\n");
  repo_.write("junk/x.bin", "x\n");

  auto tracked_only = plan(OperationType::Discard, {{"paths", "a.txt"}});
  ASSERT_OK(tracked_only);
  EXPECT_THAT(asked, IsEmpty()) << "nothing untracked is deleted";

  auto preview = plan(OperationType::Discard, {{"paths", "a.txt,junk"}});
  ASSERT_OK(preview);
  EXPECT_THAT(asked, ElementsAre(std::vector<std::string>{"junk"}));
  EXPECT_THAT(preview->provider_policy_warnings,
              ElementsAre("12 file(s) are deleted without a copy in the checkpoint: big0.bin, "
                          "big1.bin, big2.bin, big3.bin, big4.bin, big5.bin, big6.bin, big7.bin, "
                          "big8.bin, big9.bin"));
  EXPECT_EQ(preview->risk_level, RiskLevel::Destructive);
  EXPECT_EQ(preview->working_tree_implication,
            "The selected file content reverts to the Git index version. Changes are preserved "
            "in the checkpoint's patches. Deleted new files are preserved in the checkpoint's "
            "untracked archive, except the 12 named in the warning.");

  omitted.clear();
  auto kept = plan(OperationType::Discard, {{"paths", "junk"}});
  ASSERT_OK(kept);
  EXPECT_THAT(kept->provider_policy_warnings, IsEmpty());
  EXPECT_EQ(deleted_without_copy_warning({"one"}),
            "1 file(s) are deleted without a copy in the checkpoint: one");
}

}  // namespace
}  // namespace vnt::orchestrator

namespace vnt::orchestrator {
namespace {

// In Safe Mode the runner switches the repository's programs off; the preview says so, and
// is otherwise the preview outside Safe Mode.
TEST_F(PlanBuilder, APreviewInSafeModeSaysThatTheRepositorysFiltersAreOff) {
  repo_.write("a.txt", "changed\n");
  git::GitContext safe = ctx();
  safe.safe_mode = true;
  for (auto [type, params] :
       {std::pair{OperationType::Stage, ParameterMap{{"paths", "a.txt"}}},
        std::pair{OperationType::Reset, ParameterMap{{"mode", "hard"}}}}) {
    auto outside = plan(type, params);
    auto inside = orchestrator_->build_preview(safe, type, "the intent", params);
    ASSERT_OK(outside);
    ASSERT_OK(inside);
    ASSERT_FALSE(inside->provider_policy_warnings.empty());
    EXPECT_THAT(inside->provider_policy_warnings.back(),
                ::testing::StartsWith("Safe Mode: this repository's filters (clean, smudge and "
                                      "process), hooks, merge drivers and signature programs "
                                      "are switched off for this operation"));
    for (const std::string& warning : outside->provider_policy_warnings)
      EXPECT_THAT(warning, Not(HasSubstr("Safe Mode")));
    OperationPreview without = *inside;
    without.provider_policy_warnings.pop_back();
    EXPECT_EQ(json::to_json(without), json::to_json(*outside));
  }
}

}  // namespace
}  // namespace vnt::orchestrator
