/*
 * Builds conflicted repositories, some by a real merge and some by writing unmerged index entries
 * directly, and checks how a conflict is read and resolved. Reading a path gives its three index
 * stages, the working-tree file and a state token made from the ids of all four. A resolution must
 * hand that token back, so a test first reads the conflict and then sends its request; a change in
 * between makes the token stale and the request is refused. Results are checked through Git's
 * index and the files on disk as well as through the returned values.
 */
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diff_test_support.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/conflicts.h"
#include "vantorel/git-native-adapter/state_token.h"
#include "vantorel/testing/testing.h"

namespace vnt::git {
namespace {

namespace fs = std::filesystem;
using testing::context_of;
using testing::trimmed;
using vnt::testing::GitRepo;
using vnt::testing::read_file;

// The editor's size limit for one side of a conflict and for written content; the tests below sit
// exactly on it and one byte past it.
constexpr std::size_t kMiB = 1'048'576;

// Stores the contents as a Git object and returns its id. Neither the index nor the working tree
// changes, so the id can then be placed in any stage.
std::string blob(const GitRepo& repo, std::string_view contents) {
  return trimmed(repo.git({"hash-object", "-w", "--stdin"}, contents));
}

// Stage 1 is the common base, 2 is ours and 3 is theirs. The default mode is that of a regular
// file.
struct Stage {
  int number;
  std::string oid;
  std::string mode = "100644";
};

// Puts unmerged entries for `path` straight into the index.
void set_stages(const GitRepo& repo, const std::string& path, const std::vector<Stage>& stages) {
  // A record with mode 0 removes the path from the index. It comes first so that no earlier entry,
  // such as a normal stage 0 one, stays beside the new stages.
  std::string info = "0 " + std::string(40, '0') + "\t" + path + "\n";
  for (const Stage& s : stages)
    info += s.mode + " " + s.oid + " " + std::to_string(s.number) + "\t" + path + "\n";
  repo.git({"update-index", "--index-info"}, info);
}

// A repository whose f.txt conflicts: "base\n", then "main\n" ours and "other\n" theirs.
GitRepo content_conflict() {
  GitRepo repo;
  status_testing::make_merge_conflict(repo);
  return repo;
}

// The expected id covers the bytes as they lie on disk: --no-filters keeps line-ending conversion
// and other filters out of the hash.
std::string worktree_oid(const GitRepo& repo, const std::string& rel) {
  return "file:" + trimmed(repo.git({"hash-object", "--no-filters", "--", rel}));
}

TEST(ConflictFile, ContentConflictFromAMerge) {
  GitRepo repo = content_conflict();
  // The path is given with a leading "./" and has to come back without it.
  auto file = ops::conflict_file(context_of(repo), "./f.txt");
  ASSERT_OK(file);
  EXPECT_EQ(file->path, "f.txt");
  EXPECT_EQ(file->base.content, "base\n");
  EXPECT_EQ(file->ours.content, "main\n");
  EXPECT_EQ(file->theirs.content, "other\n");
  ASSERT_TRUE(file->worktree.content);
  EXPECT_NE(file->worktree.content->find("<<<<<<< HEAD"), std::string::npos);
  // The form :1:f.txt names the stage 1 entry of the index, so the ids are compared with what Git
  // itself has recorded.
  EXPECT_EQ(file->base.oid, trimmed(repo.git({"rev-parse", ":1:f.txt"})));
  EXPECT_EQ(file->ours.oid, trimmed(repo.git({"rev-parse", ":2:f.txt"})));
  EXPECT_EQ(file->theirs.oid, trimmed(repo.git({"rev-parse", ":3:f.txt"})));
  EXPECT_EQ(file->worktree.oid, worktree_oid(repo, "f.txt"));
  // The token joins a version mark with the ids of base, ours, theirs and the working-tree file,
  // in that order. A change to any one of the four changes the token.
  EXPECT_EQ(file->state_token, "v1:" + *file->base.oid + ":" + *file->ours.oid + ":" +
                                   *file->theirs.oid + ":" + *file->worktree.oid);
  EXPECT_FALSE(file->is_binary);
  EXPECT_FALSE(file->too_large);
}

TEST(ConflictFile, MissingStagesAndMissingFile) {
  GitRepo repo;
  repo.commit("base", "keep.txt", "k\n");
  const std::string a = blob(repo, "a\n");
  const std::string b = blob(repo, "b\n");
  // Both sides added the first path, so it has no base. In the second one side modified the file
  // and the other deleted it, so it has no stage 3.
  set_stages(repo, "addadd.txt", {{2, a}, {3, b}});
  set_stages(repo, "moddel.txt", {{1, a}, {2, b}});
  repo.write("addadd.txt", "merged\n");
  const GitContext ctx = context_of(repo);

  auto add_add = ops::conflict_file(ctx, "addadd.txt");
  ASSERT_OK(add_add);
  EXPECT_EQ(add_add->base, ConflictSide{});
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // hash of the working-tree file, which follows, is left open.
  EXPECT_EQ(add_add->state_token.rfind("v1:missing:" + a + ":" + b + ":file:", 0), 0u)
      << add_add->state_token;

  auto mod_del = ops::conflict_file(ctx, "moddel.txt");  // no working-tree file
  ASSERT_OK(mod_del);
  EXPECT_EQ(mod_del->theirs, ConflictSide{});
  EXPECT_EQ(mod_del->worktree.oid, "missing");
  // An absent part keeps its place in the token as the word "missing", here once for theirs and
  // once for the file.
  EXPECT_EQ(mod_del->state_token, "v1:" + a + ":" + b + ":missing:missing");
}

TEST(ConflictFile, Refusals) {
  GitRepo repo;
  const std::string commit = repo.commit("base", "plain.txt", "p\n");
  // Mode 160000 marks a submodule entry, whose id names a commit and not a blob. There is no file
  // content to show for it.
  set_stages(repo, "sub", {{1, commit, "160000"}, {2, commit, "160000"}, {3, commit, "160000"}});
  // A folder stands where the conflicted file should be, so valid stages alone are not enough for
  // the path to be accepted.
  fs::create_directory(repo / "dir");
  set_stages(repo, "dir", {{2, blob(repo, "x\n")}, {3, blob(repo, "y\n")}});
  const GitContext ctx = context_of(repo);
  struct Case {
    const char* path;
    std::string detail;
  };
  const Case cases[] = {
      {"sub",
       "that path is a conflicted submodule reference, not a file; choose the commit inside the "
       "submodule, then stage the path"},
      {"plain.txt", "that path does not currently have unresolved Git conflict stages"},
      {"dir", "the conflicted path is not a regular file; resolve it in Git or an external tool"},
  };
  for (const Case& c : cases) {
    auto file = ops::conflict_file(ctx, c.path);
    ASSERT_FALSE(file) << c.path;
    EXPECT_EQ(file.error(), invalid_request_error(c.detail)) << c.path;
  }
}

TEST(ConflictFile, SizeAndBinaryLimits) {
  GitRepo repo;
  repo.commit("base", "keep.txt", "k\n");
  // With its newline this content is 1,048,576 bytes and just fits, while the next one is
  // 1,048,577 bytes and does not.
  const std::string exact = blob(repo, std::string(kMiB - 1, 'a') + "\n");
  const std::string over = blob(repo, std::string(kMiB, 'a') + "\n");
  const std::string nul = blob(repo, std::string("a\0b", 3));
  // The byte E9 followed by a newline is not valid UTF-8, so this side counts as binary although
  // it holds no NUL.
  const std::string latin = blob(repo, "caf\xE9\n");
  set_stages(repo, "big.txt", {{1, exact}, {2, over}, {3, exact}});
  set_stages(repo, "odd.txt", {{1, nul}, {2, latin}});
  repo.write("big.txt", std::string(2 * kMiB, 'w'));
  // The link stands at the conflicted path itself, to show that it is described by its target's
  // name and not by the content of keep.txt.
  fs::create_symlink("keep.txt", repo / "odd.txt");
  const GitContext ctx = context_of(repo);

  auto big = ops::conflict_file(ctx, "big.txt");
  ASSERT_OK(big);
  EXPECT_EQ(big->base.content->size(), kMiB);
  EXPECT_FALSE(big->ours.content);
  EXPECT_TRUE(big->ours.too_large);
  // A side that is too large loses its content but keeps its id, so the state token can still be
  // built.
  EXPECT_EQ(big->ours.oid, over);
  EXPECT_FALSE(big->worktree.content);
  EXPECT_TRUE(big->worktree.too_large);
  EXPECT_EQ(big->worktree.oid, worktree_oid(repo, "big.txt"));  // hashed, not read
  // One oversized side is enough to set the flag of the whole file, even though the base fits. The
  // binary flag below works the same way.
  EXPECT_EQ(big->too_large, true);
  EXPECT_FALSE(big->is_binary);

  auto odd = ops::conflict_file(ctx, "odd.txt");
  ASSERT_OK(odd);
  EXPECT_TRUE(odd->base.is_binary);
  EXPECT_FALSE(odd->base.content);
  EXPECT_TRUE(odd->ours.is_binary);
  EXPECT_EQ(odd->worktree.oid, symlink_state_text("keep.txt"));
  EXPECT_TRUE(odd->worktree.is_binary);
  EXPECT_TRUE(odd->is_binary);
  EXPECT_FALSE(odd->too_large);
}

TEST(ConflictStagesParse, RecordedOutput) {
  const std::string a(40, 'a');
  const std::string b(40, 'b');
  // Records end in a NUL, which is added as a one-character string because a literal appended as a
  // C string would stop before it. The last record has stage 7, which belongs to no side: it is
  // passed over without an error.
  const std::string out = "100644 " + a + " 1\tf.txt" + std::string(1, '\0') + "100644 " + b +
                          " 2\tf.txt" + std::string(1, '\0') + "100644 " + b + " 3\tf.txt2" +
                          std::string(1, '\0') + "100644 " + a + " 7\tf.txt" +
                          std::string(1, '\0');
  auto stages = parse_conflict_stages(out, "f.txt");
  ASSERT_OK(stages);
  EXPECT_EQ(stages->base, (ConflictStage{a, 1}));
  EXPECT_EQ(stages->ours, (ConflictStage{b, 2}));
  EXPECT_FALSE(stages->theirs);  // the record of f.txt2 is another path's

  struct Case {
    const char* name;
    std::string output;
    std::string detail;
  };
  // A stage must be a number that fits in one byte, so 256 is refused, while the 7 above was read
  // and merely ignored. A record that cannot be read fails the whole parse.
  const Case cases[] = {
      {"no tab", "100644 " + a + " 1 f.txt", "Git returned an invalid unmerged index record."},
      {"short id", "100644 abc 1\tf.txt", "Git returned an invalid conflict stage object id."},
      {"stage over 255", "100644 " + a + " 256\tf.txt",
       "Git returned an invalid conflict stage object id."},
      {"missing stage", "100644 " + a + "\tf.txt",
       "Git returned an invalid conflict stage object id."},
  };
  for (const Case& c : cases) {
    auto parsed = parse_conflict_stages(c.output, "f.txt");
    ASSERT_FALSE(parsed) << c.name;
    EXPECT_EQ(parsed.error(), git_operation_error("conflict inspection", c.detail)) << c.name;
  }
  // A plus sign before the number is accepted, so +3 is stage 3, and the last record needs no
  // closing NUL.
  auto plus = parse_conflict_stages("100644 " + a + " +3\tf.txt", "f.txt");
  ASSERT_OK(plus);
  EXPECT_TRUE(plus->theirs);
  auto empty = parse_conflict_stages("", "f.txt");
  // Output without any record is an error and not a conflict with three missing sides.
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().code, "VNT-OPERATION-0002");
}

ConflictResolutionRequest request_for(const GitContext& ctx, const std::string& path,
                                      ConflictResolution resolution) {
  // The conflict is read at the moment of the call, so the token matches the state at that point,
  // and a test that wants a stale one has to change something afterwards. A failed read is
  // reported but does not stop the test, as the function must still return a request; the token is
  // then empty.
  auto file = ops::conflict_file(ctx, path);
  EXPECT_OK(file);
  return {path, file ? file->state_token : std::string(), std::move(resolution)};
}

std::vector<std::string> unmerged_paths(const GitRepo& repo) {
  std::vector<std::string> paths;
  std::string out = repo.git({"diff", "--name-only", "--diff-filter=U"});
  std::size_t start = 0;
  while (start < out.size()) {
    // Git ends each name with a newline, the last one too, and the loop depends on that to step
    // past the end.
    std::size_t nl = out.find('\n', start);
    paths.push_back(out.substr(start, nl - start));
    start = nl + 1;
  }
  return paths;
}

TEST(ResolveConflict, EachResolutionStagesThePath) {
  struct Case {
    const char* name;
    ConflictResolution resolution;
    std::optional<std::string> staged;  // the index content afterwards; none when removed
  };
  const Case cases[] = {
      {"write", ResolveWrite{"both\n"}, "both\n"},
      {"ours", ResolveUseOurs{}, "main\n"},
      {"theirs", ResolveUseTheirs{}, "other\n"},
      {"delete", ResolveDelete{}, std::nullopt},
  };
  for (const Case& c : cases) {
    // A resolution ends the conflict, so each case starts from a new repository.
    GitRepo repo = content_conflict();
    const GitContext ctx = context_of(repo);
    auto result = ops::resolve_conflict(ctx, request_for(ctx, "f.txt", c.resolution));
    ASSERT_OK(result) << c.name;
    // The empty list says that no other path is in conflict.
    EXPECT_EQ(*result, (ConflictResolutionResult{"f.txt", true, {}})) << c.name;
    EXPECT_TRUE(unmerged_paths(repo).empty()) << c.name;
    if (c.staged) {
      EXPECT_EQ(repo.git({"show", ":f.txt"}), *c.staged) << c.name;
      EXPECT_EQ(read_file(repo / "f.txt"), *c.staged) << c.name;
    } else {
      // After a deletion the path must be gone from the index altogether, not just from its
      // unmerged stages, and from the disk as well.
      EXPECT_EQ(repo.git({"ls-files", "--", "f.txt"}), "") << c.name;
      EXPECT_FALSE(fs::exists(repo / "f.txt")) << c.name;
    }
  }
}

TEST(ResolveConflict, StaleTokenWritesNothing) {
  GitRepo repo = content_conflict();
  const GitContext ctx = context_of(repo);
  ConflictResolutionRequest request = request_for(ctx, "f.txt", ResolveWrite{"x\n"});
  const std::string before = read_file(repo / "f.txt");
  // A single added space changes the file's hash and so the last part of the token, while the
  // three index stages stay as they were.
  repo.write("f.txt", before + " ");
  auto result = ops::resolve_conflict(ctx, request);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), conflict_changed_error());
  // The refusal must leave both sides of the state alone: the user's later edit is still in the
  // file and the path is still unmerged.
  EXPECT_EQ(read_file(repo / "f.txt"), before + " ");
  EXPECT_EQ(unmerged_paths(repo), std::vector<std::string>{"f.txt"});
}

