// Commit detail, file history and the revision argument checks, against real repositories.
#include <gmock/gmock.h>

#include "commit_test_support.h"
#include "vantorel/git-native-adapter/commit.h"
#include "vantorel/git-native-adapter/diff.h"
#include "vantorel/git-native-adapter/log_json.h"

namespace vnt::git {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::arg_after;
using testing::context_for;
using testing::has_arg;
using testing::trimmed;
using vnt::testing::FakeGit;
using vnt::testing::FakeGitBehaviour;
using vnt::testing::GitRepo;

std::vector<std::string> paths(const std::vector<ChangedFile>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.path);
  return out;
}

TEST(CommitArgument, AcceptsHeadAndHexIdsOnly) {
  const std::pair<std::string, bool> cases[] = {
      {"HEAD", true},
      {"abcd", true},
      {"ABCDEF0123", true},
      {std::string(64, 'f'), true},
      {"abc", false},
      {std::string(65, 'a'), false},
      {"HEAD~1", false},
      {"main", false},
      {"-abcd", false},
      {"--output=x", false},
      {"head", false},
      {"", false},
  };
  for (const auto& [text, ok] : cases) {
    auto result = validate_commit_argument(text);
    EXPECT_EQ(result.has_value(), ok) << text;
    if (!ok && !result) {
      EXPECT_EQ(result.error().code, "VNT-OPERATION-0002") << text;
      EXPECT_EQ(result.error().what_happened, "\"" + text + "\" is not a commit id.") << text;
    }
  }
  FakeGit fake;
  auto refused = ops::show_commit(context_for(fake), "HEAD~1");
  EXPECT_FALSE(refused);
  EXPECT_FALSE(fake.started());
}

TEST(ShowCommit, ChangedFilesWithCountsRenamesAndBinaries) {
  GitRepo repo;
  repo.write("old.txt", "one\ntwo\nthree\n");
  repo.write("gone.txt", "x\n");
  repo.write("bin.dat", std::string("\0\1", 2));
  repo.write("shorter.txt", "keep\ndrop\n");
  repo.git({"add", "-A"});
  repo.commit_staged("base");
  repo.git({"mv", "old.txt", "new.txt"});
  repo.git({"rm", "-q", "gone.txt"});
  repo.write("bin.dat", std::string("\0\2", 2));
  repo.write("more.txt", "a\nb\n");
  // One line removed, nothing added: Git says modified, which no line count can tell.
  repo.write("shorter.txt", "keep\n");
  repo.git({"add", "-A"});
  const std::string oid = repo.commit_staged("change\n\nwith a body");

  auto detail = ops::show_commit(context_for(repo), oid.substr(0, 10));
  ASSERT_OK(detail);
  EXPECT_EQ(detail->oid, oid);
  EXPECT_EQ(detail->body, "with a body");
  EXPECT_FALSE(detail->diffstat_omitted);
  EXPECT_TRUE(detail->children.empty());
  ASSERT_EQ(detail->lane_edges.size(), 1u);
  EXPECT_EQ(detail->lane_edges[0].to_row, 1u);  // a one-commit list
  const std::vector<ChangedFile> expected = {
      {"bin.dat", std::nullopt, 0, 0, true, std::nullopt, "modified"},
      {"gone.txt", std::nullopt, 0, 1, std::nullopt, std::nullopt, "deleted"},
      {"more.txt", std::nullopt, 2, 0, std::nullopt, std::nullopt, "added"},
      {"new.txt", "old.txt", 0, 0, std::nullopt, std::nullopt, "renamed"},
      {"shorter.txt", std::nullopt, 0, 1, std::nullopt, std::nullopt, "modified"},
  };
  EXPECT_EQ(detail->changed_files, expected);

  auto head = ops::show_commit(context_for(repo), "HEAD");
  ASSERT_OK(head);
  EXPECT_EQ(head->oid, oid);
}

