// The local share-tree commands through the real bridge program on a repository of real Git:
// folders of exactly one page and of more, a cursor used twice, the ninth listing of one
// repository ending its least recently used, a cancel from a second connection while a page
// is being served, a search cut at its page, and a manifest over a symbolic link and a gitlink.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "catalogued_bridge.h"

namespace vnt::bridge::testing {
namespace {

namespace fs = std::filesystem;
using ::vnt::testing::GitRepo;

constexpr std::string_view kMovedOn =
    "this folder listing has moved on or expired; reopen the folder to list it again";

// One commit of: "exact" with 200 files, "big" with 450, "hay" with 201 files whose names
// hold "needle", and "links" with a file, a symbolic link to it and a gitlink; through one
// fast-import, so no file is written one at a time.
std::string tree_commit(const GitRepo& repo) {
  std::string stream =
      "blob\nmark :1\ndata 2\nx\n\nblob\nmark :2\ndata 6\nREADME\n"
      "commit refs/heads/main\nmark :3\ncommitter T <t@example.com> 1700000000 +0000\n"
      "data 4\ntree\n";
  auto add = [&](std::string_view prefix, int i) {
    char number[8];
    std::snprintf(number, sizeof number, "%03d", i);
    stream += "M 100644 :1 ";
    stream += prefix;
    stream += number;
    stream += '\n';
  };
  for (int i = 0; i < 200; ++i) add("exact/f", i);
  for (int i = 0; i < 450; ++i) add("big/e", i);
  for (int i = 0; i < 201; ++i) add("hay/Needle-", i);
  stream += "M 100644 :1 links/README\nM 120000 :2 links/readme-link\n"
            "M 160000 " + std::string(40, '1') + " links/module\n\n";
  repo.git({"fast-import", "--quiet"}, stream);
  return line_of(repo.git({"rev-parse", "refs/heads/main"}));
}

std::string page_request(const std::string& commit, std::string_view dir,
                         std::string_view request_id, std::string_view extra = "") {
  return R"({"sourceOid":")" + commit + R"(","dir":")" + std::string(dir) + R"(","requestId":")" +
         std::string(request_id) + "\"" + std::string(extra) + "}";
}

class ShareBridgeTreeTest : public CataloguedBridgeTest {
 protected:
  explicit ShareBridgeTreeTest(BridgeOptions options = {})
      : CataloguedBridgeTest(std::move(options)) {}
  void SetUp() override {
    ASSERT_TRUE(bridge_.started()) << bridge_.failure();
    commit_ = tree_commit(repo_);
    id_ = catalogue(repo_);
  }

  IpcAnswer children(std::string_view dir, std::string_view request_id, std::string_view extra = "") {
    return bridge_.call("share_tree_children",
                        with_repo(id_, R"(,"orgId":"o1","request":)" +
                                           page_request(commit_, dir, request_id, extra)));
  }
  static std::size_t entries(const IpcAnswer& answer) {
    const json::Value& listed = member(answer.value, "entries");
    return listed.is_array() ? listed.as_array().size() : 0;
  }
  static std::string cursor_of(const IpcAnswer& answer) { return text_member(answer.value, "nextCursor"); }
  static std::string with_cursor(const std::string& cursor) {
    return R"(,"cursor":")" + cursor + "\"";
  }

  GitRepo repo_;
  std::string commit_;
  std::string id_;
};

TEST_F(ShareBridgeTreeTest, FoldersArePagedAndACursorServesOnce) {
  IpcAnswer exact = children("exact", "q-exact");
  ASSERT_TRUE(exact.ok) << exact.body;
  EXPECT_EQ(entries(exact), 200u);
  EXPECT_TRUE(member(exact.value, "nextCursor").is_null()) << "one whole page has no cursor";

  IpcAnswer first = children("big", "q-big");
  ASSERT_TRUE(first.ok) << first.body;
  EXPECT_EQ(entries(first), 200u);
  const std::string cursor = cursor_of(first);
  IpcAnswer second = children("big", "q-big", with_cursor(cursor));
  ASSERT_TRUE(second.ok) << second.body;
  EXPECT_EQ(entries(second), 200u);
  EXPECT_EQ(text_member(member(second.value, "entries").as_array()[0], "path"), "big/e200");
  IpcAnswer again = children("big", "q-big", with_cursor(cursor));
  ASSERT_FALSE(again.ok);
  EXPECT_EQ(text_member(again.value, "whatHappened"), kMovedOn);
  IpcAnswer last = children("big", "q-big", with_cursor(cursor_of(second)));
  ASSERT_TRUE(last.ok) << last.body;
  EXPECT_EQ(entries(last), 50u);
  EXPECT_TRUE(member(last.value, "nextCursor").is_null());
}

