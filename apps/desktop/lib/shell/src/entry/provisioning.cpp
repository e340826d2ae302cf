#include "provisioning.h"

#include <string>

#include "support.h"
#include "vantorel/app-core/provisioning_json.h"

namespace vnt::shell::entry {

// Each start reads the "request" record; the job id or the new repository is the answer.
void clone_repository_start(const ShellState& state, CommandInvocation& call) {
  answer_for_argument<core::CloneJobRequest>(state, call, "request",
                                             &core::AppCore::clone_repository_start);
}

void create_repository(const ShellState& state, CommandInvocation& call) {
  answer_for_argument<core::CreateJobRequest>(state, call, "request",
                                              &core::AppCore::create_repository);
}

void discover_repositories_start(const ShellState& state, CommandInvocation& call) {
  answer_for_argument<core::DiscoverJobRequest>(state, call, "request",
                                                &core::AppCore::discover_repositories_start);
}

void provisioning_cancel(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto job_id = read_argument<std::string>(call, "jobId");
  if (!job_id) return;
  answer_value(call, core->provisioning_cancel(*job_id));
}

void workspace_export(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  answer_result(call, core->workspace_export());
}

void workspace_import(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  // Any value is passed on, null included; only a missing key is refused.
  const json::Value* document = read_argument_value(call, "document");
  if (!document) return;
  answer_result(call, core->workspace_import(*document));
}

}  // namespace vnt::shell::entry
