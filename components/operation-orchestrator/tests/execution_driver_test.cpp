#include <gmock/gmock.h>

#include <fstream>
#include <future>

#include "execution_test_support.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/log/log.h"
#include "vantorel/operation-journal/operation_model_json.h"
#include "vantorel/policy-engine/policy-engine.h"

namespace vnt::orchestrator {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ExecutionTest;
using testing::GitRepo;

// Answers every plan with one outcome and keeps what it was asked to record.
class FixedHook : public policy::PolicyHook {
 public:
  explicit FixedHook(policy::PolicyEvaluation answer, bool records = true)
      : answer_(std::move(answer)), records_(records) {}
  policy::PolicyEvaluation evaluate(OperationType, const ParameterMap&,
                                    const policy::PolicyContext&) override {
    return answer_;
  }
  Result<void> record_override(const std::string& id, const std::vector<PolicyDecision>& d,
                               const std::string& actor, const std::string& reason) override {
    overrides.push_back(id + "|" + std::to_string(d.size()) + "|" + actor + "|" + reason);
    if (!records_) return store_error("policy_overrides is read-only");
    return Ok{};
  }
  std::vector<std::string> overrides;

 private:
  policy::PolicyEvaluation answer_;
  bool records_;
};

PolicyDecision decision(std::string rule) {
  PolicyDecision d;
  d.rule_id = std::move(rule);
  d.description = "needs care";
  d.source = "local:p";
  d.policy_name = "P";
  return d;
}

class ExecuteOperation : public ExecutionTest {
 protected:
  // `origin` becomes the upstream of main and gains a commit of `path` main lacks.
  void upstream_moves_ahead(const GitRepo& origin, std::string_view path) {
    repo_.git({"remote", "add", "origin", origin.root().string()});
    repo_.git({"push", "-q", "-u", "origin", "main"});
    repo_.git({"switch", "-q", "-c", "elsewhere"});
    repo_.commit("theirs", path, "theirs\n");
    repo_.git({"push", "-q", "origin", "elsewhere:main"});
    repo_.git({"switch", "-q", "main"});
  }
};

TEST_F(ExecuteOperation, ACommitRunsOnceAndEveryoneHearsOfIt) {
  stage("b.txt", "b\n");
  const std::string id = plan(OperationType::Commit, {{"message", "feat: b"}});
  auto done = execute(id);
  ASSERT_OK(done);
  EXPECT_EQ(done->status, OperationStatus::Succeeded);
  EXPECT_FALSE(done->checkpoint_id);  // a safe commit takes none
  EXPECT_EQ(repo_.git({"log", "-1", "--format=%s"}), "feat: b\n");
  EXPECT_EQ(done->input_parameters.at("generatedCommitOid"), repo_.head());

  const OperationRecord journaled = stored(id);
  EXPECT_EQ(journaled.status, OperationStatus::Succeeded);
  std::vector<std::string> steps;
  for (const auto& s : journaled.executed_steps)
    steps.push_back(std::to_string(s.sequence) + " " + s.step_type);
  EXPECT_THAT(steps, ElementsAre("1 commit-object", "2 commit-ref-update"));
  EXPECT_EQ(journaled.command_records.size(), 2u);
  EXPECT_EQ(journaled.affected_refs.front().ref, "refs/heads/main");

  EXPECT_THAT(phases(), ElementsAre("Executing", "commit-object", "commit-ref-update",
                                    "Validating postconditions", "Done"));
  EXPECT_THAT(percents(), ElementsAre(10, 50, 90, 90, 100));
  EXPECT_THAT(audit_->seen(), ElementsAre(OperationStatus::Succeeded));
  EXPECT_THAT(sink_->changed(), ElementsAre("repo-a"));
  EXPECT_THAT(sink_->changed_operations(), ElementsAre(id));
  auto flights = orchestrator_->flight_recorder()->list_events("repo-a", 10);
  ASSERT_OK(flights);
  EXPECT_EQ(flights->size(), 1u);

  // The confirmation was used up: a second call writes nothing.
  auto again = execute(id);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, "VNT-OPERATION-0404");
  EXPECT_EQ(again.error().details, R"({"authorizationState":"consumed","operationId":")" + id +
                                       R"(","operationStatus":"succeeded"})");
  EXPECT_EQ(stored(id), journaled);
}

