/*
 * Opens a database in the test's own temporary directory and supplies the SQL helpers and sample
 * values that journal tests build on. SetUp fills store_, which the query helpers then use, so
 * they work only after it has succeeded. The sample functions return plain values that touch no
 * database, and a test can change fields before storing them.
 */
#include "journal_fixture.h"

#include "vantorel/testing/sql_rows.h"

namespace vnt::journal::testing {

void JournalTest::SetUp() {
  auto opened = store::open_app_db(dir_ / "app.db");
  // A fatal failure here returns before the dereference below, and GoogleTest then skips the test
  // body.
  ASSERT_OK(opened);
  store_ = *opened;
}

std::vector<std::string> JournalTest::rows(std::string_view sql) {
  return vnt::testing::sql_rows(store_, sql);
}

std::string JournalTest::value(std::string_view sql) {
  auto all = rows(sql);
  if (all.size() != 1) {
    // ASSERT macros need a function returning void, so this records a failure and returns an empty
    // string; the calling test carries on.
    ADD_FAILURE() << sql << " gave " << all.size() << " rows";
    return {};
  }
  return all[0];
}

// A failed ASSERT leaves this helper but does not by itself stop the test that called it.
void JournalTest::exec(std::string_view sql) {
  auto guard = store::lock_app_db(store_);
  ASSERT_TRUE(guard) << guard.error().what_happened;
  auto ran = guard->connection().execute_batch(sql);
  ASSERT_TRUE(ran) << sql << ": " << ran.error().message;
}

std::string JournalTest::integrity() { return vnt::testing::integrity_of(dir_ / "app.db"); }

// A branch creation, so recording it makes no commit reservation; a test of reservations must
// change the type and add a "requestId" input parameter. The record has one planned step, no
// executed steps and no checkpoint_id.
OperationRecord sample_record(std::string id, std::string started_at) {
  OperationRecord r;
  r.id = std::move(id);
  r.repository_id = "repo-a";
  r.type = OperationType::BranchCreate;
  r.intent = "create feature branch";
  r.initiator = OperationInitiator::User;
  r.origin = OperationOrigin::Desktop;
  r.risk_level = RiskLevel::Caution;
  r.preconditions = {{"HEAD is attached", true}};
  r.input_parameters = {{"name", "feature"}};
  r.affected_refs = {{"refs/heads/feature", std::nullopt, "abc"}};
  r.affected_paths = {"src/a.txt"};
  r.planned_steps = {sample_step(1, "create-branch")};
  r.started_at = std::move(started_at);
  // Carries the text "chk-1" although checkpoint_id stays unset, so the two can be told apart by a
  // test.
  r.rollback_plan = {true, "chk-1", std::nullopt, {"delete the branch"}, std::nullopt};
  r.status = OperationStatus::AwaitingConfirmation;
  return r;
}

OperationStepRecord sample_step(std::uint32_t sequence, std::string step_type) {
  OperationStepRecord s;
  s.sequence = sequence;
  s.step_type = std::move(step_type);
  s.status = StepStatus::Pending;
  s.redacted_command = "git branch feature";
  s.cancellation_behavior = CancellationBehavior::SafeBeforeStart;
  return s;
}

CommandRecord sample_command(std::string first_arg) {
  CommandRecord c;
  c.argv = {std::move(first_arg), "--quiet"};
  c.cwd = "/work/repo";
  c.git_version = "2.39.2";
  c.backend = "native";
  c.exit_code = 0;
  c.duration_ms = 12;
  c.stdout_summary = "done";
  return c;
}

OperationPreview sample_preview(std::string operation_id) {
  OperationPreview p;
  p.operation_id = std::move(operation_id);
  p.intent = "create feature branch";
  p.operation_type = OperationType::BranchCreate;
  p.risk_level = RiskLevel::Caution;
  p.summary = "Creates \"feature\" at HEAD.";
  p.preconditions = {{"HEAD is attached", true}};
  p.ref_movements = {{"refs/heads/feature", std::nullopt, "abc"}};
  p.commits_unreachable = {{"def", "old work", false}};
  p.commits_rewritten = {{"111", "222", "reworded"}};
  p.files_overwritten = {"a.txt"};
  p.files_deleted = {"b.txt"};
  // Left empty beside filled lists, so the sample holds both shapes.
  p.files_conflicted = {};
  p.working_tree_implication = "unchanged";
  p.remote_implication = "none";
  p.provider_policy_warnings = {"protected branch"};
  p.exact_commands = {"git branch feature"};
  p.checkpoint_scope = "A checkpoint of refs is taken first.";
  p.rollback_plan = {true, "chk-1", "2024-06-01T00:00:00Z", {"delete the branch"}, "none"};
  p.simulation_confidence = SimulationConfidence::Deterministic;
  p.simulation_limitations = "hooks are not run";
  p.alternatives = std::vector<OperationAlternative>{{"switch", "switch instead", true}};
  p.confidence = Confidence::High;
  return p;
}

}  // namespace vnt::journal::testing
