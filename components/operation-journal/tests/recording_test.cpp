/*
 * Checks the write side of the journal: recording an operation with its plan, planned steps and
 * commit reservation, updating it, and appending command records. The main rule under test is that
 * a recording or an update takes effect as a whole or not at all. To prove it, tests take a dump
 * of the journal tables, provoke a conflict, an unknown id or an injected insert failure, and
 * compare the dump again. Stored values are read with plain SQL through the fixture's value and
 * rows helpers, so these checks do not depend on the journal's own read code.
 */
#include <gtest/gtest.h>

#include "journal_fixture.h"

namespace vnt::journal {
namespace {

using testing::sample_command;
using testing::sample_preview;
using testing::sample_record;
using testing::sample_step;

class RecordingTest : public testing::JournalTest {
 protected:
  // Everything the journal may have written about any operation, for before/after checks.
  std::vector<std::string> journal_dump() {
    // Puts the rows of all five tables into one flat list. Each query is sorted, by column
    // position where numbers are used, because SQL promises no row order otherwise and two dumps
    // of the same data could differ.
    std::vector<std::string> out;
    for (const char* sql :
         {"SELECT * FROM operations ORDER BY id", "SELECT * FROM operation_steps ORDER BY 1, 2, 3",
          "SELECT * FROM command_records ORDER BY 1, 2",
          "SELECT * FROM commit_request_reservations ORDER BY 1, 2",
          "SELECT * FROM operation_plan_request_reservations ORDER BY 1, 2"}) {
      for (std::string& row : rows(sql)) out.push_back(std::move(row));
    }
    return out;
  }

  // Builds a record that meets every condition for a reservation: a commit type, a repository and
  // a requestId parameter. Tests then take away or change one of these at a time.
  static OperationRecord commit_record(std::string id, std::string repository, std::string request) {
    OperationRecord r = sample_record(std::move(id));
    r.type = OperationType::Commit;
    r.repository_id = std::move(repository);
    r.input_parameters = {{"message", "m"}, {"requestId", std::move(request)}};
    return r;
  }
};

TEST_F(RecordingTest, StoresTheRowItsPlanAndOnlyItsPlannedSteps) {
  OperationRecord record = sample_record("op-1");
  // Given as b, a, requestId, but stored with sorted keys, as the JSON compared below shows.
  record.input_parameters = {{"b", "2"}, {"a", "1"}, {"requestId", "x"}};
  record.planned_steps = {sample_step(1, "fetch"), sample_step(2, "merge")};
  // The executed step and the command record are passed in on purpose: recording must leave both
  // out of the tables.
  record.executed_steps = {sample_step(1, "fetch")};
  record.command_records = {sample_command("fetch")};
  record.change_set_id = "cs-1";
  ASSERT_CALL_OK(record_operation(store_, record, sample_preview("op-1")));

  EXPECT_EQ(value("SELECT type || '|' || initiator || '|' || origin || '|' || risk_level || '|' "
                  "|| status FROM operations"),
            "branch-create|user|desktop|caution|awaiting-confirmation");
  EXPECT_EQ(value("SELECT input_parameters_json FROM operations"),
            R"({"a":"1","b":"2","requestId":"x"})");
  EXPECT_EQ(value("SELECT preconditions_json || affected_refs_json || affected_paths_json || "
                  "validation_results_json || rollback_plan_json FROM operations"),
            R"([{"description":"HEAD is attached","satisfied":true}])"
            R"([{"ref":"refs/heads/feature","after":"abc"}]["src/a.txt"][])"
            R"({"available":true,"checkpointId":"chk-1","steps":["delete the branch"]})");
  EXPECT_EQ(value("SELECT plan_json FROM operations"), *encode_preview(sample_preview("op-1")));
  EXPECT_EQ(value("SELECT cancellation_requested FROM operations"), "0");
  // The query does not filter on phase, so a stored executed step would show up as an extra row.
  EXPECT_EQ(rows("SELECT phase, sequence, step_type, status, cancellation_behavior "
                 "FROM operation_steps ORDER BY sequence"),
            (std::vector<std::string>{"planned|1|fetch|pending|safe-before-start",
                                      "planned|2|merge|pending|safe-before-start"}));
  EXPECT_EQ(value("SELECT count(*) FROM command_records"), "0");
  // A branch operation carries no commit request, whatever its parameters say.
  EXPECT_EQ(value("SELECT count(*) FROM commit_request_reservations"), "0");
}

TEST_F(RecordingTest, EmptyCollectionsAndNoPlanAreStoredAsSuch) {
  OperationRecord record = sample_record("op-1");
  record.preconditions.clear();
  record.input_parameters.clear();
  record.affected_refs.clear();
  record.affected_paths.clear();
  record.planned_steps.clear();
  // A default rollback plan is stored as an object with available false and no steps, not as NULL.
  record.rollback_plan = {};
  ASSERT_CALL_OK(record_operation(store_, record, std::nullopt));
  // In SQL, joining NULL to a text gives NULL, so without coalesce the absent plan would wipe out
  // the whole result.
  EXPECT_EQ(value("SELECT preconditions_json || input_parameters_json || affected_refs_json || "
                  "affected_paths_json || rollback_plan_json || coalesce(plan_json, 'NULL') "
                  "FROM operations"),
            R"([]{}[][]{"available":false,"steps":[]}NULL)");
}

TEST_F(RecordingTest, ACommitRequestIsReservedOnceAndASecondDeliveryLeavesNoTrace) {
  ASSERT_CALL_OK(record_operation(store_, commit_record("op-1", "repo-a", "r1"), std::nullopt));
  EXPECT_EQ(value("SELECT repository_id || '|' || request_id || '|' || operation_id || '|' || "
                  "created_at FROM commit_request_reservations"),
            "repo-a|r1|op-1|2024-05-01T10:00:00Z");
  const auto before = journal_dump();

  // Commit and amend share one set of reservations, so an amend cannot reuse the request of an
  // earlier commit either.
  for (OperationType type : {OperationType::Commit, OperationType::Amend}) {
    // The new id op-2 rules out a duplicate operation id as the cause, leaving the repeated
    // request as the reason for the refusal.
    OperationRecord second = commit_record("op-2", "repo-a", "r1");
    second.type = type;
    auto again = record_operation(store_, second, sample_preview("op-2"));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code, "VNT-STORE-0001");
    EXPECT_EQ(again.error().what_happened, "this commit request is already reserved by operation op-1");
    // The details carry the id of the first operation in a form a program can read, and
    // commit_request_conflict_error takes it from there. A caller can thus find the earlier
    // operation without parsing the message.
    EXPECT_EQ(again.error().details,
              R"({"kind":"commit-request-reservation-conflict","operationId":"op-1"})");
    EXPECT_EQ(commit_request_conflict_error(again.error()), "op-1");
    // The second delivery brought a row, a plan and a step, and none of them may remain.
    EXPECT_EQ(journal_dump(), before) << json::enum_text(type);
  }

