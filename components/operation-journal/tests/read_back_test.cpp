/*
 * Checks what a stored operation looks like once it is read again, first for rows the journal
 * wrote itself and then for rows altered by SQL. Damage is treated in three ways: unknown enum
 * texts fall back to fixed defaults, unusable text or argv reads as empty or absent, and broken
 * JSON columns or wrongly typed step and command fields fail the whole record. Most tests record a
 * sample, change columns with exec and read it back, relying on there being a single operation so
 * that the updates need no WHERE clause.
 */
#include <functional>

#include <gtest/gtest.h>

#include "journal_fixture.h"

namespace vnt::journal {
namespace {

using testing::sample_command;
using testing::sample_preview;
using testing::sample_record;
using testing::sample_step;

class ReadBackTest : public testing::JournalTest {
 protected:
  // Folds the two layers of get_operation into one: a store error is passed on, and an id that is
  // not found becomes an error too, so callers need a single check before using the record.
  Result<OperationRecord> read(std::string_view id) {
    VNT_TRY(auto record, get_operation(store_, id));
    if (!record) return store_error("no operation " + std::string(id));
    return std::move(*record);
  }
};

TEST_F(ReadBackTest, AJournaledOperationReadsBackWhole) {
  OperationRecord record = sample_record("op-1");
  record.recipe_version = "r2";
  // Quotes inside a value must survive being encoded to JSON and decoded again.
  record.input_parameters = {{"z", "last"}, {"a", "first \"quoted\""}};
  record.validation_results = {{"branch exists", true}};
  record.redacted_error = "note";
  record.completed_at = "2024-05-01T10:01:00Z";
  record.checkpoint_id = "chk-1";
  record.simulation_id = "sim-1";
  // Both step lists are deliberately out of sequence, 2 before 1 and 3 before 1, so that the order
  // on reading can be told from the order of writing.
  record.planned_steps = {sample_step(2, "b"), sample_step(1, "a")};
  record.executed_steps = {sample_step(3, "c"), sample_step(1, "a")};
  record.executed_steps[0].status = StepStatus::Failed;
  record.executed_steps[0].started_at = "2024-05-01T10:00:10Z";
  record.executed_steps[0].completed_at = "2024-05-01T10:00:11Z";
  record.executed_steps[0].result_summary = "exit 1";
  record.executed_steps[0].cancellation_behavior = CancellationBehavior::NonCancellable;
  record.command_records = {sample_command("fetch"), sample_command("merge")};
  // A negative exit code and an unset duration must come back as they are, not as zero.
  record.command_records[1].exit_code = -1;
  record.command_records[1].duration_ms.reset();
  record.command_records[1].stderr_summary = "conflict";
  // Three kinds of call are needed to store the whole record: recording writes the planned steps,
  // the update writes the executed ones, and each command is appended on its own.
  ASSERT_CALL_OK(record_operation(store_, record, sample_preview("op-1")));
  ASSERT_CALL_OK(update_operation(store_, record));
  for (const CommandRecord& command : record.command_records)
    ASSERT_CALL_OK(append_command_record(store_, "op-1", command));

  auto back = read("op-1");
  ASSERT_OK(back);
  OperationRecord expected = record;
  // Steps come in ascending sequence whatever order they were written in.
  std::swap(expected.planned_steps[0], expected.planned_steps[1]);
  // The failed step with its times and summary was set at index 0 with sequence 3, so it is
  // expected at index 1.
  std::swap(expected.executed_steps[0], expected.executed_steps[1]);
  EXPECT_EQ(*back, expected);

  // What the journal never stores is never read back.
  record.change_set_id = "cs-1";
  // These two fields are set after the comparison above because they would make it fail: the
  // update accepts them without error but does not keep them.
  record.progress = ProgressMarker{50, "running"};
  ASSERT_CALL_OK(update_operation(store_, record));
  back = read("op-1");
  ASSERT_OK(back);
  EXPECT_FALSE(back->change_set_id);
  EXPECT_FALSE(back->progress);
}

TEST_F(ReadBackTest, AnOperationWithoutStepsOrCommandsHasEmptyLists) {
  OperationRecord record = sample_record("op-1");
  // The sample brings a planned step of its own, which has to go for the list to be empty.
  record.planned_steps.clear();
  ASSERT_CALL_OK(record_operation(store_, record, std::nullopt));
  auto back = read("op-1");
  ASSERT_OK(back);
  EXPECT_TRUE(back->planned_steps.empty());
  EXPECT_TRUE(back->executed_steps.empty());
  EXPECT_TRUE(back->command_records.empty());
}

TEST_F(ReadBackTest, UnknownStoredTextsReadAsFixedDefaults) {
  struct Case {
    const char* name;
    const char* assignment;  // SQL SET clause applied to the stored row
    std::function<bool(const OperationRecord&)> check;
  };
  // Matching is exact: a capital letter or a trailing blank makes a text unknown. The known values
  // beside them show that a valid text is still read, not replaced by the default. CAST keeps the
  // invalid UTF-8 stored as text, so that case differs from the blob one.
  const Case cases[] = {
      {"misspelt type", "type = 'comit'", [](auto& r) { return r.type == OperationType::Commit; }},
      {"empty type", "type = ''", [](auto& r) { return r.type == OperationType::Commit; }},
      {"type with blank", "type = 'merge '", [](auto& r) { return r.type == OperationType::Commit; }},
      {"known type", "type = 'merge'", [](auto& r) { return r.type == OperationType::Merge; }},
      {"capital status", "status = 'Succeeded'", [](auto& r) { return r.status == OperationStatus::Failed; }},
      {"known status", "status = 'succeeded'", [](auto& r) { return r.status == OperationStatus::Succeeded; }},
      {"unknown risk", "risk_level = 'extreme'", [](auto& r) { return r.risk_level == RiskLevel::Safe; }},
      {"known risk", "risk_level = 'destructive'", [](auto& r) { return r.risk_level == RiskLevel::Destructive; }},
      {"unknown initiator", "initiator = 'robot'", [](auto& r) { return r.initiator == OperationInitiator::User; }},
      {"unknown origin", "origin = 'cli'", [](auto& r) { return r.origin == OperationOrigin::Desktop; }},
      {"blob intent", "intent = X'00'", [](auto& r) { return r.intent.empty(); }},
      {"invalid UTF-8 intent", "intent = CAST(X'C328' AS TEXT)", [](auto& r) { return r.intent.empty(); }},
      {"blob recipe", "recipe_version = X'01'", [](auto& r) { return !r.recipe_version; }},
      {"numeric error", "redacted_error = 5", [](auto& r) { return r.redacted_error == "5"; }},
  };
  OperationRecord record = sample_record("op-1");
  // Each value differs from the default for its column, for example Rebase against Commit and
  // Blocked against Safe. A check for a default can then pass only through the fallback, not
  // because the altered column went unread.
  record.type = OperationType::Rebase;
  record.risk_level = RiskLevel::Blocked;
  record.initiator = OperationInitiator::Agent;
  record.origin = OperationOrigin::Api;
  record.recipe_version = "v1";
  ASSERT_CALL_OK(record_operation(store_, record, std::nullopt));
  const std::string restore =
      "UPDATE operations SET type = 'rebase', status = 'awaiting-confirmation', risk_level = "
      "'blocked', initiator = 'agent', origin = 'api', intent = 'i', recipe_version = 'v1'";
  for (const Case& c : cases) {
    // Undoes the previous case first, so that each case has one altered column.
    exec(restore);
    exec("UPDATE operations SET " + std::string(c.assignment));
    auto back = read("op-1");
    ASSERT_OK(back) << c.name;
    EXPECT_TRUE(c.check(*back)) << c.name;
  }
}

TEST_F(ReadBackTest, StepAndCommandRowsAreStrictAboutTypesButNotAboutTexts) {
  OperationRecord record = sample_record("op-1");
  ASSERT_CALL_OK(record_operation(store_, record, std::nullopt));
  ASSERT_CALL_OK(append_command_record(store_, "op-1", sample_command("fetch")));

  // Unknown step texts do not fail the read: the step comes back as Pending and SafeAnytime.
  exec("UPDATE operation_steps SET status = 'done', cancellation_behavior = 'Safe-Anytime'");
  auto back = read("op-1");
  ASSERT_OK(back);
  EXPECT_EQ(back->planned_steps.at(0).status, StepStatus::Pending);
  EXPECT_EQ(back->planned_steps.at(0).cancellation_behavior, CancellationBehavior::SafeAnytime);

  // In turn: no JSON at all, JSON that is not an array, an array of numbers, and a valid array
  // followed by extra text. Each gives an empty argv and leaves the record readable.
  for (const char* argv : {"'plain words'", "'5'", "'[1,2]'", "'[\"a\"] x'"}) {
    exec("UPDATE command_records SET argv_json = " + std::string(argv));
    back = read("op-1");
    ASSERT_OK(back) << argv;
    EXPECT_TRUE(back->command_records.at(0).argv.empty()) << argv;
  }

  // A blob in a text column is a type error, and unlike a bad argv it fails the whole record.
  exec("UPDATE command_records SET cwd = X'00'");
  back = read("op-1");
  ASSERT_FALSE(back);
  EXPECT_EQ(back.error().what_happened.rfind("cannot read command records: ", 0), 0u)
      << back.error().what_happened;

  // A broken step is reported before the command records.
  exec("UPDATE operation_steps SET step_type = X'00'");
  back = read("op-1");
  ASSERT_FALSE(back);
  EXPECT_EQ(back.error().what_happened.rfind("cannot read steps: ", 0), 0u)
      << back.error().what_happened;
}

TEST_F(ReadBackTest, AnUnreadableJsonColumnFailsTheRecordNamingTheFirstInColumnOrder) {
  ASSERT_CALL_OK(record_operation(store_, sample_record("op-1"), std::nullopt));
  // Gives all six JSON columns minimal valid values, so each case starts from a readable row and
  // breaks just the columns it names.
  const std::string good =
      "UPDATE operations SET preconditions_json = '[]', input_parameters_json = '{}', "
      "affected_refs_json = '[]', affected_paths_json = '[]', validation_results_json = '[]', "
      "rollback_plan_json = '{\"available\":false,\"steps\":[]}'";
  struct Case {
    const char* name;
    const char* assignment;
    const char* expected;
  };
  // An expected text ending in a blank is a prefix, with the parser's own words left open; the
  // others must match in full. Columns count from 1: in '[{}]' the inner object closes at 3, and
  // in the refs case the stray x stands at 15. JSON null is refused for paths and rollback plan,
  // not read as empty.
  const Case cases[] = {
      {"preconditions", "preconditions_json = '[{}]'",
       "corrupt preconditions in operation op-1: missing field `description` at line 1 column 3"},
      {"not text", "preconditions_json = X'5B5D'", "corrupt preconditions in operation op-1: "},
      {"both corrupt", "preconditions_json = '[', input_parameters_json = '['",
       "corrupt preconditions in operation op-1: "},
      {"numeric parameter", "input_parameters_json = '{\"a\":1}'",
       "corrupt input parameters in operation op-1: invalid type: integer `1`, expected a string "
       "at line 1 column 6"},
      {"refs", "affected_refs_json = '[{\"ref\":\"a\"}] x'",
       "corrupt affected refs in operation op-1: trailing characters at line 1 column 15"},
      {"paths", "affected_paths_json = 'null'", "corrupt affected paths in operation op-1: "},
      {"validation", "validation_results_json = '[{\"description\":\"d\",\"passed\":\"yes\"}]'",
       "corrupt validation results in operation op-1: "},
      {"rollback", "rollback_plan_json = 'null'", "corrupt rollback plan in operation op-1: "},
  };
  for (const Case& c : cases) {
    exec(good);
    exec("UPDATE operations SET " + std::string(c.assignment));
    auto back = get_operation(store_, "op-1");
    ASSERT_FALSE(back) << c.name;
    EXPECT_EQ(back.error().code, "VNT-STORE-0001");
    const std::string& text = back.error().what_happened;
    const std::string expected = c.expected;
    // The trailing blank selects the prefix comparison described at the table.
    if (expected.back() == ' ')
      EXPECT_EQ(text.substr(0, expected.size()), expected) << c.name << ": " << text;
    else
      EXPECT_EQ(text, expected) << c.name;
  }
  // Shows that the reset row itself is readable, so the failures above came from the assignments.
  exec(good);
  EXPECT_CALL_OK(get_operation(store_, "op-1"));
}

}  // namespace
}  // namespace vnt::journal
