#include "doctor.h"

#include <string>

#include "support.h"
#include "vantorel/app-core/doctor_json.h"
#include "vantorel/operation-journal/operation_model_json.h"

namespace vnt::shell::entry {

void health_get(const ShellState& state, CommandInvocation& call) {
  answer_for_repository(state, call, &core::AppCore::health_get);
}

void health_last(const ShellState& state, CommandInvocation& call) {
  answer_for_repository(state, call, &core::AppCore::health_last);
}

void doctor_scan(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repository_id = read_argument<std::string>(call, "repoId");
  if (!repository_id) return;
  auto deep = read_argument<bool>(call, "deep");
  if (!deep) return;
  answer_result(call, core->doctor_scan(*repository_id, *deep));
}

void doctor_findings(const ShellState& state, CommandInvocation& call) {
  answer_for_repository(state, call, &core::AppCore::doctor_findings);
}

void repair_recipe(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repository_id = read_optional_argument<std::string>(call, "repoId");
  if (!repository_id) return;
  auto recipe_id = read_argument<std::string>(call, "recipeId");
  if (!recipe_id) return;
  answer_result(call, core->repair_recipe(*repository_id, *recipe_id));
}

void repair_run(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repository_id = read_argument<std::string>(call, "repoId");
  if (!repository_id) return;
  auto group_id = read_argument<std::string>(call, "findingGroupId");
  if (!group_id) return;
  auto recipe_id = read_argument<std::string>(call, "recipeId");
  if (!recipe_id) return;
  auto worktree_folder = read_optional_argument<std::string>(call, "worktreeFolder");
  if (!worktree_folder) return;
  std::optional<std::filesystem::path> folder;
  if (*worktree_folder) folder = std::filesystem::path(**worktree_folder);
  answer_result(call, core->repair_run(*repository_id, *group_id, *recipe_id, folder));
}

void repair_runs_list(const ShellState& state, CommandInvocation& call) {
  answer_for_repository(state, call, &core::AppCore::repair_runs_list);
}

void doctor_export(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repository_id = read_argument<std::string>(call, "repoId");
  if (!repository_id) return;
  auto kind = read_argument<std::string>(call, "kind");
  if (!kind) return;
  auto redact_paths = read_argument<bool>(call, "redactPaths");
  if (!redact_paths) return;
  // A folder the person chose; without it the report goes to the program's export folder.
  auto folder = read_optional_argument<std::string>(call, "folder");
  if (!folder) return;
  answer_result(call, core->doctor_export(*repository_id, *kind, *redact_paths,
                                          *folder ? std::optional<std::string_view>(**folder)
                                                  : std::optional<std::string_view>()));
}

void support_bundle_generate(const ShellState& state, CommandInvocation& call) {
  answer_for_argument<bool>(state, call, "redactPaths", &core::AppCore::support_bundle_generate);
}

void maintenance_list(const ShellState& state, CommandInvocation& call) {
  answer_for_repository(state, call, &core::AppCore::maintenance_list);
}

void maintenance_run(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto repository_id = read_argument<std::string>(call, "repoId");
  if (!repository_id) return;
  auto finding_id = read_argument<std::string>(call, "findingId");
  if (!finding_id) return;
  answer_result(call, core->maintenance_run(*repository_id, *finding_id));
}

}  // namespace vnt::shell::entry
