// The local share tree walks on real repositories whose trees are written straight into the
// object store (names no work tree could hold among them), and the entry ids and digests
// against values computed here from their definition.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "vantorel/crypto/crypto.h"
#include "vantorel/share-engine/share_json.h"
#include "vantorel/testing/scripted_git.h"
#include "vantorel/testing/testing.h"

namespace vnt::share {
namespace {

using vnt::testing::GitRepo;

// Builds Git repositories out of nested entry lists and runs folder pages, path search, manifest
// previews and source snapshots against them. A list of nodes becomes a tree id, the tree becomes
// a commit, and that commit's id is the source the requests name. Listings and resolved sources
// live in a session registry that is passed to the calls, so a cursor from one page works only
// with the registry and the source it came from. Expected ids and digests are put together here
// byte by byte instead of with the functions under test, so that a change to the framing shows.
std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// ---------------------------------------------------------------------------------------
// Trees written with mktree: entries of a folder, each a blob, a sub-tree, a link or a
// gitlink.

struct Node {
  std::string mode;  // 100644, 120000, 160000 or 040000
  std::string name;  // raw bytes
  std::string contents;  // a blob's contents, a link's target
  // Read just for mode 040000; the other modes leave it empty.
  std::vector<Node> children;
  std::string commit;  // a gitlink's commit
};

// Files that do not care about their bytes share the default contents, and so a single blob. Tests
// that add up sizes pass their own.
Node file(std::string name, std::string contents = "x\n") {
  return {"100644", std::move(name), std::move(contents), {}, {}};
}
Node link(std::string name, std::string target) {
  return {"120000", std::move(name), std::move(target), {}, {}};
}
Node folder(std::string name, std::vector<Node> children) {
  return {"040000", std::move(name), {}, std::move(children), {}};
}
Node gitlink(std::string name, std::string commit) {
  return {"160000", std::move(name), {}, {}, std::move(commit)};
}
// Numbers are padded to five digits so that name order and number order agree: prefix `f` with a
// count of 200 gives `f00000` to `f00199`. Without the padding `f10` would sort before `f2`.
std::vector<Node> numbered_files(std::size_t count, std::string_view prefix) {
  std::vector<Node> files;
  char name[32];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "%05zu", i);
    files.push_back(file(std::string(prefix) + name));
  }
  return files;
}

// Blobs are written once per contents: most files of a fixture hold the same bytes.
std::string write_tree(const GitRepo& repo, const std::vector<Node>& nodes,
                       std::map<std::string, std::string>& blobs) {
  // Collects one record per entry in the form mktree reads: mode, type, object id, a tab, then the
  // name.
  std::string input;
  for (const Node& node : nodes) {
    std::string type = "blob", id;
    if (node.mode == "040000") {
      type = "tree";
      // A sub-tree is written before its parent's record, because that record needs the finished
      // id. The blob map is handed down, so equal contents in different folders are still stored
      // once.
      id = write_tree(repo, node.children, blobs);
    } else if (node.mode == "160000") {
      type = "commit";
      id = node.commit;
    } else {
      // An entry that is already known is left as it is, and its id is reused without starting
      // Git. The 450 files of the largest fixture folder thus need one hash-object run between
      // them.
      auto [known, added] = blobs.try_emplace(node.contents);
      if (added) known->second = trimmed(repo.git({"hash-object", "-w", "--stdin"}, node.contents));
      id = known->second;
    }
    input += node.mode + " " + type + " " + id + "\t" + node.name;
    // With `-z` the name ends at a NUL and is taken as raw bytes, which lets a tab or a byte 0xFF
    // be part of it. The NUL is appended as a character because a string literal holding just a
    // NUL would append nothing.
    input += '\0';
  }
  // mktree sorts the entries itself, so the nodes may be listed in any order.
  return trimmed(repo.git({"mktree", "-z"}, input));
}

std::string write_tree(const GitRepo& repo, const std::vector<Node>& nodes) {
  // The map starts empty for each tree. Known ids must not be carried to another repository, whose
  // object store may lack those blobs.
  std::map<std::string, std::string> blobs;
  return write_tree(repo, nodes, blobs);
}

std::string commit_tree(const GitRepo& repo, const std::string& tree) {
  // The commit has no parent and no ref points to it. Its id is enough to read it here, but a
  // fetch from another repository first needs a ref.
  return trimmed(repo.git({"commit-tree", tree, "-m", "snapshot"}));
}

engine::GitRepoContext context_for(const GitRepo& repo) { return {"git", repo.root(), false}; }

// The fixture: the names the walks must judge, nested shared and excluded folders, a link
// and a gitlink.
struct Fixture {
  GitRepo repo;
  std::string base;  // a commit for the gitlink to point at
  std::string commit;
  std::string tree;
  // Keeps listings open from one call to the next, so every fixture has its own. As it is declared
  // after the repository it is destroyed before it, while the repository its listings read still
  // exists.
  engine::tree::TreeSessionRegistry registry;

  Fixture() {
    // The base commit comes first because the gitlink below needs its id. Its own file,
    // `seed.txt`, is not in the fixture's tree.
    base = repo.commit("base", "seed.txt", "seed\n");
    // Twelve entries at the root. `aux`, `con`, `a:b` and `x.` are names Windows cannot hold,
    // `git~1` can stand for `.git` there, and two more hold a tab and a byte that is not UTF-8.
    // The file sizes matter to the manifest totals: `docs/guide.md` has 10 bytes, `docs/readme.md`
    // 5 and `app/main.c` 10.
    std::vector<Node> root = {
        file("README.md", "# readme\n"),
        file("ReadMe.txt", "hello\n"),
        file("a\tb"),
        file("f\xFFo"),
        file("a:b"),
        file("x."),
        folder("aux", {file("inside.txt")}),
        folder("git~1", {file("config")}),
        folder("app", {folder("con", {file("one.c"), file("two.c"), file("three.c")}),
                       file("main.c", "int main;\n")}),
        folder("docs", {file("readme.md", "12345"), file("guide.md", "1234567890"),
                        link("link", "readme.md"), gitlink("sub", base),
                        folder("private", {file("secret.txt", "s\n"), file("nul\x01.txt"),
                                           folder("keep", {file("kept.md", "kk")})})}),
        folder("two-hundred", numbered_files(200, "f")),
        folder("four-fifty", numbered_files(450, "g")),
    };
    tree = write_tree(repo, root);
    commit = commit_tree(repo, tree);
  }
  engine::GitRepoContext ctx() const { return context_for(repo); }
};

