// How often one operation walks the working tree. A whole status examines every file of the
// tree; everything one operation needs to know of the index and the working files before its
// step (the plan, its preconditions, the state hash) and after it (the postconditions, the
// state hash) is one reading of each moment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orchestrator_test_support.h"

namespace vnt::orchestrator {
namespace {

using testing::GitRepo;
using testing::TempDir;

constexpr const char* kRepo = "repo-a";
constexpr std::string_view kNow = "2026-03-01T12:00:00Z";

std::size_t walks(const std::vector<std::vector<std::string>>& calls) {
  std::size_t n = 0;
  for (const auto& call : calls)
    if (!call.empty() && call[0] == "status") ++n;
  return n;
}

TEST(StatusWalks, StagingOnePathRunInOneCallWalksTheTreeOnceBeforeItsStepAndOnceAfter) {
  struct Case {
    const char* name;
    OperationType type;
    bool staged_before;
  } cases[] = {
      {"stage", OperationType::Stage, false},
      {"unstage", OperationType::Unstage, true},
  };
  for (const Case& c : cases) {
    GitRepo repo;
    repo.commit("first", "a.txt", "a\n");
    repo.write("a.txt", "changed\n");
    if (c.staged_before) repo.git({"add", "a.txt"});
    TempDir data;
    testing::OrchestratorBackend backend(data.path(), std::string(kNow));
    testing::ScriptedGit git;
    const git::GitContext ctx = testing::context_for(git, repo.root());
    ASSERT_CALL_OK(backend.recorder->record_baseline(ctx, kRepo));
    git.clear_calls();
    PlanOperationRequest request{"req-1", kRepo, c.type, "one file",
                                 ParameterMap{{"paths", R"(["a.txt"])"}}};
    auto executed = backend.orchestrator->execute_direct_operation(ctx, kRepo, request);
    ASSERT_OK(executed);
    EXPECT_EQ(executed->status, OperationStatus::Succeeded) << c.name;
    EXPECT_EQ(walks(git.calls()), 2u) << c.name;
    for (const ValidationResult& result : executed->validation_results)
      EXPECT_TRUE(result.passed) << c.name << ": " << result.description;
    const std::string listed = repo.git({"diff", "--cached", "--name-only"});
    EXPECT_EQ(listed, c.staged_before ? "" : "a.txt\n") << c.name;
  }
}

}  // namespace
}  // namespace vnt::orchestrator
