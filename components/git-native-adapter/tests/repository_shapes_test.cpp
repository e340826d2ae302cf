// Repositories of many shapes, each made with real Git, and the reads that must agree with
// what Git itself prints for them.
#include <gmock/gmock.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "adapter_test_support.h"
#include "vantorel/git-native-adapter/commit.h"
#include "vantorel/git-native-adapter/conflict_json.h"
#include "vantorel/git-native-adapter/diff.h"
#include "vantorel/git-native-adapter/log.h"
#include "vantorel/git-native-adapter/probe.h"
#include "vantorel/git-native-adapter/status.h"
#include "vantorel/git-native-adapter/status_json.h"
#include "vantorel/git-native-adapter/submodules.h"
#include "vantorel/git-native-adapter/worktrees.h"
#include "vantorel/git-domain/path_bytes.h"

namespace vnt::git {
namespace {

using testing::context_for;
using testing::trimmed;
using vnt::testing::GitRepo;

// Keeps the order of the record, so a comparison with a literal list checks the order too.
std::vector<std::string> changed_paths(const CommitDetail& detail) {
  std::vector<std::string> out;
  for (const ChangedFile& f : detail.changed_files) out.push_back(f.path);
  return out;
}

// Counts over all hunks; each comparison adds 0 or 1.
std::size_t context_lines(const FileDiff& diff) {
  std::size_t n = 0;
  for (const DiffHunk& h : diff.hunks)
    for (const DiffLine& l : h.lines) n += l.kind == DiffLineKind::Context;
  return n;
}

// The escape byte starts a terminal colour sequence, so finding one in a line's content means that
// colour codes were taken for text of the file.
bool holds_escape(const FileDiff& diff) {
  for (const DiffHunk& h : diff.hunks)
    for (const DiffLine& l : h.lines)
      if (l.content.find('\x1b') != std::string::npos) return true;
  return false;
}

// A file of twelve lines with its seventh changed in a second commit.
void twelve_lines_changed_in_the_middle(GitRepo& repo) {
  std::string before, after;
  for (int i = 1; i <= 12; ++i) {
    before += "line " + std::to_string(i) + "\n";
    after += i == 7 ? "changed\n" : "line " + std::to_string(i) + "\n";
  }
  repo.commit("one", "a.txt", before);
  repo.commit("two", "a.txt", after);
}

// The repository's own settings that change the form of Git's output never change what a
// read answers: each case sets one, and the read agrees with Git at its defaults.
TEST(RepositoryShapes, OutputSettingsOfTheRepositoryDoNotReachTheReads) {
  // `make` builds the history, then `config` is written to the repository, then `check` runs the
  // reads against it.
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> config;
    std::function<void(GitRepo&)> make;
    std::function<void(GitRepo&, const GitContext&)> check;
  };
  const std::vector<Case> cases = {
      {"i18n.logOutputEncoding",
       {{"i18n.logOutputEncoding", "ISO-8859-1"}},
       [](GitRepo& repo) { repo.commit("\xC3\xBCn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9 subject", "a.txt", "a\n"); },
       [](GitRepo&, const GitContext& ctx) {
         // The subject is stored as UTF-8. If the setting took effect, Git would print "\xC3\xBC"
         // as the single byte FC, and the comparison of bytes would fail.
         auto log = ops::commit_log(ctx, 0, 10);
         ASSERT_OK(log);
         ASSERT_EQ(log->size(), 1u);
         EXPECT_EQ(log->front().subject, "\xC3\xBCn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9 subject");
       }},
      {"log.showRoot",
       {{"log.showRoot", "false"}},
       [](GitRepo& repo) {
         repo.write("a.txt", "a\n");
         repo.write("b.txt", "b\n");
         repo.git({"add", "."});
         repo.commit_staged("root");
       },
       [](GitRepo&, const GitContext& ctx) {
         // With the setting in force Git shows no changes for a commit without a parent, and the
         // list would come back empty.
         auto detail = ops::show_commit(ctx, "HEAD");
         ASSERT_OK(detail);
         EXPECT_EQ(changed_paths(*detail), (std::vector<std::string>{"a.txt", "b.txt"}));
       }},
      {"diff.noprefix and diff.mnemonicPrefix",
       {{"diff.noprefix", "true"}, {"diff.mnemonicPrefix", "true"}},
       twelve_lines_changed_in_the_middle,
       [](GitRepo&, const GitContext& ctx) {
         // The first setting removes the "a/" and "b/" in front of the names in a diff and the
         // second swaps them for other letters; a reader that counts on the usual prefixes would
         // then lose the path.
         auto diff = ops::commit_file_diff(ctx, "HEAD", "a.txt", std::nullopt);
         ASSERT_OK(diff);
         EXPECT_EQ(diff->path, "a.txt");
         EXPECT_EQ(diff->kind, ChangeKind::Modified);
         ASSERT_EQ(diff->hunks.size(), 1u);
       }},
      {"diff.context and colour",
       {{"diff.context", "0"}, {"color.ui", "always"}, {"color.diff", "always"}},
       twelve_lines_changed_in_the_middle,
       [](GitRepo&, const GitContext& ctx) {
         // Were the settings obeyed, the hunk would hold no context lines at all, and "always"
         // would write colour codes even though the output is not a terminal.
         auto diff = ops::commit_file_diff(ctx, "HEAD", "a.txt", std::nullopt);
         ASSERT_OK(diff);
         EXPECT_EQ(context_lines(*diff), 6u);  // Git's three on each side
         EXPECT_FALSE(holds_escape(*diff));
       }},
      {"core.abbrev and format.pretty",
       {{"core.abbrev", "20"}, {"format.pretty", "oneline"}},
       [](GitRepo& repo) { repo.commit("one", "a.txt", "a\n"); },
       [](GitRepo& repo, const GitContext& ctx) {
         auto log = ops::commit_log(ctx, 0, 10);
         ASSERT_OK(log);
         ASSERT_EQ(log->size(), 1u);
         // The expected length is asked of Git, because "auto" chooses it by the size of the
         // repository. The `-c` on the command line outranks the 20 that the repository sets.
         EXPECT_EQ(log->front().short_oid,
                   trimmed(repo.git({"-c", "core.abbrev=auto", "log", "-1", "--format=%h"})));
       }},
      {"core.quotePath",
       {{"core.quotePath", "false"}},
       [](GitRepo& repo) {
         repo.commit("one", "caf\xC3\xA9.txt", "a\n");
         repo.commit("two", "caf\xC3\xA9.txt", "b\n");
       },
       [](GitRepo&, const GitContext& ctx) {
         // By default Git prints this name quoted with octal escapes, "caf\303\251.txt"; with the
         // setting off it prints the bytes themselves. The read has to give the plain bytes back
         // in either case.
         auto diff = ops::commit_file_diff(ctx, "HEAD", "caf\xC3\xA9.txt", std::nullopt);
         ASSERT_OK(diff);
         EXPECT_EQ(diff->path, "caf\xC3\xA9.txt");
         EXPECT_EQ(diff->hunks.size(), 1u);
       }},
      {"status.showUntrackedFiles and diff.renames",
       {{"status.showUntrackedFiles", "no"}, {"diff.renames", "false"}, {"status.renames", "false"}},
       [](GitRepo& repo) {
         repo.commit("one", "old.txt", "same content\nacross the rename\n");
         // The content is unchanged, so rename detection pairs the removed and the added name into
         // one staged entry; with renames switched off there would be two.
         repo.git({"mv", "old.txt", "new.txt"});
         // Placed in a folder of its own, because Git's normal listing shortens this to "u/",
         // while the read is expected to name the file.
         repo.write("u/untracked.txt", "u\n");
       },
       [](GitRepo&, const GitContext& ctx) {
         auto status = ops::capture_status(ctx);
         ASSERT_OK(status);
         ASSERT_EQ(status->untracked.size(), 1u);
         EXPECT_EQ(status->untracked[0].path, "u/untracked.txt");
         ASSERT_EQ(status->staged.size(), 1u);
         EXPECT_EQ(status->staged[0].kind, ChangeKind::Renamed);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GitRepo repo;
    c.make(repo);
    // Set after `make`, so the settings take no part in building the history and meet only the
    // reads.
    for (const auto& [key, value] : c.config) repo.git({"config", key, value});
    c.check(repo, context_for(repo));
  }
}

std::vector<std::string> oids(const std::vector<CommitSummary>& commits) {
  std::vector<std::string> out;
  for (const CommitSummary& c : commits) out.push_back(c.oid);
  return out;
}

// Splits at newlines and drops empty lines: "a\n\nb" gives "a" and "b". Text without a final
// newline still yields its last line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    // After a last line without a newline this lands one past the size, which ends the loop.
    start = end + 1;
  }
  return out;
}

// HEAD on a new orphan branch names no commit; the history is that of the other refs, as
// `git log --branches --remotes --tags` lists it.
TEST(RepositoryShapes, UnbornHeadBesideOtherBranchesListsTheirHistory) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  repo.commit("two", "a.txt", "b\n");
  // HEAD now points to the branch "fresh", which has no commit, while "main" keeps its two.
  repo.git({"checkout", "-q", "--orphan", "fresh"});
  const GitContext ctx = context_for(repo);
  // A final 0 sets no limit: both commits come back.
  auto log = ops::commit_log(ctx, 0, 0);
  ASSERT_OK(log);
  // The order is compared as well, so the read has to list commits in Git's topological order. The
  // size check that follows keeps two empty lists from passing as agreement.
  EXPECT_EQ(oids(*log), lines_of(repo.git({"log", "--topo-order", "--branches", "--remotes",
                                           "--tags", "--format=%H"})));
  EXPECT_EQ(log->size(), 2u);
  // Skips one commit and takes one, so of the two it must return the older, which is the last of
  // the full list.
  auto page = ops::commit_log(ctx, 1, 1);
  ASSERT_OK(page);
  ASSERT_EQ(page->size(), 1u);
  EXPECT_EQ(page->front().oid, log->back().oid);

