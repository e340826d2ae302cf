// The commit composer's commands: groups proposed over the status, and accepted groups
// committed one by one under the repository lease, which is taken right after resolving and
// held to the end so that no other operation runs between the groups and their validations.
#include "vantorel/app-core/assistant.h"

#include <string>
#include <utility>
#include <vector>

#include "assistant/composer_runs.h"
#include "vantorel/app-core/app-core.h"
#include "vantorel/git-engine/git-engine.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/json/json.h"
#include "vantorel/semantic-composer/semantic-composer.h"

namespace vnt::core {
namespace {

json::Value optional_text(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value(nullptr);
}

json::Value validation_value(const std::optional<semantic_composer::ValidationRun>& run) {
  if (!run) return nullptr;
  json::Value argv = json::Value::array();
  for (const std::string& word : run->argv) argv.push_back(word);
  json::Value value = json::Value::object();
  value.set("argv", std::move(argv));
  value.set("ok", run->ok);
  value.set("output", run->output);
  return value;
}

// The page's answer: a free-form object, so every object in it has its keys in byte order.
json::Value apply_answer(const semantic_composer::ComposerApplyOutcome& outcome) {
  json::Value groups = json::Value::array();
  for (const semantic_composer::GroupApplyResult& group : outcome.groups) {
    json::Value entry = json::Value::object();
    entry.set("groupId", group.group_id);
    entry.set("committedOid", optional_text(group.committed_oid));
    entry.set("validation", validation_value(group.validation));
    groups.push_back(std::move(entry));
  }
  json::Value rollback = nullptr;
  if (outcome.rollback_offer) {
    json::Value created = json::Value::array();
    for (const std::string& oid : outcome.rollback_offer->created_oids) created.push_back(oid);
    rollback = json::Value::object();
    rollback.set("createdOids", std::move(created));
    rollback.set("failedGroupId", outcome.rollback_offer->failed_group_id);
    rollback.set("resetTarget", outcome.rollback_offer->reset_target);
  }
  json::Value answer = json::Value::object();
  answer.set("checkpointId", optional_text(outcome.checkpoint_id));
  json::Value failure = nullptr;
  if (outcome.failure) {
    auto envelope = json::parse(outcome.failure->to_json());
    if (envelope) failure = std::move(*envelope);
  }
  answer.set("failure", std::move(failure));
  answer.set("groups", std::move(groups));
  answer.set("preOid", optional_text(outcome.pre_oid));
  answer.set("rollbackOffer", std::move(rollback));
  return answer;
}

// The proposal the composer would make for the repository now.
Result<std::vector<semantic_composer::CommitGroupProposal>> proposal_now(const git::GitContext& ctx) {
  VNT_TRY(git::RepositoryStatus status, engine::repository_status(ctx));
  std::vector<semantic_composer::CommitGroupProposal> groups =
      semantic_composer::compose_groups(semantic_composer::classify_changes(ctx, status));
  semantic_composer::flag_split_pairs(groups);
  return groups;
}

}  // namespace

Result<std::vector<semantic_composer::CommitGroupProposal>> Assistant::composer_propose(
    std::string_view repository_id) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  return proposal_now(resolved.context);
}

Result<json::Value> Assistant::composer_apply(
    std::string_view repository_id,
    const std::vector<semantic_composer::CommitGroupProposal>& groups) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  VNT_TRY(orchestrator::RepositoryLease lease,
          orchestrator_->acquire_repository_lease(repository_id));
  // The staging between the groups' commits is the program's own work too.
  const flight::OwnWorkScope own_work(&flight_recorder_, resolved.context, std::string(repository_id),
                              "a composer run");
  // Under the lease, so the proposal checked against is the one the groups will meet.
  VNT_TRY(const std::vector<semantic_composer::CommitGroupProposal> proposed,
          proposal_now(resolved.context));
  VNT_TRY(const std::vector<semantic_composer::CommitGroupProposal> checked,
          semantic_composer::checked_against_proposal(groups, proposed,
                                                      resolved.context.safe_mode));
  ComposerRunMark mark(composer_runs_folder(app_db_path_), std::string(repository_id));
  semantic_composer::ApplyOptions options;
  options.on_checkpoint = [&](const std::string& id) { mark.checkpoint(id); };
  auto outcome = semantic_composer::apply_commit_groups(*orchestrator_, lease, resolved.context,
                                                        repository_id, checked, options);
  mark.finish();
  if (!outcome) return std::move(outcome).error();
  emit_repository_changed(repository_id, std::nullopt);
  return apply_answer(*outcome);
}

}  // namespace vnt::core
