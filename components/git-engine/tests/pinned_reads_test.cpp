// Pinning reads to full object ids, finding folders in a pinned tree, and the folder-path
// rules, against real repositories.
#include <gmock/gmock.h>

#include "engine_test_support.h"

namespace vnt::engine::tree {
namespace {

using testing::context_for;
using testing::trimmed;
using vnt::testing::GitRepo;

// Compared in full by the resolver test and the folder table, so the resolvers and folder_object
// must keep giving the same wording.
constexpr std::string_view kNotPinned =
    "a tree read has to name an object id, so it stays pinned to one reviewed snapshot";

// The cast to unsigned char is required: std::toupper is undefined for a negative char other than
// EOF.
std::string uppercase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Calls both resolvers with names, ids of the wrong length, and ids of each object kind. Refusals
// fall into two groups: text that is not a full id gets kNotPinned, while a full id of the wrong
// kind of object gets a message quoting that id.
TEST(Pinning, OnlyFullObjectIdsNameASnapshot) {
  GitRepo repo;
  const std::string commit = repo.commit("one", "src/a.txt", "a\n");
  repo.git({"branch", "feature"});
  const auto ctx = context_for(repo);
  const std::string tree = trimmed(repo.git({"rev-parse", "HEAD^{tree}"}));

  // "HEAD" and "feature" are names Git itself could resolve, so they are refused for their form,
  // not for a missing object. The next two miss the 40-digit length by one on each side: 39 and
  // 41.
  for (const std::string& revision : {std::string("HEAD"), std::string("feature"),
                                     commit.substr(0, 39), commit + "0", std::string()}) {
    for (auto* resolve : {&resolve_pinned_tree, &resolve_pinned_commit}) {
      auto id = resolve(ctx, revision);
      ASSERT_FALSE(id) << revision;
      EXPECT_EQ(id.error().code, "VNT-OPERATION-0002") << revision;
      EXPECT_EQ(id.error().what_happened, kNotPinned) << revision;
    }
  }

  auto from_commit = resolve_pinned_tree(ctx, commit);
  ASSERT_OK(from_commit);
  EXPECT_EQ(*from_commit, tree);
  // Capital hex digits are accepted, but the answer is the id as Git writes it, in lower case, so
  // results can be compared as text.
  auto capitals = resolve_pinned_commit(ctx, uppercase(commit));
  ASSERT_OK(capitals);
  EXPECT_EQ(*capitals, commit);
  // A commit id is followed to its tree, and a tree id comes back as itself, so callers may pass
  // either.
  auto itself = resolve_pinned_tree(ctx, tree);
  ASSERT_OK(itself);
  EXPECT_EQ(*itself, tree);

  const std::string blob_id = trimmed(repo.git({"rev-parse", "HEAD:src/a.txt"}));
  auto from_blob = resolve_pinned_tree(ctx, blob_id);
  ASSERT_FALSE(from_blob);
  EXPECT_EQ(from_blob.error().what_happened,
            "\"" + blob_id + "\" does not name a tree in this repository");
  // The step from commit to tree has no reverse: a tree does not record which commits use it, so
  // the commit resolver has to refuse a tree id.
  auto tree_as_commit = resolve_pinned_commit(ctx, tree);
  ASSERT_FALSE(tree_as_commit);
  EXPECT_EQ(tree_as_commit.error().what_happened,
            "\"" + tree + "\" does not name a commit in this repository");
}

TEST(Pinning, Sha256RepositoriesUse64DigitIds) {
  GitRepo repo({"--object-format=sha256"});
  const std::string commit = repo.commit("one", "a.txt", "a\n");
  // Stops here if the repository does not use SHA-256 ids; with 40-digit ids the rest would repeat
  // the previous test.
  ASSERT_EQ(commit.size(), 64u);
  auto tree = resolve_pinned_tree(context_for(repo), commit);
  ASSERT_OK(tree);
  EXPECT_EQ(*tree, trimmed(repo.git({"rev-parse", "HEAD^{tree}"})));
}

TEST(FolderObject, FindsFoldersAndNamesWhatIsNotOne) {
  GitRepo repo;
  repo.write("src/lib/x.c", "x\n");
  repo.commit("one", "README", "r\n");
  repo.git({"add", "src"});
  const std::string commit = repo.commit_staged("two");
  const auto ctx = context_for(repo);
  const std::string root = trimmed(repo.git({"rev-parse", "HEAD^{tree}"}));

  // The empty path stands for the root tree itself, although validate_folder_path refuses "" when
  // called directly.
  auto top = folder_object(ctx, root, "");
  ASSERT_OK(top);
  EXPECT_EQ(*top, root);
  // Passes the commit id where the call above passed a tree id; folder_object accepts both as the
  // starting point.
  auto lib = folder_object(ctx, commit, "src/lib");
  ASSERT_OK(lib);
  EXPECT_EQ(*lib, trimmed(repo.git({"rev-parse", "HEAD:src/lib"})));

  struct Case {
    std::string tree;
    std::string path;
    std::string what_happened;
  };
  // The second "HEAD" row has an empty path, which needs no lookup below the root, and still has
  // to fail: the pin is checked for the root too. The last row shows that the path rules of
  // validate_folder_path also apply here.
  const std::vector<Case> cases = {
      {root, "README", "\"README\" is a file in the reviewed snapshot, not a folder"},
      {root, "src/nope", "\"src/nope\" is not in the reviewed snapshot of this repository"},
      {"HEAD", "src", std::string(kNotPinned)},
      {"HEAD", "", std::string(kNotPinned)},
      {root, "src/", "name the folder without a trailing slash"},
  };
  for (const Case& c : cases) {
    auto found = folder_object(ctx, c.tree, c.path);
    ASSERT_FALSE(found) << c.path;
    EXPECT_EQ(found.error().code, "VNT-OPERATION-0002") << c.path;
    EXPECT_EQ(found.error().what_happened, c.what_happened) << c.path;
  }
}

TEST(FolderObject, GitlinksAreNotFoldersWhetherOrNotTheirCommitIsHere) {
  GitRepo repo;
  const std::string commit = repo.commit("one", "a.txt", "a\n");
  const std::string inner = trimmed(repo.git({"rev-parse", "HEAD^{tree}"}));
  // `mktree --missing` lets an entry name an object the repository lacks, which the commit id of
  // forty 7s needs. "here" points at a commit that does exist, so the two gitlinks differ only in
  // that.
  const std::string tree =
      trimmed(repo.git({"mktree", "--missing"}, "160000 commit " + commit + "\there\n"
                                                "160000 commit " + std::string(40, '7') +
                                                "\tgone\n"
                                                "040000 tree " + inner + "\tsome folder\n"));
  const auto ctx = context_for(repo);
  // Both get the same answer as an ordinary file, so the kind of the entry decides, not whether
  // its object can be read.
  for (const char* path : {"here", "gone"}) {
    auto found = folder_object(ctx, tree, path);
    ASSERT_FALSE(found) << path;
    EXPECT_EQ(found.error().what_happened,
              "\"" + std::string(path) + "\" is a file in the reviewed snapshot, not a folder");
  }
  // The space must survive as part of one path; split in two, it would name folders that do not
  // exist.
  auto spaced = folder_object(ctx, tree, "some folder");
  ASSERT_OK(spaced);
  EXPECT_EQ(*spaced, inner);
}

TEST(ValidateFolderPath, RefusesPathsATreeReadCannotAddress) {
  const std::string not_relative = "a folder path has to be relative to the repository root";
  const std::string bad_segment = "a folder path cannot contain an empty, \".\" or \"..\" segment";
  const std::string bad_chars = "that folder name contains characters a tree read cannot address";
  // Some rows break two rules and so fix which one is reported: "/" also ends in a slash but is
  // called not relative, and "src/" also has an empty last segment but gets the trailing-slash
  // message.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"", "a folder path cannot be empty"},
      {"/", not_relative},
      {"/src", not_relative},
      {"-x", not_relative},
      {":(glob)x", not_relative},
      {"src/", "name the folder without a trailing slash"},
      {"src//lib", bad_segment},
      {"./src", bad_segment},
      {"src/..", bad_segment},
      {"src\\lib", bad_chars},
      {"a*b", bad_chars},
      {"a?b", bad_chars},
      {"a\x7f", bad_chars},
      {"a\nb", bad_chars},
      {std::string(4097, 'a'), "that folder path is too long to read"},
  };
  for (const auto& [path, message] : refused) {
    auto checked = validate_folder_path(path);
    ASSERT_FALSE(checked) << path;
    EXPECT_EQ(checked.error().what_happened, message) << path;
  }
  // These sit just inside the rules. 4096 bytes pass where 4097 fail, a colon is refused at the
  // start but allowed in "a:b", and ".hidden" begins with a dot without being a "." segment.
  for (const std::string& path : {std::string(4096, 'a'), std::string("src/lib"),
                                 std::string("a b/.hidden/ü"), std::string("a:b")}) {
    auto checked = validate_folder_path(path);
    EXPECT_OK(checked);
  }
}

}  // namespace
}  // namespace vnt::engine::tree
