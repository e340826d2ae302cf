// The intent engine resolving against a catalogued repository with the core's own preview as
// its planner.
#include <gtest/gtest.h>

#include <string>

#include "app_core_fixture.h"
#include "assistant/intent_planner.h"
#include "vantorel/app-core/operations.h"
#include "vantorel/app-core/repositories.h"
#include "vantorel/intent-engine/intent-engine.h"

namespace vnt::core {
namespace {

using ::vnt::testing::GitRepo;
using ::vnt::testing::run_process;

// Strips line endings from the back, so "abc\r\n" becomes "abc". The empty check comes first in
// the condition because back() on an empty string is undefined.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

class IntentPlannerTest : public testing::AppCoreTest {};

TEST_F(IntentPlannerTest, ResolvedIntentsCarryTheCoresOwnPreviews) {
  // A clone whose last pull left ORIG_HEAD at the pre-pull tip, and a branch deleted since.
  GitRepo upstream;
  const std::string before = upstream.commit("first", "a.txt", "one\n");
  const auto clone_dir = dir_ / "clone";
  ASSERT_EQ(run_process({"git", "clone", "-q", upstream.root().string(), clone_dir.string()}, {},
                        upstream.env())
                .exit_code,
            0);
  GitRepo clone = GitRepo::adopt(clone_dir);
  // This commit has to come after the clone, or the pull below would have nothing to fast-forward
  // and HEAD would not move from the first commit to the second.
  upstream.commit("second", "a.txt", "two\n");
  clone.git({"pull", "-q", "--ff-only"});
  const std::string after = clone.head();
  // The branch is made at the pre-pull commit, not at HEAD, so a recovery that merely used the
  // current tip would fail the checks on its target.
  clone.git({"branch", "feature/login", before});
  clone.git({"branch", "-q", "-D", "feature/login"});

  AppCore& core = start(system_git("/usr/bin/git"));
  auto added = core.repositories().catalogue_add(clone_dir.string());
  ASSERT_OK(added);
  auto resolved = core.resolve_repository(added->id);
  ASSERT_OK(resolved);
  CoreIntentPlanner planner(core, resolved->repository);
  // The deleted branch and its tip are passed in by hand, so this test does not depend on recorded
  // flight events.
  const intent::IntentContext context = intent::IntentContext::gather(
      resolved->context, {{"refs/heads/feature/login", before}});
  ASSERT_TRUE(context.failed_probes.empty());

  auto undo = intent::resolve_intent(resolved->context, "Undo the last pull.", context, planner);
  ASSERT_OK(undo);
  ASSERT_TRUE(undo->has_value());
  const intent::IntentResolution& reset = **undo;
  EXPECT_EQ(reset.parameters, (orchestrator::ParameterMap{{"mode", "hard"}, {"target", before}}));
  // Planning the same reset directly, with the parameters the engine chose, gives the value that
  // the engine's preview must equal in full.
  auto direct = core.operations().build_intent_preview(*resolved, OperationType::Reset, reset.parameters);
  ASSERT_OK(direct);
  EXPECT_EQ(reset.preview, *direct);
  EXPECT_EQ(reset.preview.intent, "intent");
  EXPECT_EQ(reset.preview.operation_type, OperationType::Reset);
  // The catalogue rates the intent as what it plans: a destructive hard reset.
  EXPECT_EQ(reset.preview.risk_level, RiskLevel::Destructive);
  EXPECT_EQ(reset.preview.risk_level, intent::match_intent("Undo the last pull.")->risk_level);
  ASSERT_EQ(reset.preview.ref_movements.size(), 1u);
  // The names cross over here: the reset starts from the pulled tip, held in after, and ends at
  // the pre-pull commit, held in before.
  EXPECT_EQ(reset.preview.ref_movements[0].before, after);
  EXPECT_EQ(reset.preview.ref_movements[0].after, before);

  auto recover =
      intent::resolve_intent(resolved->context, "recover the branch I deleted", context, planner);
  ASSERT_OK(recover);
  ASSERT_TRUE(recover->has_value());
  EXPECT_EQ((*recover)->preview.operation_type, OperationType::BranchCreate);
  ASSERT_EQ((*recover)->preview.ref_movements.size(), 1u);
  EXPECT_EQ((*recover)->preview.ref_movements[0].ref, "refs/heads/feature/login");
  EXPECT_EQ((*recover)->preview.ref_movements[0].after, before);

  // A refusal of the plan builder is the resolution's error, unchanged.
  const orchestrator::ParameterMap bad_commit = {{"oids", "deadbee"}};
  // The direct call supplies the expected error, so the comparison below covers the whole error
  // without spelling out its text.
  auto refused_directly = core.operations().build_intent_preview(*resolved, OperationType::CherryPick, bad_commit);
  ASSERT_FALSE(refused_directly);
  auto refused = intent::resolve_intent(
      resolved->context, "bring a commit from another branch deadbee", context, planner);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), refused_directly.error());

  // Nothing was planned into the journal, and the repository did not move.
  EXPECT_TRUE(rows("SELECT id FROM operations").empty());
  // rev-parse ends its output with a newline, which has to go before the comparison with the
  // stored tip.
  EXPECT_EQ(trimmed(clone.git({"rev-parse", "HEAD"})), after);
}

}  // namespace
}  // namespace vnt::core