TEST_F(ExecuteOperation, RefusalsBeforeTheClaimLeaveThePlanWaiting) {
  const std::string id = plan_stage();
  auto unknown = execute("op-none");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, "VNT-OPERATION-0404");

  auto elsewhere = execute(id, std::string(testing::kNow), "repo-b");
  ASSERT_FALSE(elsewhere);
  EXPECT_EQ(elsewhere.error().what_happened,
            "operation " + id + " does not belong to repository repo-b");
  EXPECT_EQ(stored(id).status, OperationStatus::AwaitingConfirmation);

  {
    auto lease = orchestrator_->acquire_repository_lease("repo-a");
    ASSERT_OK(lease);
    auto busy = execute(id);
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().code, "VNT-OPERATION-0001");
    EXPECT_EQ(stored(id).status, OperationStatus::AwaitingConfirmation);
    EXPECT_TRUE(sink_->events().empty());
  }
  auto ran = execute(id);
  ASSERT_OK(ran);
  EXPECT_EQ(ran->status, OperationStatus::Succeeded);
}

TEST_F(ExecuteOperation, TheConfirmationMustBeFresh) {
  struct Case {
    const char* confirmed_at;
    std::optional<std::string> refusal;  // none: it runs
  };
  const Case cases[] = {
      {"2026-03-01T11:55:00Z", std::nullopt},  // exactly 300 s ago
      {"2026-03-01T12:05:00Z", std::nullopt},  // 300 s ahead
      {"2026-03-01T11:54:59Z", "The confirmation is too old to execute."},
      {"2026-03-01T12:05:01Z", "The confirmation is too old to execute."},
      {"2026-03-01T13:58:00+02:00", std::nullopt},  // 11:58 UTC
      {"2026-03-01T12:00:00+02:00", "The confirmation is too old to execute."},
      {"2026-03-01T11:59:59.900Z", std::nullopt},
      {"yesterday", "The request was invalid."},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.confirmed_at);
    const std::string id = plan_stage("f" + std::to_string(++n) + ".txt");
    auto got = execute(id, c.confirmed_at);
    if (!c.refusal) {
      ASSERT_OK(got);
      EXPECT_EQ(got->status, OperationStatus::Succeeded);
      continue;
    }
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().summary, *c.refusal);
    const OperationRecord failed = stored(id);
    EXPECT_EQ(failed.status, OperationStatus::Failed);
    EXPECT_EQ(failed.redacted_error, got.error().fmt_with_cause());
    if (std::string_view(c.confirmed_at) == "yesterday") {
      EXPECT_EQ(got.error().what_happened, "confirmedAt is not an ISO timestamp");
    }
  }
}

TEST_F(ExecuteOperation, TwoThreadsRacingForOneOperationHaveOneWinner) {
  const std::string id = plan_stage();
  auto run = [&] { return execute(id); };
  auto a = std::async(std::launch::async, run);
  auto b = std::async(std::launch::async, run);
  auto ra = a.get();
  auto rb = b.get();
  ASSERT_NE(ra.has_value(), rb.has_value());
  const VntError& loser = ra ? rb.error() : ra.error();
  // The loser finds the repository busy or the confirmation consumed; either way it ran
  // nothing and wrote nothing.
  EXPECT_THAT(loser.code, ::testing::AnyOf("VNT-OPERATION-0001", "VNT-OPERATION-0404"));
  EXPECT_EQ(stored(id).command_records.size(), 1u);
  EXPECT_EQ(stored(id).status, OperationStatus::Succeeded);
}

TEST_F(ExecuteOperation, AChangedPreviewIsNotExecuted) {
  // A published tip raises an amend from safe to caution.
  stage("b.txt", "b\n");
  const std::string amend = plan(OperationType::Amend, {{"message", "amended"}});
  repo_.git({"update-ref", "refs/remotes/origin/main", "HEAD"});
  auto risk = execute(amend);
  ASSERT_FALSE(risk);
  EXPECT_EQ(risk.error().code, "VNT-OPERATION-0001");
  EXPECT_EQ(risk.error().what_happened,
            "Risk changed from Safe to Caution after the preview. Review and confirm a new plan "
            "before executing.");
  EXPECT_EQ(stored(amend).status, OperationStatus::Failed);
  EXPECT_EQ(stored(amend).redacted_error, risk.error().fmt_with_cause());
  EXPECT_EQ(repo_.head(), testing::trimmed(repo_.git({"rev-parse", "refs/remotes/origin/main"})));

  // A new policy warning is a change too.
  const std::string id = plan_stage();
  orchestrator_->set_policy_hook(std::make_shared<FixedHook>(policy::Warn{{decision("rule-a")}}));
  auto policy = execute(id);
  ASSERT_FALSE(policy);
  EXPECT_EQ(policy.error().what_happened,
            "The operation's affected refs, paths, consequences, commands, preconditions, or "
            "recovery plan changed after the preview. Review and confirm a new plan before "
            "executing.");
  EXPECT_TRUE(sink_->events().empty());
}

