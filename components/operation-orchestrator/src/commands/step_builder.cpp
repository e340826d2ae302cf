// The frame of the step builder: the step record, dispatch to the type's family and the
// helpers the families share.
#include <string>

#include "commands/arms.h"
#include "families/branches/branches.h"
#include "families/commit/commit.h"
#include "families/history/history.h"
#include "families/stash/stash.h"
#include "families/sync/sync.h"
#include "families/working_tree/working_tree.h"
#include "families/worktrees/worktrees.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/operation-journal/operation_model_json.h"
#include "vantorel/operation-orchestrator/commands.h"
#include "vantorel/operation-orchestrator/operation_traits.h"

namespace vnt::orchestrator::commands {

// Turns an operation type and its parameters into the Git command lines to run, by handing them to
// the step builder of the type's family. A step carries its arguments, a label, a cancellation
// behaviour and, for a patch, the bytes for standard input. Arguments added as paths also have
// their positions recorded, so the step keeps the exact bytes for Git and derives a displayable
// form only when asked.
CommandStep CommandStep::from_args(std::vector<std::string> args, std::string label) {
  CommandStep step;
  step.argv = std::move(args);
  step.label = std::move(label);
  return step;
}

// Works on a copy: argv keeps the real path bytes, and only the recorded positions are replaced by
// their byte form.
std::vector<std::string> CommandStep::shown_argv() const {
  std::vector<std::string> shown = argv;
  // The bounds test covers an argv that was shortened or replaced after a position was recorded.
  for (const std::size_t position : path_arguments)
    if (position < shown.size()) shown[position] = path_byte_form(shown[position]);
  return shown;
}

void CommandStep::push_path(std::string path) {
  // The position is taken before the append: with three arguments present, the path is recorded as
  // index 3. Inserting an argument ahead of it later would leave the index pointing at the wrong
  // one.
  path_arguments.push_back(argv.size());
  argv.push_back(std::move(path));
}

CommandStep CommandStep::partial_apply(git::PartialChangeMode mode, std::string patch,
                                       std::string label) {
  CommandStep step;
  step.argv = git::partial_apply_args(mode, false);
  step.label = std::move(label);
  // The patch travels over standard input, so it never appears among the arguments.
  step.stdin_bytes = std::move(patch);
  step.cancellation = CancellationBehavior::NonCancellable;
  return step;
}

std::vector<CommandStep> one_step(std::vector<std::string> argv, std::string label,
                                  CancellationBehavior cancellation) {
  CommandStep step = CommandStep::from_args(std::move(argv), std::move(label));
  step.cancellation = cancellation;
  return {std::move(step)};
}

// Drops each hyphen and raises the letter after it, as well as the first one: "capsule-restore"
// becomes "CapsuleRestore".
std::string type_variant_name(OperationType type) {
  std::string name;
  bool upper = true;
  for (char c : json::enum_text(type)) {
    if (c == '-') {
      upper = true;
      continue;
    }
    // The arithmetic holds only for a lower-case ASCII letter, so the enum texts must have one at
    // the start and after each hyphen.
    name += upper ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return name;
}

// Blank pieces are dropped, while order and duplicates are kept: "b, ,a,b," gives "b", "a", "b".
// An empty text gives an empty list.
std::vector<std::string> split_comma_list(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    // A length of npos takes the rest of the text, which is how the piece after the last comma is
    // read.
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
  // With no default label, compilers that warn about unhandled enumerators can point here when a
  // family is added.
  switch (operation_traits(type).family) {
    case OperationFamily::Commit: return commit_steps(ctx, type, parameters);
    case OperationFamily::WorkingTree: return working_tree_steps(ctx, type, parameters);
    case OperationFamily::Branches: return branch_steps(ctx, type, parameters);
    case OperationFamily::Sync: return remote_steps(ctx, type, parameters);
    case OperationFamily::History: return history_steps(ctx, type, parameters);
    case OperationFamily::Stash: return stash_steps(ctx, type, parameters);
    case OperationFamily::Worktrees: return worktrees_steps(ctx, type, parameters);
    case OperationFamily::None: break;
  }
  // Also every type whose steps are not built here yet: refused before any probe.
  return invalid_request_error("operation type " + type_variant_name(type) +
                               " is not supported by the engine yet");
}

}  // namespace vnt::orchestrator::commands