// Leaves the limit, the cursor and the rules unset, which asks for the first page at the default
// size. Without a folder the request means the root; that is not the same as an empty folder path,
// which is refused.
ShareTreeRequest page_request(const std::string& source, std::optional<std::string> dir = {}) {
  ShareTreeRequest request;
  request.source_oid = source;
  request.dir = std::move(dir);
  request.request_id = "page-1";
  return request;
}

// The closing `true` makes this a rule for a folder and what is below it. The rules for the single
// file `one.txt` in the caps test pass false.
vnt::ShareRule include_dir(std::string path) { return {std::move(path), vnt::ShareRuleKind::Include, true}; }
vnt::ShareRule exclude_dir(std::string path) { return {std::move(path), vnt::ShareRuleKind::Exclude, true}; }

// Looks up by display name, so a raw name with a tab is asked for in its escaped form. The pointer
// leads into the caller's vector and is good only until that page is replaced; null means no such
// entry.
const ShareTreeEntry* entry_named(const std::vector<ShareTreeEntry>& entries, std::string_view display) {
  for (const ShareTreeEntry& e : entries)
    if (e.display_name == display) return &e;
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Ids, display names, problems and the findings digest, from their definitions.

std::string be64(uint64_t n) {
  // Eight bytes, the highest first: 16 becomes seven zero bytes and then 0x10. The mask keeps one
  // byte per step.
  std::string out;
  for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((n >> shift) & 0xFF);
  return out;
}
std::string be32(uint32_t n) {
  // The four-byte counterpart, used by the findings digest: 5 becomes 00 00 00 05.
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((n >> shift) & 0xFF);
  return out;
}
std::string expected_entry_id(std::string_view tree, std::string_view path) {
  // Each of the three parts is preceded by its length in eight bytes. Without the lengths, parts
  // that join to the same text, such as `ab` with `c` and `a` with `bc`, would get the same
  // digest. Of the 64 hex digits the first 32 are kept.
  std::string input;
  for (std::string_view part : {std::string_view("share-tree-entry"), tree, path})
    input += be64(part.size()) + std::string(part);
  return crypto::sha256_hex(input).substr(0, 32);
}

TEST(ShareTreeEntries, IdsAreTheFramedDigestOfTagTreeAndPath) {
  const std::string tree = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";
  const std::string other = "9bc8a1f3d24a49c1a1ab39e8f0f3b4a1d5e6c7f8";
  // The path goes into the digest as raw bytes, so a byte that is not UTF-8, a tab and the empty
  // path all have an id.
  for (std::string_view path : {"src/a.txt", "f\xFFo", "a\tb", ""})
    EXPECT_EQ(share_tree_entry_id(tree, path), expected_entry_id(tree, path)) << path;
  // Nothing is normalized before hashing. Another tree, a trailing slash and the same tree id in
  // capitals each give an id of their own, so callers must pass one consistent spelling.
  std::set<std::string> ids = {share_tree_entry_id(tree, "src"), share_tree_entry_id(other, "src"),
                               share_tree_entry_id(tree, "src/"),
                               share_tree_entry_id("4B825DC642CB6EB9A060E54BF8D69288FBEE4904", "src")};
  EXPECT_EQ(ids.size(), 4u);
}

TEST(ShareTreeEntries, PathsAreJudgedByTheRuleChecks) {
  // A row without a problem is a path that can be shared. `InvalidUtf8` covers more than bad
  // bytes: an empty path, a doubled slash, a `..` part and a leading slash get it too. The path
  // with an embedded NUL is built with its length, as it would otherwise end after `a`.
  struct Case {
    std::string path;
    std::optional<SharePathProblem> problem;
    std::string display;
  } cases[] = {
      {"src/a.txt", std::nullopt, "src/a.txt"},
      {"a\tb", SharePathProblem::ControlCharacter, "a\\x09b"},
      {std::string("a\0b", 3), SharePathProblem::ControlCharacter, "a\\x00b"},
      {"f\xFFo", SharePathProblem::InvalidUtf8, "f\\xFFo"},
      {"\xC3", SharePathProblem::InvalidUtf8, "\\xC3"},
      {"docs/con", SharePathProblem::WindowsIncompatibleName, "docs/con"},
      {"AUX", SharePathProblem::WindowsIncompatibleName, "AUX"},
      {"a:b", SharePathProblem::WindowsIncompatibleName, "a:b"},
      {"x.", SharePathProblem::WindowsIncompatibleName, "x."},
      {"a\\b", SharePathProblem::WindowsIncompatibleName, "a\\b"},
      {"a/", SharePathProblem::WindowsIncompatibleName, "a/"},
      {"git~1", SharePathProblem::ProtectedGitAlias, "git~1"},
      {"sub/.GIT", SharePathProblem::ProtectedGitAlias, "sub/.GIT"},
      {"", SharePathProblem::InvalidUtf8, ""},
      {"a//b", SharePathProblem::InvalidUtf8, "a//b"},
      {"a/../b", SharePathProblem::InvalidUtf8, "a/../b"},
      {"/abs", SharePathProblem::InvalidUtf8, "/abs"},
  };
  const std::vector<vnt::ShareRule> rules = {include_dir("docs")};
  for (const Case& c : cases) {
    auto judged = share_path_problem(c.path);
    if (c.problem) {
      ASSERT_FALSE(judged) << c.display;
      EXPECT_EQ(judged.error(), *c.problem) << c.display;
    } else {
      EXPECT_EQ(judged.value(), c.path);
    }
    // A backslash that is already in the path is not escaped: `a\b` is shown unchanged. A display
    // name therefore cannot be turned back into a path with certainty; the entry id identifies the
    // entry.
    EXPECT_EQ(share_display_name(c.path), c.display);
    ShareTreeEntry entry = share_tree_entry("t", c.path, c.path, ShareTreeEntryKind::File, rules);
    EXPECT_EQ(entry.selectable, !c.problem) << c.display;
    EXPECT_EQ(entry.selection_disabled_reason, c.problem) << c.display;
    // A path with a problem is withheld altogether, so what remains to a client is the display
    // name and the id.
    EXPECT_EQ(entry.path.has_value(), !c.problem) << c.display;
    EXPECT_EQ(entry.path_encoding,
              c.problem ? SharePathEncoding::Unprojectable : SharePathEncoding::Utf8);
    EXPECT_EQ(entry.child_count, std::nullopt);
  }
  // Display names escape each byte of a control character beyond ASCII too.
  EXPECT_EQ(share_display_name("n\xC2\x85l"), "n\\xC2\\x85l");
  // A rule naming a path with a problem changes nothing: it is not shared.
  EXPECT_EQ(share_tree_entry("t", "docs/a\tb", "a\tb", ShareTreeEntryKind::File, rules).state,
            ShareRuleState::NotShared);
  // The same path is asked about twice. The include of `docs` is what shares it, by inheritance,
  // and with no rules it is not shared. This gives the case above its meaning: there the same rule
  // applies and the tab alone prevents sharing.
  EXPECT_EQ(share_tree_entry("t", "docs/ok", "ok", ShareTreeEntryKind::File, rules).state,
            ShareRuleState::SharedInherited);
  EXPECT_EQ(share_tree_entry("t", "docs/ok", "ok", ShareTreeEntryKind::File, {}).state,
            ShareRuleState::NotShared);
}

TEST(ShareTreeEntries, FindingsDigestFramesTheThreeTexts) {
  // The tag is closed by a NUL, appended as a character because a NUL inside the literal would end
  // the string early. A count of findings comes next, so even an empty list has a digest of its
  // own.
  const std::string tag = std::string("vantorel.share-findings.v1") + '\0';
  EXPECT_EQ(share_findings_digest({}), crypto::sha256_hex(tag + be32(0)));
  ShareScanFinding a{"a.env", ShareFindingCategory::KnownSecret, "aws", "d1"};
  ShareScanFinding b{"b.pem", ShareFindingCategory::HighEntropy, "pem", "d2",
                     ShareFindingDisposition::Advisory, true};
  const std::vector<ShareScanFinding> two = {a, b};
  // Worked out in full: the count 2, then for each finding three texts, each after its length in
  // four bytes, as in 5 and `a.env`, 3 and `aws`, 2 and `d1`. The category, the disposition and
  // the flag given to the second finding do not appear.
  EXPECT_EQ(share_findings_digest(two),
            crypto::sha256_hex(tag + be32(2) + be32(5) + "a.env" + be32(3) + "aws" + be32(2) +
                               "d1" + be32(5) + "b.pem" + be32(3) + "pem" + be32(2) + "d2"));
  // The digest depends on order, so equal sets of findings agree only when they are listed in the
  // same sequence.
  const std::vector<ShareScanFinding> swapped = {b, a};
  EXPECT_NE(share_findings_digest(swapped), share_findings_digest(two));
  // Changes just the members that are not framed. The digest has to stay the same, which means it
  // cannot be used to notice a finding that moved to another category or disposition.
  ShareScanFinding recategorized = a;
  recategorized.category = ShareFindingCategory::Unscannable;
  recategorized.disposition = ShareFindingDisposition::Advisory;
  const std::vector<ShareScanFinding> changed = {recategorized, b};
  EXPECT_EQ(share_findings_digest(changed), share_findings_digest(two));
}

// ---------------------------------------------------------------------------------------
// Folder pages

TEST(ShareTreeChildren, TheRootListsBareNamesWithTheirProblems) {
  Fixture f;
  auto page = list_share_tree_children(f.ctx(), f.registry, "", page_request(f.commit));
  ASSERT_TRUE(page) << page.error().what_happened;
  EXPECT_EQ(page->tree_oid, f.tree);
  // Twelve entries fit well within the default page of 200, so no cursor is handed out.
  EXPECT_EQ(page->next_cursor, std::nullopt);
  ASSERT_EQ(page->entries.size(), 12u);

  const ShareTreeEntry* tab = entry_named(page->entries, "a\\x09b");
  ASSERT_NE(tab, nullptr);
  // Fixes the whole JSON text, with key order and nulls. `path` and `childCount` are written as
  // null, not left out. In the raw string the display name has two backslashes, which is how JSON
  // writes the single one in the name.
  EXPECT_EQ(to_ipc_json(*tab),
            R"({"entryId":")" + expected_entry_id(f.tree, "a\tb") +
                R"(","path":null,"displayName":"a\\x09b","pathEncoding":"unprojectable",)"
                R"("selectable":false,"selectionDisabledReason":"control-character",)"
                R"("kind":"file","state":"not-shared","childCount":null})");
  const ShareTreeEntry* bytes = entry_named(page->entries, "f\\xFFo");
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes->selection_disabled_reason, SharePathProblem::InvalidUtf8);
  // The id comes from the raw name with its 0xFF byte, not from the escaped text that is
  // displayed.
  EXPECT_EQ(bytes->entry_id, expected_entry_id(f.tree, "f\xFFo"));
  EXPECT_EQ(entry_named(page->entries, "aux")->selection_disabled_reason,
            SharePathProblem::WindowsIncompatibleName);
  EXPECT_EQ(entry_named(page->entries, "aux")->kind, ShareTreeEntryKind::Dir);
  EXPECT_EQ(entry_named(page->entries, "git~1")->selection_disabled_reason,
            SharePathProblem::ProtectedGitAlias);
  EXPECT_EQ(entry_named(page->entries, "a:b")->selection_disabled_reason,
            SharePathProblem::WindowsIncompatibleName);
  EXPECT_EQ(entry_named(page->entries, "x.")->selection_disabled_reason,
            SharePathProblem::WindowsIncompatibleName);
  const ShareTreeEntry* readme = entry_named(page->entries, "README.md");
  EXPECT_EQ(readme->path, "README.md");
  EXPECT_TRUE(readme->selectable);
  // No rules: nothing is shared.
  for (const ShareTreeEntry& e : page->entries) EXPECT_EQ(e.state, ShareRuleState::NotShared);
}

