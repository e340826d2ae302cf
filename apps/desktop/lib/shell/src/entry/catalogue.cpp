#include "catalogue.h"

#include <string>

#include "support.h"
#include "vantorel/git-domain/records_json.h"

namespace vnt::shell::entry {

void catalogue_list(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto listed = core->catalogue_list();
  if (!listed) return answer_error(call, listed.error());
  answer_json(call, json::to_json(*listed));
}

void catalogue_add(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto path = requests::from_command_arg<std::string>(call_of(call), "path");
  if (!path) return call.reply.answer(CommandReply::failure(path.error().to_json()));
  auto added = core->catalogue_add(*path);
  if (!added) return answer_error(call, added.error());
  answer_json(call, json::to_json(*added));
}

void catalogue_open_submodule(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  const requests::CommandCall args = call_of(call);
  // The parent first: a call that lacks both is refused for "parentRepoId".
  auto parent = requests::from_command_arg<std::string>(args, "parentRepoId");
  if (!parent) return call.reply.answer(CommandReply::failure(parent.error().to_json()));
  auto path = requests::from_command_arg<std::string>(args, "path");
  if (!path) return call.reply.answer(CommandReply::failure(path.error().to_json()));
  auto opened = core->catalogue_open_submodule(*path, *parent);
  if (!opened) return answer_error(call, opened.error());
  answer_json(call, json::to_json(*opened));
}

void catalogue_remove(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto id = requests::from_command_arg<std::string>(call_of(call), "repoId");
  if (!id) return call.reply.answer(CommandReply::failure(id.error().to_json()));
  auto removed = core->catalogue_remove(*id);
  if (!removed) return answer_error(call, removed.error());
  answer_json(call, *removed ? "true" : "false");
}

void environment_get(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  answer_json(call, core->environment_get().to_ipc_json());
}

}  // namespace vnt::shell::entry
