#include "provisioning.h"

#include <string>

#include "support.h"
#include "vantorel/app-core/provisioning_json.h"
#include "vantorel/requests/requests.h"

namespace vnt::shell::entry {
namespace {

// Reads the "request" record and hands it to the core method; the job id or the new
// repository is the answer.
template <class Request, class Start>
void run_request(const ShellState& state, CommandInvocation& call, Start start) {
  auto core = take_core(state, call);
  if (!core) return;
  auto request = requests::from_command_arg<Request>(call_of(call), "request");
  if (!request) return call.reply.answer(CommandReply::failure(request.error().to_json()));
  auto result = start(*core, *request);
  if (!result) return answer_error(call, result.error());
  answer_json(call, json::to_json(*result));
}

}  // namespace

void clone_repository_start(const ShellState& state, CommandInvocation& call) {
  run_request<core::CloneJobRequest>(state, call, [](core::AppCore& core, const auto& request) {
    return core.clone_repository_start(request);
  });
}

void create_repository(const ShellState& state, CommandInvocation& call) {
  run_request<core::CreateJobRequest>(state, call, [](core::AppCore& core, const auto& request) {
    return core.create_repository(request);
  });
}

void discover_repositories_start(const ShellState& state, CommandInvocation& call) {
  run_request<core::DiscoverJobRequest>(state, call,
                                        [](core::AppCore& core, const auto& request) {
                                          return core.discover_repositories_start(request);
                                        });
}

void provisioning_cancel(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto job_id = requests::from_command_arg<std::string>(call_of(call), "jobId");
  if (!job_id) return call.reply.answer(CommandReply::failure(job_id.error().to_json()));
  answer_json(call, core->provisioning_cancel(*job_id) ? "true" : "false");
}

void workspace_export(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto document = core->workspace_export();
  if (!document) return answer_error(call, document.error());
  answer_json(call, document->dump());
}

void workspace_import(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  // Any value is passed on, null included; only a missing key is refused.
  auto document = requests::lookup_argument(call_of(call), "document", true);
  if (!document) return call.reply.answer(CommandReply::failure(document.error().to_json()));
  auto counts = core->workspace_import(**document);
  if (!counts) return answer_error(call, counts.error());
  answer_json(call, counts->dump());
}

}  // namespace vnt::shell::entry