TEST(ShareTreeChildren, AFolderGivesFullPathsAndItsRuleStates) {
  Fixture f;
  // A trailing slash is accepted for the folder to list, though `a/` is refused as the path of an
  // entry. The paths below show that it leaves no doubled slash behind.
  ShareTreeRequest request = page_request(f.commit, "docs/");
  // Three nested rules that switch sharing on, off and on again, so that each level of the walk
  // has a different state to show.
  request.rules = {include_dir("docs"), exclude_dir("docs/private"), include_dir("docs/private/keep")};
  auto page = list_share_tree_children(f.ctx(), f.registry, "acct", request);
  ASSERT_TRUE(page) << page.error().what_happened;
  std::vector<std::string> paths;
  for (const ShareTreeEntry& e : page->entries) paths.push_back(e.path.value_or("-"));
  EXPECT_EQ(paths, (std::vector<std::string>{"docs/guide.md", "docs/link", "docs/private",
                                             "docs/readme.md", "docs/sub"}));
  // `private` is excluded itself but holds an included folder, so it is partial, not simply
  // unshared.
  EXPECT_EQ(entry_named(page->entries, "private")->state, ShareRuleState::Partial);
  EXPECT_EQ(entry_named(page->entries, "readme.md")->state, ShareRuleState::SharedInherited);
  EXPECT_EQ(entry_named(page->entries, "link")->kind, ShareTreeEntryKind::Symlink);
  EXPECT_EQ(entry_named(page->entries, "sub")->kind, ShareTreeEntryKind::Gitlink);

  request.dir = "docs/private";
  page = list_share_tree_children(f.ctx(), f.registry, "acct", request);
  ASSERT_TRUE(page);
  EXPECT_EQ(entry_named(page->entries, "secret.txt")->state, ShareRuleState::NotShared);
  // `keep` is explicit because a rule names it. `secret.txt` beside it falls under the exclude of
  // its folder.
  EXPECT_EQ(entry_named(page->entries, "keep")->state, ShareRuleState::SharedExplicit);

  // At the root, the shared folder holding an exclude is partial.
  request.dir.reset();
  page = list_share_tree_children(f.ctx(), f.registry, "acct", request);
  ASSERT_TRUE(page);
  EXPECT_EQ(entry_named(page->entries, "docs")->state, ShareRuleState::Partial);
  // No rule concerns `app`, so the rules on `docs` must not affect it.
  EXPECT_EQ(entry_named(page->entries, "app")->state, ShareRuleState::NotShared);
}