// The detail and the file diff find a commit's renames by one rule, whatever the repository's
// "diff.renames" says: a rename is a rename in both, a copy is an added file in both.
TEST(ShowCommit, OneRenameRuleForTheDetailAndTheFileDiffWhateverDiffRenamesSays) {
  std::string twenty;
  for (int i = 1; i <= 20; ++i) twenty += "line " + std::to_string(i) + "\n";
  for (const char* setting : {"", "false", "true", "copies"}) {
    GitRepo repo;
    if (*setting) repo.git({"config", "diff.renames", setting});
    repo.write("source.txt", twenty);
    repo.write("moved.txt", "moved\n" + twenty);
    repo.git({"add", "-A"});
    repo.commit_staged("base");
    repo.write("copy.txt", twenty);             // a copy of a file the commit also changes
    repo.write("source.txt", twenty + "more\n");
    repo.git({"mv", "moved.txt", "renamed.txt"});
    repo.git({"add", "-A"});
    const std::string oid = repo.commit_staged("copy and rename");

    auto detail = ops::show_commit(context_for(repo), oid);
    ASSERT_OK(detail);
    std::vector<std::string> listed;
    for (const ChangedFile& f : detail->changed_files)
      listed.push_back(f.path + "<" + f.old_path.value_or("") + ">" + f.change_kind.value_or("?"));
    EXPECT_EQ(listed, (std::vector<std::string>{"copy.txt<>added", "renamed.txt<moved.txt>renamed",
                                                "source.txt<>modified"}))
        << "diff.renames=" << setting;

    auto renamed = ops::commit_file_diff(context_for(repo), oid, "renamed.txt", std::nullopt);
    ASSERT_OK(renamed);
    EXPECT_EQ(renamed->kind, ChangeKind::Renamed) << "diff.renames=" << setting;
    EXPECT_EQ(renamed->old_path, "moved.txt") << "diff.renames=" << setting;
    auto copied = ops::commit_file_diff(context_for(repo), oid, "copy.txt", std::nullopt);
    ASSERT_OK(copied);
    EXPECT_EQ(copied->kind, ChangeKind::Added) << "diff.renames=" << setting;
  }
}

TEST(ShowCommit, MergeListsOnlyItsChangesAgainstTheFirstParent) {
  GitRepo repo;
  repo.commit("base", "base.txt", "base\n");
  repo.git({"checkout", "-q", "-b", "side"});
  repo.commit("side work", "side.txt", "side\n");
  repo.git({"checkout", "-q", "main"});
  repo.commit("main work", "main.txt", "main\n");
  repo.git({"merge", "-q", "--no-ff", "--no-edit", "side"});

  auto detail = ops::show_commit(context_for(repo), "HEAD");
  ASSERT_OK(detail);
  EXPECT_EQ(detail->parents.size(), 2u);
  EXPECT_EQ(paths(detail->changed_files), (std::vector<std::string>{"side.txt"}));
}

TEST(ShowCommit, StashWithUntrackedFilesListsThemToo) {
  GitRepo repo;
  repo.commit("base", "tracked.txt", "one\n");
  repo.write("tracked.txt", "one\ntwo\n");
  repo.write("new-untracked.txt", "u1\nu2\nu3\n");
  repo.git({"stash", "push", "-q", "--include-untracked"});
  const std::string stash = trimmed(repo.git({"rev-parse", "refs/stash"}));

  auto detail = ops::show_commit(context_for(repo), stash);
  ASSERT_OK(detail);
  ASSERT_EQ(detail->parents.size(), 3u);
  const std::vector<ChangedFile> expected = {
      {"tracked.txt", std::nullopt, 1, 0, std::nullopt, std::nullopt, "modified"},
      {"new-untracked.txt", std::nullopt, 3, 0, std::nullopt, std::nullopt, "added"},
  };
  EXPECT_EQ(detail->changed_files, expected);

  // Three parents whose third is an ordinary commit: only the commit's own changes.
  const std::string third = repo.commit("unrelated", "other.txt", "o\n");
  const std::string tree = trimmed(repo.git({"rev-parse", stash + "^{tree}"}));
  const std::string octopus =
      trimmed(repo.git({"commit-tree", tree, "-p", stash + "^1", "-p", stash + "^2", "-p", third,
                        "-m", "three parents"}));
  auto plain = ops::show_commit(context_for(repo), octopus);
  ASSERT_OK(plain);
  EXPECT_EQ(paths(plain->changed_files), (std::vector<std::string>{"tracked.txt"}));
}

// A commit adding `files` files of one line each on top of the branch, made in one run.
std::string commit_many_files(const GitRepo& repo, int files, const std::string& line,
                              const std::string& message) {
  std::string stream = "commit refs/heads/main\ncommitter C O Mitter <committer@example.com> "
                       "1700000000 +0000\ndata " + std::to_string(message.size()) + "\n" +
                       message + "\n";
  const auto tip = repo.git_result({"rev-parse", "--verify", "-q", "refs/heads/main"});
  if (tip.exit_code == 0) stream += "from " + trimmed(tip.out) + "\n";
  for (int i = 0; i < files; ++i) {
    stream += "M 100644 inline f" + std::to_string(i) + ".txt\ndata " +
              std::to_string(line.size()) + "\n" + line + "\n";
  }
  repo.git({"fast-import", "--quiet"}, stream);
  return trimmed(repo.git({"rev-parse", "refs/heads/main"}));
}

