// The policy audit sink in a started core: real repositories, the real orchestrator and
// policy engine, the cloud component's queue in app.db, a secret store in memory and the
// fake cloud. Every executed operation of a signed-in device under an organization's policy
// leaves one event; nothing it does can change the operation.
#include <gmock/gmock.h>

#include <chrono>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "app_core_fixture.h"
#include "fakes/cloud_server.h"
#include "vantorel/app-core/cloud_account.h"
#include "vantorel/app-core/operations.h"
#include "vantorel/app-core/policy_audit.h"
#include "vantorel/app-core/repositories.h"
#include "vantorel/base/version.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/credentials/memory_access.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/json/json.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-journal/operation_model_json.h"

namespace vnt::core {
namespace {

using testing::AppCoreTest;
using ::vnt::testing::GitRepo;

class PolicyAuditSinkTest : public AppCoreTest {
 protected:
  void SetUp() override {
    repo_.commit("first", "a.txt", "one\n");
    // The core runs Git without the test's identity: the repository names its own.
    repo_.git({"config", "user.name", "A U Thor"});
    repo_.git({"config", "user.email", "author@example.com"});
    AppCoreOptions options;
    options.cloud_endpoint = std::make_shared<cloud::CloudEndpoint>(server_.endpoint());
    options.credential_access = secrets_;
    start(system_git("/usr/bin/git"), std::move(options));
    auto added = core_->repositories().catalogue_add(repo_.root().string());
    ASSERT_OK(added);
    repo_id_ = added->id;
    sign_in();
  }

  // Signed in as u1, under the cached policy of org-1.
  void sign_in() {
    exec(R"(DELETE FROM settings WHERE group_id IN ('cloud', 'cloud-policy');
            INSERT INTO settings VALUES ('cloud', 'profile', '{"userId":"u1"}', 'global');
            INSERT INTO settings VALUES ('cloud-policy', 'doc', '{"orgId":"org-1"}', 'cloud');
            INSERT INTO settings VALUES ('cloud-policy', 'expiresAt', '2999-01-01T00:00:00Z', 'cloud');)");
  }

  // A rule of the local policy on every repository.
  void policy(std::string_view rule, std::string_view effect) {
    exec("DELETE FROM local_policies");
    exec("INSERT INTO local_policies (id, scope, scope_target, name, document_json, locked, source, "
         "created_at, updated_at) VALUES ('p', 'repository', '', 'P', '{\"rules\":[{\"id\":\"" +
         std::string(rule) + "\",\"effect\":\"" + std::string(effect) +
         "\"}]}', 0, 'local:p', '2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z')");
  }

  Result<OperationRecord> run(OperationType type, std::map<std::string, std::string> parameters) {
    PlanOperationRequest request;
    request.request_id = "req-" + std::to_string(++requests_);
    request.repository_id = repo_id_;
    request.type = type;
    request.intent = "test";
    request.parameters = std::move(parameters);
    return core_->operations().operation_execute_direct(request);
  }
  Result<OperationRecord> branch(std::string name, std::map<std::string, std::string> more = {}) {
    more["name"] = std::move(name);
    return run(OperationType::BranchCreate, std::move(more));
  }

  // The queued events, oldest first, each as "org|event".
  std::vector<std::string> queued() {
    return rows("SELECT org_id, event_json FROM cloud_audit_queue ORDER BY created_at, rowid");
  }
  // The one event queued since the last call, parsed.
  json::Value last_event() {
    auto all = queued();
    EXPECT_EQ(all.size(), seen_ + 1);
    if (all.size() != seen_ + 1) return json::Value();
    seen_ = all.size();
    const std::string row = all.back();
    EXPECT_TRUE(row.starts_with("org-1|")) << row;
    auto parsed = json::parse(row.substr(row.find('|') + 1));
    EXPECT_TRUE(parsed);
    return parsed ? *parsed : json::Value();
  }
  static std::string member(const json::Value& event, std::string_view key) {
    const json::Value* found = event.find(key);
    if (!found) return "<absent>";
    return found->is_string() ? found->as_string() : found->dump();
  }

