#include "settings.h"

#include <optional>
#include <string>

#include "support.h"
#include "vantorel/app-core/identity_json.h"

namespace vnt::shell::entry {
namespace {

core::GitAuthorIdentityScope core_scope(requests::GitAuthorIdentityScope scope) {
  return scope == requests::GitAuthorIdentityScope::Global
             ? core::GitAuthorIdentityScope::Global
             : core::GitAuthorIdentityScope::Repository;
}

}  // namespace

void identity_list(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto overview = core->identity_list();
  if (!overview) return answer_error(call, overview.error());
  answer_json(call, overview->dump());
}

void git_authentication_diagnostics(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  // Absent and null both mean that no repository is selected.
  auto id = requests::from_optional_command_arg<std::string>(call_of(call), "repoId");
  if (!id) return call.reply.answer(CommandReply::failure(id.error().to_json()));
  auto diagnostics = core->git_authentication_diagnostics(*id);
  if (!diagnostics) return answer_error(call, diagnostics.error());
  answer_json(call, diagnostics->to_ipc_json());
}

void git_author_identity_get(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto id = requests::from_command_arg<std::string>(call_of(call), "repoId");
  if (!id) return call.reply.answer(CommandReply::failure(id.error().to_json()));
  auto identities = core->git_author_identity_get(*id);
  if (!identities) return answer_error(call, identities.error());
  answer_json(call, json::to_json(*identities));
}

void git_author_identity_set(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  const requests::CommandCall args = call_of(call);
  auto id = requests::from_command_arg<std::string>(args, "repoId");
  if (!id) return call.reply.answer(CommandReply::failure(id.error().to_json()));
  auto update = requests::from_command_arg<requests::GitAuthorIdentityUpdate>(args, "update");
  if (!update) return call.reply.answer(CommandReply::failure(update.error().to_json()));
  auto identities = core->git_author_identity_set(
      *id, {std::move(update->name), std::move(update->email), core_scope(update->scope)});
  if (!identities) return answer_error(call, identities.error());
  answer_json(call, json::to_json(*identities));
}

}  // namespace vnt::shell::entry