  // With no commit and no ref anywhere, plain `git log` fails; the read answers with an empty list
  // instead.
  GitRepo empty;
  auto none = ops::commit_log(context_for(empty), 0, 0);
  ASSERT_OK(none);
  EXPECT_TRUE(none->empty());
}

std::vector<std::string> hunk_lines(const FileDiff& diff) {
  std::vector<std::string> out;
  for (const DiffHunk& h : diff.hunks)
    for (const DiffLine& l : h.lines)
      out.push_back(std::string(l.kind == DiffLineKind::Add    ? "+"
                                : l.kind == DiffLineKind::Del  ? "-"
                                : l.kind == DiffLineKind::Meta ? "\\"
                                                               : " ") +
                    std::string(l.content));
  return out;
}

// A path is matched exactly: the symbolic link that became a folder of the same name reads as
// the link deleted, beside the folder's own file added.
TEST(RepositoryShapes, SymlinkThatBecameAFolderIsMatchedExactly) {
  GitRepo repo;
  std::filesystem::create_symlink("target.txt", repo / "link-to-folder");
  repo.write("target.txt", "t\n");
  repo.git({"add", "."});
  repo.commit_staged("link");
  // Removes the link from the disk as well as from the index, which frees the name for the folder.
  repo.git({"rm", "-q", "link-to-folder"});
  repo.write("link-to-folder/in.txt", "in\n");
  repo.git({"add", "."});
  repo.commit_staged("folder");
  const GitContext ctx = context_for(repo);

  // Given to Git as a path, this name also matches everything below the folder, so the output can
  // hold two files; the read must pick the one whose name is equal.
  auto link = ops::commit_file_diff(ctx, "HEAD", "link-to-folder", std::nullopt);
  ASSERT_OK(link);
  EXPECT_EQ(link->path, "link-to-folder");
  EXPECT_EQ(link->kind, ChangeKind::Deleted);
  EXPECT_EQ(link->old_mode, "120000");
  // Git stores a symbolic link as a blob with the target's text and no newline at its end, hence
  // the second line.
  EXPECT_EQ(hunk_lines(*link), (std::vector<std::string>{"-target.txt", "\\ No newline at end of file"}));

  auto inside = ops::commit_file_diff(ctx, "HEAD", "link-to-folder/in.txt", std::nullopt);
  ASSERT_OK(inside);
  EXPECT_EQ(inside->kind, ChangeKind::Added);
  EXPECT_EQ(hunk_lines(*inside), (std::vector<std::string>{"+in"}));
}