TEST_F(ExecuteOperation, AnUnsatisfiedPreconditionStopsBeforeAnyStep) {
  // A conflicted file at planning and still at execution: the previews agree.
  repo_.git({"checkout", "-q", "-b", "side"});
  repo_.commit("side", "c.txt", "side\n");
  repo_.git({"checkout", "-q", "main"});
  repo_.commit("main", "c.txt", "main\n");
  ASSERT_NE(repo_.git_result({"merge", "--no-edit", "side"}).exit_code, 0);
  const std::string blocked = plan_stage("c.txt");
  auto got = execute(blocked);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().code, "VNT-OPERATION-0001");
  EXPECT_THAT(got.error().what_happened, ::testing::StartsWith("Precondition failed: "));
  EXPECT_THAT(stored(blocked).redacted_error,
              ::testing::Optional(::testing::StartsWith("Precondition failed at execution time: ")));
  EXPECT_EQ(stored(blocked).status, OperationStatus::Failed);
  EXPECT_TRUE(stored(blocked).executed_steps.empty());
  EXPECT_EQ(repo_.git({"diff", "--name-only", "--diff-filter=U"}), "c.txt\n");
}

TEST_F(ExecuteOperation, PolicyOutcomesDecideAfterTheComparison) {
  const auto a = decision("rule-a");
  const auto b = decision("rule-b");
  struct Case {
    const char* name;
    policy::PolicyEvaluation answer;
    ParameterMap extra;
    bool hook_records;
    std::optional<std::string> refusal_code;  // none: it runs
    std::vector<ValidationResult> notes;
    std::vector<std::string> overrides;
  };
  const Case cases[] = {
      {"warn", policy::Warn{{a, b}}, {}, true, std::nullopt,
       {{"Policy warning: rule-a, needs care (source: local:p)", true},
        {"Policy warning: rule-b, needs care (source: local:p)", true}},
       {}},
      {"approval without actor", policy::RequireApproval{{a}}, {{"policyOverrideReason", "ok"}},
       true, "VNT-POLICY-0002", {}, {}},
      {"approval with blank reason", policy::RequireApproval{{a}},
       {{"policyOverrideReason", "  "}, {"policyOverrideActor", "dana"}}, true,
       "VNT-POLICY-0002", {}, {}},
      {"approval with blank actor", policy::RequireApproval{{a}},
       {{"policyOverrideReason", "hotfix"}, {"policyOverrideActor", " "}}, true,
       "VNT-POLICY-0002", {}, {}},
      {"approval recorded", policy::RequireApproval{{a}},
       {{"policyOverrideReason", " hotfix "}, {"policyOverrideActor", "dana"}}, true,
       std::nullopt, {{"Policy override recorded for 1 rule(s) by dana:  hotfix ", true}},
       {"|1|dana| hotfix "}},
      {"approval the hook cannot record", policy::RequireApproval{{a}},
       {{"policyOverrideReason", "hotfix"}, {"policyOverrideActor", "dana"}}, false,
       "VNT-STORE-0001", {}, {"|1|dana|hotfix"}},
      {"block", policy::Block{{a}}, {}, true, "VNT-POLICY-0003", {}, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto hook = std::make_shared<FixedHook>(c.answer, c.hook_records);
    orchestrator_->set_policy_hook(hook);
    const std::string path = "p" + std::to_string(++n) + ".txt";
    repo_.write(path, "p\n");
    ParameterMap parameters = c.extra;
    parameters["paths"] = path;
    const std::string id = plan(OperationType::Stage, parameters);
    auto got = execute(id);
    const OperationRecord journaled = stored(id);
    std::vector<std::string> expected_overrides;
    for (const std::string& o : c.overrides) expected_overrides.push_back(id + o);
    EXPECT_EQ(hook->overrides, expected_overrides);
    if (c.refusal_code) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().code, *c.refusal_code);
      EXPECT_EQ(journaled.status, OperationStatus::Failed);
      EXPECT_TRUE(journaled.executed_steps.empty());
      continue;
    }
    ASSERT_OK(got);
    EXPECT_EQ(got->status, OperationStatus::Succeeded);
    // The driver's own notes come first; the postcondition checks follow them.
    ASSERT_GE(got->validation_results.size(), c.notes.size());
    EXPECT_EQ(std::vector<ValidationResult>(got->validation_results.begin(),
                                            got->validation_results.begin() +
                                                static_cast<std::ptrdiff_t>(c.notes.size())),
              c.notes);
  }
}