TEST(ShareTreeChildren, RefusalsComeBeforeAnythingIsListed) {
  Fixture f;
  struct Case {
    std::string name;
    ShareTreeRequest request;
    std::string code;
    std::string what_happened;  // a prefix
  };
  const std::string pinned = "a tree read has to name an object id, so it stays pinned to one "
                             "reviewed snapshot";
  // Starts each case from a valid request and changes one thing, so the refusal can be put down to
  // that change.
  auto with = [&](auto change) {
    ShareTreeRequest r = page_request(f.commit);
    change(r);
    return r;
  };
  // Where several rules are bad the first in list order is reported: `a:b`, not `x.`. The folder
  // `app/con` exists in the tree and is still refused, because its path is judged first. The empty
  // text for the contradictory rules matches any message, so only the code is checked there.
  std::vector<Case> cases = {
      {"HEAD", with([](auto& r) { r.source_oid = "HEAD"; }), "VNT-OPERATION-0002", pinned},
      {"39 digits", with([&](auto& r) { r.source_oid = f.commit.substr(0, 39); }),
       "VNT-OPERATION-0002", pinned},
      {"an empty folder path", with([](auto& r) { r.dir = ""; }), "VNT-SHARE-0001", "\"\""},
      {"a folder path that is no share path", with([](auto& r) { r.dir = "app/con"; }),
       "VNT-SHARE-0001", "\"app/con\" was rejected: "},
      {"a limit of 0", with([](auto& r) { r.limit = 0; }), "VNT-OPERATION-0002",
       "a folder listing page has to ask for at least one entry"},
      {"a rule path that cannot be shared",
       with([](auto& r) { r.rules = {include_dir("docs"), include_dir("a:b"), include_dir("x.")}; }),
       "VNT-SHARE-0001", "\"a:b\""},
      {"one path both included and excluded",
       with([](auto& r) { r.rules = {include_dir("docs"), exclude_dir("docs")}; }),
       "VNT-SHARE-0002", ""},
      {"a file listed as a folder", with([](auto& r) { r.dir = "README.md"; }),
       "VNT-OPERATION-0002", "\"README.md\" is a file in the reviewed snapshot, not a folder"},
      {"a missing folder", with([](auto& r) { r.dir = "nowhere"; }), "VNT-OPERATION-0002",
       "\"nowhere\" is not in the reviewed snapshot of this repository"},
  };
  for (const Case& c : cases) {
    auto page = list_share_tree_children(f.ctx(), f.registry, "", c.request);
    ASSERT_FALSE(page) << c.name;
    EXPECT_EQ(page.error().code, c.code) << c.name << ": " << page.error().what_happened;
    EXPECT_TRUE(page.error().what_happened.starts_with(c.what_happened))
        << c.name << ": " << page.error().what_happened;
  }
  // All cases share one registry. A zero here shows that no refusal, not even one found while
  // looking up the folder, left a listing open.
  EXPECT_EQ(f.registry.session_count(), 0u);
}