TEST(ShowCommit, CountsAreSkippedAboveOneThousandFiles) {
  GitRepo repo;
  const std::string thousand = commit_many_files(repo, 1000, "a\n", "1000 files");
  // 1000 changed files and one more added.
  const std::string thousand_one = commit_many_files(repo, 1001, "b\n", "1001 files");

  auto counted = ops::show_commit(context_for(repo), thousand);
  ASSERT_OK(counted);
  ASSERT_EQ(counted->changed_files.size(), 1000u);
  EXPECT_FALSE(counted->diffstat_omitted);
  EXPECT_EQ(counted->changed_files[0].additions, 1u);

  auto omitted = ops::show_commit(context_for(repo), thousand_one);
  ASSERT_OK(omitted);
  ASSERT_EQ(omitted->changed_files.size(), 1001u);
  EXPECT_TRUE(omitted->diffstat_omitted);
  for (const auto& f : omitted->changed_files) {
    EXPECT_EQ(f.additions, 0u) << f.path;
    EXPECT_EQ(f.deletions, 0u) << f.path;
    EXPECT_FALSE(f.is_binary) << f.path;
  }
}

TEST(ShowCommit, UnknownCommitIsTheRunnersError) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  auto missing = ops::show_commit(context_for(repo), std::string(40, 'e'));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "VNT-GIT-RUNTIME-0003");

  FakeGit silent;  // exits 0 without printing a record
  auto none = ops::show_commit(context_for(silent), "abcd");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code, "VNT-OPERATION-0001");
  EXPECT_EQ(none.error().what_happened, "No commit found for \"abcd\".");
}

// One run reads the record show_commit reads and the listing after it, counted or by name.
TEST(CommitWithChanges, RecordAndFirstParentListingInOneRun) {
  GitRepo repo;
  repo.write("a.txt", "one\ntwo\nthree\n");
  // The record separator in a path ends no record.
  repo.write("dir/b\x1e.txt", "b\n");
  repo.git({"add", "-A"});
  const std::string root = repo.commit_staged("root");
  repo.git({"checkout", "-q", "-b", "side"});
  repo.commit("side work", "side.txt", "s\n");
  repo.git({"checkout", "-q", "main"});
  repo.write("bin.dat", std::string("\0\1", 2));
  repo.git({"mv", "a.txt", "renamed.txt"});
  repo.git({"add", "-A"});
  const std::string changed = repo.commit_staged("rename and binary\n\nwith a body");
  repo.git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});
  const std::string merge = repo.head();
  repo.git({"tag", "v1"});
  repo.git({"commit", "-q", "--allow-empty", "-m", "empty"});
  const std::string empty = repo.head();
  repo.write("renamed.txt", "one\ntwo\nthree\nfour\n");
  repo.write("u.txt", "u\n");
  repo.git({"stash", "push", "-q", "--include-untracked"});
  const std::string stash = trimmed(repo.git({"rev-parse", "refs/stash"}));

  using Entries = std::vector<DiffstatEntry>;
  const auto counted = [](uint64_t add, uint64_t del, std::string path,
                          std::optional<std::string> old = std::nullopt) {
    return DiffstatEntry{add, del, std::move(path), std::move(old), std::nullopt};
  };
  const auto named = [](std::string kind, std::string path,
                        std::optional<std::string> old = std::nullopt) {
    return DiffstatEntry{std::nullopt, std::nullopt, std::move(path), std::move(old), kind};
  };
  struct Case {
    const char* name;
    std::string commit;
    bool with_counts;
    Entries changes;
    Entries untracked;
  };
  const std::vector<Case> cases = {
      {"root commit, counted", root, true, {counted(3, 0, "a.txt"), counted(1, 0, "dir/b\x1e.txt")}, {}},
      {"root commit, by name", root, false, {named("added", "a.txt"), named("added", "dir/b\x1e.txt")}, {}},
      {"a binary file has no counts; a rename keeps its old path", changed, true,
       {{std::nullopt, std::nullopt, "bin.dat", std::nullopt, std::nullopt},
        counted(0, 0, "renamed.txt", "a.txt")},
       {}},
      {"the same by name", changed, false,
       {named("added", "bin.dat"), named("renamed", "renamed.txt", "a.txt")}, {}},
      {"merge: against its first parent", merge, true, {counted(1, 0, "side.txt")}, {}},
      {"a commit that changes nothing", empty, true, {}, {}},
      {"stash: its untracked files by name", stash, true, {counted(1, 0, "renamed.txt")},
       {named("added", "u.txt")}},
  };
  for (const Case& c : cases) {
    auto read = ops::commit_with_changes(context_for(repo), c.commit, c.with_counts);
    ASSERT_OK(read) << c.name;
    EXPECT_EQ(read->changes, c.changes) << c.name;
    EXPECT_EQ(read->untracked, c.untracked) << c.name;
    auto detail = ops::show_commit(context_for(repo), c.commit);
    ASSERT_OK(detail) << c.name;
    EXPECT_EQ(read->commit, static_cast<const CommitSummary&>(*detail)) << c.name;
  }
  auto tagged = ops::commit_with_changes(context_for(repo), merge, false);
  ASSERT_OK(tagged);
  ASSERT_EQ(tagged->commit.refs.size(), 1u);
  EXPECT_EQ(tagged->commit.refs[0].short_name, "v1");
  EXPECT_EQ(tagged->commit.parents.size(), 2u);
}