TEST_F(ExecuteOperation, TheRealEngineBlocksFromASeededPolicy) {
  orchestrator_->set_policy_hook(
      std::make_shared<policy::EnginePolicyHook>(policy::PolicyEngine(store_)));
  exec_sql(
      "INSERT INTO local_policies (id, scope, scope_target, name, document_json, locked, source, "
      "created_at, updated_at) VALUES ('domains', 'repository', '', 'Domains', "
      "'{\"rules\":[{\"id\":\"allowed-author-domains\",\"effect\":\"blocking\","
      "\"domains\":[\"other.org\"]}]}', 0, 'local:domains', '2026-01-01T00:00:00Z', "
      "'2026-01-01T00:00:00Z');");
  stage("b.txt", "b\n");
  const std::string id = plan(OperationType::Commit, {{"message", "m"}});
  auto got = execute(id);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().code, "VNT-POLICY-0003");
  EXPECT_EQ(stored(id).status, OperationStatus::Failed);
  EXPECT_EQ(repo_.head(), base_);
}

class BranchLeases : public policy::BranchLeaseSource {
 public:
  Result<void> check_branch_lease(const std::string&, const std::string& branch,
                                  const std::optional<std::string>& session) override {
    asked.push_back(branch);
    if (branch == "main" && session != "agent-1")
      return branch_leased_error(branch, "agent session agent-1");
    return Ok{};
  }
  std::vector<std::string> asked;
};

TEST_F(ExecuteOperation, ALeasedBranchIsRefusedToOtherSessions) {
  auto leases = std::make_shared<BranchLeases>();
  orchestrator_->set_branch_lease_source(leases);
  stage("b.txt", "b\n");
  const std::string refused = plan(OperationType::Commit, {{"message", "m"}, {"agentSessionId", "agent-2"}});
  auto got = execute(refused);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().code, "VNT-OPERATION-0004");
  EXPECT_EQ(stored(refused).status, OperationStatus::Failed);
  EXPECT_EQ(repo_.head(), base_);

  const std::string own = plan(OperationType::Commit, {{"message", "m"}, {"agentSessionId", "agent-1"}});
  auto ran = execute(own);
  ASSERT_OK(ran);
  EXPECT_EQ(ran->status, OperationStatus::Succeeded);
  EXPECT_THAT(leases->asked, ElementsAre("main", "main"));
}

TEST(AgentSessionCheck, WhichBranchEachTypeAsksFor) {
  testing::GitRepo repo;
  repo.commit("base", "a.txt", "a\n");
  const git::GitContext ctx{"git", repo.root(), false};
  struct Case {
    OperationType type;
    ParameterMap parameters;
    std::vector<std::string> asked;
  };
  const Case cases[] = {
      {OperationType::Commit, {}, {"main"}},
      {OperationType::Pull, {}, {"main"}},
      {OperationType::Push, {{"ref", " topic "}}, {"topic"}},
      {OperationType::ForcePush, {}, {"main"}},
      {OperationType::BranchDelete, {{"name", "old"}}, {"old"}},
      {OperationType::BranchDelete, {}, {}},
      {OperationType::BranchRename, {{"oldName", "old"}, {"newName", "new"}}, {"old"}},
      {OperationType::Fetch, {}, {}},
  };
  for (const Case& c : cases) {
    auto leases = std::make_shared<BranchLeases>();
    OperationRecord record;
    record.type = c.type;
    record.input_parameters = c.parameters;
    (void)exec::agent_session_check(leases, ctx, "repo-a", record);
    EXPECT_EQ(leases->asked, c.asked) << json::enum_text(c.type);
  }
  repo.git({"checkout", "-q", "--detach"});
  auto leases = std::make_shared<BranchLeases>();
  OperationRecord detached;
  EXPECT_CALL_OK(exec::agent_session_check(leases, ctx, "repo-a", detached));
  EXPECT_TRUE(leases->asked.empty());
  EXPECT_CALL_OK(exec::agent_session_check(nullptr, ctx, "repo-a", detached));
}

TEST_F(ExecuteOperation, TheSafetyCheckpointFollowsTheRisk) {
  // Destructive: a standard capsule before the discard.
  repo_.write("a.txt", "changed\n");
  const std::string discard = plan(OperationType::Discard, {{"paths", "a.txt"}});
  auto discarded = execute(discard);
  ASSERT_OK(discarded);
  EXPECT_EQ(discarded->status, OperationStatus::Succeeded);
  ASSERT_TRUE(discarded->checkpoint_id);
  EXPECT_EQ(discarded->rollback_plan.checkpoint_id, discarded->checkpoint_id);
  auto capsule =
      orchestrator_->checkpoint_store().get_capsule("repo-a", *discarded->checkpoint_id);
  ASSERT_OK(capsule);
  ASSERT_TRUE(*capsule);
  EXPECT_EQ((*capsule)->type, checkpoint::CapsuleType::Standard);
  EXPECT_EQ((*capsule)->label, "pre-discard " + discard);
  EXPECT_EQ(stored(discard).checkpoint_id, discarded->checkpoint_id);
  EXPECT_EQ(phases().front(), "Creating safety checkpoint");
  EXPECT_EQ(percents().front(), 5u);

  // Caution: a light checkpoint.
  stage("b.txt", "b\n");
  const std::string commit = plan(OperationType::Commit, {{"message", "m"}, {"newBranchName", "topic"}});
  auto committed = execute(commit);
  ASSERT_OK(committed);
  ASSERT_TRUE(committed->checkpoint_id);
  capsule = orchestrator_->checkpoint_store().get_capsule("repo-a", *committed->checkpoint_id);
  ASSERT_OK(capsule);
  EXPECT_EQ((*capsule)->type, checkpoint::CapsuleType::LightCheckpoint);
  EXPECT_EQ((*capsule)->label, "pre-commit " + commit);
}

