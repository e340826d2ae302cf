// Whether a failed commit landed, from what the repository shows.
#include <gmock/gmock.h>

#include "orchestrator_test_support.h"
#include "vantorel/operation-orchestrator/exec.h"

namespace vnt::orchestrator::exec {
namespace {

using testing::GitRepo;
using testing::trimmed;

// One repository serves all cases: its branch sits at head, whose parent is old. A case with
// before set to old therefore describes a ref that moved, and one with before set to head
// describes a ref that did not.
TEST(ProbeCommitOutcome, DecidesFromEvidenceOnly) {
  GitRepo repo;
  const std::string old = repo.commit("old", "a.txt", "a\n");
  const std::string head = repo.commit("new", "a.txt", "b\n");
  const std::string tree = trimmed(repo.git({"rev-parse", "HEAD^{tree}"}));
  const std::string branch = trimmed(repo.git({"symbolic-ref", "HEAD"}));
  const git::GitContext ctx{"git", repo.root(), false};

  // An empty before means the ref did not exist yet, and an empty generated leaves that parameter
  // out of the operation.
  struct Case {
    std::string name;
    bool has_ref;
    std::string ref;
    std::optional<std::string> before;
    bool with_tree;
    std::optional<std::string> generated;
    bool detach;
    CommitOutcomeProbe expected;
  };
  // A ref that moved from old to head with the expected tree is still unproven if the generated id
  // is old. Without a generated id, the destination must match how HEAD stands: the branch while
  // attached, "HEAD" while detached.
  const std::vector<Case> cases = {
      {"no affected ref", false, "", std::nullopt, true, head, false, CommitUnproven{}},
      {"unborn ref never written", true, "refs/heads/none", std::nullopt, true, std::nullopt,
       false, CommitUnchanged{}},
      {"existing ref vanished", true, "refs/heads/none", old, true, std::nullopt, false,
       CommitUnproven{}},
      {"ref equals before", true, branch, head, true, head, false, CommitUnchanged{}},
      {"moved without expected tree", true, branch, old, false, head, false, CommitUnproven{}},
      {"moved to the generated commit", true, branch, old, true, head, false,
       CommitPresent{head}},
      {"someone else committed", true, branch, old, true, old, false, CommitUnproven{}},
      {"attached HEAD without generated id", true, branch, old, true, std::nullopt, false,
       CommitPresent{head}},
      {"HEAD destination while attached", true, "HEAD", old, true, std::nullopt, false,
       CommitUnproven{}},
      {"HEAD destination while detached", true, "HEAD", old, true, std::nullopt, true,
       CommitPresent{head}},
      {"branch destination while detached", true, branch, old, true, std::nullopt, true,
       CommitUnproven{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case sets HEAD itself, as the one before may have left it detached. The prefix is cut
    // off because checking out a full refs/heads/ name would detach HEAD.
    if (c.detach)
      repo.git({"checkout", "-q", "--detach"});
    else
      repo.git({"checkout", "-q", branch.substr(std::string("refs/heads/").size())});
    OperationRecord op;
    if (c.has_ref) op.affected_refs.push_back({c.ref, c.before, std::nullopt});
    if (c.with_tree) op.input_parameters["expectedTree"] = tree;
    if (c.generated) op.input_parameters["generatedCommitOid"] = *c.generated;
    EXPECT_EQ(probe_commit_outcome(ctx, op), c.expected);
  }
}

}  // namespace
}  // namespace vnt::orchestrator::exec
