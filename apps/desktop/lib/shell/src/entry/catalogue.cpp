#include "catalogue.h"

#include <string>

#include "support.h"
#include "vantorel/app-core/diagnostics_json.h"
#include "vantorel/git-domain/records_json.h"

namespace vnt::shell::entry {

void catalogue_list(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  answer_result(call, core->catalogue_list());
}

void catalogue_add(const ShellState& state, CommandInvocation& call) {
  answer_for_argument<std::string>(state, call, "path", &core::AppCore::catalogue_add);
}

void catalogue_open_submodule(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  // The parent first: a call that lacks both is refused for "parentRepoId".
  auto parent = read_argument<std::string>(call, "parentRepoId");
  if (!parent) return;
  auto path = read_path_argument(call);
  if (!path) return;
  answer_result(call, core->catalogue_open_submodule(*path, *parent));
}

void catalogue_remove(const ShellState& state, CommandInvocation& call) {
  answer_for_repository(state, call, &core::AppCore::catalogue_remove);
}

void environment_get(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  answer_value(call, core->environment_get());
}

}  // namespace vnt::shell::entry
