/*
 * Runs lists of Git steps against real repositories and checks how each operation ends: succeeded,
 * cancelled, partially succeeded, failed or needing intervention. The first tests build an already
 * authorized plan by hand and pass it straight to the step loop, while the commit and amend tests
 * go through the fixture's plan and execute. Results are compared in several places at once: the
 * returned record, the journal read back from the store, the progress events, and the refs and
 * files Git left. Progress callbacks double as hooks, since a step is announced before its Git
 * command starts.
 */
#include <gmock/gmock.h>

#include "execution_test_support.h"

#include "vantorel/operation-journal/operation_model_json.h"

namespace vnt::orchestrator {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
using testing::ExecutionTest;
using testing::answered;
using testing::GitRepo;

// The label turns up twice in the results: as the phase of the step's progress event and as the
// step type in the journal, so "one" gives the phase "one" and the row "1 one completed".
commands::CommandStep step(std::vector<std::string> args, std::string label) {
  return commands::CommandStep::from_args(std::move(args), std::move(label));
}

// Adds to the shared fixture a way to enter the step loop directly, with steps and operation type
// chosen freely by the test. That allows pairings such as a BranchCreate whose steps are plain
// branch commands.
class StepLoop : public ExecutionTest {
 protected:
  // An authorized operation as the first half hands it over, journaled "ready".
  exec::ExecutionPlan authorized(OperationType type, std::vector<commands::CommandStep> steps,
                                 ParameterMap parameters = {}) {
    exec::ExecutionPlan plan;
    OperationRecord& record = plan.operation;
    // A counter keeps ids apart (op-1, op-2) when a test runs several operations against the same
    // store.
    record.id = "op-" + std::to_string(++operations_);
    record.repository_id = "repo-a";
    record.type = type;
    record.intent = "test";
    record.input_parameters = std::move(parameters);
    record.started_at = std::string(testing::kNow);
    record.status = OperationStatus::Ready;
    // The row has to exist before the loop starts, because later status changes are updates of it;
    // the trigger on updates to "validating" further down relies on this.
    EXPECT_CALL_OK(journal::record_operation(store_, record, {}));
    plan.steps = std::move(steps);
    return plan;
  }
  Result<OperationRecord> run(exec::ExecutionPlan plan) {
    return run_in(ctx(), std::move(plan));
  }
  // Takes the context separately so that a test can point Git at its own repository while the
  // journal, sink and audit stay those of the fixture.
  Result<OperationRecord> run_in(const git::GitContext& in, exec::ExecutionPlan plan) {
    return exec::run_steps(orchestrator_->services(), in, "repo-a", std::move(plan));
  }
  // Flattens each step to "sequence type status", for example "2 two completed", so one matcher
  // checks order, labels and outcomes together, and a step that never started shows up as a
  // missing row.
  static std::vector<std::string> step_rows(const OperationRecord& record) {
    std::vector<std::string> out;
    for (const auto& s : record.executed_steps)
      out.push_back(std::to_string(s.sequence) + " " + s.step_type + " " +
                    std::string(json::enum_text(s.status)));
    return out;
  }
  int operations_ = 0;
};

TEST_F(StepLoop, EveryStepIsJournaledAndProgressLeavesRoomForValidation) {
  auto done = run(authorized(OperationType::BranchCreate,
                             {step({"branch", "b1"}, "one"), step({"branch", "b2"}, "two"),
                              step({"branch", "b3"}, "three")}));
  ASSERT_OK(done);
  EXPECT_EQ(done->status, OperationStatus::Succeeded);
  // Steps share the range from 10 to 90, and each event already carries the share of the step it
  // announces: with three steps, 10 + 80/3 gives 36, 10 + 160/3 gives 63, and the third gives 90.
  // Validation stays at 90 and only the end reports 100.
  EXPECT_THAT(percents(), ElementsAre(10, 36, 63, 90, 90, 100));
  EXPECT_THAT(phases(), ElementsAre("Executing", "one", "two", "three",
                                    "Validating postconditions", "Done"));
  const auto events = sink_->events();
  // Index 0 is "Executing", so index 2 is the second step. The assertion is fatal because the next
  // line dereferences the optional.
  ASSERT_TRUE(events[2].step);
  EXPECT_EQ(*events[2].step, (ProgressStep{2, 3, "two"}));
  EXPECT_EQ(events[2].status, OperationStatus::Executing);

  // Read back from the store rather than taken from the returned record, so this proves what was
  // persisted.
  const OperationRecord journaled = stored(done->id);
  EXPECT_THAT(step_rows(journaled),
              ElementsAre("1 one completed", "2 two completed", "3 three completed"));
  EXPECT_EQ(journaled.executed_steps[1].redacted_command, "git branch b2");
  EXPECT_EQ(journaled.command_records.size(), 3u);
  EXPECT_EQ(done->progress, (ProgressMarker{100, "Done"}));
  EXPECT_THAT(audit_->seen(), ElementsAre(OperationStatus::Succeeded));
  EXPECT_THAT(sink_->changed(), ElementsAre("repo-a"));

  auto single = run(authorized(OperationType::BranchCreate, {step({"branch", "b4"}, "only")}));
  ASSERT_OK(single);
  // The first run left six events, 0 to 5; index 6 is this run's "Executing" and 7 its only step,
  // which takes the whole range up to 90.
  EXPECT_EQ(sink_->events()[7].percent, 90u);
}

TEST_F(StepLoop, ACancellationIsSeenBetweenStepsOnly) {
  exec::ExecutionPlan plan = authorized(
      OperationType::BranchCreate,
      {step({"branch", "c1"}, "one"), step({"branch", "c2"}, "two"), step({"branch", "c3"}, "three"),
       step({"branch", "c4"}, "four")});
  // Copied now because the plan is moved into run before the id is needed again.
  const std::string id = plan.operation.id;
  // Asked for while step 2 is about to run: step 2 still runs to its end.
  sink_->on_progress = [&](const OperationProgress& e) {
    if (e.step && e.step->sequence == 2) {
      EXPECT_CALL_OK(orchestrator_->cancel_operation(id));
    }
  };
  auto got = run(std::move(plan));
  ASSERT_OK(got);
  EXPECT_EQ(got->status, OperationStatus::Cancelled);
  EXPECT_EQ(got->redacted_error,
            "Cancelled between steps; completed steps are listed in the journal.");
  EXPECT_THAT(step_rows(stored(id)), ElementsAre("1 one completed", "2 two completed"));
  EXPECT_EQ(phases().back(), "Cancelled");
  // A cancelled operation still closes its progress at 100, so the percentage alone does not tell
  // success from cancellation; the phase does.
  EXPECT_EQ(percents().back(), 100u);
  EXPECT_TRUE(sink_->changed().empty());
  EXPECT_THAT(audit_->seen(), ElementsAre(OperationStatus::Cancelled));
  // The refs confirm the journal: the branch of step 2 exists and that of step 3 was never
  // created.
  EXPECT_TRUE(answered(gitops::rev_parse_verify(ctx(), "refs/heads/c2")));
  EXPECT_FALSE(answered(gitops::rev_parse_verify(ctx(), "refs/heads/c3")));
  // The request does not outlive the operation: once it has ended as cancelled, asking again
  // answers false.
  auto still = orchestrator_->cancellation_requested(id);
  ASSERT_OK(still);
  EXPECT_FALSE(*still);
}

// Plans without a checkpoint, so a rollback (placeholder or real) ends "failed".
TEST_F(StepLoop, AFailedStepPausesForConflictsOrEndsFailed) {
  struct Case {
    const char* name;
    OperationType type;
    std::function<void(GitRepo&)> prepare;
    std::vector<std::string> args;
    OperationStatus expected;
  };
  // Both branches rewrite the same line of a.txt from a common base, so merging side into main
  // must conflict. No merge is started here, which is why "merge --abort" has nothing to abort.
  auto diverged = [](GitRepo& r) {
    r.commit("base", "a.txt", "a\n");
    r.git({"checkout", "-q", "-b", "side"});
    r.commit("side", "a.txt", "side\n");
    r.git({"checkout", "-q", "main"});
    r.commit("main", "a.txt", "main\n");
  };
  // The stash and the later commit change the same line, so applying the stash conflicts. It
  // leaves exactly one entry, so stash@{5} does not exist.
  auto stashed_conflict = [](GitRepo& r) {
    r.commit("base", "a.txt", "a\n");
    r.write("a.txt", "stashed\n");
    r.git({"stash", "-q"});
    r.commit("main", "a.txt", "main\n");
  };
  // The outcome follows from what the failed command left behind, not from the operation type:
  // StashApply ends partially succeeded when conflicts remain to be resolved, but failed when the
  // entry is missing and nothing was applied.
  const Case cases[] = {
      {"merge conflict", OperationType::Merge, diverged, {"merge", "side"},
       OperationStatus::PartiallySucceeded},
      {"abort with nothing to abort", OperationType::OperationAbort, diverged,
       {"merge", "--abort"}, OperationStatus::Failed},
      {"stash apply with conflicts", OperationType::StashApply, stashed_conflict,
       {"stash", "apply"}, OperationStatus::PartiallySucceeded},
      {"stash apply of a missing entry", OperationType::StashApply, stashed_conflict,
       {"stash", "apply", "stash@{5}"}, OperationStatus::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new repository for each case, since a conflict left by one would block the commands of the
    // next.
    GitRepo repo;
    repo.git({"config", "user.name", "Tester"});
    repo.git({"config", "user.email", "tester@example.com"});
    c.prepare(repo);
    auto got = run_in({"git", repo.root(), false},
                      authorized(c.type, {step(c.args, "run"), step({"status"}, "never")}));
    ASSERT_OK(got);
    EXPECT_EQ(got->status, c.expected);
    const OperationRecord journaled = stored(got->id);
    EXPECT_EQ(journaled.status, c.expected);
    EXPECT_THAT(step_rows(journaled), ElementsAre("1 run failed"));
    EXPECT_EQ(journaled.command_records.size(), 1u);
    if (c.expected == OperationStatus::Failed) {
      EXPECT_THAT(journaled.redacted_error, ::testing::Optional(StartsWith("VNT-GIT-RUNTIME-0003: ")));
    }
  }
}

TEST_F(StepLoop, AStepThatCannotStartIsAFailedStep) {
  // Generated input together with an environment is refused before Git starts.
  commands::CommandStep refused = step({"hash-object", "--stdin"}, "commit-object");
  refused.stdin_bytes = "x";
  exec::ExecutionPlan plan = authorized(OperationType::Stage, {refused});
  plan.amend_environment = {{"GIT_AUTHOR_NAME", "A"}};
  auto got = run(std::move(plan));
  ASSERT_OK(got);
  EXPECT_EQ(got->status, OperationStatus::Failed);
  const OperationRecord journaled = stored(got->id);
  EXPECT_EQ(journaled.status, OperationStatus::Failed);
  EXPECT_THAT(step_rows(journaled), ElementsAre("1 commit-object failed"));
  EXPECT_THAT(journaled.redacted_error, ::testing::Optional(StartsWith("VNT-OPERATION-0001: ")));
  // The step has a failed row but no command record, because no Git process ran. A command that
  // runs and fails, as in the previous test, leaves one record.
  EXPECT_TRUE(journaled.command_records.empty());
}

TEST_F(StepLoop, TheStashIsAppliedOnlyWhenTheSwitchSavedOne) {
  repo_.git({"branch", "other"});
  // An old entry that must not follow the switch.
  repo_.write("a.txt", "old work\n");
  repo_.git({"stash", "-q"});
  struct Case {
    const char* name;
    bool dirty;
    const char* apply_status;
    std::string stash_count;
  };
  // Both cases end with one stash entry, for different reasons. With nothing to save, push adds
  // none and the pop is skipped, leaving the old entry; with work saved, push makes two and pop
  // takes the newer one. An unconditional pop in the first case would have consumed the old entry.
  const Case cases[] = {
      {"nothing to save", false, "skipped", "1\n"},
      {"work saved", true, "completed", "1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case ended on "other", so each one has to return to main for the switch to be a
    // real one.
    repo_.git({"checkout", "-q", "main"});
    if (c.dirty) repo_.write("a.txt", "new work\n");
    auto got = run(authorized(
        OperationType::SwitchBranch,
        {step({"stash", "push", "--include-untracked", "-m", "WIP before switching"}, "stash-create"),
         step({"checkout", "other"}, "checkout"), step({"stash", "pop"}, "stash-apply")}));
    ASSERT_OK(got);
    EXPECT_EQ(got->status, OperationStatus::Succeeded);
    EXPECT_EQ(std::string(json::enum_text(stored(got->id).executed_steps.at(2).status)),
              c.apply_status);
    EXPECT_EQ(repo_.git({"rev-list", "--walk-reflogs", "--count", "refs/stash"}), c.stash_count);
    // Reads a.txt from the index, which stays "a" even after the pop, since a pop without --index
    // restores the change to the working tree only. The diff below then lists the file just when
    // work was carried over.
    EXPECT_EQ(testing::trimmed(repo_.git({"show", ":a.txt"})) + "|" +
                  (c.dirty ? "dirty" : "clean"),
              std::string("a|") + (c.dirty ? "dirty" : "clean"));
    EXPECT_EQ(repo_.git({"diff", "--name-only"}), c.dirty ? "a.txt\n" : "");
    // Drops the carried-over change so that the next case starts from a clean tree.
    repo_.git({"checkout", "-q", "--", "a.txt"});
  }
}

// Once Git has run, a journal that refuses a write cannot make the operation plainly failed, as a
// retry might repeat the change. It ends needing intervention, and the call itself still returns a
// record.
TEST_F(StepLoop, JournalFailuresAfterGitRanEndForReview) {
  struct Case {
    const char* name;
    const char* trigger;
    std::vector<std::string> rows;
  };
  // Both triggers let the setup through: the "ready" row is an insert into operations, which
  // neither blocks. The first fires after all steps are done, the second while the only step is
  // being recorded.
  const Case cases[] = {
      {"writing validating",
       "CREATE TRIGGER refuse BEFORE UPDATE ON operations WHEN NEW.status = 'validating' "
       "BEGIN SELECT RAISE(ABORT, 'disk full'); END;",
       {"1 one completed"}},
      {"inserting the command record",
       "CREATE TRIGGER refuse BEFORE INSERT ON command_records "
       "BEGIN SELECT RAISE(ABORT, 'disk full'); END;",
       {"1 one completed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exec_sql("DROP TRIGGER IF EXISTS refuse;");
    exec_sql(c.trigger);
    const size_t before = sink_->events().size();
    auto got = run(authorized(OperationType::BranchCreate,
                              {step({"branch", std::string("j") + c.name[0]}, "one")}));
    ASSERT_OK(got);
    EXPECT_EQ(got->status, OperationStatus::RequiresIntervention);
    // Checks the returned record instead of the stored one, because the store is what refuses
    // writes here.
    EXPECT_EQ(step_rows(*got), c.rows);
    EXPECT_THAT(got->redacted_error,
                ::testing::Optional(StartsWith("Git was already invoked, but the operation "
                                               "journal could not be fully persisted: ")));
    // Only events from this case count, as the sink keeps those of earlier cases. "Validating
    // postconditions" is absent from the list in both.
    std::vector<std::string> seen;
    for (size_t i = before; i < sink_->events().size(); ++i)
      seen.push_back(sink_->events()[i].phase.value_or(""));
    EXPECT_THAT(seen, ElementsAre("Executing", "one", "Needs review. Do not retry"));
  }
}

// The commit's ref update fails; what the ref then shows decides how the operation ends.
TEST_F(StepLoop, AFailedCommitIsJudgedFromTheRef) {
  struct Case {
    const char* name;
    std::function<void()> before_ref_update;
    OperationStatus expected;
    ValidationResult note;
  };
  // Both hooks run after the commit object is written and before the ref update. The lock file
  // makes the update fail with main still at its old commit, which proves nothing changed; in the
  // other case main points at a different commit, so neither the old state nor the intended one
  // can be confirmed.
  const Case cases[] = {
      {"ref locked, unchanged",
       [&] { repo_.write(".git/refs/heads/main.lock", ""); },
       OperationStatus::Failed,  // a safe commit has no checkpoint to roll back to
       {"The compare-and-swap destination ref remained unchanged after Git reported commit "
        "failure",
        true}},
      {"ref moved elsewhere",
       [&] { repo_.git({"update-ref", "refs/heads/main", repo_.commit("x", "x.txt", "x\n")}); },
       OperationStatus::RequiresIntervention,
       {"The expected HEAD/ref/tree outcome could not be proven after Git reported commit failure",
        false}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lock left by the first case would otherwise stop Git from moving main in the second.
    std::filesystem::remove(repo_ / ".git/refs/heads/main.lock");
    // A new file name each time, s1.txt then s2.txt, so that there is always something staged to
    // commit.
    stage("s" + std::to_string(++n) + ".txt", "s\n");
    const std::string id = plan(OperationType::Commit, {{"message", "m"}});
    sink_->on_progress = [&](const OperationProgress& e) {
      if (e.step && e.step->label == "commit-ref-update") c.before_ref_update();
    };
    auto got = execute(id);
    // The callback refers to this pass's case, so it is removed before the loop moves on.
    sink_->on_progress = nullptr;
    ASSERT_OK(got);
    EXPECT_EQ(got->status, c.expected);
    EXPECT_THAT(got->validation_results, ::testing::Contains(c.note));
    EXPECT_THAT(step_rows(stored(id)),
                ElementsAre("1 commit-object completed", "2 commit-ref-update failed"));
    if (c.expected == OperationStatus::RequiresIntervention) {
      EXPECT_THAT(got->redacted_error,
                  ::testing::Optional(::testing::EndsWith(
                      " Git was dispatched, but the commit outcome is uncertain. Do not retry; "
                      "inspect the linked operation and repository first.")));
    }
  }
}

TEST_F(StepLoop, AnAmendKeepsItsAuthorAndRecordsTheNewCommit) {
  stage("b.txt", "b\n");
  const std::string id = plan(OperationType::Amend, {{"message", "amended"}});
  auto done = execute(id);
  ASSERT_OK(done);
  EXPECT_EQ(done->status, OperationStatus::Succeeded);
  const std::string head = repo_.head();
  EXPECT_NE(head, base_);
  // The id of the new commit is added to the operation's input parameters, where it can be matched
  // against HEAD.
  EXPECT_EQ(done->input_parameters.at("generatedCommitOid"), head);
  // The fixture's author made the original; the amend runs as the repository's user.
  EXPECT_EQ(repo_.git({"log", "-1", "--format=%an|%cn|%s"}), "A U Thor|Tester|amended\n");
}

// Here the request arrives while the ref update is announced, as in the cancellation test above,
// but once the ref has moved the commit exists. The remaining work is finished, and the late
// request is kept as a passed validation note instead of ending the operation as cancelled.
TEST_F(StepLoop, ACommitWhoseRefMovedBeforeTheCancellationRunsToItsEnd) {
  stage("b.txt", "b\n");
  const std::string id = plan(OperationType::Commit, {{"message", "m"}, {"newBranchName", "topic"}});
  sink_->on_progress = [&](const OperationProgress& e) {
    if (e.step && e.step->label == "commit-ref-update") {
      EXPECT_CALL_OK(orchestrator_->cancel_operation(id));
    }
  };
  auto done = execute(id);
  ASSERT_OK(done);
  EXPECT_EQ(done->status, OperationStatus::Succeeded);
  EXPECT_THAT(done->validation_results,
              ::testing::Contains(ValidationResult{
                  "Cancellation arrived after the commit ref update and could not stop the "
                  "completed mutation",
                  true}));
  // All three steps ran, and HEAD is on the new branch, so the operation was not left half done
  // between the commit and the branch.
  EXPECT_EQ(done->executed_steps.size(), 3u);
  EXPECT_EQ(answered(gitops::current_branch(ctx())), "topic");
}

}  // namespace
}  // namespace vnt::orchestrator