  // The reservation still leads to the first operation after two refused attempts.
  auto found = find_commit_request(store_, "repo-a", "r1");
  ASSERT_OK(found);
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->id, "op-1");
}

TEST_F(RecordingTest, OnlyCommitsAndAmendsWithRepositoryAndRequestIdAreReserved) {
  ASSERT_CALL_OK(record_operation(store_, commit_record("op-1", "repo-a", "r1"), std::nullopt));
  struct Case {
    const char* name;
    OperationRecord record;
  };
  // Every case reuses request r1 under an id of its own, so a refusal could come from the
  // reservation but not from the id.
  std::vector<Case> cases;
  cases.push_back({"another repository", commit_record("op-2", "repo-b", "r1")});
  OperationRecord stash = commit_record("op-3", "repo-a", "r1");
  stash.type = OperationType::StashCreate;
  cases.push_back({"a stash", stash});
  OperationRecord no_repo = commit_record("op-4", "repo-a", "r1");
  no_repo.repository_id.reset();
  cases.push_back({"no repository", no_repo});
  OperationRecord no_request = commit_record("op-5", "repo-a", "r1");
  // The key differs from requestId in one letter's case, which is enough for it not to count.
  no_request.input_parameters = {{"requestid", "r1"}};
  cases.push_back({"no requestId entry", no_request});

  for (const Case& c : cases) EXPECT_CALL_OK(record_operation(store_, c.record, std::nullopt)) << c.name;
  // All the recordings succeed, but just one of them adds a reservation: op-2, because repo-b has
  // its own r1.
  EXPECT_EQ(rows("SELECT repository_id || '|' || operation_id FROM commit_request_reservations "
                 "ORDER BY operation_id"),
            (std::vector<std::string>{"repo-a|op-1", "repo-b|op-2"}));
}

