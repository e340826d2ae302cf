// How the decisions of several policies combine into one outcome, and what evaluation does
// with policies it cannot read.
#include "engine_fixture.h"

namespace vnt::policy {
namespace {

using testing::decisions_of;
using testing::describe;
using testing::EngineTest;
using testing::kOnMain;
using testing::policy;

const ParameterMap kDeleteMain{{"name", "main"}};
constexpr std::string_view kProtect = R"({"rules":["protected-branches"]})";
// Names the same rule as kProtect with a weaker effect, so that two policies can compete for one
// rule.
constexpr std::string_view kProtectAsWarning =
    R"({"rules":[{"id":"protected-branches","effect":"warning"}]})";

// Carries the id, name, source, scope and lock that the engine gives the organization policy it
// loads from settings, so these cases match what a stored policy would yield.
LocalPolicy organization(std::string_view document) {
  LocalPolicy org = policy("org-signed", document, PolicyScope::Organization, true);
  org.name = "Organization policy (signed)";
  org.source = "org-signed";
  return org;
}

// Fixes the operation, parameters and branch so that the policies are the sole variable. The order
// of the vector stands for load order.
PolicyEvaluation delete_main(const std::vector<LocalPolicy>& policies) {
  return detail::evaluate_policies(policies, OperationType::BranchDelete, kDeleteMain, kOnMain);
}

TEST(Evaluation, OneDecisionCarriesThePolicyAndTheRule) {
  LocalPolicy local = policy("pol-7", kProtect, PolicyScope::Team);
  auto evaluation = delete_main({local});
  ASSERT_TRUE(std::holds_alternative<Block>(evaluation)) << describe(evaluation);
  // Compares the whole decision. The name and source come from the "Policy " and "local:" prefixes
  // in policy(), and the last field is empty because no other policy names the rule.
  EXPECT_EQ(std::get<Block>(evaluation).decisions,
            (std::vector<PolicyDecision>{{"pol-7", "Policy pol-7", "protected-branches",
                                          PolicyEffect::Blocking,
                                          R"(deleting the protected branch "main" is blocked)",
                                          "local:pol-7", PolicyScope::Team, std::nullopt}}));
}

TEST(Evaluation, NoPoliciesAllow) { EXPECT_EQ(describe(delete_main({})), "allow"); }

TEST(Evaluation, TheOrganizationSupersedesLocalPolicies) {
  auto two = decisions_of(delete_main({organization(kProtect), policy("l1", kProtectAsWarning)}));
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(two[0].policy_id, "org-signed");
  EXPECT_EQ(two[0].effect, PolicyEffect::Blocking);
  // The note counts the losing policies for this rule and switches from "policy" to "policies" at
  // two, as the second half checks.
  EXPECT_EQ(two[0].precedence_note, "supersedes 1 lower-precedence policy");

  // Loaded last but still first: a local policy cannot outrank the organization.
  auto three = decisions_of(delete_main({policy("l1", kProtectAsWarning, PolicyScope::Organization),
                                         policy("l2", kProtect), organization(kProtect)}));
  // l1 ties with the organization policy on scope and comes first in the list, but it is not
  // locked. l2 falls behind on its Repository scope. Both count in the note.
  ASSERT_EQ(three.size(), 1u);
  EXPECT_EQ(three[0].policy_id, "org-signed");
  EXPECT_EQ(three[0].precedence_note, "supersedes 2 lower-precedence policies");
}

TEST(Evaluation, PrecedenceIsScopeThenLockThenLoadOrder) {
  struct Case {
    std::string name;
    std::vector<LocalPolicy> policies;
    std::string winner;
  };
  // In the first four cases the winner has the weaker effect, so precedence and not severity
  // settles a contest over one rule. The first case pits a locked Repository policy against an
  // unlocked Team one: Team wins, so scope is compared before the lock.
  const std::vector<Case> cases = {
      {"lower scope value wins",
       {policy("repo", kProtect, PolicyScope::Repository, true),
        policy("team", kProtectAsWarning, PolicyScope::Team)},
       "team"},
      {"workspace over repository",
       {policy("repo", kProtect), policy("ws", kProtectAsWarning, PolicyScope::Workspace)},
       "ws"},
      {"locked wins among equal scopes",
       {policy("first", kProtect), policy("second", kProtectAsWarning, PolicyScope::Repository, true)},
       "second"},
      {"then load order",
       {policy("first", kProtectAsWarning), policy("second", kProtect)}, "first"},
      {"load order among locked ones",
       {policy("first", kProtect, PolicyScope::Team, true),
        policy("second", kProtectAsWarning, PolicyScope::Team, true)},
       "first"},
  };
  for (const Case& c : cases) {
    auto decisions = decisions_of(delete_main(c.policies));
    // Two policies name the rule but one decision must remain; the check also guards the index
    // below.
    ASSERT_EQ(decisions.size(), 1u) << c.name;
    EXPECT_EQ(decisions[0].policy_id, c.winner) << c.name;
    EXPECT_EQ(decisions[0].precedence_note, "supersedes 1 lower-precedence policy") << c.name;
  }
}

TEST(Evaluation, RuleEntriesAreReadLeniently) {
  struct Case {
    std::string name;
    std::string document;
    std::string expected;
  };
  const std::string blocked = R"(block: protected-branches=deleting the protected branch "main" is blocked)";
  // The description still says "is blocked" because the rule supplies that text whatever the
  // effect. Only the prefix, taken from the variant, changes.
  const std::string warned = R"(warn: protected-branches=deleting the protected branch "main" is blocked)";
  // A bad entry loses its own say and leaves the rest standing. "Warning" with a capital is not a
  // known effect, so the rule keeps its blocking default. In the mixed array the first six
  // elements are skipped and the seventh, a plain rule name, blocks. A document that is not an
  // object with a `rules` array acts as if it had no rules.
  const std::vector<Case> cases = {
      {"first entry wins", R"({"rules":["protected-branches",{"id":"protected-branches","effect":"warning"}]})", blocked},
      {"first entry wins, object first", R"({"rules":[{"id":"protected-branches","effect":"warning"},"protected-branches"]})", warned},
      {"unknown effect keeps the default", R"({"rules":[{"id":"protected-branches","effect":"Warning"}]})", blocked},
      {"effect of the wrong kind", R"({"rules":[{"id":"protected-branches","effect":1}]})", blocked},
      {"advisory counts as a warning", R"({"rules":[{"id":"protected-branches","effect":"advisory"}]})", warned},
      {"approval", R"({"rules":[{"id":"protected-branches","effect":"approval-required"}]})",
       R"(approval: protected-branches=deleting the protected branch "main" is blocked)"},
      {"elements of other kinds are skipped", R"({"rules":[5,null,["protected-branches"],{"id":7},{"id":"no-such-rule"},"nope","protected-branches"]})", blocked},
      {"unknown members are ignored", R"({"rules":[{"id":"protected-branches","note":"x"}],"extra":1})", blocked},
      {"empty rules", R"({"rules":[]})", "allow"},
      {"rules not an array", R"({"rules":{"id":"protected-branches"}})", "allow"},
      {"rules as text", R"({"rules":"protected-branches"})", "allow"},
      {"document is an array", R"([{"rules":["protected-branches"]}])", "allow"},
      {"document is a number", "3", "allow"},
      {"no rules member", "{}", "allow"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(delete_main({policy("p", c.document)})), c.expected) << c.name;
  }
}

TEST(Evaluation, DecisionsComeInRuleOrderAndTheHeaviestEffectDecides) {
  // "master" is protected just as "main" is, with no branch list in the policy.
  const PolicyContext on_master{"master", std::nullopt, std::nullopt};
  auto forced = detail::evaluate_policies(
      {policy("p", R"({"rules":["protected-branches","disallow-unconditional-force-push"]})")},
      OperationType::ForcePush, {}, on_master);
  // Both rules block, since a force push without parameters counts as unconditional. The document
  // lists protected-branches first, yet its decision comes second: the decisions follow the sorted
  // rule ids, not the document.
  EXPECT_EQ(describe(forced),
            "block: disallow-unconditional-force-push=force push without a lease basis is "
            "refused (unconditional) | protected-branches=force-pushing the protected branch "
            "\"master\" is blocked");

  // The approval of the simulation rule is dropped in favour of the block.
  auto reset = detail::evaluate_policies(
      {policy("p", R"({"rules":["require-simulation-for-destructive","protected-branches"]})")},
      OperationType::Reset, {{"mode", "hard"}}, kOnMain);
  // The outcome keeps just the decisions of the effect that won, so a caller does not see here
  // that an approval would have been needed too.
  EXPECT_EQ(describe(reset),
            R"(block: protected-branches=hard reset on the protected branch "main" is blocked)");

  // An approval outweighs a warning, which is dropped.
  auto rebase = detail::evaluate_policies(
      {policy("p", R"({"rules":[{"id":"restrict-no-verify","effect":"warning"},)"
                   R"("require-simulation-for-destructive"]})")},
      OperationType::Rebase, {{"noVerify", "true"}},
      PolicyContext{"feature", "origin/feature", std::nullopt});
  // The noVerify parameter sets off restrict-no-verify, which this document lowers to a warning,
  // while the rebase itself needs approval.
  EXPECT_EQ(describe(rebase),
            "approval: require-simulation-for-destructive=destructive or history-rewriting "
            "operation requires a simulated preview or an explicit override");

  // Warnings and advisories travel together, in rule order.
  auto commit = detail::evaluate_policies(
      {policy("p", R"({"rules":["require-commit-signing",)"
                   R"({"id":"commit-message-convention","effect":"advisory"}]})")},
      OperationType::Commit, {{"message", "wip"}}, kOnMain);
  // Warn is the one variant here that mixes two effects, so each decision must keep its own. "wip"
  // breaks the message convention, and that rule sorts before require-commit-signing although the
  // document names it second. decisions_of accepts every variant, so it can run before the type is
  // checked.
  auto warned = decisions_of(commit);
  ASSERT_TRUE(std::holds_alternative<Warn>(commit));
  ASSERT_EQ(warned.size(), 2u);
  EXPECT_EQ(warned[0].rule_id, "commit-message-convention");
  EXPECT_EQ(warned[0].effect, PolicyEffect::Advisory);
  EXPECT_EQ(warned[1].rule_id, "require-commit-signing");
  EXPECT_EQ(warned[1].effect, PolicyEffect::Warning);
}

// Through the database: the engine loads what is stored and never fails.
TEST_F(EngineTest, EvaluateWithNothingStoredAllows) {
  EXPECT_EQ(describe(engine().evaluate(OperationType::BranchDelete, kDeleteMain, kOnMain)),
            "allow");
}

TEST_F(EngineTest, OrganizationRulesHoldWhateverIsWrongWithTheLocalPolicies) {
  // The organization policy lives in settings, apart from the local_policies rows that are broken
  // below. Of those four rows the first is readable; the others fail on their JSON, on the capital
  // in "Team" and on text in `locked`.
  set_cloud_policy(R"({"rules":["protected-branches"]})", std::nullopt);
  add_local_policy("warn-only", "repository", R"({"rules":["require-commit-signing"]})");
  add_local_policy("corrupt", "repository", "{not json", "0", "2026-02-01T00:00:00Z");
  add_local_policy("bad-scope", "Team", "{}", "0", "2026-03-01T00:00:00Z");
  add_local_policy("bad-locked", "team", R"({"rules":[{"id":"protected-branches","effect":"advisory"}]})",
                   "'yes'", "2026-04-01T00:00:00Z");

  // One bad row fails the whole strict load, while evaluate carries on with what it can read.
  // Callers that need to know about corrupt rows must use load_policies or list_policies.
  EXPECT_FALSE(engine().load_policies());
  auto deleted = engine().evaluate(OperationType::BranchDelete, kDeleteMain, kOnMain);
  ASSERT_TRUE(std::holds_alternative<Block>(deleted)) << describe(deleted);
  EXPECT_EQ(decisions_of(deleted)[0].policy_id, "org-signed");
  // The row with the bad `locked` value also names protected-branches. Had it been loaded, the
  // note would report one superseded policy, so the empty note proves that the row was left out.
  EXPECT_EQ(decisions_of(deleted)[0].precedence_note, std::nullopt);
  // The readable local policy still counts.
  EXPECT_EQ(describe(engine().evaluate(OperationType::Commit, {{"message", "x"}}, kOnMain)),
            "warn: require-commit-signing=the commit is not signed");

  // Without the table no local policy can be read, so the strict load fails, yet the organization
  // policy must go on blocking.
  sql("DROP TABLE local_policies");
  auto listed = engine().load_policies();
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().what_happened, "cannot load policies: no such table: local_policies");
  EXPECT_TRUE(std::holds_alternative<Block>(
      engine().evaluate(OperationType::BranchDelete, kDeleteMain, kOnMain)));
}

TEST_F(EngineTest, ACorruptLocalPolicyAloneLeavesEvaluationAllowing) {
  // The text breaks off before its closing brackets but already names a rule that would block this
  // deletion. The "allow" below shows that nothing is salvaged from a document that fails to
  // parse.
  add_local_policy("corrupt", "repository", R"({"rules":["protected-branches")");
  EXPECT_FALSE(engine().list_policies());
  EXPECT_EQ(describe(engine().evaluate(OperationType::BranchDelete, kDeleteMain, kOnMain)),
            "allow");
}

TEST_F(EngineTest, HookForwardsToTheEngine) {
  add_local_policy("l1", "workspace", std::string(kProtect));
  EnginePolicyHook hook(engine());
  // Calling through the base reference checks that the hook really overrides the interface and
  // does not merely have a method of the same name.
  PolicyHook& installed = hook;
  auto evaluation = installed.evaluate(OperationType::BranchDelete, kDeleteMain, kOnMain);
  ASSERT_TRUE(std::holds_alternative<Block>(evaluation));
  // The stored text "workspace" has to come back as the enum value, and the source column
  // unchanged.
  EXPECT_EQ(decisions_of(evaluation)[0].scope, PolicyScope::Workspace);
  EXPECT_EQ(decisions_of(evaluation)[0].source, "local:l1");
}

}  // namespace
}  // namespace vnt::policy