TEST(ResolveConflict, WriteLimitModeAndLinks) {
  GitRepo repo = content_conflict();
  const GitContext ctx = context_of(repo);
  // Mode 0640 differs from what a newly created file usually gets, so finding it again after the
  // write shows that the mode was carried over.
  ASSERT_EQ(::chmod((repo / "f.txt").c_str(), 0640), 0);

  // One byte over the limit is refused. The conflict stays open, which is why the same path can be
  // resolved right after with exactly 1,048,576 bytes.
  auto refused = ops::resolve_conflict(
      ctx, request_for(ctx, "f.txt", ResolveWrite{std::string(kMiB + 1, 'x')}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            invalid_request_error("resolved content exceeds the 1 MiB conflict editor limit; use "
                                  "an external editor, reload, then stage the reviewed file"));

  const std::string full(kMiB, 'x');
  auto written = ops::resolve_conflict(ctx, request_for(ctx, "f.txt", ResolveWrite{full}));
  ASSERT_OK(written);
  EXPECT_EQ(read_file(repo / "f.txt"), full);
  struct stat st {};
  ASSERT_EQ(::stat((repo / "f.txt").c_str(), &st), 0);
  // The mask drops the file-type bits and leaves the permissions with the set-id and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // No file with the temporary name may stay behind in the repository's top folder after a write.
  for (const auto& entry : fs::directory_iterator(repo.root()))
    EXPECT_EQ(entry.path().filename().string().find(".vantorel-conflict-"), std::string::npos);

  // A link standing at a conflicted path is replaced; its target stays as it was.
  GitRepo linked = content_conflict();
  const GitContext lctx = context_of(linked);
  linked.write("target.txt", "target\n");
  fs::remove(linked / "f.txt");
  fs::create_symlink("target.txt", linked / "f.txt");
  // The request is made after the link was put in place, so its token describes the link and is
  // not stale.
  auto relinked = ops::resolve_conflict(lctx, request_for(lctx, "f.txt", ResolveWrite{"new\n"}));
  ASSERT_OK(relinked);
  EXPECT_FALSE(fs::is_symlink(linked / "f.txt"));
  EXPECT_EQ(read_file(linked / "f.txt"), "new\n");
  EXPECT_EQ(read_file(linked / "target.txt"), "target\n");
}

TEST(ResolveConflict, MissingFilesAndFolders) {
  GitRepo repo;
  repo.commit("base", "keep.txt", "k\n");
  const std::string a = blob(repo, "a\n");
  const std::string b = blob(repo, "b\n");
  set_stages(repo, "gone.txt", {{1, a}, {2, b}});
  set_stages(repo, "recreate.txt", {{2, a}, {3, b}});
  set_stages(repo, "nodir/f.txt", {{2, a}, {3, b}});
  const GitContext ctx = context_of(repo);

  // The file is already absent from the disk, and deleting it still succeeds: what remains to be
  // done is to drop its index entries.
  auto deleted = ops::resolve_conflict(ctx, request_for(ctx, "gone.txt", ResolveDelete{}));
  ASSERT_OK(deleted);
  EXPECT_EQ(repo.git({"ls-files", "--", "gone.txt"}), "");

  auto recreated = ops::resolve_conflict(ctx, request_for(ctx, "recreate.txt", ResolveWrite{"r\n"}));
  ASSERT_OK(recreated);
  EXPECT_EQ(read_file(repo / "recreate.txt"), "r\n");

  auto no_folder =
      ops::resolve_conflict(ctx, request_for(ctx, "nodir/f.txt", ResolveWrite{"x\n"}));
  // A missing file is created again but a missing folder is not, so the write under nodir fails
  // with an operation error.
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error().code, "VNT-OPERATION-0001");
  EXPECT_NE(no_folder.error().what_happened.find(
                "Cannot resolve the conflicted file's parent directory: "),
            std::string::npos)
      << no_folder.error().what_happened;

  fs::create_directory(repo / "folder");
  // The deletion is called directly here, with no token and no index entry, to test only its own
  // check of what stands at the path.
  auto folder = ops::delete_conflicted_file(repo.root(), "folder");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(),
            invalid_request_error("the conflicted path is not a file that can be deleted"));
  fs::create_symlink("folder", repo / "folder-link");
  auto unlinked = ops::delete_conflicted_file(repo.root(), "folder-link");
  ASSERT_OK(unlinked);
  // This check follows links, and the next line shows that the target still exists. So a false
  // result means that the link itself is gone and not merely broken.
  EXPECT_FALSE(fs::exists(repo / "folder-link"));
  EXPECT_TRUE(fs::is_directory(repo / "folder"));
}