TEST(ShareTreeChildren, PagesHoldTwoHundredByDefaultAndFiveHundredAtMost) {
  Fixture f;
  struct Case {
    std::string folder;
    std::optional<uint32_t> limit;
    // Expected size of each page in order. 450 entries at the default give 200, 200 and 50. A
    // limit of 449 leaves one entry for a second page, while exactly 200 entries give one full
    // page and no empty one after it.
    std::vector<std::size_t> pages;
  } cases[] = {
      {"two-hundred", std::nullopt, {200}},
      {"four-fifty", std::nullopt, {200, 200, 50}},
      {"four-fifty", 10000, {450}},
      {"four-fifty", 449, {449, 1}},
  };
  for (const Case& c : cases) {
    ShareTreeRequest request = page_request(f.commit, c.folder);
    request.limit = c.limit;
    std::vector<std::size_t> sizes;
    // Gathers the ids across pages. If it ends up as large as the page sizes added together, no
    // entry was given twice.
    std::set<std::string> ids;
    for (;;) {
      auto page = list_share_tree_children(f.ctx(), f.registry, "", request);
      ASSERT_TRUE(page) << page.error().what_happened;
      sizes.push_back(page->entries.size());
      for (const ShareTreeEntry& e : page->entries) ids.insert(e.entry_id);
      if (!page->next_cursor) break;
      // Only the cursor changes between pages; the source, the folder and the limit stay as they
      // were when the listing was opened.
      request.cursor = page->next_cursor;
    }
    EXPECT_EQ(sizes, c.pages) << c.folder;
    std::size_t total = 0;
    for (std::size_t n : c.pages) total += n;
    EXPECT_EQ(ids.size(), total) << c.folder;
  }
}

TEST(ShareTreeChildren, ACursorContinuesOnlyUnderTheSourceItWasOpenedFor) {
  Fixture f;
  ShareTreeRequest request = page_request(f.commit, "four-fifty");
  auto first = list_share_tree_children(f.ctx(), f.registry, "", request);
  ASSERT_TRUE(first) << first.error().what_happened;
  ASSERT_TRUE(first->next_cursor);
  request.cursor = first->next_cursor;

  // Another message gives another commit id for the very same tree. The cursor is refused there
  // too, so it is bound to the source as it was named and not to the tree behind it.
  const std::string same_tree = trimmed(f.repo.git({"commit-tree", f.tree, "-m", "again"}));
  const std::string other_tree = f.base;
  for (const std::string& source : {same_tree, other_tree, f.tree, std::string("HEAD")}) {
    // Works on a copy, so that the request with its valid cursor can be used again below. `HEAD`
    // gets the message about the listing and not the one about object ids, which shows that the
    // cursor is checked first.
    ShareTreeRequest elsewhere = request;
    elsewhere.source_oid = source;
    auto refused = list_share_tree_children(f.ctx(), f.registry, "", elsewhere);
    ASSERT_FALSE(refused) << source;
    EXPECT_EQ(refused.error().what_happened,
              "this folder listing has moved on or expired; reopen the folder to list it again")
        << source;
  }

  // The listing's own Git child serves the rest: no Git has to start for it.
  engine::GitRepoContext no_git = f.ctx();
  no_git.git_executable = f.repo.root() / "no-such-git";
  auto next = list_share_tree_children(no_git, f.registry, "", request);
  ASSERT_TRUE(next) << next.error().what_happened;
  EXPECT_EQ(next->tree_oid, f.tree);
  // The second 200 of the 450 entries. The four refusals before it did not use up the cursor or
  // close the listing.
  EXPECT_EQ(next->entries.size(), 200u);
}

// The runs that asked Git which tree a source names.
std::size_t tree_resolutions(const vnt::testing::ScriptedGit& git) {
  // Looks at the first and last argument of each recorded run, so other rev-parse calls are not
  // counted.
  std::size_t count = 0;
  for (const std::vector<std::string>& call : git.calls())
    if (!call.empty() && call.front() == "rev-parse" && call.back().ends_with("^{tree}")) ++count;
  return count;
}

