// Running the steps of an operation: one Git child per step, its journal record, and the
// evidence-only answer to "did the commit land?" after a commit step failed.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "vantorel/git-domain/error.h"
#include "vantorel/git-native-adapter/cli.h"
#include "vantorel/operation-journal/operation_model.h"
#include "vantorel/operation-orchestrator/commands.h"

namespace vnt::orchestrator::exec {

// What one step did. `command` lacks the operation id and sequence the journal adds.
struct StepExecution {
  CommandRecord command;
  // Only a "commit-object" step sets it: its trimmed output when that is a full object id,
  // whatever the exit code.
  std::optional<std::string> generated_commit_oid;
  // The step's result summary, or why it failed (Git failing is an outcome, not an error).
  Expected<std::string, VntError> outcome = std::string();
};

// Trimmed, redacted, at most `limit` bytes cut at a character boundary plus "…"; keeps the
// head of the text.
std::string summarize_output(std::string_view text, std::size_t limit);

// The step with every argument that is exactly the new-commit placeholder replaced by
// `commit_id`; unchanged when it has none; an error when it has one and no id is known.
Result<commands::CommandStep> fill_new_commit_oid(const commands::CommandStep& step,
                                                  const std::optional<std::string>& commit_id);

// For amend: the author name, e-mail and date of "beforeHead" as GIT_AUTHOR_* pairs, so the
// rewritten commit keeps its author; empty for every other type.
Result<git::EnvPairs> amend_author_environment(const git::GitContext& ctx,
                                               const OperationRecord& operation);

// 300 s for steps that talk to a remote or do long work, 30 s otherwise.
git::Deadline step_deadline(std::string_view label);

// Runs the step's one Git child. `scratch_parent` is the folder in which an interactive
// rebase step gets a fresh ".tmp-{uuid}" folder for its generated sequence editor (removed
// when Git has ended). Errors only for what stops Git from starting: input together with an
// environment, or the editor's files.
Result<StepExecution> run_command_step(const git::GitContext& ctx,
                                       const commands::CommandStep& step,
                                       const std::filesystem::path& scratch_parent,
                                       const git::EnvPairs& environment);

// HEAD resolves to `commit_id` and is detached (for "HEAD") or attached to `ref` which also
// resolves to it (for a "refs/heads/" ref); false for anything else or a failed Git run.
bool head_and_ref_point_to(const git::GitContext& ctx, std::string_view ref,
                           std::string_view commit_id);

struct CommitPresent {
  std::string commit_id;
  friend bool operator==(const CommitPresent&, const CommitPresent&) = default;
};
struct CommitUnchanged {
  friend bool operator==(const CommitUnchanged&, const CommitUnchanged&) = default;
};
struct CommitUnproven {
  friend bool operator==(const CommitUnproven&, const CommitUnproven&) = default;
};
using CommitOutcomeProbe = std::variant<CommitPresent, CommitUnchanged, CommitUnproven>;

// Whether the first affected ref now holds the operation's commit, from evidence only:
// without "expectedTree" never Present. Never fails.
CommitOutcomeProbe probe_commit_outcome(const git::GitContext& ctx,
                                        const OperationRecord& operation);

}  // namespace vnt::orchestrator::exec
