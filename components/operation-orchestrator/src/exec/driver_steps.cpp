// The second half of execution: the command steps one after the other, each journaled as it
// ends, cancellation looked at only before a step, the rules after a failed step (prove the
// commit, pause for conflicts, flag an uncertain remote, or roll back) and validation.
#include <algorithm>
#include <ctime>
#include <string>
#include <utility>

#include "exec/index_settle.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/log/log.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-orchestrator/exec.h"
#include "vantorel/operation-orchestrator/gitops.h"
#include "vantorel/operation-orchestrator/operation_traits.h"
#include "vantorel/operation-orchestrator/services.h"
#include "vantorel/tasks/side_by_side.h"

namespace vnt::orchestrator::exec {
namespace {

constexpr std::string_view kCommitStepLabel = "commit-object";
constexpr std::string_view kLogTarget = "operation_orchestrator::exec";
constexpr std::string_view kGitTimedOut = "VNT-GIT-RUNTIME-0004";
constexpr std::string_view kRemoteUncertain =
    "Git was stopped at its time limit while talking to the remote; the remote may have accepted "
    "the change. Do not retry; inspect the remote and the operation first.";

bool is_commit_type(OperationType type) {
  return type == OperationType::Commit || type == OperationType::Amend;
}

// The recovery ref the driver puts before a force-push is a local write, whatever the
// push's own class.
git::Deadline step_deadline_of(OperationType type, const commands::CommandStep& step) {
  if (step.label == kRecoveryRefLabel) return git::kDefaultDeadline;
  return deadline_of(operation_traits(type).deadline);
}

bool talks_to_remote(std::string_view label) {
  return label == "push" || label == "push-tags" || label == "remote-branch-delete";
}

bool stops_for_conflicts(const git::GitContext& ctx, OperationType type) {
  switch (operation_traits(type).conflicts) {
    case ConflictStop::WhenConflicted: {
      // Conflicts that cannot be shown are not assumed: the failed step rolls back instead.
      auto counts = gitops::working_tree_counts(ctx);
      return counts && counts->conflicted > 0;
    }
    case ConflictStop::WhileInProgress: return gitops::operation_in_progress(ctx);
    case ConflictStop::Never: break;
  }
  return false;
}

bool stashes_around_switch(OperationType type) {
  return type == OperationType::SwitchBranch || type == OperationType::BranchCheckoutRemote;
}

class StepLoop {
 public:
  StepLoop(const ExecutionServices& services, const git::GitContext& ctx,
           std::string_view repository_id, ExecutionPlan& plan)
      : services_(services), ctx_(ctx), repository_id_(repository_id), plan_(plan),
        record_(plan.operation) {}

  Result<OperationRecord> run() {
    record_.status = OperationStatus::Executing;
    record_.started_at = now();
    steps_began_ = std::time(nullptr);
    VNT_TRY_VOID(journal::update_operation(services_.journal, record_));
    emit_progress(services_.events, record_, 10, "Executing");

    if (record_.type == OperationType::Push || record_.type == OperationType::ForcePush)
      if (auto verified = verify_push_lease(ctx_, record_.input_parameters); !verified)
        return end_failed(services_, record_, verified.error());
    if (record_.type == OperationType::ForcePush) {
      auto recovery = recovery_ref_step(ctx_, record_.input_parameters);
      if (!recovery) return end_failed(services_, record_, recovery.error());
      if (*recovery) plan_.steps.insert(plan_.steps.begin(), std::move(**recovery));
    }

    total_ = static_cast<uint32_t>(plan_.steps.size());
    for (const commands::CommandStep& step : plan_.steps) {
      auto filled = fill_new_commit_oid(step, kept_commit_);
      if (!filled) return roll_back(filled.error());
      auto cancelled = services_.cancellation_requested(record_.id);
      if (!cancelled) return roll_back(cancelled.error());
      if (*cancelled && !commit_already_landed()) return cancelled_between_steps();

      if (std::optional<OperationRecord> ended = run_one(*filled)) return std::move(*ended);
    }
    return validate();
  }

 private:
  std::string now() const { return services_.now_text(); }

