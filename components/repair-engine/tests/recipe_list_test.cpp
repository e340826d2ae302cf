#include "vantorel/repair-engine/recipes.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "vantorel/json/json.h"
#include "vantorel/repair-engine/recipes_json.h"

namespace vnt::repair_engine {
namespace {

TEST(RecipeList, HoldsTheEightRecipesInOrderWithTheirSharedValues) {
  const auto recipes = recipe_catalogue();
  std::vector<std::string> ids;
  for (const RepairRecipe& r : recipes) {
    ids.push_back(r.id);
    EXPECT_EQ(r.version, "1.0.0") << r.id;
    EXPECT_EQ(r.required_confidence, Confidence::High) << r.id;
    EXPECT_EQ(r.simulation_strategy, SimulationConfidence::Deterministic) << r.id;
    EXPECT_FALSE(r.steps.empty()) << r.id;
  }
  EXPECT_EQ(ids, (std::vector<std::string>{
                     "repair-index-rebuild", "stale-lock-quarantine", "interrupted-merge-recovery",
                     "interrupted-rebase-recovery", "deleted-branch-recovery",
                     "detached-head-preservation", "moved-worktree-repair",
                     "invalid-upstream-repair"}));
}

TEST(RecipeList, LookupMatchesExactBytesOnly) {
  auto found = recipe_by_id("repair-index-rebuild");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->title, "Rebuild a corrupt index preserving staged intent");
  EXPECT_EQ(found->preconditions.size(), 3u);
  EXPECT_EQ(found->steps.size(), 3u);
  EXPECT_EQ(found->checkpoint_policy, CheckpointPolicy::Standard);
  for (std::string_view wrong :
       {"Repair-Index-Rebuild", " repair-index-rebuild", "repair-index-rebuild ", "repair-index",
        ""})
    EXPECT_FALSE(recipe_by_id(wrong)) << "[" << wrong << "]";
  EXPECT_FALSE(recipe_by_id(std::string_view("repair-index-rebuild\0", 21)));

  const VntError refused = unknown_recipe_error("nope");
  EXPECT_EQ(refused.code, "VNT-OPERATION-0002");
  EXPECT_EQ(refused.what_happened, "unknown repair recipe \"nope\"");
}

TEST(RecipeSteps, DescribeEveryKind) {
  struct Case {
    RepairStepKind step;
    std::string_view name;
    std::string_view text;
  };
  const Case cases[] = {
      {{steps::ReadParse{"process evidence (ps scan)"}}, "read-parse", "read process evidence (ps scan)"},
      {{steps::CopyQuarantine{"<lock file>"}}, "copy-quarantine", "quarantine <lock file>"},
      {{steps::CreateTempRef{"refs/x", "HEAD"}}, "create-temp-ref", "git update-ref refs/x HEAD"},
      {{steps::RunApprovedGit{{"merge", "--abort"}, true}}, "run-approved-git", "git merge --abort"},
      {{steps::RestoreFromCapsule{{"index", "refs"}}}, "restore-from-capsule",
       "restore index, refs from capsule"},
      {{steps::RebuildDerivedCache{"commit-graph"}}, "rebuild-derived-cache", "rebuild commit-graph"},
      {{steps::UpdateRefCompareSwap{"refs/heads/a", "abc"}}, "update-ref-compare-swap",
       "git update-ref refs/heads/a abc <current>"},
      {{steps::VerifyObject{"<tip>"}}, "verify-object", "git cat-file -t <tip>"},
      {{steps::ReconstructIndex{false}}, "reconstruct-index", "git read-tree HEAD"},
      {{steps::ReconstructIndex{true}}, "reconstruct-index", "git read-tree HEAD + re-stage intent"},
      {{steps::WorktreeRepair{}}, "worktree-repair", "git worktree repair"},
      {{steps::PromptUser{"close the editor"}}, "prompt-user", "prompt: close the editor"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.step.name(), c.name);
    EXPECT_EQ(c.step.describe(), c.text) << c.name;
  }
}

TEST(RecipeView, StepsArePendingRecordsAndPostconditionsCarryNoVerdict) {
  const std::vector<Precondition> given = {{"second", false}, {"first", true}};
  const RepairRecipeView view = recipe_view(*recipe_by_id("repair-index-rebuild"), given);
  EXPECT_EQ(view.preconditions, given);
  ASSERT_EQ(view.steps.size(), 3u);
  const char* types[] = {"read-parse", "copy-quarantine", "reconstruct-index"};
  const char* commands[] = {"read staged path list (recoverable intent)", "quarantine index",
                            "git read-tree HEAD + re-stage intent"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(view.steps[i].sequence, i + 1);
    EXPECT_EQ(view.steps[i].step_type, types[i]);
    EXPECT_EQ(view.steps[i].status, StepStatus::Pending);
    EXPECT_EQ(view.steps[i].redacted_command, commands[i]);
    EXPECT_EQ(view.steps[i].cancellation_behavior, CancellationBehavior::SafeBeforeStart);
  }

  const std::string text = json::to_json(view);
  EXPECT_EQ(text.rfind(R"({"id":"repair-index-rebuild","version":"1.0.0","title":)", 0), 0u);
  EXPECT_NE(text.find(R"("applicableCategories":["index"],"requiredConfidence":"high",)"
                      R"("preconditions":[{"description":"second","satisfied":false},)"
                      R"({"description":"first","satisfied":true}],)"
                      R"("requiredRecoverySources":["local-data","capsule"],)"
                      R"("checkpointPolicy":"standard","simulationStrategy":"deterministic",)"
                      R"("steps":[{"sequence":1,"stepType":"read-parse","status":"pending",)"
                      R"j("redactedCommand":"read staged path list (recoverable intent)",)j"
                      R"("cancellationBehavior":"safe-before-start"},)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("postconditions":[{"description":"git status parses the new index"},)"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("passed"), std::string::npos);
}

TEST(RecipeView, ShowsPlaceholdersAsTheyStand) {
  const RepairRecipeView view = recipe_view(*recipe_by_id("deleted-branch-recovery"), {});
  ASSERT_EQ(view.steps.size(), 2u);
  EXPECT_EQ(view.steps[0].redacted_command, "git cat-file -t <tip>");
  EXPECT_EQ(view.steps[1].redacted_command, "git branch <name> <tip>");
}

}  // namespace
}  // namespace vnt::repair_engine