// A type change is its own kind with each side's type; a change of mode alone carries both
// modes, as Git's "old mode" and "new mode" lines give them.
TEST(RepositoryShapes, TypeAndModeChangesAreTold) {
  GitRepo repo;
  repo.commit("one", "kind.txt", "text\n");
  repo.commit("two", "run.sh", "echo\n");
  // The name has to be free, since creating a link over an existing file fails.
  std::filesystem::remove(repo / "kind.txt");
  std::filesystem::create_symlink("run.sh", repo / "kind.txt");
  const GitContext ctx = context_for(repo);

  // The third argument chooses the sides: false compares the working tree with the index, true
  // compares the index with HEAD.
  auto working = ops::file_diff(ctx, "kind.txt", false, std::nullopt);
  ASSERT_OK(working);
  EXPECT_EQ(working->kind, ChangeKind::Typechange);
  EXPECT_EQ(working->old_type, "file");
  EXPECT_EQ(working->new_type, "symlink");
  EXPECT_EQ(working->old_mode, "100644");
  EXPECT_EQ(working->new_mode, "120000");

  repo.git({"add", "kind.txt"});
  // Changes the mode in the index only and leaves the content alone, so the staged diff has two
  // modes and no hunks.
  repo.git({"update-index", "--chmod=+x", "run.sh"});
  auto staged_mode = ops::file_diff(ctx, "run.sh", true, std::nullopt);
  ASSERT_OK(staged_mode);
  EXPECT_EQ(staged_mode->kind, ChangeKind::Modified);
  EXPECT_EQ(staged_mode->old_mode, "100644");
  EXPECT_EQ(staged_mode->new_mode, "100755");
  EXPECT_TRUE(staged_mode->hunks.empty());
  repo.commit_staged("type and mode");

  auto typed = ops::commit_file_diff(ctx, "HEAD", "kind.txt", std::nullopt);
  ASSERT_OK(typed);
  EXPECT_EQ(typed->kind, ChangeKind::Typechange);
  EXPECT_EQ(typed->old_type, "file");
  EXPECT_EQ(typed->new_type, "symlink");
  auto mode = ops::commit_file_diff(ctx, "HEAD", "run.sh", std::nullopt);
  ASSERT_OK(mode);
  EXPECT_EQ(mode->old_mode, "100644");
  EXPECT_EQ(mode->new_mode, "100755");
  // The types are filled in for a change of type only; a file that stays a file has none, though
  // its modes differ.
  EXPECT_FALSE(mode->old_type);

  std::filesystem::permissions(repo / "run.sh", std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::remove);
  // The index holds 100755 from the commit while the file on disk is not executable, so the modes
  // come in the opposite order.
  auto unstaged_mode = ops::file_diff(ctx, "run.sh", false, std::nullopt);
  ASSERT_OK(unstaged_mode);
  EXPECT_EQ(unstaged_mode->old_mode, "100755");
  EXPECT_EQ(unstaged_mode->new_mode, "100644");
}