TEST_F(RecordingTest, ConflictIsRecognisedOnlyByItsDetails) {
  // The message is the same for every error, so the answer can depend on the details alone.
  auto with = [](std::optional<std::string> details) {
    VntError e = store_error("x");
    if (details) e = std::move(e).with_details(*details);
    return e;
  };
  struct Case {
    const char* name;
    VntError error;
    std::optional<std::string> expected;
  };
  // Details that are absent or have the wrong shape give nullopt, not an error. A numeric
  // operationId is not turned into text, and the right kind inside an array does not count.
  const Case cases[] = {
      {"conflict", with(R"({"kind":"commit-request-reservation-conflict","operationId":"op-9"})"), "op-9"},
      {"no details", with(std::nullopt), std::nullopt},
      {"other kind", with(R"({"kind":"other","operationId":"op-9"})"), std::nullopt},
      {"numeric id", with(R"({"kind":"commit-request-reservation-conflict","operationId":9})"), std::nullopt},
      {"no id", with(R"({"kind":"commit-request-reservation-conflict"})"), std::nullopt},
      {"not an object", with(R"(["commit-request-reservation-conflict"])"), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(commit_request_conflict_error(c.error), c.expected) << c.name;
}

// Makes the Nth insert into `table` fail, so that each write of a recording can be the one
// that breaks.
std::string failing_insert(std::string_view table, int n) {
  // The trigger raises a counter before each insert and aborts when it reaches n: with n = 2 the
  // first insert brings it to 1 and passes, the second brings it to 2 and fails. Each call resets
  // the counter and replaces the old trigger, so one fault is armed at a time. Temporary tables
  // and triggers exist just for the connection that made them, so exec has to use the same
  // connection as the store.
  return "CREATE TEMP TABLE IF NOT EXISTS fault_count (n INTEGER); DELETE FROM fault_count; "
         "INSERT INTO fault_count VALUES (0); DROP TRIGGER IF EXISTS fault; "
         "CREATE TEMP TRIGGER fault BEFORE INSERT ON " + std::string(table) +
         " BEGIN UPDATE fault_count SET n = n + 1; SELECT RAISE(ABORT, 'injected fault') "
         "WHERE (SELECT n FROM fault_count) = " + std::to_string(n) + "; END;";
}

TEST_F(RecordingTest, AFailingWriteLeavesNothingOfTheRecording) {
  OperationRecord record = commit_record("op-1", "repo-a", "r1");
  // Three steps, the operation row and the reservation make five inserts, which is the number of
  // entries in faults. A change to the number of steps needs the same change there.
  record.planned_steps = {sample_step(1, "stage"), sample_step(2, "commit"), sample_step(3, "verify")};
  const auto before = journal_dump();
  // Every write the recording makes, each in turn the one that fails.
  const std::pair<const char*, int> faults[] = {{"operations", 1},      {"operation_steps", 1},
                                                {"operation_steps", 2}, {"operation_steps", 3},
                                                {"commit_request_reservations", 1}};
  for (const auto& [table, n] : faults) {
    // The counter starts from 0 again here, so attempts of the previous round do not count towards
    // n.
    exec(failing_insert(table, n));
    auto recorded = record_operation(store_, record, sample_preview("op-1"));
    ASSERT_FALSE(recorded) << table << " " << n;
    EXPECT_NE(recorded.error().what_happened.find("injected fault"), std::string::npos)
        << recorded.error().what_happened;
    // A fault at the third step or at the reservation comes after earlier inserts have succeeded,
    // so an equal dump shows that those were undone.
    EXPECT_EQ(journal_dump(), before) << table << " " << n;
  }
  exec("DROP TRIGGER fault");
  // The same record with the same id and request now goes in, which leftovers of a failed attempt
  // would have prevented.
  ASSERT_CALL_OK(record_operation(store_, record, sample_preview("op-1")));
  EXPECT_EQ(value("SELECT count(*) FROM operation_steps"), "3");
  EXPECT_EQ(integrity(), "ok");
}

TEST_F(RecordingTest, FailureTextsNameTheStepAndTheOperation) {
  ASSERT_CALL_OK(record_operation(store_, sample_record("op-1"), std::nullopt));
  auto duplicate = record_operation(store_, sample_record("op-1"), std::nullopt);
  ASSERT_FALSE(duplicate);
  // The rest of this message is the database's own wording, so just the beginning is compared. The
  // injected failures below have a known text and are compared in full.
  EXPECT_EQ(duplicate.error().what_happened.rfind("cannot journal operation op-1: ", 0), 0u)
      << duplicate.error().what_happened;

  exec(failing_insert("operation_steps", 1));
  auto step = record_operation(store_, sample_record("op-2"), std::nullopt);
  ASSERT_FALSE(step);
  EXPECT_EQ(step.error().what_happened, "cannot journal step: injected fault");

  // Arming this fault removes the one on operation_steps, so the steps of op-3 are written and the
  // failure comes from the reservation.
  exec(failing_insert("commit_request_reservations", 1));
  auto reserve = record_operation(store_, commit_record("op-3", "repo-a", "r1"), std::nullopt);
  ASSERT_FALSE(reserve);
  EXPECT_EQ(reserve.error().what_happened, "cannot reserve commit request r1 for repo-a: injected fault");
}

TEST_F(RecordingTest, UpdateRewritesStateAndExecutedStepsButNothingPlanned) {
  OperationRecord record = sample_record("op-1");
  record.input_parameters = {{"name", "feature"}};
  ASSERT_CALL_OK(record_operation(store_, record, sample_preview("op-1")));
  // Set directly in the table to show that an update does not reset a pending cancellation.
  exec("UPDATE operations SET cancellation_requested = 1");
  const std::string plan = value("SELECT plan_json FROM operations");

  OperationRecord changed = record;
  // Type, intent and input parameters, like the planned steps further down, are changed here but
  // must keep their recorded values.
  changed.type = OperationType::Reset;
  changed.intent = "something else";
  changed.input_parameters = {{"mode", "hard"}};
  changed.status = OperationStatus::Succeeded;
  changed.checkpoint_id = "chk-9";
  changed.simulation_id = "sim-1";
  changed.started_at = "2024-05-01T10:05:00Z";
  changed.completed_at = "2024-05-01T10:06:00Z";
  changed.redacted_error = "none";
  changed.preconditions = {{"clean", false}};
  changed.validation_results = {{"branch exists", true}};
  changed.rollback_plan = {};
  changed.affected_refs = {};
  changed.affected_paths = {"b"};
  changed.planned_steps = {sample_step(7, "ignored")};
  // Out of order and with sequence 2 twice: "again" replaces "second", which leaves two executed
  // rows from three steps.
  changed.executed_steps = {sample_step(2, "second"), sample_step(1, "first"), sample_step(2, "again")};
  ASSERT_CALL_OK(update_operation(store_, changed));

  EXPECT_EQ(value("SELECT type || '|' || intent || '|' || input_parameters_json || '|' || "
                  "cancellation_requested FROM operations"),
            R"(branch-create|create feature branch|{"name":"feature"}|1)");
  // The update takes no plan, and the stored one must stay as it was, not become NULL.
  EXPECT_EQ(value("SELECT plan_json FROM operations"), plan);
  EXPECT_EQ(value("SELECT status || '|' || checkpoint_id || '|' || simulation_id || '|' || "
                  "started_at || '|' || completed_at || '|' || redacted_error || '|' || "
                  "preconditions_json || '|' || validation_results_json || '|' || "
                  "rollback_plan_json || '|' || affected_refs_json || '|' || affected_paths_json "
                  "FROM operations"),
            R"(succeeded|chk-9|sim-1|2024-05-01T10:05:00Z|2024-05-01T10:06:00Z|none|)"
            R"([{"description":"clean","satisfied":false}]|[{"description":"branch exists","passed":true}]|)"
            R"({"available":false,"steps":[]}|[]|["b"])");
  // The later of two steps with one sequence wins.
  EXPECT_EQ(rows("SELECT phase || ':' || sequence || ':' || step_type FROM operation_steps "
                 "ORDER BY phase DESC, sequence"),
            (std::vector<std::string>{"planned:1:create-branch", "executed:1:first", "executed:2:again"}));

  // An update replaces the executed steps as a set, so an empty list removes those stored before.
  // The planned step stays.
  changed.executed_steps.clear();
  ASSERT_CALL_OK(update_operation(store_, changed));
  EXPECT_EQ(rows("SELECT phase FROM operation_steps"), (std::vector<std::string>{"planned"}));
}

TEST_F(RecordingTest, UpdatingAnUnknownOperationFailsAndWritesNothing) {
  ASSERT_CALL_OK(record_operation(store_, sample_record("op-1"), std::nullopt));
  const auto before = journal_dump();
  OperationRecord ghost = sample_record("op-404");
  // Gives the update a step it could write, so the dump would reveal a step stored for an
  // operation that does not exist.
  ghost.executed_steps = {sample_step(1, "x")};
  auto updated = update_operation(store_, ghost);
  ASSERT_FALSE(updated);
  // An unknown operation has a code of its own, distinct from the VNT-STORE-0001 of the
  // reservation conflict.
  EXPECT_EQ(updated.error().code, "VNT-OPERATION-0404");
  EXPECT_EQ(journal_dump(), before);
}

TEST_F(RecordingTest, AFailingStepWriteLeavesTheOperationAsItWas) {
  OperationRecord record = sample_record("op-1");
  record.executed_steps = {sample_step(1, "old")};
  ASSERT_CALL_OK(record_operation(store_, record, std::nullopt));
  // Puts the "old" executed step in the table, so that each failed update below has something to
  // lose.
  ASSERT_CALL_OK(update_operation(store_, record));
  const auto before = journal_dump();

  OperationRecord next = record;
  next.status = OperationStatus::Failed;
  next.completed_at = "2024-05-01T11:00:00Z";
  next.executed_steps = {sample_step(1, "a"), sample_step(2, "b"), sample_step(3, "c")};
  // Moves the fault one insert further each round until the update succeeds. Three steps fail at n
  // = 1, 2 and 3; at n = 4 the trigger is not reached that often and the update goes through.
  // Ending at any other number would mean that the step inserts are not three.
  for (int n = 1;; ++n) {
    exec(failing_insert("operation_steps", n));
    auto updated = update_operation(store_, next);
    if (updated) {
      EXPECT_EQ(n, 4) << "every step write should have been a point of failure";
      break;
    }
    EXPECT_EQ(updated.error().what_happened, "cannot journal step: injected fault") << n;
    // The new status and the removal of the old step must be undone together with the failed
    // insert.
    EXPECT_EQ(journal_dump(), before) << "fault at step write " << n;
    // Keeps the loop finite should the update fail for a reason that does not depend on n.
    ASSERT_LT(n, 10);
  }
  EXPECT_EQ(value("SELECT status FROM operations"), "failed");
  // The inner query sorts the steps before group_concat joins them.
  EXPECT_EQ(value("SELECT group_concat(step_type) FROM (SELECT step_type FROM operation_steps "
                  "WHERE phase = 'executed' ORDER BY sequence)"),
            "a,b,c");
  EXPECT_EQ(integrity(), "ok");
}

TEST_F(RecordingTest, CommandRecordsTakeOneMoreThanTheLargestSequence) {
  ASSERT_CALL_OK(record_operation(store_, sample_record("op-1"), std::nullopt));
  ASSERT_CALL_OK(record_operation(store_, sample_record("op-2"), std::nullopt));
  // A failed append shows up as 0, which cannot be mistaken for a real number because sequences
  // start at 1.
  EXPECT_EQ(append_command_record(store_, "op-1", sample_command("status")).value_or(0), 1u);
  EXPECT_EQ(append_command_record(store_, "op-1", sample_command("status")).value_or(0), 2u);
  // Leaves a gap at 3 and 4. The next append gives 6, the largest plus one, where counting the
  // three rows would have given 4.
  exec("INSERT INTO command_records (operation_id, sequence, argv_json, cwd, git_version, "
       "backend) VALUES ('op-1', 5, '[]', '/', '2', 'native')");
  EXPECT_EQ(append_command_record(store_, "op-1", sample_command("commit")).value_or(0), 6u);
  // Numbering is separate for each operation, so op-2 starts at 1 although op-1 has reached 6.
  EXPECT_EQ(append_command_record(store_, "op-2", sample_command("fetch")).value_or(0), 1u);

  // The optional fields stay unset and must be stored as NULL, not as 0 or an empty text. The
  // quotes in argv must be escaped in the stored JSON.
  CommandRecord bare;
  bare.argv = {"log", "--format=\"%H\""};
  bare.cwd = "/r";
  bare.git_version = "2.39";
  bare.backend = "native";
  EXPECT_EQ(append_command_record(store_, "op-2", bare).value_or(0), 2u);
  EXPECT_EQ(rows("SELECT * FROM command_records WHERE operation_id = 'op-2' ORDER BY sequence"),
            (std::vector<std::string>{
                R"(op-2|1|["fetch","--quiet"]|/work/repo|2.39.2|native|0|12|done|NULL)",
                R"(op-2|2|["log","--format=\"%H\""]|/r|2.39|native|NULL|NULL|NULL|NULL)"}));
}

}  // namespace
}  // namespace vnt::journal