TEST_F(ShareBridgeTreeTest, TheNinthListingOfARepositoryEndsItsLeastRecentlyUsed) {
  std::vector<std::string> cursors;
  for (int i = 1; i <= 9; ++i) {
    IpcAnswer page = children("big", "q" + std::to_string(i), R"(,"limit":1)");
    ASSERT_TRUE(page.ok) << page.body;
    cursors.push_back(cursor_of(page));
  }
  IpcAnswer evicted = children("big", "q1", R"(,"limit":1)" + with_cursor(cursors[0]));
  EXPECT_EQ(text_member(evicted.value, "whatHappened"), kMovedOn) << evicted.body;
  IpcAnswer kept = children("big", "q2", R"(,"limit":1)" + with_cursor(cursors[1]));
  ASSERT_TRUE(kept.ok) << kept.body;
  EXPECT_EQ(text_member(member(kept.value, "entries").as_array()[0], "path"), "big/e001");
  EXPECT_EQ(bridge_.call("share_tree_cancel", R"({"requestId":"nobody"})").reply, "null");
}

TEST_F(ShareBridgeTreeTest, ASearchStopsAtItsPageAndAManifestListsLinksApart) {
  auto search = [&](std::string_view query) {
    return bridge_.call("share_tree_search",
                        with_repo(id_, R"(,"orgId":"","request":{"sourceOid":")" + commit_ +
                                           R"(","query":")" + std::string(query) + R"("})"));
  };
  IpcAnswer found = search("NEEDLE");
  ASSERT_TRUE(found.ok) << found.body;
  EXPECT_EQ(entries(found), 200u);
  EXPECT_EQ(member(found.value, "truncated").dump(), "true");
  EXPECT_EQ(member(found.value, "limit").dump(), "200");

  IpcAnswer manifest = bridge_.call(
      "share_preview_manifest",
      with_repo(id_, R"(,"orgId":"o1","request":{"sourceOid":")" + commit_ +
                         R"(","rules":[{"path":"links","kind":"include","isDir":true}]})"));
  ASSERT_TRUE(manifest.ok) << manifest.body;
  EXPECT_EQ(member(manifest.value, "fileCount").dump(), "2");
  EXPECT_EQ(member(manifest.value, "includedSymlinks").dump(), R"(["links/readme-link"])");
  EXPECT_EQ(member(manifest.value, "excludedGitlinks").dump(), R"(["links/module"])");
  EXPECT_EQ(member(manifest.value, "sampledPaths").dump(), R"(["links/README","links/readme-link"])");
  EXPECT_EQ(member(manifest.value, "truncated").dump(), "false");
}

// A Git whose folder listings start a second late, after leaving a mark: a page is then
// known to be in progress while the test acts.
class ShareBridgeSlowListingTest : public ShareBridgeTreeTest {
 protected:
  ShareBridgeSlowListingTest() : ShareBridgeTreeTest(options()) {}
  static fs::path bin() {
    static ::vnt::testing::TempDir dir;
    return dir.path();
  }
  static fs::path mark() { return bin() / "listing-started"; }
  static BridgeOptions options() {
    const fs::path git = bin() / "git";
    ::vnt::testing::write_file(
        git, "#!/bin/sh\ncase \" $* \" in\n  *\" ls-tree \"*\" -r \"*) ;;\n"
             "  *\" ls-tree \"*) : > '" + mark().string() + "'; sleep 1 ;;\nesac\n"
             "exec /usr/bin/git \"$@\"\n");
    ::chmod(git.c_str(), 0755);
    BridgeOptions out;
    out.extra_arguments = {"--git-candidate", git.string()};
    return out;
  }
};

TEST_F(ShareBridgeSlowListingTest, ACancelWhileAPageIsServedLetsThePageFinishAndEndsItsListing) {
  fs::remove(mark());
  auto page = std::async(std::launch::async, [&] { return children("big", "q-slow"); });
  ASSERT_TRUE(::vnt::testing::eventually([&] { return fs::exists(mark()); }));
  // Another connection, while the first one's page holds the listings.
  EXPECT_EQ(bridge_.call("share_tree_cancel", R"({"requestId":"q-slow"})").reply, "null");
  IpcAnswer served = page.get();
  ASSERT_TRUE(served.ok) << served.body;
  EXPECT_EQ(entries(served), 200u);
  IpcAnswer next = children("big", "q-slow", with_cursor(cursor_of(served)));
  EXPECT_EQ(text_member(next.value, "whatHappened"), kMovedOn) << next.body;
}

}  // namespace
}  // namespace vnt::bridge::testing