TEST_F(ExecuteOperation, AFailedCheckpointBlocksUnlessTheEmergencyFlagIsExact) {
  // A file where the capsule folders should go: every capture fails.
  std::filesystem::create_directories(dir_ / "capsules");
  repo_.write("a.txt", "changed\n");
  {
    std::ofstream(dir_ / "capsules" / "repo-a") << "in the way";
  }
  const std::string blocked =
      plan(OperationType::Discard, {{"paths", "a.txt"}, {"emergencyNoCheckpoint", "Yes"}});
  auto got = execute(blocked);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().code, "VNT-OPERATION-0001");
  EXPECT_EQ(got.error().what_happened,
            "The safety checkpoint failed; the operation was blocked before any change.");
  const OperationRecord failed = stored(blocked);
  EXPECT_EQ(failed.status, OperationStatus::Failed);
  EXPECT_THAT(failed.redacted_error,
              ::testing::Optional(::testing::AllOf(
                  ::testing::StartsWith("The safety checkpoint could not be created: "),
                  ::testing::EndsWith(". The operation was NOT executed: fix the cause or pass "
                                      "emergencyNoCheckpoint."))));
  EXPECT_EQ(repo_.git({"show", ":a.txt"}), "a\n");
  EXPECT_EQ(repo_.git({"diff", "--name-only"}), "a.txt\n");

  const std::string emergency =
      plan(OperationType::Discard, {{"paths", "a.txt"}, {"emergencyNoCheckpoint", "yes"}});
  auto ran = execute(emergency);
  ASSERT_OK(ran);
  EXPECT_EQ(ran->status, OperationStatus::Succeeded);
  EXPECT_FALSE(ran->checkpoint_id);
  ASSERT_FALSE(ran->validation_results.empty());
  EXPECT_THAT(ran->validation_results.front().description,
              ::testing::StartsWith("Checkpoint failed but emergency override was set: "));
}

TEST_F(ExecuteOperation, CancellationAfterTheClaimEndsBeforeGit) {
  const std::string id = plan_stage();
  // The clock is read at the claim and again for the confirmation's age: the request
  // arrives in between, while the operation is "ready".
  int reads = 0;
  orchestrator_->set_clock([&] {
    if (++reads == 2) {
      EXPECT_CALL_OK(orchestrator_->cancel_operation(id));
    }
    return std::string(testing::kNow);
  });
  auto got = execute(id);
  ASSERT_OK(got);
  EXPECT_EQ(got->status, OperationStatus::Cancelled);
  EXPECT_EQ(got->redacted_error, "Cancelled before Git execution began.");
  EXPECT_EQ(stored(id).status, OperationStatus::Cancelled);
  EXPECT_THAT(phases(), ElementsAre("Cancelled"));
  EXPECT_TRUE(audit_->seen().empty());
  EXPECT_EQ(repo_.git({"diff", "--cached", "--name-only"}), "");
}

