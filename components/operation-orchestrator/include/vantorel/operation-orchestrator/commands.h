// The command step builder: the one place where an operation (its type and parameters)
// becomes the ordered Git invocations that carry it out. Planning renders them as the
// preview's exact commands, execution builds them again and runs them, rehearsal replays
// them; so the builder keeps no state, and two calls with the same type and parameters on
// an unchanged repository return equal lists.
//
// The builder checks every parameter it uses (refusals are VNT-OPERATION-0002 unless a probe
// says otherwise) and may ask Git read-only questions; it never changes the repository. A
// failed call returns no steps at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-orchestrator/parameters.h"

namespace vnt::orchestrator::commands {

// Stands in a "commit-ref-update" step for the id the preceding "commit-object" step prints;
// the executor replaces it before that step runs.
inline constexpr std::string_view kNewCommitPlaceholder = "<new-commit-oid>";

// The whole action list of an interactive rebase, planned in advance: the executor hands
// `todo` to Git through a generated sequence editor, so Git never opens an editor.
struct InteractiveRebasePlan {
  std::string onto;
  // "{action} {oid}\n" per action, in list order.
  std::string todo;
  // (oid, subject or empty) per "drop" action.
  std::vector<std::pair<std::string, std::string>> dropped_commits;
  // Parent of the oldest listed commit; none when that is a root commit.
  std::optional<std::string> base;
  friend bool operator==(const InteractiveRebasePlan&, const InteractiveRebasePlan&) = default;
};

// One Git invocation of an operation.
struct CommandStep {
  // The arguments after the program, passed one each, nothing split or quoted.
  std::vector<std::string> argv;
  // The step's kind in kebab-case ("commit-object", "partial-stage", …).
  std::string label;
  // Written to the child's standard input before it is closed; none gives no input.
  std::optional<std::string> stdin_bytes;
  CancellationBehavior cancellation = CancellationBehavior::SafeBeforeStart;
  // The paths after "--" come from a user or from file names: the step must run with
  // literal pathspecs, so that a file named "*" or ":(glob)x" stands only for itself.
  bool literal_pathspecs = false;
  std::optional<InteractiveRebasePlan> rebase_plan;
  // The positions in argv of paths, which hold Git's bytes: wherever the command is shown
  // (the preview, the journal, an error) they are written in their byte form (path_bytes.h),
  // so that two names that display alike never show as one.
  std::vector<std::size_t> path_arguments;

  // argv as it is shown.
  std::vector<std::string> shown_argv() const;
  // Appends a path (Git's bytes) and marks it as one.
  void push_path(std::string path);

  // A "safe-before-start" step without input.
  static CommandStep from_args(std::vector<std::string> args, std::string label);
  // "apply" of the patch on standard input in the mode's direction; non-cancellable.
  static CommandStep partial_apply(git::PartialChangeMode mode, std::string patch,
                                   std::string label);

  friend bool operator==(const CommandStep&, const CommandStep&) = default;
};

// The ordered steps of the operation, or the first refusal of its parameters. Types whose
// steps this builder does not make are refused with "operation type {Name} is not supported
// by the engine yet" before anything runs.
Result<std::vector<CommandStep>> build_command_steps(const git::GitContext& ctx, OperationType type,
                                                     const ParameterMap& parameters);

// The checks an interactive rebase's action list must pass on the repository as it is now
// (clean tracked tree, nothing in progress, each commit once, a retained action first, the
// first-parent range ending at HEAD without merges); the base of that range on success.
Result<std::optional<std::string>> validate_interactive_rebase(
    const git::GitContext& ctx, const std::vector<gitops::RebaseAction>& actions);

// The wire name in PascalCase without hyphens: "tag-delete" is "TagDelete".
std::string type_variant_name(OperationType type);

// Split at every ",", pieces trimmed, blank ones dropped.
std::vector<std::string> split_comma_list(std::string_view text);

// The optional "partialDiff" parameter, measured and read untrimmed: none when absent;
// "partialDiff must be a bounded partial-diff selection request" when empty or over 1 MiB
// (refused before reading); "partialDiff is invalid: {reason}" when it does not read.
Result<std::optional<git::PartialDiffMutationRequest>> partial_diff_param(
    const ParameterMap& parameters);

struct TrackedSplit {
  std::vector<std::string> tracked;    // paths with tracked content
  std::vector<std::string> untracked;  // paths with untracked content
  friend bool operator==(const TrackedSplit&, const TrackedSplit&) = default;
};

// Splits paths by what Git tracks, in input order and with the input texts unchanged: an
// exact match is tracked, a folder holding tracked files is both (its tracked files are
// restored and the rest cleaned), anything else untracked. Never fails: when Git cannot
// list the tracked files, every path counts as tracked, so nothing is cleaned by mistake.
TrackedSplit split_tracked_paths(const git::GitContext& ctx, const std::vector<std::string>& paths);

}  // namespace vnt::orchestrator::commands
