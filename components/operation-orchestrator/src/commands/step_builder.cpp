// The frame of the step builder: the step record, dispatch over the operation types and the
// shared list reader.
#include <string>

#include "commands/arms.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git_errors.h"
#include "vantorel/operation-orchestrator/commands.h"
#include "vantorel/operation-journal/operation_model_json.h"

namespace vnt::orchestrator::commands {

CommandStep CommandStep::from_args(std::vector<std::string> args, std::string label) {
  CommandStep step;
  step.argv = std::move(args);
  step.label = std::move(label);
  return step;
}

CommandStep CommandStep::partial_apply(git::PartialChangeMode mode, std::string patch,
                                       std::string label) {
  CommandStep step;
  step.argv = git::partial_apply_args(mode, false);
  step.label = std::move(label);
  step.stdin_bytes = std::move(patch);
  step.cancellation = CancellationBehavior::NonCancellable;
  return step;
}

std::string type_variant_name(OperationType type) {
  std::string name;
  bool upper = true;
  for (char c : json::enum_text(type)) {
    if (c == '-') {
      upper = true;
      continue;
    }
    name += upper ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return name;
}

std::vector<std::string> split_comma_list(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::size_t length =
        comma == std::string_view::npos ? std::string_view::npos : comma - start;
    const std::string_view piece = text::trim_unicode_whitespace(text.substr(start, length));
    if (!piece.empty()) pieces.emplace_back(piece);
    if (comma == std::string_view::npos) return pieces;
    start = comma + 1;
  }
}

Result<std::vector<CommandStep>> build_command_steps(const git::GitContext& ctx, OperationType type,
                                                     const ParameterMap& parameters) {
  switch (type) {
    case OperationType::Commit:
    case OperationType::Amend: return commit_steps(ctx, type, parameters);
    case OperationType::Stage:
    case OperationType::Unstage: return index_steps(ctx, type, parameters);
    case OperationType::Discard: return discard_steps(ctx, parameters);
    case OperationType::InteractiveRebase: return interactive_rebase_steps(ctx, parameters);
    case OperationType::Merge: return merge_steps(ctx, parameters);
    case OperationType::Rebase: return rebase_steps(ctx, parameters);
    case OperationType::CherryPick:
    case OperationType::Revert: return pick_steps(ctx, type, parameters);
    case OperationType::OperationContinue:
    case OperationType::OperationSkip:
    case OperationType::OperationAbort: return in_progress_steps(ctx, type);
    case OperationType::Reset: return reset_steps(ctx, parameters);
    case OperationType::Restore: return restore_steps(parameters);
    case OperationType::Clean: return clean_steps(parameters);
    case OperationType::StashCreate:
    case OperationType::StashApply:
    case OperationType::StashBranch:
    case OperationType::StashDrop:
    case OperationType::StashClear: return stash_steps(ctx, type, parameters);
    case OperationType::WorktreeCreate:
    case OperationType::WorktreeRemove:
    case OperationType::WorktreeLock:
    case OperationType::WorktreeUnlock:
    case OperationType::WorktreePrune: return worktree_steps(ctx, type, parameters);
    case OperationType::SubmoduleUpdate: return submodule_steps(ctx, parameters);
    case OperationType::LfsFetch: return lfs_steps(ctx);
    case OperationType::Maintenance: return maintenance_steps(parameters);
    case OperationType::Checkout:
    case OperationType::SwitchBranch:
    case OperationType::BranchCheckoutRemote:
    case OperationType::BranchCreate:
    case OperationType::BranchDelete:
    case OperationType::BranchRename:
    case OperationType::BranchSetUpstream:
    case OperationType::BranchUnsetUpstream:
    case OperationType::LostWorkRecover:
    case OperationType::TagCreate: return branch_steps(ctx, type, parameters);
    case OperationType::Fetch:
    case OperationType::Pull:
    case OperationType::Push:
    case OperationType::ForcePush:
    case OperationType::RemoteAdd:
    case OperationType::RemoteRename:
    case OperationType::RemoteSetUrl:
    case OperationType::RemoteRemove:
    case OperationType::RemotePrune:
    case OperationType::RemoteBranchDelete: return remote_steps(ctx, type, parameters);
    default: break;
  }
  // Also every type whose steps are not built here yet: refused before any probe.
  return invalid_request_error("operation type " + type_variant_name(type) +
                               " is not supported by the engine yet");
}

}  // namespace vnt::orchestrator::commands