// Names that are not UTF-8: every record carries the bytes in a form that reads back, ids are
// built from the bytes, and two names that display alike never share an id.
TEST(RepositoryShapes, NamesThatAreNotUtf8KeepTheirBytes) {
  GitRepo repo;
  const std::string lookalike = "x-\xEF\xBF\xBD.txt";  // a real U+FFFD in the name
  // The byte FF never occurs in UTF-8. Shown as text it becomes U+FFFD, the very character that
  // `lookalike` really contains, so the two names look the same.
  const std::string invalid = "x-\xFF.txt";
  const std::string bad = "bad-\xFF\xFE.txt";
  repo.write(lookalike, "one\n");
  repo.write(invalid, "one\n");
  repo.write(bad, "one\n");
  repo.git({"add", "."});
  repo.commit_staged("names");
  // These two changes stay unstaged and only `bad` is added, so the second commit changes one file
  // and the status has the other two to report.
  repo.write(lookalike, "lookalike changed\n");
  repo.write(invalid, "invalid changed\n");
  repo.write(bad, "one\ntwo\n");
  repo.git({"add", bad});
  repo.commit_staged("bad grows");
  const GitContext ctx = context_for(repo);

  auto status = ops::capture_status(ctx);
  ASSERT_OK(status);
  ASSERT_EQ(status->unstaged.size(), 2u);
  // Equal ids would fall together into one entry, so the size of the map proves them distinct. The
  // pointers refer to entries of `status`, which must stay unchanged while they are used.
  std::map<std::string, const StatusEntry*> by_id;
  for (const StatusEntry& e : status->unstaged) by_id[e.id] = &e;
  ASSERT_EQ(by_id.size(), 2u) << "two names that display alike share no id";
  ASSERT_TRUE(by_id.count("x-\\xFF.txt"));
  ASSERT_TRUE(by_id.count(lookalike));
  EXPECT_EQ(by_id["x-\\xFF.txt"]->path, invalid);
  // The expected text holds a backslash, an "x" and two letters, not the byte itself. The byte
  // form is given only for a name that is not UTF-8, so the lookalike has none.
  EXPECT_EQ(by_id["x-\\xFF.txt"]->raw_path, "x-\\xFF.txt");
  EXPECT_FALSE(by_id[lookalike]->raw_path);

  // Each id names its own file: its diff shows its own change.
  for (const auto& [id, content] : std::vector<std::pair<std::string, std::string>>{
           {"x-\\xFF.txt", "+invalid changed"}, {lookalike, "+lookalike changed"}}) {
    // Turns the id back into the bytes of the name: the escape becomes the byte FF, while the
    // lookalike, which has no escape, comes back as it was.
    auto diff = ops::file_diff(ctx, path_from_byte_form(id), false, std::nullopt);
    ASSERT_OK(diff);
    EXPECT_THAT(hunk_lines(*diff), ::testing::Contains(content)) << id;
  }

  // The commit that changed the name that is not UTF-8 lists it, and its diff agrees with Git.
  auto detail = ops::show_commit(ctx, "HEAD");
  ASSERT_OK(detail);
  ASSERT_EQ(detail->changed_files.size(), 1u);
  EXPECT_EQ(detail->changed_files[0].path, bad);
  EXPECT_EQ(detail->changed_files[0].raw_path, "bad-\\xFF\\xFE.txt");
  EXPECT_EQ(detail->changed_files[0].additions, 1u);
  auto commit_diff = ops::commit_file_diff(ctx, "HEAD", bad, std::nullopt);
  ASSERT_OK(commit_diff);
  EXPECT_EQ(commit_diff->kind, ChangeKind::Modified);
  EXPECT_EQ(hunk_lines(*commit_diff), (std::vector<std::string>{" one", "+two"}));
  EXPECT_EQ(commit_diff->raw_path, "bad-\\xFF\\xFE.txt");
  auto history = ops::file_history(ctx, bad, 10);
  ASSERT_OK(history);
  // Both commits touched the file: the one that created it and the one that added "two".
  EXPECT_EQ(history->size(), 2u);
}

