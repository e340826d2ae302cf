/*
 * Checks which command lines build_command_steps plans for worktree, submodule, maintenance and
 * LFS operations, and which inputs it refuses. The table tests pass a type and a parameter map,
 * flatten the result to one string through worktree_outcome and compare it with the expected text,
 * so accepted and refused cases share a table. The planned steps are only inspected here, not run,
 * which is why paths such as /tmp/wt-a need not exist. The last two tests cover refusals that
 * depend on repository configuration and on the operation type itself.
 */
#include <gmock/gmock.h>

#include "families/worktrees/worktrees.h"
#include "orchestrator_test_support.h"

namespace vnt::orchestrator::commands {
namespace {

using testing::Args;
using testing::ProbeTest;
using ::testing::ElementsAre;

// A step with argv {"worktree", "prune"} and label "worktree-prune" becomes "worktree prune
// [worktree-prune]". Arguments are joined by spaces without quoting, so the text cannot tell one
// argument containing a space from two. A refusal keeps its message but drops its code, so a test
// that cares about the code must read the error itself.
std::string worktree_outcome(const Result<std::vector<CommandStep>>& steps) {
  if (!steps) return "refused: " + steps.error().what_happened;
  std::string text;
  for (const CommandStep& step : *steps) {
    // Each step adds at least its bracketed label, so the text is empty only before the first step
    // and the separator lands strictly between steps.
    if (!text.empty()) text += " | ";
    for (const std::string& a : step.argv) text += a + " ";
    text += "[" + step.label + "]";
  }
  return text;
}

// "é" repeated: two bytes per character.
std::string accented(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += "\xC3\xA9";
  return text;
}

class WorktreeSteps : public ProbeTest {
 protected:
  // Gives HEAD a commit to resolve to, which the case that creates a branch without a start point
  // relies on.
  void SetUp() override { repo_.commit("base", "a.txt", "a\n"); }
};

// Several rows pin an order or a limit. "-f" is also a relative path, yet it expects the dash
// message, so that check must come before the absolute-path one. The start point "nope" is refused
// only when createBranch is set. The reason limit counts characters, not bytes: 512 two-byte
// characters are 1024 bytes and pass, while 513 ASCII characters fail. A blank reason drops the
// --reason option instead of passing an empty one.
TEST_F(WorktreeSteps, WorktreePathsAndArguments) {
  const std::string root_refused =
      "refused: worktree path must be a non-root absolute filesystem path";
  const struct Case {
    const char* name;
    OperationType type;
    ParameterMap params;
    std::string expected;
  } cases[] = {
      {"create for a branch, start point ignored", OperationType::WorktreeCreate,
       {{"path", "/tmp/wt-a"}, {"branch", "main"}, {"startPoint", "nope"}},
       "worktree add /tmp/wt-a main [worktree-create]"},
      {"create a branch from HEAD", OperationType::WorktreeCreate,
       {{"path", "/tmp/wt-a"}, {"branch", "topic"}, {"createBranch", "yes"}},
       "worktree add -b topic /tmp/wt-a HEAD [worktree-create]"},
      {"unresolvable start point", OperationType::WorktreeCreate,
       {{"path", "/tmp/wt-a"}, {"branch", "topic"}, {"createBranch", "1"}, {"startPoint", "nope"}},
       "refused: \"nope\" does not resolve to a commit"},
      {"relative path", OperationType::WorktreeCreate, {{"path", "wt"}, {"branch", "main"}},
       root_refused},
      {"root", OperationType::WorktreeRemove, {{"path", "/"}}, root_refused},
      {"option-like path", OperationType::WorktreeRemove, {{"path", "-f"}},
       "refused: worktree path must not start with '-'"},
      {"bad branch", OperationType::WorktreeCreate, {{"path", "/tmp/x"}, {"branch", "a..b"}},
       "refused: \"a..b\" is not a valid branch name"},
      {"missing path", OperationType::WorktreeLock, {}, "refused: parameter \"path\" is required"},
      {"remove with force", OperationType::WorktreeRemove, {{"path", "/tmp/x"}, {"force", "true"}},
       "worktree remove --force /tmp/x [worktree-remove]"},
      {"lock with a blank reason", OperationType::WorktreeLock,
       {{"path", "/tmp/x"}, {"reason", "  "}}, "worktree lock /tmp/x [worktree-lock]"},
      {"lock reason of 512 two-byte characters", OperationType::WorktreeLock,
       {{"path", "/tmp/x"}, {"reason", accented(512)}},
       "worktree lock --reason " + accented(512) + " /tmp/x [worktree-lock]"},
      {"lock reason of 513 characters", OperationType::WorktreeLock,
       {{"path", "/tmp/x"}, {"reason", std::string(513, 'r')}},
       "refused: worktree lock reason must be at most 512 printable characters"},
      {"lock reason with a tab", OperationType::WorktreeLock,
       {{"path", "/tmp/x"}, {"reason", "a\tb"}},
       "refused: worktree lock reason must be at most 512 printable characters"},
      {"unlock", OperationType::WorktreeUnlock, {{"path", "/tmp/x"}},
       "worktree unlock /tmp/x [worktree-unlock]"},
      {"prune", OperationType::WorktreePrune, {{"path", "relative is ignored"}},
       "worktree prune [worktree-prune]"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, and the streamed name tells which row failed.
  for (const Case& c : cases)
    EXPECT_EQ(worktree_outcome(build_command_steps(ctx(), c.type, c.params)), c.expected) << c.name;
}

// Paths are treated differently by operation: the submodule path " lib/./a " is only trimmed,
// while the sparse list " src , ./docs/ ," is split at commas, loses its blank entry and is
// normalised to "src" and "docs". A list of blanks alone, " , ", therefore counts as no path at
// all. The maintenance type yields three kinds of command, and sparse edits carry their own label,
// "sparse-edit".
TEST_F(WorktreeSteps, SubmoduleMaintenanceAndSparseArguments) {
  const struct Case {
    const char* name;
    OperationType type;
    ParameterMap params;
    std::string expected;
  } cases[] = {
      {"update-init by default", OperationType::SubmoduleUpdate, {},
       "submodule update --init [submodule-update]"},
      {"recursive update of one path as typed", OperationType::SubmoduleUpdate,
       {{"path", " lib/./a "}, {"recursive", "true"}},
       "submodule update --init --recursive -- lib/./a [submodule-update]"},
      {"deinit ignores recursive", OperationType::SubmoduleUpdate,
       {{"action", "deinit"}, {"recursive", "true"}}, "submodule deinit -f [submodule-update]"},
      {"sync recursive", OperationType::SubmoduleUpdate, {{"action", "sync"}, {"recursive", "1"}},
       "submodule sync --recursive [submodule-update]"},
      {"actions are case-sensitive", OperationType::SubmoduleUpdate, {{"action", "Sync"}},
       "refused: unknown submodule action \"Sync\""},
      {"path checked before the action", OperationType::SubmoduleUpdate,
       {{"action", "Sync"}, {"path", "../x"}}, "refused: \"../x\" escapes the repository."},
      {"allowlisted task", OperationType::Maintenance, {{"task", "pack-refs"}},
       "maintenance run --task=pack-refs [maintenance]"},
      {"worktree-prune task", OperationType::Maintenance, {{"task", "worktree-prune"}},
       "worktree prune [maintenance]"},
      {"gc is not allowlisted", OperationType::Maintenance, {{"task", "gc"}},
       "refused: maintenance task \"gc\" is not on the allowlist (commit-graph, pack-refs, "
       "worktree-prune)"},
      {"sparse paths normalised", OperationType::Maintenance, {{"sparsePaths", " src , ./docs/ ,"}},
       "sparse-checkout set -- src docs [sparse-edit]"},
      {"sparse path escaping", OperationType::Maintenance, {{"sparsePaths", "src,../up"}},
       "refused: \"../up\" escapes the repository."},
      {"sparse without paths", OperationType::Maintenance, {{"sparsePaths", " , "}},
       "refused: at least one path is required"},
      {"neither task nor paths", OperationType::Maintenance, {},
       "refused: parameter \"sparsePaths\" is required"},
      {"LFS in its fixed order", OperationType::LfsFetch, {},
       "lfs install --local [lfs-install-local] | lfs pull [lfs-fetch] | lfs fsck --objects "
       "[lfs-verify-objects] | lfs checkout -- . [lfs-checkout]"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(worktree_outcome(build_command_steps(ctx(), c.type, c.params)), c.expected) << c.name;
}

// The planner must refuse when the repository's own configuration names a program that a fetch
// would start. Default and explicit update-init are both tried, with and without a path, so
// neither spelling gets round the check.
TEST_F(WorktreeSteps, AConfiguredProgramStopsLfsAndSubmoduleFetchesButNotSync) {
  repo_.git({"config", "core.sshCommand", "touch /tmp/should-not-run"});
  for (const auto& [type, params] : std::vector<std::pair<OperationType, ParameterMap>>{
           {OperationType::LfsFetch, {}},
           {OperationType::SubmoduleUpdate, {}},
           {OperationType::SubmoduleUpdate, {{"action", "update-init"}, {"path", "lib"}}}}) {
    auto steps = build_command_steps(ctx(), type, params);
    // A fatal assertion, because the next line reads the error, which exists only when the plan
    // was refused.
    ASSERT_FALSE(steps);
    EXPECT_EQ(steps.error().code, "VNT-REMOTE-0413");
  }
  // Under the same configuration these two actions still plan, since neither contacts a remote:
  // sync rewrites recorded URLs and deinit clears the local checkout.
  for (const char* action : {"sync", "deinit"})
    EXPECT_CALL_OK(build_command_steps(ctx(), OperationType::SubmoduleUpdate, {{"action", action}}))
        << action;
}

TEST_F(WorktreeSteps, RefusedTypesAreNamed) {
  // The first element is spelled as std::pair to fix the element type for the bare braces after
  // it; its name decays to const char*, so names of different lengths fit.
  for (auto [type, name] : {std::pair{OperationType::Clone, "Clone"}, {OperationType::Init, "Init"},
                            {OperationType::TagDelete, "TagDelete"}})
    EXPECT_EQ(worktree_outcome(build_command_steps(ctx(), type, {})),
              std::string("refused: operation type ") + name + " is not supported by the engine yet");
}

}  // namespace
}  // namespace vnt::orchestrator::commands
