// Staging by the byte form of a name that is not UTF-8: the file whose bytes the form names is
// staged, and only it, though another file's name displays alike.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "orchestrator_test_support.h"

namespace vnt::orchestrator {
namespace {

using testing::GitRepo;
using testing::RecordingSink;
using testing::TempDir;

TEST(BytePaths, StagingTheByteFormStagesThatFileOnly) {
  GitRepo repo;
  const std::string lookalike = "x-\xEF\xBF\xBD.txt";  // holds a real U+FFFD
  const std::string invalid = "x-\xFF.txt";
  repo.write(lookalike, "a\n");
  repo.write(invalid, "a\n");
  repo.git({"add", "."});
  repo.commit_staged("names");
  repo.write(lookalike, "b\n");
  repo.write(invalid, "b\n");

  TempDir data;
  testing::OrchestratorBackend backend(data.path(), "2026-03-01T12:00:00Z",
                                       std::make_shared<RecordingSink>());
  const git::GitContext ctx{"git", repo.root(), false};
  std::map<std::string, std::string> parameters;
  parameters["paths"] = R"(["x-\\xFF.txt"])";  // the status entry's id
  PlanOperationRequest request{"req-1", "repo-a", OperationType::Stage, "stage", parameters};
  auto staged = backend.orchestrator->execute_direct_operation(ctx, "repo-a", request);
  ASSERT_OK(staged);
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-only", "-z"}), invalid + '\0');
  EXPECT_EQ(repo.git({"diff", "--name-only", "-z"}), lookalike + '\0');
}

}  // namespace
}  // namespace vnt::orchestrator