  OperationRecord capture(const VntError& journal_error) {
    return capture_after_journal_failure(services_, ctx_, repository_id_, std::move(record_),
                                         journal_error, plan_.before_state_hash);
  }
  OperationRecord roll_back(VntError failure) {
    record_.redacted_error = failure.fmt_with_cause();
    return rollback_from_checkpoint(services_, ctx_, repository_id_, std::move(record_),
                                    std::move(failure), plan_.before_state_hash);
  }
  OperationRecord needs_review(std::string_view reason) {
    return end_needs_review(services_, ctx_, repository_id_, std::move(record_), reason,
                            plan_.before_state_hash);
  }
  // `after`, when given, is the state the steps left.
  void notify(std::string_view phase, bool repository_changed,
              const std::optional<Result<flight::RepositoryStateSnapshot>>* after = nullptr) {
    if (after && after->has_value()) {
      const Result<flight::RepositoryStateSnapshot>& state = **after;
      record_flight_event(services_, repository_id_, record_, plan_.before_state_hash, state);
      if (state && plan_.own_work) plan_.own_work->ended_in(*state);
    } else {
      record_flight_event(services_, ctx_, repository_id_, record_, plan_.before_state_hash);
    }
    if (const auto& audit = services_.audit_sink)
      audit->record(std::string(repository_id_), record_);
    emit_progress(services_.events, record_, 100, phase);
    if (const auto& events = services_.events; events && repository_changed)
      events->repository_changed(std::string(repository_id_), record_.id);
  }

  // A commit whose ref already moved cannot be stopped any more; it runs to its end.
  bool commit_already_landed() {
    if (!is_commit_type(record_.type)) return false;
    if (!std::holds_alternative<CommitPresent>(probe_commit_outcome(ctx_, record_))) return false;
    clear_cancellation();
    record_.validation_results.push_back(
        {"Cancellation arrived after the commit ref update and could not stop the completed "
         "mutation",
         true});
    return true;
  }

  // The request has been answered either way; one left in the journal only makes a later
  // look at it answer again.
  void clear_cancellation() {
    if (auto cleared = services_.clear_cancellation(record_.id); !cleared)
      log::warn(kLogTarget, "cancellation request not cleared: " + cleared.error().fmt_display(),
                {{"operation", record_.id}});
  }

  OperationRecord cancelled_between_steps() {
    clear_cancellation();
    record_.status = OperationStatus::Cancelled;
    record_.completed_at = now();
    record_.redacted_error = "Cancelled between steps; completed steps are listed in the journal.";
    if (auto written = journal::update_operation(services_.journal, record_); !written)
      return capture(written.error());
    // The steps that ran stay done: nothing to announce as a repository change.
    notify("Cancelled", /*repository_changed=*/false);
    return std::move(record_);
  }

  OperationStepRecord step_record(const commands::CommandStep& step, std::string started,
                                  StepStatus status, std::string summary) const {
    OperationStepRecord done;
    done.sequence = k_;
    done.step_type = step.label;
    done.redacted_command = command_text(step);
    done.started_at = std::move(started);
    done.completed_at = now();
    done.result_summary = std::move(summary);
    done.cancellation_behavior = step.cancellation;
    done.status = status;
    return done;
  }

  // "stash push" with nothing to save still exits 0: popping then would put an older entry
  // on the new branch, so the apply runs only after a save that made an entry.
  bool skips_stash_apply(const commands::CommandStep& step) const {
    return stashes_around_switch(record_.type) && step.label == "stash-apply" &&
           stash_saved_ && !*stash_saved_;
  }

