// Working-tree entries that are no regular file (a FIFO where a tracked file was) must not
// stall or fail what reads the working tree, and the content hashes match Git's own.
#include <sys/stat.h>

#include <gmock/gmock.h>

#include "ops/status/state_token_fs.h"
#include "status_test_support.h"
#include "vantorel/git-native-adapter/state_token.h"
#include "vantorel/git-native-adapter/status.h"
#include "vantorel/testing/testing.h"

namespace vnt::git {
namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using status_testing::PrivateTmpdir;
using status_testing::trimmed;
using vnt::testing::GitRepo;

TEST(WorktreeSpecialFiles, ContentHashMatchesGitForBothObjectFormats) {
  // An empty list means Git's default object format, the other asks for SHA-256. The list's size,
  // 0 or 1, tells the two apart in a failure.
  for (const std::vector<std::string>& init : {std::vector<std::string>{},
                                               std::vector<std::string>{"--object-format=sha256"}}) {
    GitRepo repo(init);
    repo.commit("first", "a.txt", "one\n");
    // The explicit length of 6 keeps the zero byte and what follows; without it the string would
    // end after "two".
    const std::string content = std::string("two\0\r\n", 6) + std::string(100000, 'x');
    repo.write("a.txt", content);
    // --no-filters makes Git hash the bytes as they lie on disk, so its line ending settings
    // cannot alter the expected value.
    const std::string expected = trimmed(repo.git({"hash-object", "--no-filters", "a.txt"}));
    auto token = ops::worktree_state_token({"git", repo.root(), false}, "a.txt", false);
    ASSERT_OK(token) << init.size();
    EXPECT_THAT(*token, EndsWith(":file:" + expected)) << init.size();
  }
}

TEST(WorktreeSpecialFiles, FifoIsHashedAsNoFileWithoutBlocking) {
  GitRepo repo;
  repo.commit("first", "a.txt", "one\n");
  fs::remove(repo / "a.txt");
  // Opening a FIFO for reading normally waits for a writer, and there is none here, so a plain
  // open would hang the test rather than fail it. The old file has to go first because mkfifo
  // refuses an existing path.
  ASSERT_EQ(::mkfifo((repo / "a.txt").c_str(), 0644), 0);
  auto hashed = detail::hash_worktree_blob({"git", repo.root(), false}, repo / "a.txt", "diff");
  ASSERT_OK(hashed);
  // Success without a value: a non-file is an answer, not an error.
  EXPECT_FALSE(hashed->has_value());
  auto token = ops::worktree_state_token({"git", repo.root(), false}, "a.txt", false);
  ASSERT_OK(token);
  EXPECT_THAT(*token, EndsWith(":non-file"));
}

TEST(WorktreeSpecialFiles, TrackedFifoDoesNotFailTheStatusCapture) {
  PrivateTmpdir tmp;
  GitRepo repo;
  repo.write("a.txt", "one\n");
  repo.write("b.txt", "b\n");
  repo.git({"add", "."});
  repo.commit_staged("base");
  fs::remove(repo / "a.txt");
  ASSERT_EQ(::mkfifo((repo / "a.txt").c_str(), 0644), 0);
  repo.write("b.txt", "b\nc\n");
  auto status = ops::capture_status({"git", repo.root(), false});
  ASSERT_OK(status);
  // The FIFO still appears as a change beside b.txt; it merely contributes no added lines.
  ASSERT_EQ(status->unstaged.size(), 2u);
  for (const StatusEntry& e : status->unstaged) {
    if (e.path == "b.txt") {
      EXPECT_EQ(e.additions, 1u);
    }
    if (e.path == "a.txt") {
      EXPECT_EQ(e.additions, 0u);
    }
  }
}

}  // namespace
}  // namespace vnt::git
