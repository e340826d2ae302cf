#include "explain.h"

#include <memory>
#include <optional>
#include <string>

#include "support.h"
#include "vantorel/ai-gateway/ai_gateway_json.h"

namespace vnt::shell::entry {
namespace {

// What both commands read first, in this order; none once a refusal has been answered.
struct CommitArguments {
  std::shared_ptr<core::AppCore> core;
  std::string repository_id;
  std::string oid;
};

std::optional<CommitArguments> read_commit_arguments(const ShellState& state,
                                                     CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return std::nullopt;
  auto repository_id = read_argument<std::string>(call, "repoId");
  if (!repository_id) return std::nullopt;
  auto oid = read_argument<std::string>(call, "oid");
  if (!oid) return std::nullopt;
  return CommitArguments{std::move(core), std::move(*repository_id), std::move(*oid)};
}

}  // namespace

void ai_explain_commit(const ShellState& state, CommandInvocation& call) {
  auto read = read_commit_arguments(state, call);
  if (!read) return;
  auto force_regenerate = read_argument<bool>(call, "forceRegenerate");
  if (!force_regenerate) return;
  // The page sends null; a kind given reads by its text, and the core judges it.
  auto provider = read_optional_argument<requests::assistant::ProviderKind>(call, "provider");
  if (!provider) return;
  answer_result(call, read->core->ai_explain_commit(read->repository_id, read->oid,
                                                    *force_regenerate, *provider));
}

void ai_load_saved_commit_report(const ShellState& state, CommandInvocation& call) {
  auto read = read_commit_arguments(state, call);
  if (!read) return;
  answer_result(call, read->core->ai_load_saved_commit_report(read->repository_id, read->oid));
}

}  // namespace vnt::shell::entry
