/*
 * Tests how the orchestrator consults a policy hook about a planned operation and writes the
 * answer into its preview. evaluate_policies gathers the branch, upstream and author email, passes
 * them to the hook, then adds a text for each decision to the preview's warnings and raises the
 * risk if the answer is a block. Most tests use a hook with a canned answer that records the
 * context it was given. The last one runs the real policy engine over a policy row in the same
 * app.db.
 */
#include <gmock/gmock.h>

#include "orchestrator_test_support.h"
#include "vantorel/policy-engine/policy-engine.h"

namespace vnt::orchestrator {
namespace {

using ::testing::ElementsAre;
using testing::ProbeTest;
using testing::TempDir;

// Answers with a fixed outcome and keeps the context it was given.
class ConsultedHook : public policy::PolicyHook {
 public:
  explicit ConsultedHook(policy::PolicyEvaluation answer) : answer_(std::move(answer)) {}
  // The type and the parameters are ignored. Only the context is kept, and each call overwrites
  // the one before, so a test must read seen before it consults again.
  policy::PolicyEvaluation evaluate(OperationType, const ParameterMap&,
                                    const policy::PolicyContext& context) override {
    seen = context;
    return answer_;
  }
  // Accepts any override without recording it; the interface needs the method, but these tests
  // only evaluate.
  Result<void> record_override(const std::string&, const std::vector<PolicyDecision>&,
                               const std::string&, const std::string&) override {
    return {};
  }
  policy::PolicyContext seen;

 private:
  policy::PolicyEvaluation answer_;
};

// The source and policy name are fixed; they show up in block texts as "(source: local:p via
// Policy p)".
PolicyDecision decision(std::string rule, std::string description) {
  PolicyDecision d;
  d.rule_id = std::move(rule);
  d.description = std::move(description);
  d.source = "local:p";
  d.policy_name = "Policy p";
  return d;
}

class PolicyConsultationTest : public ProbeTest {
 protected:
  // Also called by hand between table cases. It replaces the store handle and the orchestrator,
  // which drops any hook set earlier, and puts the preview's risk and warnings back to their
  // starting values.
  void SetUp() override {
    auto store = store::open_app_db(dir_ / "app.db");
    ASSERT_OK(store);
    store_ = *store;
    orchestrator_ = std::make_unique<OperationOrchestrator>(
        checkpoint::CheckpointStore(dir_ / "capsules", store_), store_, std::nullopt, 90, nullptr);
    repo_.commit("base", "a.txt", "a\n");
    preview_.risk_level = RiskLevel::Informational;
    preview_.provider_policy_warnings = {"builder's own"};
  }
  // Updates preview_ in place, so its warnings pile up over repeated calls unless a test resets
  // it.
  std::optional<PolicyConsultation> consult(OperationType type = OperationType::Commit,
                                            const ParameterMap& p = {{"message", "x"}}) {
    return testing::answered(orchestrator_->evaluate_policies(ctx(), type, p, preview_));
  }