// A run that did not answer is an error, never a commit that changed nothing.
TEST(CommitWithChanges, AFailedRunIsAnError) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  auto unknown = ops::commit_with_changes(context_for(repo), std::string(40, 'e'), true);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, "VNT-GIT-RUNTIME-0003");

  // A whole record and the NUL after it, then the run ends by a signal.
  std::string record = "\x1e" + std::string(40, 'a');
  for (const char* field : {"aaaaaaa", "subject", "", "A", "a@x", "C", "c@x",
                            "2024-01-01T00:00:00+00:00", "2024-01-01T00:00:00+00:00", "", "", "N"})
    record += std::string("\x1f") + field;
  FakeGit answered(FakeGitBehaviour{.stdout_text = record, .stdout_zero_bytes = 1});
  auto whole = ops::commit_with_changes(context_for(answered), "HEAD", true);
  ASSERT_OK(whole) << "the record alone reads";
  EXPECT_EQ(whole->commit.oid, std::string(40, 'a'));
  FakeGit killed(
      FakeGitBehaviour{.stdout_text = record, .stdout_zero_bytes = 1, .kill_self_signal = 9});
  auto cut = ops::commit_with_changes(context_for(killed), "HEAD", true);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().code, "VNT-GIT-RUNTIME-0003");

  FakeGit silent;  // exits 0 without printing a record
  auto none = ops::commit_with_changes(context_for(silent), "abcd", true);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().what_happened, "No commit found for \"abcd\".");

  FakeGit untouched;
  auto refused = ops::commit_with_changes(context_for(untouched), "--output=x", true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "VNT-OPERATION-0002");
  EXPECT_FALSE(untouched.started());
}

TEST(CommitTreeChanges, RootCommitListsEveryFileAsAdded) {
  GitRepo repo;
  repo.write("a.txt", "a\n");
  repo.write("dir/b.txt", "b\nb\n");
  repo.git({"add", "-A"});
  const std::string root = repo.commit_staged("root");
  auto names = ops::commit_tree_changes(context_for(repo), root, false);
  ASSERT_OK(names);
  EXPECT_EQ(*names, (std::vector<DiffstatEntry>{{std::nullopt, std::nullopt, "a.txt", {}, "added"},
                                                {std::nullopt, std::nullopt, "dir/b.txt", {}, "added"}}));
  auto counts = ops::commit_tree_changes(context_for(repo), root, true);
  ASSERT_OK(counts);
  EXPECT_EQ(*counts, (std::vector<DiffstatEntry>{{1, 0, "a.txt", {}}, {2, 0, "dir/b.txt", {}}}));
}