  // Runs one step and journals it; the final record when the operation ended with it.
  std::optional<OperationRecord> run_one(const commands::CommandStep& step) {
    const std::string started = now();
    ++k_;
    emit_step_progress(services_.events, record_, k_, total_, step.label);

    if (skips_stash_apply(step)) {
      record_.executed_steps.push_back(step_record(
          step, started, StepStatus::Skipped,
          "Nothing was stashed before the switch, so no stash entry was applied."));
      if (auto written = journal::update_operation(services_.journal, record_); !written)
        return capture(written.error());
      return std::nullopt;
    }

    const bool saves_stash = stashes_around_switch(record_.type) && step.label == "stash-create";
    // The apply step may run only when this save made an entry; a stash that cannot be read
    // before or after the save leaves that unknown, so the operation stops there.
    std::optional<std::string> stash_before;
    if (saves_stash) {
      auto read = gitops::rev_parse_verify(ctx_, "refs/stash");
      if (!read) {
        record_.executed_steps.push_back(
            step_record(step, started, StepStatus::Failed, read.error().summary));
        record_.redacted_error = read.error().fmt_with_cause();
        return after_failed_step(step, read.error());
      }
      stash_before = std::move(*read);
    }
    const git::EnvPairs environment =
        step.label == kCommitStepLabel ? plan_.amend_environment : git::EnvPairs{};
    auto ran = run_command_step(ctx_, step, step_deadline_of(record_.type, step), scratch_folder(), environment);
    if (!ran) {
      // Refused before Git started: a failed step like any other, not a journal left behind.
      record_.executed_steps.push_back(
          step_record(step, started, StepStatus::Failed, ran.error().summary));
      record_.redacted_error = ran.error().fmt_with_cause();
      return after_failed_step(step, ran.error());
    }
    std::optional<VntError> stash_unread;
    if (saves_stash) {
      auto stash_after = gitops::rev_parse_verify(ctx_, "refs/stash");
      if (stash_after)
        stash_saved_ = stash_after->has_value() && *stash_after != stash_before;
      else
        stash_unread = std::move(stash_after).error();
    }

    if (ran->generated_commit_oid) {
      kept_commit_ = ran->generated_commit_oid;
      record_.input_parameters["generatedCommitOid"] = *kept_commit_;
    }
    record_.command_records.push_back(clone_command_record(*ran));
    auto appended = journal::append_command_record(services_.journal, record_.id,
                                                   ran->command);
    const bool succeeded = ran->outcome.has_value() && !stash_unread;
    const VntError failure = succeeded          ? VntError{}
                             : ran->outcome ? *stash_unread
                                            : ran->outcome.error();
    record_.executed_steps.push_back(
        step_record(step, started, succeeded ? StepStatus::Completed : StepStatus::Failed,
                    succeeded ? *ran->outcome : failure.summary));
    if (!appended) return capture(appended.error());
    if (succeeded) {
      if (auto written = journal::update_operation(services_.journal, record_); !written)
        return capture(written.error());
      return std::nullopt;
    }
    record_.redacted_error = failure.fmt_with_cause();
    return after_failed_step(step, failure);
  }

  std::filesystem::path scratch_folder() const {
    return services_.checkpoints.root() / std::string(repository_id_);
  }

  OperationRecord after_failed_step(const commands::CommandStep& step, const VntError& failure) {
    if (is_commit_type(record_.type)) {
      const CommitOutcomeProbe outcome = probe_commit_outcome(ctx_, record_);
      if (std::holds_alternative<CommitUnproven>(outcome)) {
        record_.validation_results.push_back(
            {"The expected HEAD/ref/tree outcome could not be proven after Git reported commit "
             "failure",
             false});
        return needs_review(
            "Git was dispatched, but the commit outcome is uncertain. Do not retry; inspect the "
            "linked operation and repository first.");
      }
      if (const auto* present = std::get_if<CommitPresent>(&outcome)) {
        if (!record_.affected_refs.empty()) record_.affected_refs.front().after = present->commit_id;
        record_.validation_results.push_back(
            {"Git reported failure, but the expected ref now contains commit " +
                 present->commit_id + " with the submitted tree",
             true});
        return needs_review(
            "The commit exists even though Git returned failure. Do not retry; inspect the "
            "linked operation and repository first.");
      }
      record_.validation_results.push_back(
          {"The compare-and-swap destination ref remained unchanged after Git reported commit "
           "failure",
           true});
    }
    // Stopped mid-conversation with the remote: a rollback here would be a guess.
    if (talks_to_remote(step.label) && failure.code == kGitTimedOut)
      return needs_review(kRemoteUncertain);
    if (stops_for_conflicts(ctx_, record_.type))
      return pause_for_conflicts(services_, ctx_, repository_id_, std::move(record_),
                                 plan_.before_state_hash);
    if (auto written = journal::update_operation(services_.journal, record_); !written)
      return capture(written.error());
    return rollback_from_checkpoint(services_, ctx_, repository_id_, std::move(record_),
                                    failure, plan_.before_state_hash);
  }

