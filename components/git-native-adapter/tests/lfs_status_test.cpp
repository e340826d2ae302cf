// Git LFS status against real repositories with Git LFS installed locally, and the pointer
// reader.
#include "vantorel/git-native-adapter/lfs.h"

#include <sys/stat.h>

#include <gmock/gmock.h>

#include <optional>
#include <string>

#include "vantorel/base/text.h"
#include "vantorel/testing/fake_git.h"
#include "vantorel/testing/scripted_git.h"
#include "vantorel/testing/testing.h"

namespace vnt::git {
namespace {

using ::testing::ElementsAre;
using vnt::testing::FakeGit;
using vnt::testing::FakeGitBehaviour;
using vnt::testing::GitRepo;
using vnt::testing::TempDir;
namespace fs = std::filesystem;

std::string pointer_text(std::string_view oid) {
  return std::string(kLfsPointerVersionLine) + "\noid sha256:" + std::string(oid) + "\nsize 6\n";
}

// Git LFS starts many Git children per call, so tests that are about other things answer
// its three commands from a script.
std::vector<vnt::testing::ScriptedAnswer> quick_lfs(std::string locks = "") {
  std::vector<vnt::testing::ScriptedAnswer> answers(3);
  answers[0].args = {"lfs", "env"};
  answers[0].stdout_text = "git-lfs/3.3.0 (GitHub)\n";
  answers[1].args = {"lfs", "ls-files", "-n"};
  answers[2].args = {"lfs", "locks", "--cached"};
  answers[2].stdout_text = std::move(locks);
  return answers;
}

// A repository whose *.bin files go through Git LFS (its filter only: the LFS hooks would
// slow every commit and checkout down).
GitRepo lfs_repo() {
  GitRepo repo;
  repo.git({"lfs", "install", "--local", "--skip-repo"});
  repo.write(".gitattributes", "*.bin filter=lfs diff=lfs merge=lfs -text\n");
  repo.git({"add", ".gitattributes"});
  return repo;
}

std::string index_oid(const GitRepo& repo, std::string_view path) {
  return parse_lfs_pointer_oid(repo.git({"show", ":" + std::string(path)})).value_or("");
}

fs::path object_path(const GitRepo& repo, const std::string& oid) {
  return repo.root() / ".git/lfs/objects" / oid.substr(0, 2) / oid.substr(2, 2) / oid;
}

TEST(LfsStatus, CountsObjectsAndWhatIsMissingLocally) {
  GitRepo repo = lfs_repo();
  const char* names[] = {"a.bin", "b.bin", "c.bin", "d.bin", "e.bin", "f.bin", "g.bin"};
  for (const char* name : names) repo.write(name, std::string("content of ") + name);
  repo.git({"add", "."});
  repo.commit_staged("seven large files");

  // b.bin is checked out as its pointer, as a clone that skipped the LFS download leaves it.
  // Its content must leave the working tree: while the index is racily clean (written in the
  // same second as the files), every later index write runs the LFS clean filter on the file
  // again, which stores the removed object anew.
  const std::string b_oid = index_oid(repo, "b.bin");
  ASSERT_TRUE(fs::exists(object_path(repo, b_oid)));
  repo.write("b.bin", pointer_text(b_oid));
  fs::remove(object_path(repo, b_oid));

  // The index holds a pointer whose id is one digit short.
  const std::string odd = repo.git({"hash-object", "-w", "--no-filters", "--stdin"},
                                   pointer_text(std::string(63, 'a')));
  repo.git({"update-index", "--cacheinfo",
            "100644," + std::string(text::trim_ascii_whitespace(odd)) + ",c.bin"});

  // Not in the index and not in the working tree.
  repo.git({"rm", "-q", "--cached", "d.bin"});
  fs::remove(repo / "d.bin");
  // Not in the index: the working-tree file is read instead.
  const std::string e_oid = index_oid(repo, "e.bin");
  repo.git({"rm", "-q", "--cached", "e.bin", "f.bin", "g.bin"});
  repo.write("e.bin", pointer_text(e_oid));
  repo.write("f.bin", pointer_text(std::string(64, 'f')));
  fs::remove(repo / "g.bin");
  ASSERT_EQ(::mkfifo((repo / "g.bin").c_str(), 0600), 0);

  auto status = ops::lfs_status({"git", repo.root(), false});
  ASSERT_OK(status);
  EXPECT_TRUE(status->enabled);
  EXPECT_THAT(status->tracked_patterns, ElementsAre("*.bin"));
  EXPECT_EQ(status->object_count, 7u);
  EXPECT_EQ(status->missing_local, 4u) << "b, d, f and g lack their content";
  EXPECT_EQ(status->missing_remote, 0u);
}

// A read writes nothing: Git LFS's listing would put "lfs.repositoryformatversion" into the
// repository's configuration the first time it ran there.
TEST(LfsStatus, ReadingLeavesTheRepositorysConfigurationByteForByte) {
  GitRepo repo = lfs_repo();
  repo.commit("large", "a.bin", "large content\n");
  (void)repo.git_result({"config", "--unset-all", "lfs.repositoryformatversion"});
  const std::string before = vnt::testing::read_file(repo / ".git/config");
  ASSERT_EQ(before.find("repositoryformatversion = 0\n\tlfs"), std::string::npos);

  auto status = ops::lfs_status({"git", repo.root(), false});
  ASSERT_OK(status);
  EXPECT_EQ(status->object_count, 1u);
  EXPECT_EQ(vnt::testing::read_file(repo / ".git/config"), before);
  // Without the setting the listing still works, and runs again the same way.
  auto again = ops::lfs_status({"git", repo.root(), false});
  ASSERT_OK(again);
  EXPECT_EQ(again->object_count, 1u);
  EXPECT_EQ(vnt::testing::read_file(repo / ".git/config"), before);
}

TEST(LfsStatus, LinkedWorktreeSharesTheObjectStore) {
  GitRepo repo = lfs_repo();
  repo.commit("present", "a.bin", "hello\n");
  TempDir elsewhere;
  repo.git({"worktree", "add", "-q", (elsewhere / "wt").string()});

  // Only the listing needs the real Git LFS here.
  auto answers = quick_lfs();
  answers.erase(answers.begin() + 1);
  vnt::testing::ScriptedGit git(answers);
  auto status = ops::lfs_status({git.program(), elsewhere / "wt", false});
  ASSERT_OK(status);
  EXPECT_EQ(status->object_count, 1u);
  EXPECT_EQ(status->missing_local, 0u);
}

// Only Git's "not in the index" answer means absent: a `git show` that failed otherwise
// (a loaded machine, a damaged object) fails the status instead of skewing its counts.
TEST(LfsStatus, FailedIndexReadIsAnError) {
  GitRepo repo = lfs_repo();
  repo.commit("present", "a.bin", "hello\n");
  auto answers = quick_lfs();
  answers.erase(answers.begin() + 1);
  vnt::testing::ScriptedAnswer show;
  show.args = {"show", "--no-textconv", "--no-ext-diff", ":a.bin"};
  show.stderr_text = "fatal: unable to read 0123: Input/output error\n";
  show.exit_code = 128;
  answers.push_back(show);
  vnt::testing::ScriptedGit git(answers);
  auto status = ops::lfs_status({git.program(), repo.root(), false});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().code, "VNT-GIT-RUNTIME-0003");
}

TEST(LfsStatus, FailedObjectListingIsAnError) {
  GitRepo repo = lfs_repo();
  repo.commit("present", "a.bin", "hello\n");
  auto answers = quick_lfs();
  answers[1].stderr_text = "Error: could not read the index\n";
  answers[1].exit_code = 2;
  vnt::testing::ScriptedGit git(answers);
  auto status = ops::lfs_status({git.program(), repo.root(), false});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().code, "VNT-GIT-RUNTIME-0003");
}