// A merge leaves both names that display alike in conflict: each is inspected and resolved by
// its own bytes, the byte form is read only under its own name, and what is left in conflict
// is named by bytes too.
TEST(RepositoryShapes, ConflictsOfNamesThatAreNotUtf8AreResolvedByTheirBytes) {
  GitRepo repo;
  const std::string lookalike = "x-\xEF\xBF\xBD.txt";
  const std::string invalid = "x-\xFF.txt";
  // Both files are rewritten in every commit, so each branch changes both of them from "base" and
  // the merge cannot settle either.
  auto write_both = [&](const std::string& side) {
    repo.write(lookalike, side + " lookalike\n");
    repo.write(invalid, side + " invalid\n");
    repo.git({"add", "."});
    repo.commit_staged(side);
  };
  write_both("base");
  repo.git({"switch", "-q", "-c", "other"});
  write_both("other");
  repo.git({"switch", "-q", "main"});
  write_both("main");
  // The merge has to fail, since the rest of the test works on the conflict it leaves behind.
  ASSERT_NE(repo.git_result({"merge", "-q", "other"}).exit_code, 0);
  const GitContext ctx = context_for(repo);

  auto status = ops::capture_status(ctx);
  ASSERT_OK(status);
  ASSERT_CALL_OK(ops::sparse_shallow_info(ctx, *status));
  ASSERT_TRUE(status->in_progress);
  // The two lists run in parallel, the second with the byte form where a name needs one. The order
  // is that of the bytes: EF sorts before FF.
  EXPECT_EQ(status->in_progress->conflicted_paths, (std::vector<std::string>{lookalike, invalid}));
  EXPECT_EQ(status->in_progress->raw_conflicted_paths,
            (std::vector<std::string>{lookalike, "x-\\xFF.txt"}));

  auto file = ops::conflict_file(ctx, invalid);
  ASSERT_OK(file);
  // "Ours" is the side that was checked out when the merge ran, which is "main".
  EXPECT_EQ(file->ours.content, "main invalid\n");
  EXPECT_EQ(file->raw_path, "x-\\xFF.txt");
  EXPECT_THAT(json::to_json(*file), ::testing::HasSubstr(R"("rawPath":"x-\\xFF.txt")"));
  auto other = ops::conflict_file(ctx, lookalike);
  ASSERT_OK(other);
  EXPECT_EQ(other->ours.content, "main lookalike\n");
  EXPECT_FALSE(other->raw_path);

  // The page's request: the file under `key`, taking their side against the token read.
  auto theirs_of = [&](std::string_view key) {
    // In the raw literal the two backslashes are JSON's escape for one, so the value read is the
    // text "x-\xFF.txt" under either key. Only the key decides whether it means those characters
    // or the byte.
    auto request = json::from_json<ConflictResolutionRequest>(
        R"({")" + std::string(key) + R"(":"x-\\xFF.txt","expectedStateToken":")" +
        file->state_token + R"(","resolution":{"kind":"use-theirs"}})");
    EXPECT_TRUE(request);
    // A request that does not parse has already been recorded as a failure; the empty one lets the
    // lambda return a value, which an ASSERT inside it would not allow.
    return request.value_or(ConflictResolutionRequest{});
  };
  // The text "x-\xFF.txt" names a file of those characters, which has no conflict.
  auto refused = ops::resolve_conflict(ctx, theirs_of("path"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().what_happened,
            "that path does not currently have unresolved Git conflict stages");

  // Uses the token from this file's own read. With this conflict settled, the other name must be
  // the only one left, listed both as bytes and in byte form.
  auto lookalike_done = ops::resolve_conflict(
      ctx, ConflictResolutionRequest{lookalike, other->state_token, ResolveUseOurs{}});
  ASSERT_OK(lookalike_done);
  EXPECT_EQ(lookalike_done->remaining_conflicts, std::vector<std::string>{invalid});
  EXPECT_EQ(lookalike_done->raw_remaining_conflicts, std::vector<std::string>{"x-\\xFF.txt"});

  // Named by its byte form, as the page sends it.
  auto resolved = ops::resolve_conflict(ctx, theirs_of("rawPath"));
  // The token was read before the lookalike was resolved and is still accepted, so settling one
  // file must not make another file's token stale.
  ASSERT_OK(resolved);
  EXPECT_EQ(resolved->path, invalid);
  EXPECT_EQ(resolved->raw_path, "x-\\xFF.txt");
  EXPECT_TRUE(resolved->remaining_conflicts.empty());
  // The form ":path" reads the merged entry of the index, which exists only once the conflict
  // stages are gone. The contents show that each choice reached its own file.
  EXPECT_EQ(repo.git({"show", ":" + invalid}), "other invalid\n");
  EXPECT_EQ(repo.git({"show", ":" + lookalike}), "main lookalike\n");
}