  OperationRecord validate() {
    record_.status = OperationStatus::Validating;
    if (auto written = journal::update_operation(services_.journal, record_); !written)
      return capture(written.error());
    emit_progress(services_.events, record_, 90, "Validating postconditions");

    // The steps are done and nothing below writes to the repository: the state they left is
    // captured for the flight event while the postconditions are read, and the questions both
    // ask Git (the status, where the Git directory is) are answered once for both.
    tasks::Part<Result<flight::RepositoryStateSnapshot>> capturing;
    PostconditionOutcome outcome;
    std::optional<Result<flight::RepositoryStateSnapshot>> after;
    {
      const git::ReadSharing sharing(ctx_);
      if (services_.flight_recorder)
        capturing = tasks::side_by_side([reading = sharing.context()] {
          return flight::RepositoryStateSnapshot::capture(reading);
        });
      outcome = validate_postconditions(sharing.context(), record_, plan_.preview_movements,
                                        /*refs_listed_beside=*/capturing.valid());
      // Journaled with the operation's last write, as the step that comes after its answer.
      if (plan_.settle && outcome.status == OperationStatus::Succeeded &&
          writes_files_and_index(record_.type))
        *plan_.settle = arrange_index_settle(sharing.context(), record_, steps_began_, now());
      // The scope lasts until the snapshot has ended: a read of it that a busy core starts
      // only after the checks are done still takes their answer instead of a child of its own.
      if (capturing.valid()) after = capturing.get();
    }
    for (ValidationResult& result : outcome.results)
      record_.validation_results.push_back(std::move(result));
    // What Git did to the refs, as the snapshot after the steps read them: a pull's branch
    // moved to the merge it made, where the plan could only say where it started.
    if (after && *after) record_.affected_refs = (*after)->movements_reached(record_.affected_refs);
    record_.status = outcome.status;
    if (record_.status != OperationStatus::Succeeded && !record_.redacted_error) {
      std::string failed;
      for (const ValidationResult& result : record_.validation_results) {
        if (result.passed) continue;
        if (!failed.empty()) failed += "; ";
        failed += result.description;
      }
      if (!failed.empty()) record_.redacted_error = "Postcondition failed: " + failed;
    }
    record_.completed_at = now();
    record_.progress = ProgressMarker{100, "Done"};
    if (auto written = journal::update_operation(services_.journal, record_); !written)
      return capture(written.error());
    notify("Done", /*repository_changed=*/true, &after);
    return std::move(record_);
  }

  const ExecutionServices& services_;
  const git::GitContext& ctx_;
  std::string_view repository_id_;
  ExecutionPlan& plan_;
  OperationRecord& record_;
  uint32_t total_ = 0;
  uint32_t k_ = 0;
  std::optional<std::string> kept_commit_;
  // Set once a "stash-create" step ran: whether it made a new entry.
  std::optional<bool> stash_saved_;
  // The wall clock's second when the steps began (file times are the wall clock's).
  std::time_t steps_began_ = 0;
};

}  // namespace

std::string command_text(const commands::CommandStep& step) {
  return git::command_display_text(step.shown_argv());
}

void emit_step_progress(const std::shared_ptr<OperationEventSink>& events,
                        const OperationRecord& operation, uint32_t k, uint32_t n,
                        std::string_view label) {
  if (!events) return;
  OperationProgress event;
  event.operation_id = operation.id;
  event.status = OperationStatus::Executing;
  event.percent = std::min<uint32_t>(90, 10 + (k * 80) / std::max<uint32_t>(n, 1));
  event.phase = std::string(label);
  event.step = ProgressStep{k, n, std::string(label)};
  events->progress(event);
}

CommandRecord clone_command_record(const StepExecution& execution) { return execution.command; }

Result<OperationRecord> run_steps(const ExecutionServices& services, const git::GitContext& ctx,
                                  std::string_view repository_id, ExecutionPlan plan) {
  return StepLoop(services, ctx, repository_id, plan).run();
}

}  // namespace vnt::orchestrator::exec