TEST_F(ExecuteOperation, OneCallEntriesConfirmNowWithTheirOwnFlags) {
  // Leased and direct: a destructive plan needs a confirmation nobody gave.
  repo_.write("a.txt", "changed\n");
  auto lease = orchestrator_->acquire_repository_lease("repo-a");
  ASSERT_OK(lease);
  auto direct = orchestrator_->plan_and_execute_leased(*lease, ctx(), "repo-a",
                                                       OperationType::Discard, "i",
                                                       {{"paths", "a.txt"}});
  ASSERT_FALSE(direct);
  EXPECT_EQ(direct.error().code, "VNT-OPERATION-0011");
  EXPECT_THAT(direct.error().what_happened, HasSubstr("Destructive"));

  // Unleased: confirmed on the user's behalf, so it runs while it takes the lease itself;
  // a held lease makes it fail without claiming, and the plan is not left waiting.
  auto busy = orchestrator_->plan_and_execute_unleased(ctx(), "repo-a", OperationType::Discard,
                                                       "i", {{"paths", "a.txt"}});
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().code, "VNT-OPERATION-0001");
  *lease = RepositoryLease("", nullptr);
  auto ran = orchestrator_->plan_and_execute_unleased(ctx(), "repo-a", OperationType::Discard,
                                                      "i", {{"paths", "a.txt"}});
  ASSERT_OK(ran);
  EXPECT_EQ(ran->status, OperationStatus::Succeeded);
  EXPECT_TRUE(ran->checkpoint_id);

  // Direct execution of a safe plan runs at once.
  repo_.write("d.txt", "d\n");
  auto staged = orchestrator_->execute_direct_operation(
      ctx(), "repo-a", {"direct-1", "repo-a", OperationType::Stage, "i", ParameterMap{{"paths", "d.txt"}}});
  ASSERT_OK(staged);
  EXPECT_EQ(staged->status, OperationStatus::Succeeded);
  EXPECT_EQ(repo_.git({"diff", "--cached", "--name-only"}), "d.txt\n");
}

// A merge stopped on one file with two others modified: staging the two is ordinary Git work
// and leaves the merge stopped; the conflicted file is never staged by it.
TEST_F(ExecuteOperation, StagingBesideAStoppedMergeTakesOnlyTheFilesNamed) {
  repo_.commit("more", "m.txt", "m\n");
  repo_.git({"checkout", "-q", "-b", "side"});
  repo_.commit("side", "c.txt", "side\n");
  repo_.git({"checkout", "-q", "main"});
  repo_.commit("main", "c.txt", "main\n");
  ASSERT_NE(repo_.git_result({"merge", "--no-edit", "side"}).exit_code, 0);
  repo_.write("a.txt", "changed\n");
  repo_.write("m.txt", "changed\n");

  auto staged = orchestrator_->execute_direct_operation(
      ctx(), "repo-a",
      {"direct-merge", "repo-a", OperationType::Stage, "i", ParameterMap{{"paths", R"(["a.txt","m.txt"])"}}});
  ASSERT_OK(staged);
  EXPECT_EQ(staged->status, OperationStatus::Succeeded);
  EXPECT_EQ(repo_.git({"diff", "--cached", "--name-only", "--diff-filter=M"}), "a.txt\nm.txt\n");
  EXPECT_EQ(repo_.git({"diff", "--name-only", "--diff-filter=U"}), "c.txt\n");
  EXPECT_EQ(repo_.git_result({"rev-parse", "-q", "--verify", "MERGE_HEAD"}).exit_code, 0);

  // Adding the conflicted file would mark it resolved without the resolver: refused.
  auto conflicted = orchestrator_->execute_direct_operation(
      ctx(), "repo-a",
      {"direct-conflicted", "repo-a", OperationType::Stage, "i", ParameterMap{{"paths", R"(["c.txt"])"}}});
  EXPECT_FALSE(conflicted && conflicted->status == OperationStatus::Succeeded);
  EXPECT_EQ(repo_.git({"diff", "--name-only", "--diff-filter=U"}), "c.txt\n");
}

TEST_F(ExecuteOperation, UnderAHeldLeaseAPlanRunsConfirmedWithoutTakingTheLeaseAgain) {
  repo_.write("a.txt", "changed\n");
  auto lease = orchestrator_->acquire_repository_lease("repo-a");
  ASSERT_OK(lease);
  // Not direct, so a destructive plan runs; the caller's lease covers it.
  auto ran = orchestrator_->plan_and_execute_under_lease(*lease, ctx(), "repo-a",
                                                         OperationType::Discard, "i",
                                                         {{"paths", "a.txt"}});
  ASSERT_OK(ran);
  EXPECT_EQ(ran->status, OperationStatus::Succeeded);
  EXPECT_TRUE(ran->checkpoint_id);
  EXPECT_EQ(repo_.git({"status", "--porcelain"}), "");

  // The lease still keeps other callers out afterwards.
  auto busy = orchestrator_->acquire_repository_lease("repo-a");
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().code, "VNT-OPERATION-0001");

  // A lease of another repository covers nothing here.
  auto other = orchestrator_->acquire_repository_lease("repo-b");
  ASSERT_OK(other);
  repo_.write("a.txt", "changed again\n");
  auto refused = orchestrator_->plan_and_execute_under_lease(*other, ctx(), "repo-a",
                                                             OperationType::Discard, "i",
                                                             {{"paths", "a.txt"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "VNT-OPERATION-0002");
  EXPECT_EQ(vnt::testing::read_file(repo_ / "a.txt"), "changed again\n");
}

// A push refused at execution time says how far its branch is behind; a count Git could
// not make refuses it with Git's failure, never with "0 behind".
TEST_F(ExecuteOperation, ARefusedPushNamesHowFarBehindItIs) {
  GitRepo origin({"--bare"});
  upstream_moves_ahead(origin, "t.txt");
  repo_.commit("mine", "m.txt", "m\n");

  const std::string behind = plan(OperationType::Push, {});
  auto refused = execute(behind);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "VNT-REMOTE-0411");
  EXPECT_EQ(stored(behind).redacted_error, "non-fast-forward: 1 commit(s) behind origin/main");
  EXPECT_EQ(stored(behind).status, OperationStatus::Failed);

  // The plan counts the pushed branch; only the refusal counts from HEAD.
  testing::ScriptedGit git(
      {testing::answer({"rev-list", "--count", "--end-of-options", "HEAD..origin/main"}, "", 128)});
  const git::GitContext scripted = testing::context_for(git, repo_.root());
  const std::string uncounted = plan_in(scripted, OperationType::Push, {});
  auto failed = execute_in(scripted, uncounted);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "VNT-GIT-RUNTIME-0003");
  EXPECT_EQ(stored(uncounted).redacted_error, failed.error().fmt_with_cause());
  EXPECT_EQ(stored(uncounted).status, OperationStatus::Failed);
}