// A submodule and a linked worktree whose folders are not UTF-8 are listed by their bytes,
// with the byte form beside the display text and as the worktree's id.
TEST(RepositoryShapes, SubmoduleAndWorktreeFoldersThatAreNotUtf8KeepTheirBytes) {
  GitRepo inner;
  inner.commit("inner", "i.txt", "i\n");
  GitRepo repo;
  repo.commit("outer", "o.txt", "o\n");
  const std::string sub = "sub-\xFF";
  // Git does not allow submodules to be cloned from a local path by default; the setting is given
  // for this one command and is not stored in the repository.
  repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", inner.root().string(),
            sub});
  repo.commit_staged("sub");
  vnt::testing::TempDir elsewhere;
  // The folder lies in a temporary directory whose name is not known beforehand, so the expected
  // id is computed from it below and not written out.
  const std::string folder = (elsewhere.path() / "wt-\xFF").string();
  repo.git({"worktree", "add", "-q", "-b", "side", folder});
  const GitContext ctx = context_for(repo);

  auto submodules = ops::list_submodules(ctx);
  ASSERT_OK(submodules);
  ASSERT_EQ(submodules->size(), 1u);
  EXPECT_EQ(submodules->front().path, sub);
  EXPECT_EQ(submodules->front().raw_path, "sub-\\xFF");
  EXPECT_TRUE(submodules->front().initialized);
  EXPECT_FALSE(submodules->front().url.empty());

  auto worktrees = ops::list_worktrees_with_changes(ctx);
  ASSERT_OK(worktrees);
  // Git lists the main working tree first, so `front()` is the repository itself and `back()` the
  // linked one.
  ASSERT_EQ(worktrees->size(), 2u);
  const WorktreeInfo& linked = worktrees->back();
  EXPECT_EQ(linked.path, folder);
  EXPECT_EQ(linked.id, path_byte_form(folder));
  EXPECT_EQ(linked.raw_path, path_byte_form(folder));
  EXPECT_THAT(json::to_json(linked), ::testing::HasSubstr(R"("rawPath":)"));
  EXPECT_FALSE(worktrees->front().raw_path);
}

