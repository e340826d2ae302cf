// Steps of the stash operations: create, apply (or pop), branch, drop and clear.
#include <string>

#include "families/stash/stash.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/operation-orchestrator/gitops.h"

namespace vnt::orchestrator::commands {
namespace {

// Turns a stash operation's type and parameters into the single Git command that carries it out.
// stash_steps picks the arm by type; the arms that address one stash read its index through
// stash_index_param and spell it with stash_ref, so the index text " +2 " ends up as stash@{2}. A
// refused parameter returns an error before any step is built.
std::string stash_ref(uint32_t index) { return "stash@{" + std::to_string(index) + "}"; }

}  // namespace

// Reads the index digit by digit. Missing or blank text means 0, the newest stash; one leading "+"
// is dropped; a lone "+", "-1" or "1a" is refused. Leading zeros are accepted, so "007" gives 7.
Result<uint32_t> stash_index_param(const ParameterMap& parameters) {
  const std::optional<std::string> raw = gitops::param_raw(parameters, "index");
  std::string_view text = raw ? text::trim_unicode_whitespace(*raw) : std::string_view();
  if (text.empty()) text = "0";
  auto refused = [] {
    return invalid_request_error("parameter \"index\" must be a stash index number");
  };
  if (text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return refused();
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return refused();
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Tested after each digit, so value never passes 4294967295 * 10 + 9 and the 64-bit sum cannot
    // wrap; 4294967296 is refused at its last digit.
    if (value > 4294967295u) return refused();
  }
  return static_cast<uint32_t>(value);
}

Result<std::vector<CommandStep>> stash_steps(const git::GitContext& ctx, OperationType type,
                                             const ParameterMap& parameters) {
  switch (type) {
    case OperationType::StashCreate: {
      std::vector<std::string> argv = {"stash", "push"};
      if (gitops::param_flag(parameters, "keepIndex")) argv.push_back("--keep-index");
      if (gitops::param_flag(parameters, "includeUntracked")) argv.push_back("-u");
      if (auto message = gitops::param_optional(parameters, "message"))
        argv.insert(argv.end(), {"-m", *message});
      return one_step(std::move(argv), "stash-create", CancellationBehavior::SafeBeforeStart);
    }
    case OperationType::StashApply: {
      VNT_TRY(auto index, stash_index_param(parameters));
      const bool pop = gitops::param_flag(parameters, "pop");
      return one_step({"stash", pop ? "pop" : "apply", stash_ref(index)}, "stash-apply",
                      CancellationBehavior::SafeBeforeStart);
    }
    case OperationType::StashBranch: {
      VNT_TRY(auto index, stash_index_param(parameters));
      VNT_TRY(auto branch, gitops::param_required(parameters, "branch"));
      VNT_TRY_VOID(gitops::validate_branch_name(ctx, branch));
      return one_step({"stash", "branch", branch, stash_ref(index)}, "stash-branch",
                      CancellationBehavior::NonCancellable);
    }
    case OperationType::StashDrop: {
      VNT_TRY(auto index, stash_index_param(parameters));
      return one_step({"stash", "drop", stash_ref(index)}, "stash-drop",
                      CancellationBehavior::NonCancellable);
    }
    default: break;
  }
  // Every type not named above ends here, and clear deletes all stashes, so a new stash type needs
  // its own case before it is routed to this function.
  return one_step({"stash", "clear"}, "stash-clear", CancellationBehavior::NonCancellable);
}

}  // namespace vnt::orchestrator::commands