TEST(ResolveConflict, RemainingConflictsAndLiteralPaths) {
  GitRepo repo;
  repo.commit("base", "keep.txt", "k\n");
  // Read as a pattern, "x?" would match x1 and x2 as well. Each file gets its own content, so a
  // mix-up would show.
  for (const char* path : {"x?", "x1", "x2"}) {
    set_stages(repo, path, {{2, blob(repo, std::string(path) + " ours\n")},
                            {3, blob(repo, std::string(path) + " theirs\n")}});
    repo.write(path, "<<<<<<< markers stay\n");
  }
  const GitContext ctx = context_of(repo);
  auto file = ops::conflict_file(ctx, "x?");
  ASSERT_OK(file);
  EXPECT_EQ(file->ours.content, "x? ours\n");

  auto first = ops::resolve_conflict(ctx, request_for(ctx, "x?", ResolveStageExisting{}));
  ASSERT_OK(first);
  EXPECT_EQ(first->remaining_conflicts, (std::vector<std::string>{"x1", "x2"}));
  // Staging the existing file takes it as it stands. Conflict markers in it are not searched for,
  // so they end up in the index.
  EXPECT_EQ(repo.git({"show", ":x?"}), "<<<<<<< markers stay\n");
  // Had the name been used as a pattern, x1 and x2 would have been staged along with it and this
  // list would be empty.
  EXPECT_EQ(unmerged_paths(repo), (std::vector<std::string>{"x1", "x2"}));

  auto ours = ops::resolve_conflict(ctx, request_for(ctx, "x1", ResolveUseOurs{}));
  ASSERT_OK(ours);
  auto last = ops::resolve_conflict(ctx, request_for(ctx, "x2", ResolveUseTheirs{}));
  ASSERT_OK(last);
  // The list shrinks with each resolution and is empty after the last, which is how a caller can
  // tell that no conflict is left.
  EXPECT_TRUE(last->remaining_conflicts.empty());
  EXPECT_EQ(read_file(repo / "x2"), "x2 theirs\n");
}

}  // namespace
}  // namespace vnt::git
