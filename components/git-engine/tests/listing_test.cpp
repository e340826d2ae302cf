// Folder listings in pages: single-use cursors bound to their session, bounded sessions,
// expiry through a hand-moved clock, cancellation and teardown.
#include <sys/wait.h>

#include <cerrno>

#include <gmock/gmock.h>

#include "engine_test_support.h"

namespace vnt::engine::tree {
namespace {

using testing::context_for;
using testing::flat_tree;
using testing::ManualClock;
using testing::trimmed;
using vnt::testing::GitRepo;

// The answer to a well-formed cursor whose listing cannot be continued: already used, expired,
// pushed out by newer listings, cancelled, or sent with a request for something else.
constexpr std::string_view kMovedOn =
    "this folder listing has moved on or expired; reopen the folder to list it again";
// The answer to a cursor text that does not decode at all.
constexpr std::string_view kForeign =
    "this folder listing cursor is not one this application issued; reopen the folder to start "
    "a new listing";

// Without a limit the page holds the standard 200 entries, and an empty folder means the root of
// the tree. The fixed request id is what cancel_request has to name to end a listing opened this
// way.
FolderListingRequest first_page(std::string tree, std::optional<uint32_t> limit = std::nullopt,
                                 std::string folder = "") {
  FolderListingRequest request;
  request.limit = limit;
  request.request_id = "req-1";
  request.tree_id = std::move(tree);
  request.folder_path = std::move(folder);
  return request;
}

// Copies the request so that tree and folder stay those the cursor belongs to. After a last page
// there is no cursor to copy, and the result would be a request for a first page again.
FolderListingRequest next_page(FolderListingRequest request, const FolderPage& page) {
  request.cursor = page.next_cursor;
  return request;
}

// With WNOHANG, waitpid gives 0 while a child still runs and a process id for one that ended
// unreaped; only ECHILD means there is none. It looks at all children of the test process, so
// every listing has to be finished or closed before the call.
bool no_child_left() { return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

void expect_refused(const Result<FolderPage>& page, std::string_view message,
                    const std::string& name = "") {
  // A failed ASSERT leaves only this helper, not the test that called it. It keeps the next lines
  // from reading the error of a successful result.
  ASSERT_FALSE(page) << name;
  EXPECT_EQ(page.error().code, "VNT-OPERATION-0002") << name;
  EXPECT_EQ(page.error().what_happened, message) << name;
}

TEST(ListFolder, TwoHundredEntriesComeInOnePageAndEndTheSession) {
  GitRepo repo;
  // Exactly one full standard page. The listing has to notice that nothing follows the 200th
  // entry, or it would hand out a cursor to an empty page.
  const std::string tree = flat_tree(repo, 200);
  TreeSessionRegistry registry;
  auto page = list_folder(context_for(repo), registry, first_page(tree));
  ASSERT_OK(page);
  EXPECT_EQ(page->tree_id, tree);
  ASSERT_EQ(page->entries.size(), 200u);
  EXPECT_FALSE(page->next_cursor);
  EXPECT_EQ(page->entries.front().path, "f00000");
  EXPECT_EQ(page->entries.back().path, "f00199");
  // Positions count from 0, so the 200th entry is at 199.
  EXPECT_EQ(page->entries.back().position, 199u);
  EXPECT_EQ(page->entries.back().kind, TreeEntryKind::File);
  EXPECT_FALSE(page->entries.back().size);
  EXPECT_EQ(registry.session_count(), 0u);
  EXPECT_TRUE(no_child_left());
}

TEST(ListFolder, PositionsRunOnAcrossPagesAndTheLastPageHasNoCursor) {
  GitRepo repo;
  // One entry more than a standard page, the smallest tree that needs a second one.
  const std::string tree = flat_tree(repo, 201);
  TreeSessionRegistry registry;
  const auto ctx = context_for(repo);
  auto first = list_folder(ctx, registry, first_page(tree));
  ASSERT_OK(first);
  ASSERT_EQ(first->entries.size(), 200u);
  ASSERT_TRUE(first->next_cursor);
  EXPECT_TRUE(first->next_cursor->starts_with("vrt1"));
  // The session stays open between pages, waiting for its cursor.
  EXPECT_EQ(registry.session_count(), 1u);

  auto second = list_folder(ctx, registry, next_page(first_page(tree), *first));
  ASSERT_OK(second);
  ASSERT_EQ(second->entries.size(), 1u);
  EXPECT_EQ(second->entries[0].path, "f00200");
  EXPECT_EQ(second->entries[0].position, 200u);
  EXPECT_FALSE(second->next_cursor);
  EXPECT_EQ(registry.session_count(), 0u);
  EXPECT_TRUE(no_child_left());

  // Used once: the same cursor again finds nothing.
  expect_refused(list_folder(ctx, registry, next_page(first_page(tree), *first)), kMovedOn);
}

TEST(ListFolder, PageSizeIsClampedAndMayChangeBetweenPages) {
  GitRepo repo;
  // The pages below take 500, 3 and 200 entries. They end at position 702 and leave 500 entries,
  // so the last page still has a cursor.
  const std::string tree = flat_tree(repo, 1203);
  TreeSessionRegistry registry;
  const auto ctx = context_for(repo);
  // Zero is refused rather than raised to one, while a limit that is too large is lowered without
  // an error.
  expect_refused(list_folder(ctx, registry, first_page(tree, 0)),
                 "a folder listing page has to ask for at least one entry");

  auto big = list_folder(ctx, registry, first_page(tree, 1000));
  ASSERT_OK(big);
  EXPECT_EQ(big->entries.size(), 500u);
  // The limit is not bound to the cursor, so each page may choose its own. Positions go on from
  // 500 whatever the sizes were.
  auto small = list_folder(ctx, registry, next_page(first_page(tree, 3), *big));
  ASSERT_OK(small);
  ASSERT_EQ(small->entries.size(), 3u);
  EXPECT_EQ(small->entries[0].position, 500u);
  auto standard = list_folder(ctx, registry, next_page(first_page(tree), *small));
  ASSERT_OK(standard);
  ASSERT_EQ(standard->entries.size(), 200u);
  EXPECT_EQ(standard->entries.back().path, "f00702");
  EXPECT_TRUE(standard->next_cursor);
}

TEST(ListFolder, ListsSubfoldersAndRefusesBadRequestsBeforeOpeningAnything) {
  GitRepo repo;
  repo.write("src/lib/a.c", "a\n");
  repo.write("src/b.c", "b\n");
  repo.git({"add", "."});
  const std::string commit = repo.commit_staged("one");
  const std::string root = trimmed(repo.git({"rev-parse", "HEAD^{tree}"}));
  TreeSessionRegistry registry;
  const auto ctx = context_for(repo);

  // A commit id works as well as a tree id. Entry paths are relative to the listed folder, so
  // "b.c" comes back and not "src/b.c".
  auto src = list_folder(ctx, registry, first_page(commit, std::nullopt, "src"));
  ASSERT_OK(src);
  ASSERT_EQ(src->entries.size(), 2u);
  EXPECT_EQ(src->entries[0].path, "b.c");
  EXPECT_EQ(src->entries[1].path, "lib");
  EXPECT_EQ(src->entries[1].kind, TreeEntryKind::Dir);

  auto top = list_folder(ctx, registry, first_page(root));
  ASSERT_OK(top);
  ASSERT_EQ(top->entries.size(), 1u);
  EXPECT_EQ(top->entries[0].path, "src");

  expect_refused(list_folder(ctx, registry, first_page(root, std::nullopt, "src/b.c")),
                 "\"src/b.c\" is a file in the reviewed snapshot, not a folder");
  // HEAD can move between two pages, and the pages would then come from different trees.
  expect_refused(list_folder(ctx, registry, first_page("HEAD")),
                 "a tree read has to name an object id, so it stays pinned to one reviewed "
                 "snapshot");
  expect_refused(list_folder(ctx, registry, first_page(root, std::nullopt, "./src")),
                 "a folder path cannot contain an empty, \".\" or \"..\" segment");
  // The two listings that succeeded fit on one page and closed themselves; the refused ones left
  // no session behind.
  EXPECT_EQ(registry.session_count(), 0u);
}

TEST(ListFolder, ACursorOnlyContinuesItsOwnListing) {
  GitRepo repo;
  repo.write("a/1", "1");
  repo.write("a/2", "2");
  repo.write("b/1", "1");
  repo.write("b/2", "2");
  repo.git({"add", "."});
  const std::string commit = repo.commit_staged("one");
  const std::string other = repo.commit("two", "a/3", "3");
  GitRepo elsewhere;
  TreeSessionRegistry registry;
  const auto ctx = context_for(repo);

  // Folder "a" holds two files in this commit, so a page of one entry leaves the second to come
  // and yields a cursor.
  auto open = [&] {
    auto page = list_folder(ctx, registry, first_page(commit, 1, "a"));
    EXPECT_TRUE(page && page->next_cursor);
    return page ? *page : FolderPage{};
  };
  struct Case {
    const char* name;
    std::function<void(FolderListingRequest&)> change;
    bool other_repository;
  };
  const std::vector<Case> cases = {
      {"other folder", [](auto& r) { r.folder_path = "b"; }, false},
      {"other tree", [&](auto& r) { r.tree_id = other; }, false},
      {"other pinned id", [&](auto& r) { r.pinned_id = other; }, false},
      {"other repository", [](auto&) {}, true},
      {"other account", [](auto& r) { r.account_id = "acct-2"; }, false},
  };
  // Each case gets a fresh listing. With the one opened after the loop that makes at most six for
  // this repository, below the limit of eight, so none is ended to make room and the refusal comes
  // from the changed field.
  for (const Case& c : cases) {
    const FolderPage page = open();
    FolderListingRequest request = next_page(first_page(commit, 1, "a"), page);
    c.change(request);
    // The cursor itself is intact and decodes, hence the message about a listing that moved on and
    // not the one about a foreign cursor.
    expect_refused(list_folder(c.other_repository ? context_for(elsewhere) : ctx, registry,
                               request),
                   kMovedOn, c.name);
  }

  const FolderPage page = open();
  const std::string cursor = *page.next_cursor;
  // Character 10 lies past the prefix, among the hex digits. Cutting one character leaves an odd
  // number of them.
  const std::vector<std::pair<const char*, std::string>> tampered = {
      {"digit made a g", cursor.substr(0, 10) + "g" + cursor.substr(11)},
      {"last character cut", cursor.substr(0, cursor.size() - 1)},
      {"prefix removed", cursor.substr(4)},
  };
  for (const auto& [name, text] : tampered) {
    FolderListingRequest request = first_page(commit, 1, "a");
    request.cursor = text;
    expect_refused(list_folder(ctx, registry, request), kForeign, name);
  }
  // Refusals leave the listing as it was.
  auto rest = list_folder(ctx, registry, next_page(first_page(commit, 1, "a"), page));
  ASSERT_OK(rest);
  // The listing goes on at the second file: none of the three broken texts used up the cursor or
  // an entry.
  ASSERT_EQ(rest->entries.size(), 1u);
  EXPECT_EQ(rest->entries[0].path, "2");
}

// Opens a listing of the five-file tree one entry at a time, so it stays open.
std::string open_listing(const GitRepoContext& ctx, TreeSessionRegistry& registry,
                         const std::string& tree, ManualClock& clock) {
  // Gives each listing a time of last use of its own, so which one is the oldest is never a tie.
  clock.advance(std::chrono::seconds(1));
  auto page = list_folder(ctx, registry, first_page(tree, 1));
  EXPECT_TRUE(page && page->next_cursor);
  // The function returns a value, so it cannot use ASSERT. On failure it reports and returns an
  // empty text, which the next request would see refused.
  return page && page->next_cursor ? *page->next_cursor : "";
}

// Takes one more entry without moving the clock. How long the listing was idle is up to the
// caller, and the returned page holds the cursor that replaces the one used here.
Result<FolderPage> continue_listing(const GitRepoContext& ctx, TreeSessionRegistry& registry,
                                    const std::string& tree, const std::string& cursor) {
  FolderListingRequest request = first_page(tree, 1);
  request.cursor = cursor;
  return list_folder(ctx, registry, request);
}

TEST(ListFolder, TheNinthListingOfARepositoryEndsItsLeastRecentlyUsed) {
  GitRepo repo;
  const std::string tree = flat_tree(repo, 5);
  // The function given to the registry points back to this clock, so the clock has to be declared
  // first and outlive the registry.
  ManualClock clock;
  TreeSessionRegistry registry({}, clock.fn());
  const auto ctx = context_for(repo);
  std::vector<std::string> cursors;
  // The eight listings are last used at seconds 1 to 8 of the test.
  for (int i = 0; i < 8; ++i) cursors.push_back(open_listing(ctx, registry, tree, clock));
  // Using the first makes the second the least recently used.
  clock.advance(std::chrono::seconds(1));
  // Moves the first listing's last use to second 9. The second, at 2, is now the oldest and has to
  // go when the ninth opens at second 10.
  auto used = continue_listing(ctx, registry, tree, cursors[0]);
  ASSERT_OK(used);
  open_listing(ctx, registry, tree, clock);
  EXPECT_EQ(registry.session_count(), 8u);
  expect_refused(continue_listing(ctx, registry, tree, cursors[1]), kMovedOn);
  // The first listing goes on only with the cursor from its latest page, since cursors[0] has been
  // used.
  auto kept = continue_listing(ctx, registry, tree, *used->next_cursor);
  EXPECT_OK(kept);
}

TEST(ListFolder, TheThirtyThirdListingEndsTheLeastRecentlyUsedOfAll) {
  GitRepo repo;
  const std::string tree = flat_tree(repo, 5);
  // Each folder of the working tree counts as a repository directory of its own.
  std::vector<GitRepoContext> repos;
  // All five contexts read the same objects. ls-tree runs with --full-tree, so starting it in a
  // subfolder does not narrow the listing.
  for (const char* dir : {"r0", "r1", "r2", "r3", "r4"}) {
    std::filesystem::create_directory(repo / dir);
    repos.push_back({"git", repo / dir, false});
  }
  ManualClock clock;
  TreeSessionRegistry registry({}, clock.fn());
  std::vector<std::string> cursors;
  // Four repositories with eight listings each reach the total of 32 without any of them passing
  // its own limit of eight.
  for (int r = 0; r < 4; ++r)
    for (int i = 0; i < 8; ++i) cursors.push_back(open_listing(repos[r], registry, tree, clock));
  EXPECT_EQ(registry.session_count(), 32u);
  open_listing(repos[4], registry, tree, clock);
  EXPECT_EQ(registry.session_count(), 32u);
  // The first listing opened is the one that went, though it belongs to another repository than
  // the new one. Only 33 seconds have passed, so the idle limit plays no part.
  expect_refused(continue_listing(repos[0], registry, tree, cursors[0]), kMovedOn);
  // The next oldest still answers, so just one listing was ended.
  auto second = continue_listing(repos[0], registry, tree, cursors[1]);
  EXPECT_OK(second);
}

TEST(ListFolder, IdleAndOldListingsExpireAtTheNextCallOfAnyListing) {
  GitRepo repo;
  // Enough entries for the busy listing below, which takes 12 pages of one entry and must still
  // have a cursor after them.
  const std::string tree = flat_tree(repo, 30);
  ManualClock clock;
  TreeSessionRegistry registry({}, clock.fn());
  const auto ctx = context_for(repo);

  // Exactly 60 idle seconds still live; 61 do not.
  std::string cursor = open_listing(ctx, registry, tree, clock);
  clock.advance(std::chrono::seconds(60));
  auto alive = continue_listing(ctx, registry, tree, cursor);
  ASSERT_OK(alive);
  clock.advance(std::chrono::seconds(61));
  // open_listing adds a second of its own, so the old listing has been idle for 62 seconds. The
  // one session counted next is the new listing.
  open_listing(ctx, registry, tree, clock);  // any call notices the expiry
  EXPECT_EQ(registry.session_count(), 1u);
  expect_refused(continue_listing(ctx, registry, tree, *alive->next_cursor), kMovedOn);

  // Kept busy, a listing still ends 600 seconds after it opened.
  registry.close_all();
  cursor = open_listing(ctx, registry, tree, clock);
  for (int step = 0; step < 11; ++step) {
    // Ten steps of 55 seconds and one of 50 make 600. Each is under the idle limit, so only the
    // age of the listing is tested.
    clock.advance(std::chrono::seconds(step == 10 ? 50 : 55));  // the last at 600 s
    auto page = continue_listing(ctx, registry, tree, cursor);
    ASSERT_OK(page) << step;
    cursor = *page->next_cursor;
  }
  // The last use was one second ago, so idleness cannot be the reason for this refusal.
  clock.advance(std::chrono::seconds(1));  // 601 seconds
  expect_refused(continue_listing(ctx, registry, tree, cursor), kMovedOn);
}

TEST(ListFolder, CancelAndCloseAllEndListingsAndReapTheirChildren) {
  GitRepo repo;
  const std::string tree = flat_tree(repo, 5);
  TreeSessionRegistry registry;
  const auto ctx = context_for(repo);
  FolderListingRequest first = first_page(tree, 1);
  // Two listings of the same tree under different request ids: cancelling must end the one named
  // and leave the other alone.
  first.request_id = "page-a";
  auto a = list_folder(ctx, registry, first);
  ASSERT_OK(a);
  first.request_id = "page-b";
  auto b = list_folder(ctx, registry, first);
  ASSERT_OK(b);

  EXPECT_EQ(registry.cancel_request("page-a"), 1u);
  // The count is of listings ended by this call, so cancelling again is harmless and gives 0.
  EXPECT_EQ(registry.cancel_request("page-a"), 0u);
  expect_refused(continue_listing(ctx, registry, tree, *a->next_cursor), kMovedOn);
  EXPECT_EQ(registry.session_count(), 1u);

  registry.close_all();
  EXPECT_EQ(registry.session_count(), 0u);
  // Closing must also wait for the git processes. One that had merely exited would still be found
  // here as an unreaped child.
  EXPECT_TRUE(no_child_left());
  expect_refused(continue_listing(ctx, registry, tree, *b->next_cursor), kMovedOn);
}

TEST(ListFolder, AFaultWhileLockedPoisonsTheRegistryForGood) {
  GitRepo repo;
  const std::string tree = flat_tree(repo, 5);
  bool fail = false;
  // The clock reads `fail` by reference, so the test can make it throw inside a registry call and
  // work again later.
  TreeSessionRegistry registry({}, [&] {
    if (fail) throw std::runtime_error("clock fault");
    return std::chrono::steady_clock::now();
  });
  const auto ctx = context_for(repo);
  auto open = list_folder(ctx, registry, first_page(tree, 1));
  ASSERT_OK(open);
  fail = true;
  for (int i = 0; i < 2; ++i) {
    auto page = list_folder(ctx, registry, first_page(tree, 1));
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error().code, "VNT-OPERATION-0001");
    EXPECT_EQ(page.error().what_happened,
              "the tree session registry is poisoned; restart the application");
    // Only the first round meets the faulty clock. The second has a working one and must get the
    // same error, which shows that the registry does not recover.
    fail = false;
  }
  // The listing opened at the start used this request id and was never finished, yet a poisoned
  // registry reports nothing cancelled.
  EXPECT_EQ(registry.cancel_request("req-1"), 0u);
}

TEST(ListFolder, AMalformedEntryEndsTheSessionWithTheError) {
  GitRepo repo;
  const std::string tree = flat_tree(repo, 3);
  const std::string id(40, 'a');
  // The first entry is well formed and the second has no mode, type or id. The NUL bytes are added
  // as characters because one inside a literal would cut the text short. The object id need not
  // exist, since it is only printed.
  auto git = testing::ScriptedGit::listing_only("100644 blob " + id + "\tok" + '\0' + "garbage" +
                                                '\0');
  TreeSessionRegistry registry;
  // The page wants one entry, but whether it needs a cursor depends on the next. That is how the
  // malformed second entry is met on the first page.
  auto page = list_folder(git.context(repo.root()), registry, first_page(tree, 1));
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error().what_happened,
            "`git ls-tree -z` exited with termination by signal: a tree entry was not in the "
            "format Git documents");
  EXPECT_EQ(registry.session_count(), 0u);
  EXPECT_TRUE(no_child_left());
}

TEST(ListFolder, GitFindsTheFolderAndAnyOtherPathGetsTheLookupsAnswer) {
  GitRepo repo;
  // Read as a pattern, "we[i]rd" matches the folder "weird" and not itself, so the two folders
  // show which reading was used.
  repo.write("we[i]rd/y", "y\n");
  repo.write("weird/z", "z\n");
  repo.write("file", "f\n");
  repo.git({"add", "."});
  // Mode 160000 records a submodule. Its commit belongs to another repository, so the made-up id
  // is accepted.
  repo.git({"update-index", "--add", "--cacheinfo",
            "160000," + std::string(40, '1') + ",sub"});
  repo.commit_staged("one");
  const std::string root = trimmed(repo.git({"rev-parse", "HEAD^{tree}"}));
  // The tree without entries, written to the object store so that it can be listed.
  const std::string empty = trimmed(repo.git({"hash-object", "-t", "tree", "-w", "/dev/null"}));
  TreeSessionRegistry registry;
  const auto ctx = context_for(repo);

  // The folder name is no pattern: "weird" is not listed with it.
  auto literal = list_folder(ctx, registry, first_page(root, std::nullopt, "we[i]rd"));
  ASSERT_OK(literal);
  ASSERT_EQ(literal->entries.size(), 1u);
  EXPECT_EQ(literal->entries[0].path, "y");

  // An empty tree is a success with no entries, and must not be taken for a path that was not
  // found.
  auto nothing = list_folder(ctx, registry, first_page(empty));
  ASSERT_OK(nothing);
  EXPECT_TRUE(nothing->entries.empty());
  EXPECT_FALSE(nothing->next_cursor);

  expect_refused(list_folder(ctx, registry, first_page(root, std::nullopt, "nope")),
                 "\"nope\" is not in the reviewed snapshot of this repository", "missing");
  // A submodule has no tree in this repository to list, so it gets the same answer as a file.
  expect_refused(list_folder(ctx, registry, first_page(root, std::nullopt, "sub")),
                 "\"sub\" is a file in the reviewed snapshot, not a folder", "submodule");
  expect_refused(list_folder(ctx, registry, first_page(root, std::nullopt, "file/x")),
                 "\"file/x\" is not in the reviewed snapshot of this repository", "under a file");
  // A well-formed id that names no object: it passes the check on the request and fails only when
  // Git looks it up.
  expect_refused(list_folder(ctx, registry, first_page(std::string(40, '2'))),
                 "\"" + std::string(40, '2') + "\" does not name a tree in this repository",
                 "unknown tree");
  EXPECT_EQ(registry.session_count(), 0u);
  EXPECT_TRUE(no_child_left());
}

TEST(ListFolder, GitFailingAfterItsLastEntryFailsTheListing) {
  GitRepo repo;
  const std::string tree = flat_tree(repo, 3);
  // The real ls-tree prints all three entries, and only then does the script exit with 3.
  auto git = testing::ScriptedGit::listing_exiting(3);
  const auto ctx = git.context(repo.root());
  TreeSessionRegistry registry;
  // Two entries are delivered and the third is still to come, so the page succeeds before the exit
  // code can be known.
  auto page = list_folder(ctx, registry, first_page(tree, 2));
  ASSERT_OK(page);
  EXPECT_EQ(page->entries.size(), 2u);
  // One listing reaches the end on its second page, the other on its first. Both fail instead of
  // returning the entries they read, because the exit code shows that the list may be incomplete.
  for (const Result<FolderPage>& failed :
       {list_folder(ctx, registry, next_page(first_page(tree, 2), *page)),
        list_folder(ctx, registry, first_page(tree, 500))}) {
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().what_happened,
              "`git ls-tree -z --full-tree --end-of-options " + tree +
                  "` exited with exit code 3: the tree listing ended before Git finished writing it");
  }
  EXPECT_EQ(registry.session_count(), 0u);
  EXPECT_TRUE(no_child_left());
}

}  // namespace
}  // namespace vnt::engine::tree
