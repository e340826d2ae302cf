// Untracked files that an operation stashes leave the working tree and come back from the
// stash. Every write step names its paths literally, and Git's own clean-up of stashed
// untracked files must not be read that way.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "orchestrator_test_support.h"

namespace vnt::orchestrator {
namespace {

namespace fs = std::filesystem;
using testing::GitRepo;
using testing::TempDir;

constexpr const char* kStashRepo = "repo-a";
// One fixed time serves as the backend's clock value and goes into the execute request, so both
// always agree.
constexpr std::string_view kStashNow = "2026-03-01T12:00:00Z";

struct StashBackend : testing::OrchestratorBackend {
  explicit StashBackend(const fs::path& data) : OrchestratorBackend(data, std::string(kStashNow)) {}
};

// Takes an operation through both phases, planning first because execution refers to the plan by
// its operation id. A planning error is returned at once and nothing is executed.
Result<OperationRecord> plan_and_execute(StashBackend& backend, const GitRepo& repo, OperationType type,
                                         ParameterMap parameters) {
  const git::GitContext ctx{"git", repo.root(), false};
  PlanOperationRequest request{"req-1", kStashRepo, type, "stash untracked", std::move(parameters)};
  VNT_TRY(OperationPreview preview, backend.orchestrator->plan_operation(ctx, kStashRepo, request));
  // Non-fatal, since the function returns a Result; the fallback below keeps a missing id from
  // being dereferenced.
  EXPECT_TRUE(preview.operation_id.has_value());
  return backend.orchestrator->execute_operation(ctx, kStashRepo,
                                                 {preview.operation_id.value_or(""), std::string(kStashNow)});
}

TEST(StashedUntrackedFiles, ASwitchCarriesAnUntrackedFileToTheOtherBranch) {
  GitRepo repo;
  repo.commit("first", "a.txt", "a\n");
  repo.git({"branch", "feature"});
  // Never added, so the file is untracked and only a stash that includes untracked files can carry
  // it.
  repo.write("notes.txt", "notes\n");
  TempDir data;
  StashBackend backend(data.path());

  auto executed = plan_and_execute(backend, repo, OperationType::SwitchBranch,
                                   {{"ref", "feature"}, {"stash", "true"}});
  ASSERT_OK(executed);
  // An ok Result only means that a record came back. The operation itself may still have failed,
  // so its status is checked too, with the stored error as the message.
  EXPECT_EQ(executed->status, OperationStatus::Succeeded) << executed->redacted_error.value_or("");
  EXPECT_EQ(repo.git({"branch", "--show-current"}), "feature\n");
  // The file has to be back in the tree and the stash list empty: together they show that the
  // stash was applied and then dropped.
  EXPECT_EQ(vnt::testing::read_file(repo / "notes.txt"), "notes\n");
  EXPECT_EQ(repo.git({"stash", "list"}), "") << "the switch's stash was left behind";
}

TEST(StashedUntrackedFiles, AStashWithUntrackedFilesTakesThemOutOfTheWorkingTree) {
  GitRepo repo;
  repo.commit("first", "a.txt", "a\n");
  repo.write("notes.txt", "notes\n");
  TempDir data;
  StashBackend backend(data.path());

  auto executed = plan_and_execute(backend, repo, OperationType::StashCreate,
                                   {{"includeUntracked", "true"}, {"message", "wip"}});
  ASSERT_OK(executed);
  EXPECT_EQ(executed->status, OperationStatus::Succeeded) << executed->redacted_error.value_or("");
  EXPECT_FALSE(fs::exists(repo.root() / "notes.txt"));
  // Git keeps stashed untracked files in a third parent of the stash commit. The empty format
  // drops the commit header, leaving just the file names.
  EXPECT_EQ(repo.git({"show", "--format=", "--name-only", "stash@{0}^3"}), "notes.txt\n");
}

}  // namespace
}  // namespace vnt::orchestrator