TEST(FileHistory, FollowsRenamesAndTakesPathsLiterally) {
  GitRepo repo;
  repo.commit("create", "old name.txt", "one\ntwo\nthree\nfour\n");
  repo.commit("unrelated", "other.txt", "x\n");
  repo.commit("edit", "old name.txt", "one\ntwo\nthree\nfour\nfive\n");
  repo.git({"mv", "old name.txt", "new-name.txt"});
  repo.commit_staged("rename");
  repo.commit("a star file", "*.txt", "star\n");

  auto history = ops::file_history(context_for(repo), "./new-name.txt", 50);
  ASSERT_OK(history);
  std::vector<std::string> subjects;
  for (const auto& c : *history) subjects.push_back(c.subject);
  EXPECT_EQ(subjects, (std::vector<std::string>{"rename", "edit", "create"}));
  EXPECT_EQ(history->at(0).lane_edges.at(0).to_row, 1u);
  // Commits before the rename carry the name the file had then, and their diff opens by it.
  EXPECT_EQ(history->at(0).path, std::nullopt);
  EXPECT_EQ(history->at(1).path, "old name.txt");
  EXPECT_EQ(history->at(2).path, "old name.txt");
  EXPECT_THAT(json::to_json(history->at(1)), HasSubstr(",\"path\":\"old name.txt\"}"));
  EXPECT_THAT(json::to_json(history->at(0)), Not(HasSubstr("\"path\"")));
  auto edit = ops::commit_file_diff(context_for(repo), history->at(1).oid, *history->at(1).path,
                                    std::nullopt);
  ASSERT_OK(edit);
  ASSERT_EQ(edit->hunks.size(), 1u);
  EXPECT_EQ(edit->hunks[0].lines.back().content, "five");

  // "*.txt" names the one file of that name, not every text file.
  auto star = ops::file_history(context_for(repo), "*.txt", 50);
  ASSERT_OK(star);
  ASSERT_EQ(star->size(), 1u);
  EXPECT_EQ(star->at(0).subject, "a star file");
}

TEST(FileHistory, ArgumentsLimitsAndRefusals) {
  struct Case {
    uint32_t limit;
    const char* sent;
  };
  for (const Case& c : {Case{0, "1"}, Case{1, "1"}, Case{1000, "1000"}, Case{5000, "1000"}}) {
    FakeGit fake;
    auto history = ops::file_history(context_for(fake), "src//a.txt", c.limit);
    ASSERT_OK(history) << c.limit;
    const auto argv = fake.argv();
    EXPECT_EQ(arg_after(argv, "-n"), c.sent) << c.limit;
    EXPECT_TRUE(has_arg(argv, "--follow")) << c.limit;
    ASSERT_GE(argv.size(), 2u);
    EXPECT_EQ(argv[argv.size() - 2], "--") << c.limit;
    EXPECT_EQ(argv.back(), "src/a.txt") << c.limit;
    const auto env = fake.env();
    const auto literal = env.find("GIT_LITERAL_PATHSPECS");
    ASSERT_NE(literal, env.end()) << c.limit;
    EXPECT_EQ(literal->second, "1") << c.limit;
  }

  FakeGit untouched;
  auto refused = ops::file_history(context_for(untouched), "../outside.txt", 10);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().what_happened, "\"../outside.txt\" escapes the repository.");
  EXPECT_FALSE(untouched.started());

  GitRepo empty;
  auto none = ops::file_history(context_for(empty), "a.txt", 10);
  ASSERT_OK(none);
  EXPECT_TRUE(none->empty());
}

TEST(ComparisonRef, ChecksTextThenAsksGit) {
  GitRepo repo;
  const std::string first = repo.commit("one", "a.txt", "a\n");
  repo.git({"tag", "-a", "v1", "-m", "annotated"});
  repo.commit("two", "a.txt", "b\n");

  auto tag = resolve_comparison_ref(context_for(repo), "v1");
  ASSERT_OK(tag);
  EXPECT_EQ(*tag, first);
  auto branch = resolve_comparison_ref(context_for(repo), "main~1");
  ASSERT_OK(branch);
  EXPECT_EQ(*branch, first);

  const std::string tree = trimmed(repo.git({"rev-parse", "HEAD^{tree}"}));
  for (const std::string& bad : {tree, std::string("no-such-ref"), std::string("--all")}) {
    auto refused = resolve_comparison_ref(context_for(repo), bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error().code, "VNT-OPERATION-0002") << bad;
    EXPECT_EQ(refused.error().what_happened,
              "Git could not resolve comparison ref \"" + bad + "\" to a commit.")
        << bad;
  }

  const std::string before_git = "A comparison ref must be a non-empty Git reference.";
  for (const std::string& bad : {std::string(), std::string(1025, 'a'), std::string("a\tb"),
                                 std::string("a\nb"), std::string("a\x7f"),
                                 std::string("a\xc2\x85")}) {
    FakeGit fake;
    auto refused = resolve_comparison_ref(context_for(fake), bad);
    ASSERT_FALSE(refused) << bad.size();
    EXPECT_EQ(refused.error().what_happened, before_git) << bad.size();
    EXPECT_FALSE(fake.started()) << bad.size();
  }
  FakeGit fake;
  auto long_ref = resolve_comparison_ref(context_for(fake), std::string(1024, 'a'));
  EXPECT_FALSE(long_ref);
  EXPECT_TRUE(fake.started());
}

}  // namespace
}  // namespace vnt::git