TEST(ShareTreeChildren, ASourceIsResolvedOncePerRepositoryAndOnlyOnceItResolves) {
  Fixture f;
  const vnt::testing::ScriptedGit git;
  engine::GitRepoContext recorded = f.ctx();
  // Puts the recording program in Git's place. The listing still has to succeed through it, and
  // its calls can be counted afterwards.
  recorded.git_executable = git.program();
  ShareTreeRequest request = page_request(f.commit, "docs");
  auto first = list_share_tree_children(recorded, f.registry, "", request);
  ASSERT_TRUE(first) << first.error().what_happened;
  EXPECT_EQ(tree_resolutions(git), 1u);

  // Another folder's first page and a search of the same source start no resolution.
  request.dir = "app";
  request.request_id = "page-2";
  auto second = list_share_tree_children(recorded, f.registry, "", request);
  ASSERT_TRUE(second) << second.error().what_happened;
  EXPECT_EQ(second->tree_oid, f.tree);
  // The search has no folder or cursor, yet finds the resolved tree through the same registry. The
  // count stays at 1 after two folder pages and one search.
  auto found = search_share_tree(recorded, f.registry, {f.commit, "readme", std::nullopt, {}});
  ASSERT_TRUE(found) << found.error().what_happened;
  EXPECT_EQ(found->tree_oid, f.tree);
  EXPECT_EQ(tree_resolutions(git), 1u);

  // A repository that lacks the commit is asked, and refuses it, until the commit arrives.
  GitRepo other;
  other.commit("other", "o.txt", "o\n");
  // Uses the same registry, which already knows the commit's tree from the first repository. That
  // answer must not serve here, or a repository without the commit would seem to have it.
  const engine::GitRepoContext elsewhere = context_for(other);
  // The second attempt shows that the first refusal was handled without leaving a wrong answer
  // behind for this repository.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto refused = list_share_tree_children(elsewhere, f.registry, "", page_request(f.commit));
    ASSERT_FALSE(refused) << attempt;
    EXPECT_EQ(refused.error().what_happened,
              "\"" + f.commit + "\" does not name a tree in this repository");
  }
  // The snapshot commit has no ref, so one is made for the fetch to name. After the fetch the
  // request that was refused succeeds with the same registry, so a refusal is not remembered.
  f.repo.git({"update-ref", "refs/heads/snapshot", f.commit});
  other.git({"fetch", "-q", f.repo.root().string(), "refs/heads/snapshot"});
  auto arrived = list_share_tree_children(elsewhere, f.registry, "", page_request(f.commit));
  ASSERT_TRUE(arrived) << arrived.error().what_happened;
  EXPECT_EQ(arrived->tree_oid, f.tree);
}

// The pid of every child process of this test, running or waiting to be reaped.
std::set<int> child_pids() {
  std::set<int> pids;
  // Reads Linux's process files. If they cannot be opened the set stays empty, and a caller finds
  // no children.
  DIR* proc = ::opendir("/proc");
  if (!proc) return pids;
  while (dirent* d = ::readdir(proc)) {
    if (d->d_name[0] < '0' || d->d_name[0] > '9') continue;
    std::ifstream stat(std::string("/proc/") + d->d_name + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may itself contain spaces or a closing one, so
    // the last `)` is the only sure mark. From `42 (git) S 17` two characters on, the rest reads
    // `S 17`: the state, then the parent's pid.
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    int ppid = 0;
    rest >> state >> ppid;
    if (ppid == ::getpid()) pids.insert(std::atoi(d->d_name));
  }
  ::closedir(proc);
  return pids;
}

bool process_exists(int pid) {
  // An ended process keeps its entry until its parent has waited for it. False therefore means
  // ended and reaped, not just ended.
  struct stat info;
  return ::stat(("/proc/" + std::to_string(pid)).c_str(), &info) == 0;
}

TEST(ShareTreeChildren, ACancelledListingEndsAndReapsItsGitChild) {
  Fixture f;
  // Children that were there already are noted first, so the set built below holds just those the
  // listing started.
  const std::set<int> before = child_pids();
  ShareTreeRequest request = page_request(f.commit, "four-fifty");
  request.request_id = "wizard-7";
  auto first = list_share_tree_children(f.ctx(), f.registry, "acct", request);
  ASSERT_TRUE(first) << first.error().what_happened;
  ASSERT_TRUE(first->next_cursor);
  std::set<int> listing;
  for (int pid : child_pids())
    if (!before.contains(pid)) listing.insert(pid);
  ASSERT_EQ(listing.size(), 1u) << "the half-read listing keeps its Git child";

  std::size_t cancelled = 0;
  // Cancels from another thread, as a caller would while the listing belongs to someone else. The
  // join has to come before `cancelled` is read, since both threads use that variable without a
  // lock.
  std::thread other([&] { cancelled = f.registry.cancel_request("wizard-7"); });
  other.join();
  EXPECT_EQ(cancelled, 1u);
  // Checked at once, with no waiting or retry: the child must be gone by the time the cancellation
  // returns.
  EXPECT_FALSE(process_exists(*listing.begin()));

  // The cursor handed out before the cancellation is now worthless and gets the same answer as one
  // that expired.
  request.cursor = first->next_cursor;
  auto next = list_share_tree_children(f.ctx(), f.registry, "acct", request);
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error().what_happened,
            "this folder listing has moved on or expired; reopen the folder to list it again");
}

// ---------------------------------------------------------------------------------------
// Search