  TempDir dir_;
  store::AppStore store_;
  std::unique_ptr<OperationOrchestrator> orchestrator_;
  OperationPreview preview_;
};

// Without a hook there is no consultation: the result is empty, the preview is unchanged and no
// probe is run.
TEST_F(PolicyConsultationTest, NoHookRunsNothing) {
  const OperationPreview before = preview_;
  EXPECT_FALSE(consult());
  EXPECT_EQ(preview_, before);
  EXPECT_TRUE(calls().empty());
}

TEST_F(PolicyConsultationTest, AnswersBecomeTextsInTheHooksOrder) {
  struct Case {
    const char* name;
    policy::PolicyEvaluation answer;
    std::vector<std::string> texts;
    RiskLevel risk;
  };
  const auto a = decision("rule-a", "first");
  const auto b = decision("rule-b", "second");
  // Policy texts go after the builder's own warning, in the order the hook gave them: the block
  // case lists b before a and must stay that way. Only a block changes the risk, and it does so
  // even with no decisions, because the kind of answer counts and not the length of its list.
  const Case cases[] = {
      {"allow", policy::Allow{}, {"builder's own"}, RiskLevel::Informational},
      {"warn", policy::Warn{{a, b}},
       {"builder's own", "Policy warning: rule-a, first", "Policy warning: rule-b, second"},
       RiskLevel::Informational},
      {"approval", policy::RequireApproval{{a}},
       {"builder's own",
        "Policy approval required: rule-a, first (execution will ask for your name + reason, "
        "recorded per POL-006)"},
       RiskLevel::Informational},
      {"block", policy::Block{{b, a}},
       {"builder's own", "POLICY BLOCK: rule-b, second (source: local:p via Policy p)",
        "POLICY BLOCK: rule-a, first (source: local:p via Policy p)"},
       RiskLevel::Blocked},
      {"empty block", policy::Block{}, {"builder's own"}, RiskLevel::Blocked},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh preview; otherwise it would start with the texts and the risk left
    // by the one before.
    SetUp();
    auto hook = std::make_shared<ConsultedHook>(c.answer);
    orchestrator_->set_policy_hook(hook);
    auto got = consult();
    ASSERT_TRUE(got) << c.name;
    // Compares the pointers: the consultation must hand back the very hook that answered. The next
    // check compares only which kind of answer it was, not its decisions.
    EXPECT_EQ(got->hook, hook) << c.name;
    EXPECT_EQ(got->outcome.index(), c.answer.index()) << c.name;
    EXPECT_EQ(preview_.provider_policy_warnings, c.texts) << c.name;
    EXPECT_EQ(preview_.risk_level, c.risk) << c.name;
  }
}

TEST_F(PolicyConsultationTest, ContextFromTheProbes) {
  auto hook = std::make_shared<ConsultedHook>(policy::Allow{});
  orchestrator_->set_policy_hook(hook);
  // The blanks and the newline around the address must be trimmed before the hook sees it.
  repo_.git({"config", "user.email", "  dev@example.com \n"});
  // Writes the remote-tracking ref directly, so origin/main exists without a fetch and the
  // remote's path is never contacted. The two branch.main settings below make it the upstream of
  // main.
  repo_.git({"update-ref", "refs/remotes/origin/main", repo_.head()});
  repo_.git({"remote", "add", "origin", (dir_ / "nowhere").string()});
  repo_.git({"config", "branch.main.remote", "origin"});
  repo_.git({"config", "branch.main.merge", "refs/heads/main"});
  ASSERT_TRUE(consult());
  EXPECT_EQ(hook->seen.branch, "main");
  EXPECT_EQ(hook->seen.upstream, "origin/main");
  EXPECT_EQ(hook->seen.author_email, "dev@example.com");

  // An email of blanks alone counts as none. A detached HEAD has no branch and therefore no
  // upstream either.
  repo_.git({"config", "user.email", "   "});
  repo_.git({"checkout", "-q", "--detach"});
  ASSERT_TRUE(consult());
  EXPECT_EQ(hook->seen.branch, std::nullopt);
  EXPECT_EQ(hook->seen.upstream, std::nullopt);
  EXPECT_EQ(hook->seen.author_email, std::nullopt);

  // For a key that isn't set, git config --get exits with 1, which is an ordinary answer here and
  // gives no email.
  repo_.git({"config", "--unset", "user.email"});
  ASSERT_TRUE(consult());
  EXPECT_EQ(hook->seen.author_email, std::nullopt);

  // An email Git could not read is no missing email. (With an include, Git reads the
  // configuration for the lookup itself, where the failure is.)
  repo_.git({"config", "include.path", "unused.config"});
  // Exit code 128 is a Git failure, unlike the 1 for an unset key, so it must come back as an
  // error. consult() always uses ctx(), so evaluate_policies is called directly with the scripted
  // Git.
  const testing::ScriptedGit broken(
      {testing::answer({"config", "--get", "user.email"}, "", 128)});
  auto failed = orchestrator_->evaluate_policies(testing::context_for(broken, repo_.root()),
                                                 OperationType::Commit, {{"message", "x"}},
                                                 preview_);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "VNT-GIT-RUNTIME-0003");
}

TEST_F(PolicyConsultationTest, RealEngineBlocksFromASeededPolicy) {
  {
    // The inner block ends the lock on app.db before the engine is asked to read the policy from
    // it.
    auto guard = store::lock_app_db(store_);
    ASSERT_OK(guard);
    auto inserted = guard->connection().execute(
        "INSERT INTO local_policies (id, scope, scope_target, name, document_json, locked, "
        "source, created_at, updated_at) VALUES (?1, 'repository', '', 'Domains', ?2, 0, "
        "'local:domains', '2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z')",
        std::string("domains"),
        std::string(R"({"rules":[{"id":"allowed-author-domains","effect":"blocking","domains":["example.com"]}]})"));
    ASSERT_TRUE(inserted);
  }
  // The engine gets the same store handle, so it finds the row inserted above.
  orchestrator_->set_policy_hook(
      std::make_shared<policy::EnginePolicyHook>(policy::PolicyEngine(store_)));
  // other.org is not among the allowed domains, so the blocking rule applies. The warnings then
  // hold two texts: the builder's own at index 0 and the block at index 1.
  repo_.git({"config", "user.email", "dev@other.org"});
  auto got = consult();
  ASSERT_TRUE(got);
  ASSERT_TRUE(std::holds_alternative<policy::Block>(got->outcome));
  EXPECT_EQ(preview_.risk_level, RiskLevel::Blocked);
  ASSERT_EQ(preview_.provider_policy_warnings.size(), 2u);
  EXPECT_THAT(preview_.provider_policy_warnings[1],
              ::testing::StartsWith("POLICY BLOCK: allowed-author-domains, "));

  repo_.git({"config", "user.email", "dev@example.com"});
  // Clears the first round's block and the builder's warning too, so an empty list afterwards
  // shows that an allowed author adds no text.
  preview_ = {};
  auto allowed = consult();
  ASSERT_TRUE(allowed);
  EXPECT_TRUE(std::holds_alternative<policy::Allow>(allowed->outcome));
  EXPECT_TRUE(preview_.provider_policy_warnings.empty());
}

}  // namespace
}  // namespace vnt::orchestrator
