// Paths in an operation's parameters: "rawPaths" (and a partial change's "rawPath") name Git's
// bytes by their byte form, "paths" is text taken as it is. Each reaches the file it names,
// and only it, though another file's name displays alike or spells the byte form out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "orchestrator_test_support.h"
#include "vantorel/git-native-adapter/partial_json.h"

namespace vnt::orchestrator {
namespace {

using testing::GitRepo;
using testing::RecordingSink;
using testing::TempDir;

// A repository whose every file is committed with "a\n" and then rewritten with `changed`.
class BytePathsTest : public ::testing::Test {
 protected:
  void make(const std::vector<std::string>& names, const std::string& changed = "b\n") {
    for (const std::string& name : names) repo_.write(name, "a\n");
    repo_.git({"add", "."});
    repo_.commit_staged("names");
    for (const std::string& name : names) repo_.write(name, changed);
  }

  // Planned, then executed as confirmed.
  OperationRecord run(OperationType type, std::map<std::string, std::string> parameters) {
    PlanOperationRequest request{"req-" + std::to_string(++requests_), "repo-a", type, "paths",
                                 std::move(parameters)};
    auto preview = backend_.orchestrator->plan_operation(ctx_, "repo-a", request);
    EXPECT_TRUE(preview) << (preview ? "" : preview.error().fmt_display());
    if (!preview) return {};
    auto record = backend_.orchestrator->execute_operation(
        ctx_, "repo-a", {preview->operation_id.value_or(""), kNow});
    EXPECT_TRUE(record) << (record ? "" : record.error().fmt_display());
    if (!record) return {};
    for (const ValidationResult& check : record->validation_results)
      EXPECT_TRUE(check.passed) << check.description;
    return *record;
  }

  // Planned only.
  OperationPreview plan(OperationType type, std::map<std::string, std::string> parameters) {
    PlanOperationRequest request{"req-" + std::to_string(++requests_), "repo-a", type, "paths",
                                 std::move(parameters)};
    auto preview = backend_.orchestrator->plan_operation(ctx_, "repo-a", request);
    EXPECT_TRUE(preview) << (preview ? "" : preview.error().fmt_display());
    return preview ? *preview : OperationPreview{};
  }

  std::string staged() const { return repo_.git({"diff", "--cached", "--name-only", "-z"}); }
  std::string unstaged() const { return repo_.git({"diff", "--name-only", "-z"}); }

