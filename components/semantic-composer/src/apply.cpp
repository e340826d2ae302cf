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

std::vector<std::string> distinct_paths(const std::vector<std::string>& paths) {
  std::vector<std::string> distinct = paths;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  return distinct;
}

// The group's distinct paths, sorted, as the planner compares them with what is staged:
// work staged for a later group makes the planner refuse instead of riding along. In their
// byte forms, so that Git's bytes are compared.
std::string expected_staged_paths(const std::vector<std::string>& paths) {
  std::vector<std::string> forms = distinct_paths(paths);
  for (std::string& path : forms) path = path_byte_form(path);
  return json::to_json(forms);
}

ParameterMap commit_parameters(const CommitGroupProposal& group) {
  return {
      {"intent", "composer group " + group.id},
      // The trailer ties the commit to the group that proposed it.
      {"message", group.suggested_message + "\n\nComposer: " + group.id},
      {"sign", "false"},
      {"rawExpectedStagedPaths", expected_staged_paths(group.file_paths)},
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

// What stays after a stop that follows commits: those commits, and the checkpoint that
// returns everything to before the run.
std::string made_so_far(const std::vector<std::string>& created,
                        const std::optional<std::string>& checkpoint_id) {
  std::string text = "The composer committed " + std::to_string(created.size()) + " group" +
                     (created.size() == 1 ? "" : "s") + " before this one (";
  for (std::size_t i = 0; i < created.size(); ++i) text += (i ? ", " : "") + created[i].substr(0, 12);
  text += "); they stay, and nothing after them was committed.";
  if (checkpoint_id)
    text += " The checkpoint " + *checkpoint_id +
            " restores the index, the working tree and the branch to before the run.";
  return text;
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
  // After the first commit a failure no longer means "nothing happened": it is reported
  // beside the commits made, with the way back.
  auto stopped = [&](const CommitGroupProposal& group, VntError error) -> Result<ComposerApplyOutcome> {
    if (created.empty()) return error;
    error.what_remains_safe = made_so_far(created, outcome.checkpoint_id);
    outcome.rollback_offer = rollback_offer_for(group, created, outcome.pre_oid);
    outcome.failure = std::move(error);
    return outcome;
  };
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const CommitGroupProposal& group = groups[g];
    if (group.file_paths.empty()) {
      outcome.groups.push_back({group.id, std::nullopt, std::nullopt, "empty group"});
      continue;
    }
    if (!outcome.checkpoint_id) {
      VNT_TRY(const checkpoint::CapsuleRecord taken,
              orchestrator.checkpoint_store().capture(ctx, repository_id,
                                                      checkpoint::CapsuleType::LightCheckpoint,
                                                      "Before the commit composer's run",
                                                      checkpoint::CapsuleCreator::Operation,
                                                      std::nullopt, std::nullopt));
      outcome.checkpoint_id = taken.id;
      if (options.on_checkpoint) options.on_checkpoint(taken.id);
    }
    const std::vector<std::string> paths = distinct_paths(group.file_paths);
    auto before = git::ops::index_entries(ctx, paths);
    if (!before) return stopped(group, std::move(before).error());
    // What this group staged goes back to how the user left it when no commit holds it.
    auto unstage = [&](VntError error) -> Result<ComposerApplyOutcome> {
      if (auto restored = git::ops::restore_index_entries(ctx, paths, *before); !restored)
        error.what_happened += "; the staging of its files could not be put back: " +
                               restored.error().what_happened;
      return stopped(group, std::move(error));
    };
    if (auto staged = git::ops::stage_paths(ctx, group.file_paths); !staged)
      return unstage(std::move(staged).error());
    auto record = orchestrator.plan_and_execute_under_lease(lease, ctx, repository_id,
                                                            OperationType::Commit,
                                                            "Composer: " + group.purpose,
                                                            commit_parameters(group));
    if (!record) return unstage(std::move(record).error());
    if (record->status != OperationStatus::Succeeded) {
      if (auto restored = git::ops::restore_index_entries(ctx, paths, *before); !restored)
        return stopped(group, std::move(restored).error());
      outcome.rollback_offer = rollback_offer_for(group, created, outcome.pre_oid);
      return outcome;
    }
    auto head = orchestrator::gitops::rev_parse_verify(ctx, "HEAD");
    if (!head) return stopped(group, std::move(head).error());
    if (!*head) return stopped(group, git_operation_error("composer", "HEAD unreadable after commit"));
    created.push_back(**head);

    GroupValidation validation = validate_group(ctx, parsed[g], options.validation_time_limit);
    outcome.groups.push_back({group.id, **head, std::move(validation.reported), std::nullopt});
    if (validation.failed) {
      outcome.rollback_offer = rollback_offer_for(group, created, outcome.pre_oid);
      return outcome;
    }
  }
  return outcome;
}

}  // namespace vnt::semantic_composer