TEST(ShareTreeSearch, FindsPathsWithLettersFoldedUpToTheLimit) {
  Fixture f;
  // `limit_in_force` is the limit the answer reports: none gives 200, 0 is raised to 1, 1000 is
  // lowered to 200. Three hits at a limit of 3 are complete, and the same three at 2 are
  // truncated, so truncation needs a further hit and not merely a full list.
  struct Case {
    std::string query;
    std::optional<uint32_t> limit;
    std::vector<std::string> displays;
    uint32_t limit_in_force;
    bool truncated;
  } cases[] = {
      {"README", std::nullopt, {"README.md", "ReadMe.txt", "docs/readme.md"}, 200, false},
      {"readme", 3, {"README.md", "ReadMe.txt", "docs/readme.md"}, 3, false},
      {"readme", 2, {"README.md", "ReadMe.txt"}, 2, true},
      {"readme", 0, {"README.md"}, 1, true},
      {"\tb", 1000, {"a\\x09b"}, 200, false},
      {"PRIVATE/KEEP", std::nullopt, {"docs/private/keep", "docs/private/keep/kept.md"}, 200, false},
  };
  for (const Case& c : cases) {
    ShareTreeSearchRequest request{f.commit, c.query, c.limit, {include_dir("docs")}};
    auto found = search_share_tree(f.ctx(), f.registry, request);
    ASSERT_TRUE(found) << c.query << ": " << found.error().what_happened;
    std::vector<std::string> displays;
    // Display names are compared although the query is matched against the path: a query with a
    // real tab finds the entry shown as `a\x09b`. `PRIVATE/KEEP` matches across a slash, so both
    // the folder and the file in it are found.
    for (const ShareTreeEntry& e : found->entries) displays.push_back(e.display_name);
    EXPECT_EQ(displays, c.displays) << c.query;
    EXPECT_EQ(found->limit, c.limit_in_force) << c.query;
    EXPECT_EQ(found->truncated, c.truncated) << c.query;
    EXPECT_EQ(found->tree_oid, f.tree);
  }
  auto hit = search_share_tree(f.ctx(), f.registry, {f.commit, "docs/readme", {}, {include_dir("docs")}});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->entries.at(0).state, ShareRuleState::SharedInherited);
  // The id is made from the full path below the root, as on a folder page, so the same entry can
  // be recognized in both.
  EXPECT_EQ(hit->entries.at(0).entry_id, expected_entry_id(f.tree, "docs/readme.md"));

  auto empty = search_share_tree(f.ctx(), f.registry, {f.commit, "", {}, {}});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().what_happened, "a search needs something to look for");
  // A bad rule stops the search, even though the rules do not decide which paths match.
  auto refused = search_share_tree(f.ctx(), f.registry, {f.commit, "a", {}, {include_dir("con")}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "VNT-SHARE-0001");
}

// ---------------------------------------------------------------------------------------
// Manifest

ShareManifestPreview manifest_of(Fixture& f, std::vector<vnt::ShareRule> rules,
                                 std::optional<uint32_t> sample = {}) {
  auto manifest = preview_share_manifest(f.ctx(), f.registry, {f.commit, std::move(rules), sample});
  // An expectation, because gtest's assertions cannot be used in a function that returns a value.
  // After a failure the caller gets an empty preview, and its own checks then fail as well.
  EXPECT_TRUE(manifest) << manifest.error().code << " " << manifest.error().what_happened;
  return manifest ? *manifest : ShareManifestPreview{};
}

TEST(ShareTreeManifest, CountsWhatTheRulesIncludeAndListsWhatBlocksIt) {
  Fixture f;
  const std::vector<vnt::ShareRule> rules = {include_dir("docs"), exclude_dir("docs/private"),
                                             include_dir("app")};
  ShareManifestPreview m = manifest_of(f, rules);
  EXPECT_EQ(m.source_oid, f.commit);
  EXPECT_EQ(m.tree_oid, f.tree);
  // The preview carries the digest of the compiled rules, so it can be matched with a rule set
  // compiled elsewhere.
  EXPECT_EQ(m.canonical_digest, share_rules::compile_rule_set(rules)->digest);
  // docs: guide.md (10 bytes), link (9), readme.md (5); app: main.c (10). Nothing under
  // docs/private, nor under app/con.
  EXPECT_EQ(m.file_count, 4u);
  // 10 + 9 + 5 + 10 = 34. The link counts with the length of its target, `readme.md`, not with the
  // size of the file it points to.
  EXPECT_EQ(m.total_bytes_approx, 34u);
  EXPECT_EQ(m.sampled_paths,
            (std::vector<std::string>{"app/main.c", "docs/guide.md", "docs/link", "docs/readme.md"}));
  // A link is counted as a file and listed here as well. A gitlink is listed but has no part in
  // the count, the bytes or the sample.
  EXPECT_EQ(m.included_symlinks, (std::vector<std::string>{"docs/link"}));
  EXPECT_EQ(m.excluded_gitlinks, (std::vector<std::string>{"docs/sub"}));
  // The folder `app/con` blocks as a whole: its three files are neither counted nor listed one by
  // one. The bad name under `docs/private` is absent because that folder is excluded.
  ASSERT_EQ(m.blocking_paths.size(), 1u);
  EXPECT_EQ(m.blocking_paths[0],
            (ShareBlockingPath{expected_entry_id(f.tree, "app/con"), "app/con",
                               SharePathProblem::WindowsIncompatibleName}));
  EXPECT_FALSE(m.truncated);
  EXPECT_EQ(m.scan_findings, std::vector<ShareScanFinding>{});
  EXPECT_EQ(m.findings_digest, share_findings_digest({}));
  // Other rules give the same findings digest, because a preview has no findings to frame and the
  // rules do not enter into it.
  EXPECT_EQ(manifest_of(f, {include_dir("app")}).findings_digest, m.findings_digest);

  // A folder included inside an excluded one counts only itself.
  ShareManifestPreview kept =
      manifest_of(f, {include_dir("docs"), exclude_dir("docs/private"), include_dir("docs/private/keep")});
  // The three files directly in `docs` and `kept.md`. `secret.txt` stays out, although the walk
  // has to pass through its folder to reach `keep`.
  EXPECT_EQ(kept.file_count, 4u);
  EXPECT_EQ(kept.sampled_paths, (std::vector<std::string>{"docs/guide.md", "docs/link",
                                                          "docs/private/keep/kept.md",
                                                          "docs/readme.md"}));
}