// A pull that merges moves the branch from its tip to the merge Git made: the journal and the
// flight event say so, where the plan could only say where it started.
TEST_F(ExecuteOperation, APullIsRecordedAsTheMoveGitMade) {
  GitRepo origin({"--bare"});
  upstream_moves_ahead(origin, "t.txt");
  const std::string mine = repo_.commit("mine", "m.txt", "m\n");

  auto pulled = execute(plan(OperationType::Pull, {{"mode", "merge"}}));
  ASSERT_OK(pulled);
  EXPECT_EQ(pulled->status, OperationStatus::Succeeded);
  const std::string merge = repo_.head();
  ASSERT_NE(merge, mine);
  const std::vector<RefMovement> moved = {{"refs/heads/main", mine, merge}};
  EXPECT_EQ(pulled->affected_refs, moved);
  EXPECT_EQ(stored(pulled->id).affected_refs, moved);
  auto events = orchestrator_->flight_recorder()->list_events("repo-a", 10);
  ASSERT_OK(events);
  ASSERT_FALSE(events->empty());
  EXPECT_EQ(events->front().operation_id, pulled->id);
  EXPECT_EQ(events->front().ref_movements, moved);
  // The reconciliation that follows finds its own work: no outside change is reported.
}

// Git's refusal of a pull over local changes reaches the journal with its reason: the file it
// names and what Git asks for.
TEST_F(ExecuteOperation, APullRefusedOverLocalChangesKeepsGitsReason) {
  repo_.commit("usage", "docs/usage.md", "first\n");
  GitRepo origin({"--bare"});
  upstream_moves_ahead(origin, "docs/usage.md");
  repo_.commit("mine", "m.txt", "m\n");
  repo_.write("docs/usage.md", "local, uncommitted\n");
  const std::string tip = repo_.head();

  auto refused = execute(plan(OperationType::Pull, {{"mode", "merge"}}));
  ASSERT_OK(refused);
  EXPECT_NE(refused->status, OperationStatus::Succeeded);
  const std::string reason = refused->redacted_error.value_or("");
  EXPECT_THAT(reason, HasSubstr("VNT-GIT-RUNTIME-0003: A Git command failed. `git pull --no-rebase`"));
  EXPECT_THAT(reason, HasSubstr("would be overwritten by merge: docs/usage.md"));
  EXPECT_THAT(reason, HasSubstr("Please commit your changes or stash them before you merge."));
  EXPECT_EQ(failure_advice(reason), FailureAdvice::CommitOrStash);
  EXPECT_EQ(repo_.head(), tip);
  EXPECT_EQ(::vnt::testing::read_file(repo_ / "docs/usage.md"), "local, uncommitted\n");
}

