// Accepted groups into commits: each one staged, committed as a journaled operation that
// holds exactly the group's files, read back and validated, stopping with a rollback offer
// at the first group that fails.
#include <algorithm>

#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/json/json.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"
#include "vantorel/semantic-composer/semantic-composer.h"

namespace vnt::semantic_composer {
namespace {

using orchestrator::ParameterMap;

// The group's distinct paths, sorted, as the planner compares them with what is staged:
// work staged for a later group makes the planner refuse instead of riding along.
std::string expected_staged_paths(const std::vector<std::string>& paths) {
  std::vector<std::string> distinct = paths;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  return json::to_json(distinct);
}

ParameterMap commit_parameters(const CommitGroupProposal& group) {
  return {
      {"intent", "composer group " + group.id},
      // The trailer ties the commit to the group that proposed it.
      {"message", group.suggested_message + "\n\nComposer: " + group.id},
      {"sign", "false"},
      {"expectedStagedPaths", expected_staged_paths(group.file_paths)},
  };
}

// The group's runs in order: the failing one and whether one failed, else the last.
struct GroupValidation {
  std::optional<ValidationRun> reported;
  bool failed = false;
};

GroupValidation validate_group(const git::GitContext& ctx,
                               const std::vector<std::vector<std::string>>& commands,
                               std::chrono::nanoseconds time_limit) {
  GroupValidation validation;
  for (const std::vector<std::string>& command : commands) {
    auto run = run_validation_command(ctx.working_dir, command, time_limit);
    if (!run) {
      validation.reported = ValidationRun{command, false, run.error().summary};
      validation.failed = true;
      return validation;
    }
    const bool ok = run->ok;
    validation.reported = std::move(*run);
    if (!ok) {
      validation.failed = true;
      return validation;
    }
  }
  return validation;
}

}  // namespace

RollbackOffer rollback_offer_for(const CommitGroupProposal& group,
                                 const std::vector<std::string>& created_oids,
                                 const std::optional<std::string>& pre_oid) {
  return {group.id, created_oids, pre_oid.value_or("HEAD")};
}

Result<ComposerApplyOutcome> apply_commit_groups(orchestrator::OperationOrchestrator& orchestrator,
                                                 const orchestrator::RepositoryLease& lease,
                                                 const git::GitContext& ctx,
                                                 std::string_view repository_id,
                                                 const std::vector<CommitGroupProposal>& groups,
                                                 const ApplyOptions& options) {
  if (lease.repository_id() != repository_id)
    return invalid_request_error("repository lease does not match the operation repository");

  // Every command is judged before the first file is staged.
  std::vector<std::vector<std::vector<std::string>>> parsed(groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g)
    for (const std::string& text : groups[g].validation_commands) {
      VNT_TRY(std::vector<std::string> command, parse_validation_command(text));
      parsed[g].push_back(std::move(command));
    }

  ComposerApplyOutcome outcome;
  VNT_TRY(outcome.pre_oid, orchestrator::gitops::rev_parse_verify(ctx, "HEAD"));
  std::vector<std::string> created;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const CommitGroupProposal& group = groups[g];
    if (group.file_paths.empty()) {
      outcome.groups.push_back({group.id, std::nullopt, std::nullopt, "empty group"});
      continue;
    }
    VNT_TRY_VOID(git::ops::stage_paths(ctx, group.file_paths));
    VNT_TRY(const OperationRecord record,
            orchestrator.plan_and_execute_under_lease(lease, ctx, repository_id,
                                                      OperationType::Commit,
                                                      "Composer: " + group.purpose,
                                                      commit_parameters(group)));
    if (record.status != OperationStatus::Succeeded) {
      outcome.rollback_offer = rollback_offer_for(group, created, outcome.pre_oid);
      return outcome;
    }
    VNT_TRY(const std::optional<std::string> head,
            orchestrator::gitops::rev_parse_verify(ctx, "HEAD"));
    if (!head) return git_operation_error("composer", "HEAD unreadable after commit");
    created.push_back(*head);

    GroupValidation validation = validate_group(ctx, parsed[g], options.validation_time_limit);
    outcome.groups.push_back({group.id, *head, std::move(validation.reported), std::nullopt});
    if (validation.failed) {
      outcome.rollback_offer = rollback_offer_for(group, created, outcome.pre_oid);
      return outcome;
    }
  }
  return outcome;
}

}  // namespace vnt::semantic_composer