  GitRepo repo_;
  std::shared_ptr<credentials::MemoryCredentialAccess> secrets_ =
      std::make_shared<credentials::MemoryCredentialAccess>();
  fakes::CloudServer server_;
  std::string repo_id_;
  int requests_ = 0;
  std::size_t seen_ = 0;
};

TEST_F(PolicyAuditSinkTest, ASucceededCommitQueuesItsTypeResultAndNullsForTheRest) {
  repo_.write("b.txt", "b\n");
  repo_.git({"add", "b.txt"});
  auto committed = run(OperationType::Commit, {{"message", "second"}});
  ASSERT_OK(committed);
  ASSERT_EQ(committed->status, OperationStatus::Succeeded) << json::to_json(*committed);
  const json::Value event = last_event();
  EXPECT_EQ(event.size(), 8u) << event.dump();
  EXPECT_EQ(member(event, "operationType"), "commit");
  EXPECT_EQ(member(event, "riskLevel"), json::enum_text(committed->risk_level));
  EXPECT_EQ(member(event, "result"), "success");
  EXPECT_EQ(member(event, "repoAlias"), repo_id_);
  EXPECT_EQ(member(event, "refName"), "null");
  EXPECT_EQ(member(event, "policyDecision"), "null");
  EXPECT_EQ(member(event, "approval"), "null");
  EXPECT_EQ(member(event, "appVersion"), product_version());
  // Signed, owned by the account, under the key the core's secret store now holds.
  auto key = secrets_->get(broker::CLOUD_AUDIT_KEY_ENTRY);
  ASSERT_TRUE(key);
  const auto stored = rows("SELECT q.event_json, q.integrity, o.account_id FROM cloud_audit_queue q "
                           "JOIN cloud_audit_owner o ON o.id = q.id");
  ASSERT_EQ(stored.size(), 1u);
  const std::string event_json = stored[0].substr(0, stored[0].find('|'));
  EXPECT_EQ(stored[0], event_json + "|" + crypto::hmac_sha256_hex(*key, event_json) + "|u1");
}

TEST_F(PolicyAuditSinkTest, RefNamesGoOutOnlyWhenTheSettingIsExactlyOn) {
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"on", true}, {"ON", false}, {"true", false}, {std::nullopt, false}};
  int n = 0;
  for (const auto& [value, included] : cases) {
    exec("DELETE FROM settings WHERE group_id = 'audit'");
    if (value) exec("INSERT INTO settings VALUES ('audit', 'includeRefNames', '" + *value + "', 'global')");
    auto made = branch("topic-" + std::to_string(++n));
    ASSERT_OK(made);
    ASSERT_FALSE(made->affected_refs.empty());
    EXPECT_EQ(member(last_event(), "refName"),
              included ? made->affected_refs.front().ref : std::string("null"))
        << value.value_or("<no row>");
  }
}