TEST(ShareTreeManifest, ProblemsComeBeforeRulesAndSkippedFoldersHideTheirContents) {
  Fixture f;
  // A problem path inside a shared folder blocks, before any rule is looked at; the same
  // under an excluded folder is never reached (the first test excludes docs/private).
  ShareManifestPreview open = manifest_of(f, {include_dir("docs")});
  ASSERT_EQ(open.blocking_paths.size(), 1u);
  EXPECT_EQ(open.blocking_paths[0].entry_id, expected_entry_id(f.tree, "docs/private/nul\x01.txt"));
  // `guide.md`, `link`, `readme.md`, `secret.txt` and `kept.md`. The blocking file itself is not
  // counted.
  EXPECT_EQ(open.file_count, 5u);
  ShareManifestPreview with_private = manifest_of(f, {include_dir("docs/private")});
  ASSERT_EQ(with_private.blocking_paths.size(), 1u);
  EXPECT_EQ(with_private.blocking_paths[0].display_name, "docs/private/nul\\x01.txt");
  EXPECT_EQ(with_private.blocking_paths[0].reason, SharePathProblem::ControlCharacter);
  EXPECT_EQ(with_private.file_count, 2u);

  // Excludes alone include nothing, and nothing is walked.
  ShareManifestPreview none = manifest_of(f, {exclude_dir("docs")});
  EXPECT_EQ(none.file_count, 0u);
  EXPECT_TRUE(none.blocking_paths.empty());
  EXPECT_EQ(none.total_bytes_approx, 0u);

  auto empty = preview_share_manifest(f.ctx(), f.registry, {f.commit, {}, std::nullopt});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().code, "VNT-SHARE-0005");
  auto unpinned = preview_share_manifest(f.ctx(), f.registry, {"main", {include_dir("docs")}, {}});
  ASSERT_FALSE(unpinned);
  EXPECT_EQ(unpinned.error().code, "VNT-OPERATION-0002");
}

TEST(ShareTreeManifest, ListsStopAtTheirCaps) {
  GitRepo repo;
  std::vector<Node> bad;
  char name[32];
  // 101 names that end in a dot, `x000.` to `x100.`: one more than the list of blocking paths
  // holds.
  for (int i = 0; i < 101; ++i) {
    std::snprintf(name, sizeof name, "x%03d.", i);
    bad.push_back(file(name));
  }
  const std::string tree = write_tree(
      repo, {folder("bad", bad), folder("many", numbered_files(1001, "m")), file("one.txt")});
  const std::string commit = commit_tree(repo, tree);
  engine::tree::TreeSessionRegistry registry;
  auto manifest = [&](std::vector<vnt::ShareRule> rules, std::optional<uint32_t> sample) {
    return preview_share_manifest(context_for(repo), registry, {commit, std::move(rules), sample})
        .value();
  };
  ShareManifestPreview blocked = manifest({include_dir("bad")}, std::nullopt);
  // The list stops at 100 and the preview says it was cut. The 101st path must not turn up as a
  // shared file instead, hence the count of zero.
  EXPECT_EQ(blocked.blocking_paths.size(), 100u);
  EXPECT_TRUE(blocked.truncated);
  EXPECT_EQ(blocked.file_count, 0u);

  ShareManifestPreview sampled = manifest({include_dir("many")}, 5000);
  // The cap applies to the sample and not to the count: all 1001 files are counted, while a
  // request for 5000 samples yields 1000.
  EXPECT_EQ(sampled.file_count, 1001u);
  EXPECT_EQ(sampled.sampled_paths.size(), 1000u);
  EXPECT_TRUE(sampled.truncated);
  ShareManifestPreview by_default = manifest({include_dir("many")}, std::nullopt);
  EXPECT_EQ(by_default.sampled_paths.size(), 200u);

  ShareManifestPreview unsampled = manifest({{"one.txt", vnt::ShareRuleKind::Include, false}}, 0);
  EXPECT_EQ(unsampled.file_count, 1u);
  EXPECT_TRUE(unsampled.sampled_paths.empty());
  // A sample of 0 is taken literally and not as the default. One file was left out of it, so the
  // preview counts as truncated; with room for exactly that one file, below, it does not.
  EXPECT_TRUE(unsampled.truncated);
  ShareManifestPreview exact = manifest({{"one.txt", vnt::ShareRuleKind::Include, false}}, 1);
  EXPECT_FALSE(exact.truncated);
}

// ---------------------------------------------------------------------------------------
// Snapshot

TEST(ShareTreeSnapshot, PinsTheRemoteTrackingBranchAndItsTree) {
  Fixture f;
  // Sets the ref that a fetch would have updated, so the test needs no remote at all.
  f.repo.git({"update-ref", "refs/remotes/origin/main", f.commit});
  auto plain = share_source_review_snapshot(f.ctx(), "origin", "main");
  ASSERT_TRUE(plain) << plain.error().what_happened;
  EXPECT_EQ(plain->remote_name, "origin");
  // The short name `main` is given back as a full branch ref, while the commit comes from the
  // remote-tracking ref. Both spellings must lead to the same snapshot.
  EXPECT_EQ(plain->source_branch, "refs/heads/main");
  EXPECT_EQ(plain->source_oid, f.commit);
  EXPECT_EQ(plain->tree_oid, f.tree);
  EXPECT_EQ(plain->fetched_at.size(), 20u);  // YYYY-MM-DDTHH:MM:SSZ
  auto full = share_source_review_snapshot(f.ctx(), "origin", "refs/heads/main");
  ASSERT_TRUE(full);
  // The two calls may fall in different seconds. With the time made equal, every other compared
  // field can be checked at once.
  full->fetched_at = plain->fetched_at;
  EXPECT_EQ(*full, *plain);

  auto never = share_source_review_snapshot(f.ctx(), "origin", "dev");
  ASSERT_FALSE(never);
  // A branch never fetched is no input to correct: the fix is a fetch of that remote.
  EXPECT_EQ(never.error().code, "VNT-OPERATION-0001");
  EXPECT_EQ(never.error().what_happened, "\"refs/remotes/origin/dev\" is not in this repository.");
  EXPECT_EQ(never.error().recommended_action, "Fetch \"origin\", then open it again.");
  // A name with a leading dash could be taken for an option on a Git command line; it is refused
  // as a remote name.
  auto bad_remote = share_source_review_snapshot(f.ctx(), "-x", "main");
  EXPECT_FALSE(bad_remote);
}

}  // namespace
}  // namespace vnt::share