  GitRepo repo_;
  TempDir data_;
  static constexpr const char* kNow = "2026-03-01T12:00:00Z";
  testing::OrchestratorBackend backend_{data_.path(), kNow,
                                        std::make_shared<RecordingSink>()};
  const git::GitContext ctx_{"git", repo_.root(), false};
  int requests_ = 0;
};

const std::string kLookalike = "x-\xEF\xBF\xBD.txt";  // holds a real U+FFFD
const std::string kInvalid = "x-\xFF.txt";

TEST_F(BytePathsTest, StagingTheByteFormStagesThatFileOnlyAndShowsItByThatForm) {
  make({kLookalike, kInvalid});
  const OperationRecord record = run(OperationType::Stage, {{"rawPaths", R"(["x-\\xFF.txt"])"}});
  EXPECT_EQ(staged(), kInvalid + '\0');
  EXPECT_EQ(unstaged(), kLookalike + '\0');
  // The journal names the file by its byte form, never by the text both names display as.
  ASSERT_EQ(record.command_records.size(), 1u);
  EXPECT_EQ(record.command_records[0].argv.back(), "x-\\xFF.txt");
}

// A name that spells a byte form out is reached as text, and by its own byte form.
TEST_F(BytePathsTest, ATextIsTakenAsItIsAndABackslashNamesItselfInTheByteForm) {
  const std::string spelled = "a\\x41.txt";
  make({spelled, "aA.txt"});
  run(OperationType::Stage, {{"paths", R"(["a\\x41.txt"])"}});
  EXPECT_EQ(staged(), spelled + '\0');
  run(OperationType::Unstage, {{"rawPaths", R"(["a\\x5Cx41.txt"])"}});
  EXPECT_EQ(staged(), "");
  EXPECT_EQ(unstaged(), "aA.txt" + std::string(1, '\0') + spelled + '\0');
}

// A tracked file named by its byte form is restored, not taken for an untracked one.
TEST_F(BytePathsTest, DiscardingTheByteFormRestoresThatFile) {
  make({kLookalike, kInvalid});
  run(OperationType::Discard, {{"rawPaths", R"(["x-\\xFF.txt"])"}});
  EXPECT_EQ(vnt::testing::read_file(repo_.root() / kInvalid), "a\n");
  EXPECT_EQ(unstaged(), kLookalike + '\0');
}

// The reviewed lines of a file whose name is not UTF-8 are staged in that file.
TEST_F(BytePathsTest, APartialStageOfTheByteFormStagesItsLines) {
  make({kLookalike, kInvalid}, "a\nadded\n");
  auto diff = git::ops::file_diff(ctx_, kInvalid, false, std::nullopt);
  ASSERT_OK(diff);
  ASSERT_EQ(diff->hunks.size(), 1u);
  git::PartialDiffMutationRequest request;
  request.raw_path = "x-\\xFF.txt";
  request.expected_state_token = diff->state_token;
  request.selections = {{diff->hunks[0].id, {}}};
  run(OperationType::Stage, {{"partialDiff", json::to_json(request)}});
  EXPECT_EQ(repo_.git({"diff", "--cached", "--numstat", "-z"}), "1\t0\t" + kInvalid + '\0');
  EXPECT_EQ(unstaged(), kLookalike + '\0');
}

// A file only the index holds is deleted by these operations, not overwritten: told so though
// its name is not UTF-8, and named by its byte form beside the one that displays alike.
TEST_F(BytePathsTest, APreviewTellsANewFileThatIsNotUtf8AsDeletedByItsByteForm) {
  make({kLookalike});
  repo_.write(kInvalid, "new\n");
  repo_.git({"add", "--", kInvalid, kLookalike});
  struct Case {
    const char* name;
    OperationType type;
    std::map<std::string, std::string> parameters;
  };
  const Case cases[] = {
      {"discard with the staged side", OperationType::Discard,
       {{"rawPaths", R"(["x-\\xFF.txt","x-\uFFFD.txt"])"}, {"includeStaged", "true"}}},
      {"hard reset", OperationType::Reset, {{"mode", "hard"}, {"target", "HEAD"}}},
  };
  for (const Case& c : cases) {
    const OperationPreview preview = plan(c.type, c.parameters);
    EXPECT_EQ(preview.files_deleted, std::vector<std::string>{"x-\\xFF.txt"}) << c.name;
    EXPECT_EQ(preview.files_overwritten, std::vector<std::string>{kLookalike}) << c.name;
  }
}

// An untracked file too large for the checkpoint's archive is named as deleted without a
// copy, by its byte form, though its name is not UTF-8; the lookalike beside it is kept.
TEST_F(BytePathsTest, APreviewNamesAFileThatIsNotUtf8ItsCheckpointWillNotKeep) {
  make({"base.txt"});
  const std::string huge = "x-\xFF.bin";
  repo_.write(huge, "");
  std::filesystem::resize_file(repo_.root() / huge, 33u * 1024 * 1024);
  repo_.write("x-\xEF\xBF\xBD.bin", "small\n");
  const std::vector<std::string> warned = {
      "1 file(s) are deleted without a copy in the checkpoint: x-\\xFF.bin"};
  struct Case {
    const char* name;
    OperationType type;
    std::map<std::string, std::string> parameters;
  };
  const Case cases[] = {
      {"discard", OperationType::Discard, {{"rawPaths", R"(["x-\\xFF.bin","x-\uFFFD.bin"])"}}},
      {"clean", OperationType::Clean, {}},
  };
  for (const Case& c : cases) {
    OperationPreview preview = plan(c.type, c.parameters);
    EXPECT_EQ(preview.provider_policy_warnings, warned) << c.name;
    std::sort(preview.files_deleted.begin(), preview.files_deleted.end());
    EXPECT_EQ(preview.files_deleted,
              (std::vector<std::string>{"x-\\xFF.bin", "x-\xEF\xBF\xBD.bin"}))
        << c.name;
  }
}

}  // namespace
}  // namespace vnt::orchestrator