TEST_F(PolicyAuditSinkTest, PolicyDecisionsAndOverridesAreNamed) {
  struct Case {
    const char* name;
    std::string effect;
    std::map<std::string, std::string> parameters;
    std::string result, decision, approval;
  };
  const Case cases[] = {
      {"a warning", "warning", {}, "success", "warned", "null"},
      {"an override with its reason", "approval-required",
       {{"policyOverrideActor", "ana"}, {"policyOverrideReason", "release day"}}, "success",
       "override-recorded", "ana: release day"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    policy("branch-naming-convention", c.effect);
    (void)branch("Not_Conventional_" + std::to_string(++n), c.parameters);
    const json::Value event = last_event();
    EXPECT_EQ(member(event, "operationType"), "branch-create");
    EXPECT_EQ(member(event, "result"), c.result);
    EXPECT_EQ(member(event, "policyDecision"), c.decision);
    EXPECT_EQ(member(event, "approval"), c.approval);
  }
  // A blocking policy refuses the operation before it runs, and the orchestrator reports
  // only operations that ran to the sink: nothing is queued. (The rule that names a block
  // is shown on a record below.)
  policy("branch-naming-convention", "blocking");
  auto refused = branch("Blocked_Name");
  ASSERT_FALSE(refused);
  EXPECT_EQ(queued().size(), seen_) << refused.error().code;
}

TEST_F(PolicyAuditSinkTest, AForcePushIsNamedWithItsWireName) {
  GitRepo remote({"--bare"});
  repo_.git({"remote", "add", "origin", remote.root().string()});
  repo_.git({"branch", "-M", "main"});
  repo_.git({"push", "-q", "-u", "origin", "main"});
  repo_.git({"commit", "-q", "--amend", "-m", "rewritten"});
  // Destructive: planned, then confirmed.
  PlanOperationRequest request;
  request.request_id = "req-force";
  request.repository_id = repo_id_;
  request.type = OperationType::ForcePush;
  request.intent = "force";
  request.parameters = std::map<std::string, std::string>{{"remote", "origin"}, {"ref", "main"}};
  auto planned = core_->operations().operation_plan(request);
  ASSERT_OK(planned);
  auto pushed = core_->operations().operation_execute({planned->operation_id.value_or(""), now_utc_text()});
  ASSERT_OK(pushed);
  const json::Value event = last_event();
  EXPECT_EQ(member(event, "operationType"), "force-push");
  EXPECT_EQ(member(event, "riskLevel"), "destructive");
}

TEST_F(PolicyAuditSinkTest, WithoutAnAccountOrAnOrganizationNothingIsQueued) {
  const std::vector<std::string> removals = {
      "DELETE FROM settings WHERE group_id = 'cloud' AND key = 'profile'",
      "DELETE FROM settings WHERE group_id = 'cloud-policy' AND key = 'doc'",
      "UPDATE settings SET value = '2020-01-01T00:00:00Z' WHERE group_id = 'cloud-policy' AND key = 'expiresAt'",
      "UPDATE settings SET value = '{\"orgId\":\"\"}' WHERE group_id = 'cloud-policy' AND key = 'doc'",
      "UPDATE settings SET value = 'no json' WHERE group_id = 'cloud-policy' AND key = 'doc'",
  };
  int n = 0;
  for (const std::string& removal : removals) {
    sign_in();
    exec(removal);
    auto made = branch("quiet-" + std::to_string(++n));
    ASSERT_OK(made) << removal;
    EXPECT_TRUE(queued().empty()) << removal;
  }
}

TEST_F(PolicyAuditSinkTest, AFailingQueueLeavesTheOperationAsItWas) {
  exec("CREATE TRIGGER refuse_queue BEFORE INSERT ON cloud_audit_queue "
       "BEGIN SELECT RAISE(ABORT, 'queue full'); END;");
  auto made = branch("feature");
  ASSERT_OK(made);
  EXPECT_EQ(made->status, OperationStatus::Succeeded);
  auto stored = journal::get_operation(core_->store(), made->id);
  ASSERT_OK(stored);
  ASSERT_TRUE(stored->has_value());
  made->progress.reset();  // the answer's last progress mark, never stored
  EXPECT_EQ(**stored, *made);
  EXPECT_TRUE(queued().empty());
}

// The sink holds no database lock across the cloud component: a flush waiting on the
// network does not hold up an operation.
TEST_F(PolicyAuditSinkTest, AFlushInFlightDoesNotHoldUpAnOperation) {
  auto before = branch("before");
  ASSERT_OK(before);
  (void)last_event();
  secrets_->put(broker::CLOUD_SESSION_ENTRY,
                broker::write_stored_session({"st-1", "rt-1", "u1", "d1", "2999-01-01T00:00:00Z"}));
  fakes::ProviderReply held;
  held.silent = true;
  server_.serve_once("POST", "/v1/audit/batch", held);
  auto flushing = std::async(std::launch::async, [&] { return core_->cloud().flush_audit_queue(); });
  ASSERT_TRUE(::vnt::testing::eventually([&] { return !server_.requests().empty(); }));
  auto made = branch("during");
  ASSERT_OK(made);
  EXPECT_EQ(member(last_event(), "result"), "success");
  // The flush is still waiting for its answer.
  EXPECT_EQ(flushing.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  server_.reset();
  auto flushed = flushing.get();
  ASSERT_OK(flushed);
  EXPECT_EQ(flushed->pending, 1u);
}

// The cloud status sends what operations queued before it probes the session, and says what
// came of it: a flush that cannot run counts nothing and the status still answers; a batch
// the service drops stays queued and is counted pending; sent once accepted.
TEST_F(PolicyAuditSinkTest, TheCloudStatusFlushesWhatTwoOperationsQueuedAndCountsTheOutcome) {
  secrets_->put(broker::CLOUD_SESSION_ENTRY,
                broker::write_stored_session({"st-1", "rt-1", "u1", "d1", "2999-02-01T00:00:00Z"}));
  exec("INSERT INTO settings VALUES ('cloud', 'sessionExpiresAt', '2999-01-01T00:00:00Z', 'global')");
  server_.serve("GET", "/v1/session",
                fakes::cloud_json(200, R"({"user":{"id":"u1","email":"u1@example.com"},"deviceId":"d1"})"));
  for (const char* name : {"one", "two"}) {
    auto made = branch(name);
    ASSERT_OK(made);
  }
  ASSERT_EQ(queued().size(), 2u);
  auto status = [&](std::string_view expected_counts) {
    auto answered = core_->cloud_account().cloud_status();
    ASSERT_OK(answered);
    EXPECT_EQ(member(*answered, "state"), "online") << answered->dump();
    EXPECT_EQ(answered->find("auditFlushed")->dump(), expected_counts);
  };
  auto batches = [&] { return server_.requests("POST", "/v1/audit/batch").size(); };

  // The audit key cannot be read: the flush fails before anything is sent.
  using Access = credentials::MemoryCredentialAccess;
  secrets_->script(Access::Operation::read, Access::Answer::proceed_as_usual());  // the session
  secrets_->script(Access::Operation::read, Access::Answer::fail());              // the audit key
  status(R"({"corrupt":0,"failed":0,"pending":0,"sent":0})");
  EXPECT_EQ(batches(), 0u);
  EXPECT_EQ(queued().size(), 2u);

  server_.serve_once("POST", "/v1/audit/batch", fakes::cloud_dropped());
  status(R"({"corrupt":0,"failed":0,"pending":2,"sent":0})");
  EXPECT_EQ(batches(), 1u);
  EXPECT_EQ(queued().size(), 2u);

  // Due again, and accepted this time.
  exec("UPDATE cloud_audit_queue SET next_retry_at = '2000-01-01T00:00:00Z'");
  server_.serve_once("POST", "/v1/audit/batch", fakes::cloud_json(200, "{}"));
  status(R"({"corrupt":0,"failed":0,"pending":0,"sent":2})");
  EXPECT_EQ(batches(), 2u);
  EXPECT_TRUE(queued().empty());
}

// The event of each final status, and the decision rules in their order, on records made
// for the purpose.
TEST(PolicyAuditEvent, EachStatusHasItsResultAndTheRulesApplyInOrder) {
  const std::pair<OperationStatus, std::string> results[] = {
      {OperationStatus::Succeeded, "success"},
      {OperationStatus::Failed, "failed"},
      {OperationStatus::RolledBack, "rolled-back"},
      {OperationStatus::RequiresIntervention, "requires-intervention"},
      {OperationStatus::Cancelled, "cancelled"},
      {OperationStatus::PartiallySucceeded, "unknown"},
      {OperationStatus::Compensated, "unknown"},
      {OperationStatus::Executing, "unknown"},
      {OperationStatus::Requested, "unknown"},
  };
  for (const auto& [status, result] : results) {
    OperationRecord record;
    record.status = status;
    EXPECT_EQ(policy_audit_event("r", record, false).find("result")->as_string(), result)
        << json::enum_text(status);
  }
  struct Case {
    std::vector<std::string> validations;
    std::optional<std::string> error;
    std::string decision;
  };
  const Case cases[] = {
      {{"Policy warning: x", "Policy override recorded for 1 rule(s) by a: b"}, std::nullopt,
       "\"override-recorded\""},
      {{"Policy warning: x"}, "VNT-POLICY-0003: blocked", "\"warned\""},
      {{"A Policy warning: x"}, "VNT-POLICY-0003: blocked", "\"blocked\""},
      {{"checks passed"}, "VNT-POLICY-0002", "null"},
      {{}, std::nullopt, "null"},
  };
  for (const Case& c : cases) {
    OperationRecord record;
    for (const std::string& text : c.validations) record.validation_results.push_back({text, true});
    record.redacted_error = c.error;
    EXPECT_EQ(policy_audit_event("r", record, false).find("policyDecision")->dump(), c.decision);
  }
  // Reference names only when asked for and when there is one.
  OperationRecord record;
  EXPECT_TRUE(policy_audit_event("r", record, true).find("refName")->is_null());
  record.affected_refs.push_back({"refs/heads/a", std::nullopt, "1"});
  record.affected_refs.push_back({"refs/heads/b", std::nullopt, "2"});
  EXPECT_EQ(policy_audit_event("r", record, true).find("refName")->as_string(), "refs/heads/a");
  EXPECT_TRUE(policy_audit_event("r", record, false).find("refName")->is_null());
  // An override's actor without a reason (the orchestrator refuses to run such an operation,
  // so only a record made for the purpose shows it).
  record.input_parameters = {{"policyOverrideActor", "ana"}};
  EXPECT_EQ(policy_audit_event("r", record, false).find("approval")->as_string(), "ana: ");
  record.input_parameters["policyOverrideReason"] = "why";
  EXPECT_EQ(policy_audit_event("r", record, false).find("approval")->as_string(), "ana: why");
  EXPECT_EQ(format_override_approval({{"policyOverrideReason", "why"}}, "ana"), "ana: why");
  EXPECT_EQ(format_override_approval({}, "ana"), "ana: ");
}

}  // namespace
}  // namespace vnt::core
