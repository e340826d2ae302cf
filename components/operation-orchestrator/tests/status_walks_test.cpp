// How often one operation walks the working tree, and which Git children it starts. A whole
// status examines every file of the tree; everything one operation needs to know of the index
// and the working files before its step (the plan, its preconditions, the state hash) and
// after it (the postconditions, the state hash) is one reading of each moment, and a plan made
// under the execution's own lease is that moment's reading for the re-check too.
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

// The calls before the first one that starts with `step`.
std::vector<std::vector<std::string>> before(const std::vector<std::vector<std::string>>& calls,
                                             std::string_view step) {
  std::vector<std::vector<std::string>> out;
  for (const auto& call : calls) {
    if (!call.empty() && call[0] == step) break;
    out.push_back(call);
  }
  return out;
}

TEST(StatusWalks, StagingOnePathRunInOneCallWalksTheTreeOnceBeforeItsStepAndOnceAfter) {
  struct Case {
    const char* name;
    OperationType type;
    bool staged_before;
    const char* step;
  } cases[] = {
      {"stage", OperationType::Stage, false, "add"},
      {"unstage", OperationType::Unstage, true, "reset"},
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
    const auto calls = git.calls();
    EXPECT_EQ(walks(calls), 2u) << c.name;
    // The plan's question (the branch HEAD names; the unmerged entries come from the index
    // file, and no policy hook is installed to ask for the branch's upstream), the state
    // before (the refs, which with the HEAD file tell where HEAD points, and the status), the
    // Git version, the step, and the state after (the refs, HEAD told by them again, and the
    // status): nothing asked twice at one moment.
    EXPECT_EQ(calls.size(), 7u) << c.name << ": " << ::testing::PrintToString(calls);
    const auto first_moment = before(calls, c.step);
    for (std::size_t i = 0; i < first_moment.size(); ++i)
      for (std::size_t j = i + 1; j < first_moment.size(); ++j)
        EXPECT_NE(first_moment[i], first_moment[j])
            << c.name << ": asked twice before the step: "
            << ::testing::PrintToString(first_moment[i]);
    for (const ValidationResult& result : executed->validation_results)
      EXPECT_TRUE(result.passed) << c.name << ": " << result.description;
    const std::string listed = repo.git({"diff", "--cached", "--name-only"});
    EXPECT_EQ(listed, c.staged_before ? "" : "a.txt\n") << c.name;
  }
}

}  // namespace
}  // namespace vnt::orchestrator