TEST(LfsStatus, PatternsComeFromTheRootAttributesFile) {
  GitRepo repo;
  vnt::testing::ScriptedGit git(quick_lfs());
  const GitContext ctx{git.program(), repo.root(), false};
  repo.write(".gitattributes",
             "*.psd filter=lfs diff=lfs merge=lfs -text\r\n"
             "# *.bin filter=lfs\n"
             "filter=lfs\n"
             "*.txt text\n"
             "\n"
             "  *.wav\tfilter=lfs  \n"
             "*.psd filter=lfs\n");
  repo.write("sub/.gitattributes", "*.nested filter=lfs\n");
  auto status = ops::lfs_status(ctx);
  ASSERT_OK(status);
  EXPECT_TRUE(status->enabled);
  EXPECT_THAT(status->tracked_patterns, ElementsAre("*.psd", "filter=lfs", "*.wav", "*.psd"));

  // Neither a FIFO nor a link is opened as the attributes file.
  fs::remove(repo / ".gitattributes");
  ASSERT_EQ(::mkfifo((repo / ".gitattributes").c_str(), 0600), 0);
  auto fifo = ops::lfs_status(ctx);
  ASSERT_OK(fifo);
  EXPECT_TRUE(fifo->tracked_patterns.empty());

  fs::remove(repo / ".gitattributes");
  repo.write("real-attributes", "*.bin filter=lfs\n");
  fs::create_symlink("real-attributes", repo / ".gitattributes");
  auto linked = ops::lfs_status(ctx);
  ASSERT_OK(linked);
  EXPECT_TRUE(linked->tracked_patterns.empty());
}

