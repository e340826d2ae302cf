#include "settings.h"

#include <string>

#include "support.h"
#include "vantorel/app-core/diagnostics_json.h"
#include "vantorel/app-core/identity_json.h"

namespace vnt::shell::entry {

void identity_list(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  answer_result(call, core->identity_list());
}

void git_authentication_diagnostics(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  // Absent and null both mean that no repository is selected.
  auto id = read_optional_argument<std::string>(call, "repoId");
  if (!id) return;
  answer_result(call, core->git_authentication_diagnostics(*id));
}

void git_author_identity_get(const ShellState& state, CommandInvocation& call) {
  answer_for_repository(state, call, &core::AppCore::git_author_identity_get);
}

void git_author_identity_set(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto id = read_argument<std::string>(call, "repoId");
  if (!id) return;
  auto update = read_argument<core::GitAuthorIdentityUpdate>(call, "update");
  if (!update) return;
  answer_result(call, core->git_author_identity_set(*id, *update));
}

}  // namespace vnt::shell::entry
