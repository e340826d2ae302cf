// One repair run: checks, lease, checkpoint, journal, steps, then verification or rollback.
#include "joined.h"
#include "step_context.h"
#include "vantorel/checkpoint-store/checkpoint-store.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"

namespace vnt::repair_engine::runner {
namespace {

// Builds the journal record as it stands just before the first step, already marked Executing. The
// checkpoint must exist by then, because its id goes into both the record and the rollback plan.
OperationRecord repair_operation(const RepairRecipe& recipe, const RecipeRunRequest& request, std::string id,
                                 std::vector<Precondition> preconditions, const std::string& checkpoint_id) {
  OperationRecord op;
  op.id = std::move(id);
  op.repository_id = request.repository_id;
  op.type = OperationType::Repair;
  op.intent = recipe.title + " (" + recipe.id + ")";
  op.initiator = OperationInitiator::User;
  op.origin = OperationOrigin::Desktop;
  op.risk_level = RiskLevel::Caution;
  op.recipe_version = recipe.version;
  op.preconditions = std::move(preconditions);
  op.input_parameters = {{"recipeId", recipe.id}};
  op.checkpoint_id = checkpoint_id;
  op.started_at = now_utc_text();
  op.rollback_plan = RollbackPlan{true, checkpoint_id, std::nullopt, recipe.rollback_steps, std::nullopt};
  op.status = OperationStatus::Executing;
  // Only the steps are taken from the view, so it is built with no preconditions; the checked ones
  // were stored above.
  op.planned_steps = recipe_view(recipe, {}).steps;
  return op;
}

}  // namespace

// Picks the branch and tip to recreate, or nothing. A complete flight-recorder pair wins over the
// checkout history, and a pair that then fails the checks is not replaced by a history entry.
std::optional<BranchTarget> recovery_target(const git::GitContext& ctx, const std::optional<std::string>& flight_ref,
                                            const std::optional<std::string>& flight_tip,
                                            const evidence::RepositoryEvidence& evidence) {
  std::optional<BranchTarget> candidate;
  // Both halves are needed: a ref without a tip, or a tip without a ref, falls through to the
  // history.
  if (flight_ref && flight_tip)
    candidate = BranchTarget{*flight_ref, *flight_tip};
  else if (!evidence.checkout_history.empty())
    candidate = BranchTarget{evidence.checkout_history.front().branch_ref, evidence.checkout_history.front().oid};
  if (!candidate) return std::nullopt;
  constexpr std::string_view kHeads = "refs/heads/";
  // Searching from position 0 only makes this a prefix test. "refs/tags/v1" is turned down, and so
  // is an abbreviated object id.
  if (candidate->ref.rfind(kHeads, 0) != 0 || !git::is_full_object_id(candidate->tip)) return std::nullopt;
  const std::string name = candidate->ref.substr(kHeads.size());
  // Git would read a name with a leading dash as an option. "refs/heads/feature/x" gives
  // "feature/x", while a bare "refs/heads/" gives an empty name and is refused.
  if (name.empty() || name.front() == '-' || !orchestrator::gitops::validate_branch_name(ctx, name))
    return std::nullopt;
  return candidate;
}

// Errors up to the journal write return without an operation record. From the first step on, a
// failed step is not returned as an error: it becomes a rolled-back or failed outcome inside a
// normal result.
Result<RecipeRunResult> run_recipe_steps(const RecipeRunRequest& request) {
  auto recipe = recipe_by_id(request.recipe_id);
  if (!recipe) return unknown_recipe_error(request.recipe_id);
  orchestrator::OperationOrchestrator& orchestrator = *request.orchestrator;

  // The run's own context: hooks and the repository's programs off in Safe Mode, which the
  // report can switch on but never off for a context that came with it.
  git::GitContext ctx = request.ctx;
  ctx.safe_mode = request.ctx.safe_mode || request.safe_mode;
  const std::optional<BranchTarget> target =
      recovery_target(ctx, request.flight_ref, request.flight_tip, request.evidence);
  // The target is worked out first because the precondition check takes it as input.
  std::vector<Precondition> preconditions = check_preconditions(*recipe, request.evidence, target);
  std::optional<MovedWorktree> moved;
  if (request.worktree_folder) {
    if (recipe->id != "moved-worktree-repair")
      return invalid_request_error("a new worktree folder is chosen only for the moved-worktree repair");
    // A folder that does not qualify ends the run here. One that does adds a satisfied
    // precondition, so the journal shows that the new location was checked.
    VNT_TRY(moved, moved_worktree_at(ctx, *request.worktree_folder));
    preconditions.push_back({std::string(kNewLocationHoldsGitFile), true});
  }
  for (const Precondition& p : preconditions)
    if (!p.satisfied)
      return git_operation_error("repair", "Recipe precondition is not satisfied: " + p.description +
                                               ". The finding may have changed: rescan first.");

  // The id is made before the checkpoint because the capsule records it; the operation later
  // records the capsule's id, so each leads to the other.
  const std::string operation_id = "op-" + crypto::uuid_v4();
  // The lease is a local object that lives until the function returns, so it spans checkpoint,
  // steps, verification and any rollback.
  VNT_TRY(orchestrator::RepositoryLease lease, orchestrator.acquire_repository_lease(request.repository_id));
  const checkpoint::CheckpointStore& checkpoints = orchestrator.checkpoint_store();
  const auto type = recipe->checkpoint_policy == CheckpointPolicy::Light ? checkpoint::CapsuleType::LightCheckpoint
                                                                          : checkpoint::CapsuleType::Standard;
  // The capture comes before any step, so when it fails the run stops with no repair step carried
  // out.
  VNT_TRY(checkpoint::CapsuleRecord capsule,
          checkpoints.capture(ctx, request.repository_id, type, "repair " + recipe->id + " pre-checkpoint",
                              checkpoint::CapsuleCreator::Doctor, operation_id,
                              orchestrator.checkpoint_retention_days()));

  OperationRecord operation = repair_operation(*recipe, request, operation_id, std::move(preconditions), capsule.id);
  // The undo values must be merged in before the record is journaled, since a rollback reads the
  // unset upstreams from the operation's inputs.
  VNT_TRY(auto kept, undo_parameters(ctx, *recipe, request.evidence));
  operation.input_parameters.merge(kept);
  // Written before the first step, so a run that is cut short still leaves an operation naming its
  // checkpoint.
  VNT_TRY_VOID(journal::record_operation(orchestrator.journal(), operation, std::nullopt));

  auto git_dir = git::resolve_git_dir(ctx);
  if (!git_dir) {
    // Journaled already: the operation ends as failed rather than staying "executing".
    operation.status = OperationStatus::Failed;
    operation.redacted_error = git_dir.error().fmt_with_cause();
    operation.completed_at = now_utc_text();
    VNT_TRY_VOID(journal::update_operation(orchestrator.journal(), operation));
    return std::move(git_dir).error();
  }

  // An undetected Git version does not stop the repair; the context then carries "unknown".
  auto version = git::detect_git_version(ctx.git_executable);
  RecipeStepContext context{std::nullopt,
                            request,
                            ctx,
                            operation,
                            orchestrator.journal(),
                            *git_dir,
                            checkpoints.capsule_dir(request.repository_id, capsule.id) / "quarantine",
                            target,
                            version ? *version : std::string("unknown"),
                            std::move(moved)};
  for (const RepairStepKind& step : recipe->steps) {
    // A step reports failure through the context and not through a return value. The first failure
    // ends the loop, so later steps never build on a broken one.
    run_step(context, step);
    if (context.failure) break;
  }

  RepairOutcome outcome = RepairOutcome::VerifiedHealthy;
  if (!context.failure) {
    // Evidence is collected anew after the steps and compared with the evidence from the request,
    // so success rests on the repository's state and not on the commands having run.
    const evidence::RepositoryEvidence after = evidence::collect(ctx, false, request.collect_options);
    for (ValidationResult& check : verify_postconditions(*recipe, request.evidence, after, request.deleted_branches))
      operation.validation_results.push_back(std::move(check));
    // One failed check is enough to make the outcome Partial. The steps are not rolled back in
    // that case; the descriptions of the failed checks are joined into the error text.
    std::vector<std::string> remaining;
    for (const ValidationResult& v : operation.validation_results)
      if (!v.passed) remaining.push_back(v.description);
    operation.status = OperationStatus::Succeeded;
    if (!remaining.empty()) {
      operation.status = OperationStatus::PartiallySucceeded;
      operation.redacted_error = "Repair is partial; remaining: " + joined(remaining, "; ");
      outcome = RepairOutcome::Partial;
    }
  } else {
    operation.redacted_error = *context.failure;
    // The upstreams the run unset before it failed come back from its journaled inputs.
    auto rolled = orchestrator::exec::rollback_steps(checkpoints, ctx, request.repository_id, capsule.id,
                                                     orchestrator::restore::unset_upstreams_of(operation));
    if (rolled) {
      operation.status = OperationStatus::RolledBack;
      outcome = RepairOutcome::RolledBack;
      // The true here says that the rollback worked, not the repair; the text keeps the reason the
      // step failed.
      operation.validation_results.push_back(
          {"Rolled back from checkpoint " + capsule.id + ": " + *context.failure, true});
      for (std::string& note : *rolled) operation.validation_results.push_back({std::move(note), true});
    } else {
      // When the rollback fails too, the operation asks for intervention and the run counts as
      // Failed.
      operation.status = OperationStatus::RequiresIntervention;
      outcome = RepairOutcome::Failed;
      operation.validation_results.push_back({"Rollback failed: " + rolled.error().fmt_display(), false});
    }
  }
  operation.completed_at = now_utc_text();
  VNT_TRY_VOID(journal::update_operation(orchestrator.journal(), operation));

  RecipeRunResult result;
  result.run.id = "rrn-" + crypto::uuid_v4();
  result.run.finding_group_id = request.finding_group_id;
  result.run.recipe_id = recipe->id;
  result.run.recipe_version = recipe->version;
  result.run.operation_id = operation.id;
  result.run.result = outcome;
  result.run.started_at = operation.started_at;
  result.run.completed_at = operation.completed_at;
  // Anything short of healthy keeps all finding ids of the request, even if a partial repair
  // settled some of them.
  if (outcome != RepairOutcome::VerifiedHealthy) result.run.remaining_finding_ids = request.finding_ids;
  // The checks are copied out before the operation is moved on the next line; in the other order
  // they could be lost.
  result.checks = operation.validation_results;
  result.operation = std::move(operation);
  return result;
}

}  // namespace vnt::repair_engine::runner