TEST(LfsStatus, ReadsCachedLocks) {
  GitRepo repo;
  vnt::testing::ScriptedGit git(quick_lfs(
      "assets/a.psd\towner1\tID:17\n"
      "no tab here\n"
      "\tnobody\tID:2\n"
      " b.psd \t owner2 \r\n"));
  auto status = ops::lfs_status({git.program(), repo.root(), false});
  ASSERT_OK(status);
  EXPECT_THAT(status->locks, ElementsAre(LfsLock{"assets/a.psd", "owner1"}, LfsLock{"b.psd", "owner2"}));
}

TEST(LfsStatus, MissingOrBrokenGitLfsGivesTheEmptyStatus) {
  FakeGitBehaviour failing;
  failing.exit_code = 1;
  failing.stderr_text = "git: 'lfs' is not a git command.\n";
  FakeGitBehaviour impostor;
  impostor.stdout_text = "something else\n";
  for (const auto& behaviour : {failing, impostor}) {
    FakeGit fake(behaviour);
    auto status = ops::lfs_status({fake.program(), fs::temp_directory_path(), false});
    ASSERT_OK(status);
    EXPECT_EQ(*status, LfsStatus{});
    EXPECT_THAT(fake.argv(), ElementsAre("lfs", "env")) << "nothing runs after the probe";
  }
}

TEST(LfsPointer, ReadsTheObjectId) {
  const std::string oid(64, 'a');
  const std::string upper = "ABCDEF" + std::string(58, '0');
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> expected;
  } cases[] = {
      {"pointer", pointer_text(oid), oid},
      {"upper case kept", pointer_text(upper), upper},
      {"crlf and padding", "version x\r\noid sha256:" + oid + "  \r\nsize 1\r\n", oid},
      {"63 digits", pointer_text(std::string(63, 'a')), std::nullopt},
      {"65 digits", pointer_text(std::string(65, 'a')), std::nullopt},
      {"not hex", pointer_text(std::string(63, 'a') + "g"), std::nullopt},
      {"bad line then good", "oid sha256:xyz\noid sha256:" + oid + "\n", oid},
      {"prefix only", "oid sha256:\n", std::nullopt},
      {"other algorithm", "oid sha1:" + std::string(40, 'a') + "\n", std::nullopt},
      {"indented", " oid sha256:" + oid + "\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_lfs_pointer_oid(c.text), c.expected) << c.name;
}

}  // namespace
}  // namespace vnt::git