// A repository Git refuses to read answers every read with Git's reason and its fix, never
// as a folder that is missing or whose configuration could not be read.
TEST(RepositoryShapes, RepositoryGitRefusesSaysWhy) {
  struct Case {
    std::string name;
    std::function<void(GitRepo&)> make;
    std::string code;
    std::string in_text;
  };
  const std::vector<Case> cases = {
      {"unknown extension",
       [](GitRepo& repo) {
         // Under format version 1 Git must refuse an extension it does not know; under version 0
         // it would ignore this one.
         repo.git({"config", "core.repositoryformatversion", "1"});
         repo.git({"config", "extensions.foo", "bar"});
       },
       "VNT-REPO-DISCOVERY-0007", "extension foo"},
      {"newer format version",
       [](GitRepo& repo) { repo.git({"config", "core.repositoryformatversion", "2"}); },
       "VNT-REPO-DISCOVERY-0007", "format version is newer"},
      {"another user's folder",
       [](GitRepo& repo) {
         std::filesystem::permissions(repo.root(), std::filesystem::perms::all,
                                      std::filesystem::perm_options::add);
         // Git compares the owner of the folder with the user running it and refuses where they
         // differ. A failed ASSERT leaves only this lambda, not the test.
         ASSERT_EQ(::chown(repo.root().c_str(), 65534, 65534), 0);
       },
       "VNT-REPO-DISCOVERY-0008", "safe.directory " + std::string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.code == "VNT-REPO-DISCOVERY-0008" && ::geteuid() != 0) continue;  // needs to chown
    GitRepo repo;
    repo.commit("one", "a.txt", "a\n");
    // Comes after the commit, because Git refuses to work in the repository from here on.
    c.make(repo);
    const GitContext ctx = context_for(repo);
    const std::vector<std::pair<std::string, VntError>> reads = [&] {
      std::vector<std::pair<std::string, VntError>> errors;
      // Takes a result of any type, since the reads answer with different ones, and keeps only the
      // error. A read that succeeds is recorded as a failure and left out, so the remaining reads
      // are still checked.
      auto note = [&](const std::string& what, auto result) {
        if (result) {
          ADD_FAILURE() << what << " answered";
          return;
        }
        errors.emplace_back(what, result.error());
      };
      note("layout", probe_repository_layout(ctx));
      note("status", ops::capture_status(ctx));
      note("log", ops::commit_log(ctx, 0, 10));
      note("show", ops::show_commit(ctx, "HEAD"));
      return errors;
    }();
    for (const auto& [what, error] : reads) {
      EXPECT_EQ(error.code, c.code) << what << ": " << error.what_happened;
      // The reason and the advice are searched together, so the text may stand in either of them.
      EXPECT_NE((error.what_happened + error.recommended_action).find(c.in_text), std::string::npos)
          << what << ": " << error.what_happened << " / " << error.recommended_action;
    }
  }
}

}  // namespace
}  // namespace vnt::git