// A fetch that meets a lock on the ref it would move keeps Git's reason past its progress
// lines, however many bytes they fill: the lock file and that it exists.
TEST_F(ExecuteOperation, AFetchRefusedOverALockNamesTheLock) {
  // The upstream's commit brings 300 objects this repository lacks: Git counts them out.
  GitRepo origin({"--bare"});
  repo_.git({"remote", "add", "origin", origin.root().string()});
  repo_.git({"push", "-q", "-u", "origin", "main"});
  repo_.git({"switch", "-q", "-c", "elsewhere"});
  for (int i = 0; i < 300; ++i) repo_.write("many/" + std::to_string(i) + ".txt", std::to_string(i) + "\n");
  repo_.git({"add", "many"});
  repo_.commit_staged("theirs");
  repo_.git({"push", "-q", "origin", "elsewhere:main"});
  repo_.git({"switch", "-q", "main"});
  repo_.git({"branch", "-q", "-D", "elsewhere"});
  repo_.git({"update-ref", "-d", "refs/remotes/origin/main"});
  repo_.git({"reflog", "expire", "--expire=now", "--all"});
  repo_.git({"gc", "-q", "--prune=now"});
  repo_.write(".git/refs/remotes/origin/main.lock", "");

  auto fetched = execute(plan(OperationType::Fetch, {{"remote", "origin"}}));
  ASSERT_OK(fetched);
  EXPECT_EQ(fetched->status, OperationStatus::Failed);
  const std::string reason = fetched->redacted_error.value_or("");
  EXPECT_THAT(reason, HasSubstr(": error: cannot lock ref 'refs/remotes/origin/main'"));
  EXPECT_THAT(reason, HasSubstr("main.lock': File exists."));
  EXPECT_THAT(reason, ::testing::Not(HasSubstr("objects")));
  EXPECT_EQ(failure_advice(reason), FailureAdvice::WaitForLock);
}

// A fetch beside a merge that stopped before it leaves that merge as it was: it succeeds,
// it did not stop for conflicts itself.
TEST_F(ExecuteOperation, AFetchBesideAStoppedMergeSucceeds) {
  GitRepo origin({"--bare"});
  repo_.git({"remote", "add", "origin", origin.root().string()});
  repo_.git({"push", "-q", "-u", "origin", "main"});
  repo_.git({"checkout", "-q", "-b", "side"});
  repo_.commit("side", "c.txt", "side\n");
  repo_.git({"checkout", "-q", "main"});
  repo_.commit("main", "c.txt", "main\n");
  ASSERT_NE(repo_.git_result({"merge", "--no-edit", "side"}).exit_code, 0);

  auto fetched = orchestrator_->execute_direct_operation(
      ctx(), "repo-a", {"direct-fetch", "repo-a", OperationType::Fetch, "i", ParameterMap{}});
  ASSERT_OK(fetched);
  EXPECT_EQ(fetched->status, OperationStatus::Succeeded);
  EXPECT_FALSE(fetched->redacted_error);
  EXPECT_EQ(repo_.git_result({"rev-parse", "-q", "--verify", "MERGE_HEAD"}).exit_code, 0);
}

// A state snapshot that fails leaves the flight event without its state hash; the log says
// so. (Staging asks Git nothing that needs the Git folder's name, so the stage itself runs.)
// The configuration includes another file, so that no reading of it is kept and the Git
// folder's name is Git's own answer.
TEST_F(ExecuteOperation, AFailedStateSnapshotIsLogged) {
  repo_.git({"config", "include.path", "extra.config"});
  testing::ScriptedGit git({testing::answer({"rev-parse", "--absolute-git-dir"}, "", 128)});
  const git::GitContext scripted = testing::context_for(git, repo_.root());
  repo_.write("b.txt", "b\n");
  const std::string id = plan_in(scripted, OperationType::Stage, {{"paths", "b.txt"}});
  log::CapturingSink logged;
  auto ran = execute_in(scripted, id);
  ASSERT_OK(ran);
  std::vector<std::string> warnings;
  for (const log::Event& event : logged.events("operation_orchestrator::exec"))
    if (event.level == log::Level::warn) warnings.push_back(event.text);
  EXPECT_THAT(warnings, ::testing::Contains(HasSubstr("repository state snapshot failed; the flight "
                                                      "event has no state before: VNT-GIT-RUNTIME-0003")));
}

class ExecuteUnderAClock : public ExecutionTest {
 protected:
  std::string clock() override { return clock_text_; }
  std::string clock_text_{testing::kNow};
};

// A clock that cannot be read cannot prove the confirmation fresh: the operation is stale.
TEST_F(ExecuteUnderAClock, AClockTextThatDoesNotParseMakesTheConfirmationStale) {
  const std::string id = plan_stage();
  clock_text_ = "not a time";
  log::CapturingSink logged;
  auto got = execute(id);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().code, "VNT-OPERATION-0003");
  EXPECT_EQ(stored(id).status, OperationStatus::Failed);
  EXPECT_TRUE(stored(id).command_records.empty());
  EXPECT_EQ(repo_.git({"diff", "--cached", "--name-only"}), "");
  ASSERT_EQ(logged.events("operation_orchestrator::exec").size(), 1u);
  EXPECT_THAT(logged.events("operation_orchestrator::exec").front().text,
              HasSubstr("the clock text does not parse"));
}

}  // namespace
}  // namespace vnt::orchestrator
