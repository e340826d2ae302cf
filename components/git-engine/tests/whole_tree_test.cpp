// Searching a pinned tree by path and walking it with sizes, against real repositories.
#include <gmock/gmock.h>

#include "engine_test_support.h"

namespace vnt::engine::tree {
namespace {

using testing::blob;
using testing::context_for;
using testing::flat_tree;
using testing::ScriptedGit;
using testing::trimmed;
using vnt::testing::GitRepo;

// Keeps the order of the items, so comparisons also check the order of the listing.
std::vector<std::string> paths_of(const std::vector<TreeItem>& items) {
  std::vector<std::string> paths;
  for (const auto& item : items) paths.push_back(item.path);
  return paths;
}

// file, folder with a file, link and gitlink, built straight into the object store.
std::string mixed_tree(const GitRepo& repo, std::string& gitlink) {
  // The contents are chosen for their lengths, which the walk test checks: "twelve bytes" is 12
  // bytes and the link target "docs/readme.md" is 14.
  const std::string file = blob(repo, "twelve bytes");
  const std::string link = blob(repo, "docs/readme.md");
  const std::string inner = trimmed(repo.git({"mktree"}, "100644 blob " + file + "\tx.txt\n"));
  // No such commit exists in the repository, hence `--missing` in the call below.
  gitlink = std::string(40, '7');
  return trimmed(repo.git({"mktree", "--missing"},
                          "100644 blob " + file + "\tdocs_README.md\n"
                          "040000 tree " + inner + "\tReader\n"
                          "120000 blob " + link + "\tread-link\n"
                          "160000 commit " + gitlink + "\treadme-sub\n"
                          "100644 blob " + file + "\tother.txt\n"));
}

TEST(TreeSearch, MatchesFilesFoldersLinksAndGitlinksIgnoringAsciiCase) {
  GitRepo repo;
  std::string gitlink;
  const std::string tree = mixed_tree(repo, gitlink);
  // The query is matched against the whole path, so "Reader/x.txt" is found through its folder's
  // name, while "other.txt" is not found.
  auto found = search(context_for(repo), {}, tree, "READ", 0 + 50);
  ASSERT_OK(found);
  EXPECT_FALSE(found->truncated);
  EXPECT_EQ(found->limit, 50u);
  // Hits come in Git's byte order, not alphabetical order: capital "R" sorts before "d", and
  // "read-link" before "readme-sub" because "-" sorts before "m".
  EXPECT_EQ(paths_of(found->hits),
            (std::vector<std::string>{"Reader", "Reader/x.txt", "docs_README.md", "read-link",
                                      "readme-sub"}));
  EXPECT_EQ(found->hits[0].kind, TreeEntryKind::Dir);
  EXPECT_EQ(found->hits[1].kind, TreeEntryKind::File);
  EXPECT_EQ(found->hits[3].kind, TreeEntryKind::Symlink);
  EXPECT_EQ(found->hits[4].kind, TreeEntryKind::Gitlink);
  EXPECT_EQ(found->hits[4].object_id, gitlink);
  // Search leaves the size unset even for a file; walk_with_sizes is the call that fills it.
  EXPECT_FALSE(found->hits[1].size);

  // A limit of 0 is raised to 1. The first hit is returned, and truncated is set because
  // "Reader/x.txt" matches as well.
  auto one = search(context_for(repo), {}, tree, "read", 0);
  ASSERT_OK(one);
  EXPECT_EQ(one->limit, 1u);
  EXPECT_EQ(paths_of(one->hits), std::vector<std::string>{"Reader"});
  EXPECT_TRUE(one->truncated);
}

TEST(TreeSearch, CutsAtTwoHundredAndSaysSoOnlyWhenMoreMatched) {
  GitRepo repo;
  struct Case {
    std::size_t matches;
    uint32_t requested;
    std::size_t hits;
    bool truncated;
  };
  // Exactly 200 matches for a limit of 200 are not truncated; the 201st is what sets the flag. A
  // request for 250 is lowered to 200, and the last row shows that a smaller limit cuts in the
  // same way.
  for (const Case c : {Case{200, 200, 200, false}, Case{201, 200, 200, true},
                       Case{201, 250, 200, true}, Case{3, 2, 2, true}}) {
    const std::string tree = flat_tree(repo, c.matches, "m");
    auto found = search(context_for(repo), {}, tree, "M0", c.requested);
    ASSERT_OK(found) << c.matches;
    EXPECT_EQ(found->hits.size(), c.hits) << c.matches << "/" << c.requested;
    EXPECT_EQ(found->truncated, c.truncated) << c.matches << "/" << c.requested;
    // Rebuilds the five-digit name of the last hit: 200 hits end at "m00" + "199", and 2 hits at
    // "m0000" + "1". This proves that the first matches are kept, not just the right number.
    EXPECT_EQ(found->hits.back().path, "m" + std::string(c.hits - 1 < 10 ? "0000" : "00") +
                                           std::to_string(c.hits - 1))
        << c.matches;
  }
}

TEST(TreeSearch, StopsGitOnceOneMatchTooManyWasSeen) {
  GitRepo repo;
  const std::string tree = flat_tree(repo, 300, "m");
  // Keeps its output open after the listing: a search that read to the end would wait for
  // the deadline, and one that left the child alive would never be reaped.
  auto git = ScriptedGit::wrapping_real_git("exec sleep 600");
  TreeReadLimits limits;
  // Long enough for a slow machine, yet far shorter than the 600-second sleep. Success here means
  // that the search stopped by itself, since reaching the deadline is an error.
  limits.whole_tree_deadline = std::chrono::seconds(30);
  auto found = search(git.context(repo.root()), limits, tree, "m", 200);
  ASSERT_OK(found);
  EXPECT_TRUE(found->truncated);
  EXPECT_EQ(found->hits.size(), 200u);
}

TEST(TreeSearch, RefusesUnpinnedTreesAndEmptyQueries) {
  GitRepo repo;
  repo.commit("one", "a", "a\n");
  auto unpinned = search(context_for(repo), {}, "HEAD", "a", 5);
  ASSERT_FALSE(unpinned);
  EXPECT_EQ(unpinned.error().what_happened,
            "a tree read has to name an object id, so it stays pinned to one reviewed snapshot");
  // The head commit id is a valid pin, so the query is the only thing left to refuse.
  auto empty = search(context_for(repo), {}, repo.head(), "", 5);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().what_happened, "a search needs something to look for");
  // A single space is a real query, because file names may contain spaces; trimming it would turn
  // it into the refused empty one. No path here matches, and that is still a success.
  auto spaces = search(context_for(repo), {}, repo.head(), " ", 5);
  EXPECT_OK(spaces);
}

TEST(TreeWalk, VisitsEveryEntryWithBlobSizes) {
  GitRepo repo;
  std::string gitlink;
  const std::string tree = mixed_tree(repo, gitlink);
  std::vector<TreeItem> seen;
  // An empty folder list means the whole tree, including what lies inside folders.
  auto walked = walk_with_sizes(context_for(repo), {}, tree, {},
                                [&](const TreeItem& item) -> Result<Visit> {
                                  seen.push_back(item);
                                  return Visit::Continue;
                                });
  ASSERT_OK(walked);
  ASSERT_EQ(paths_of(seen), (std::vector<std::string>{"Reader", "Reader/x.txt", "docs_README.md",
                                                      "other.txt", "read-link", "readme-sub"}));
  // Only blobs have a size, so the folder and the gitlink have none. A symlink is a blob holding
  // its target, hence 14 for "docs/readme.md".
  EXPECT_EQ(seen[0].size, std::nullopt);
  EXPECT_EQ(seen[1].size, 12u);
  EXPECT_EQ(seen[4].size, 14u);
  EXPECT_EQ(seen[5].size, std::nullopt);

  std::vector<TreeItem> under;
  // The named folder itself is visited before its contents. Stop after that first entry ends the
  // walk as a success, and the visitor is not called again for "Reader/x.txt".
  auto narrowed = walk_with_sizes(context_for(repo), {}, tree, {"Reader"},
                                  [&](const TreeItem& item) -> Result<Visit> {
                                    under.push_back(item);
                                    return Visit::Stop;
                                  });
  ASSERT_OK(narrowed);
  EXPECT_EQ(paths_of(under), std::vector<std::string>{"Reader"});

  // One bad folder refuses the whole request, even when it follows a good one.
  auto refused = walk_with_sizes(context_for(repo), {}, tree, {"Reader", "../x"},
                                 [](const TreeItem&) -> Result<Visit> { return Visit::Continue; });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().what_happened,
            "a folder path cannot contain an empty, \".\" or \"..\" segment");
}

}  // namespace
}  // namespace vnt::engine::tree
