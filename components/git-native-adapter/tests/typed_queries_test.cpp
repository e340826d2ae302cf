// The typed queries other components read Git through: their answers from a real repository,
// and the one failure rule they share (Git's own "absent" exit is absent, any other is an
// error).
#include <gmock/gmock.h>

#include <filesystem>
#include <functional>

#include "commit_test_support.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/testing/scoped_env.h"
#include "vantorel/testing/scripted_git.h"

namespace vnt::git {
namespace {

using testing::context_for;
using testing::trimmed;
using vnt::testing::GitRepo;
using vnt::testing::ScriptedAnswer;
using vnt::testing::ScriptedGit;
using vnt::testing::TempDir;

TEST(TypedQueries, ReadARealRepository) {
  GitRepo repo;
  const std::string first = repo.commit("one", "a.txt", "a\n");
  const std::string head = repo.commit("two", "b.txt", "b\n");
  repo.git({"remote", "add", "origin", "https://example.invalid/team/app.git"});
  repo.git({"remote", "set-url", "--push", "origin", "ssh://example.invalid/team/app.git"});
  repo.git({"update-ref", "refs/remotes/origin/main", first});
  repo.git({"branch", "-q", "--set-upstream-to=origin/main", "main"});
  repo.write("a.txt", "changed\n");
  repo.git({"stash", "-q"});
  const std::string stash = trimmed(repo.git({"rev-parse", "refs/stash"}));
  const GitContext ctx = context_for(repo);

  EXPECT_EQ(ops::resolve_head(ctx).value(), head);
  EXPECT_EQ(ops::resolve_revision(ctx, "main~1").value(), first);
  EXPECT_EQ(ops::resolve_revision(ctx, "no-such-branch").value(), std::nullopt);
  EXPECT_EQ(ops::resolve_revision(ctx, "stash@{5}").value(), std::nullopt);
  EXPECT_EQ(ops::head_symbolic_ref(ctx).value(), "refs/heads/main");
  EXPECT_EQ(ops::ref_upstream(ctx, "refs/heads/main").value(),
            (UpstreamNames{"refs/remotes/origin/main", "origin/main"}));
  EXPECT_EQ(ops::ref_upstream(ctx, "refs/heads/none").value(), std::nullopt);
  EXPECT_EQ(ops::count_revisions(ctx, "origin/main..main").value(), 1u);

  const std::vector<RefTarget> refs = ops::list_ref_targets(ctx).value();
  EXPECT_THAT(refs, ::testing::IsSupersetOf({RefTarget{"refs/heads/main", head},
                                             RefTarget{"refs/remotes/origin/main", first},
                                             RefTarget{"refs/stash", stash}}));
  const StashIdListing stashes = ops::list_stash_ids(ctx).value();
  EXPECT_EQ(stashes.ids, std::vector<std::string>{stash});
  EXPECT_FALSE(stashes.cut_short);
  EXPECT_EQ(ops::list_worktree_paths(ctx).value(),
            std::vector<std::string>{repo.root().string()});
  EXPECT_EQ(ops::list_remote_urls(ctx).value(),
            (std::vector<RemoteUrlLine>{
                {"origin", "https://example.invalid/team/app.git", false},
                {"origin", "ssh://example.invalid/team/app.git", true}}));
  EXPECT_EQ(ops::remote_url(ctx, "origin").value(), "https://example.invalid/team/app.git");
  EXPECT_EQ(ops::remote_url(ctx, "upstream").value(), std::nullopt);

  EXPECT_EQ(ops::show_object(ctx, "HEAD:a.txt").value(), "a\n");
  EXPECT_EQ(ops::show_object(ctx, "HEAD:missing.txt").value(), std::nullopt);
  EXPECT_TRUE(ops::is_tracked_path(ctx, "b.txt").value());
  EXPECT_FALSE(ops::is_tracked_path(ctx, "*.txt").value()) << "the path is taken literally";
  const std::string tree = trimmed(repo.git({"rev-parse", "HEAD^{tree}"}));
  EXPECT_EQ(ops::batch_check_object(ctx, "HEAD^{tree}").value(), (ObjectInfo{tree, "tree"}));
  EXPECT_EQ(ops::batch_check_object(ctx, "HEAD:missing.txt").value(), std::nullopt);
  EXPECT_EQ(ops::object_type(ctx, head).value(), "commit");
  EXPECT_EQ(ops::object_type(ctx, std::string(40, '7')).value(), std::nullopt);

  repo.git({"config", "--add", "vantorel.probe", " one "});
  repo.git({"config", "--add", "vantorel.probe", "two"});
  ConfigAccess local;
  local.scope = "--local";
  EXPECT_EQ(ops::config_get(ctx, "vantorel.probe", local).value(), "two");
  EXPECT_EQ(ops::config_get_all(ctx, "vantorel.probe", local).value(),
            (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(ops::config_get(ctx, "vantorel.unset").value(), std::nullopt);
  const auto replaced = ops::config_replace_all(ctx, "vantorel.probe", "three", local);
  ASSERT_OK(replaced);
  EXPECT_EQ(ops::config_get_all(ctx, "vantorel.probe", local).value(),
            std::vector<std::string>{"three"});

  repo.git({"config", "user.name", "Ada"});
  repo.git({"config", "user.email", "ada@example.com"});
  auto ident = ops::git_var(ctx, "GIT_AUTHOR_IDENT");
  ASSERT_OK(ident);
  EXPECT_THAT(*ident, ::testing::StartsWith("Ada <ada@example.com> "));

  repo.write(".gitignore", "*.log\n");
  repo.write("new.txt", "n\n");
  repo.write("debug.log", "d\n");
  EXPECT_EQ(ops::list_outside_index(ctx, ops::OutsideIndex::Untracked).value(),
            (std::vector<std::string>{".gitignore", "new.txt"}));
  EXPECT_EQ(ops::list_outside_index(ctx, ops::OutsideIndex::Ignored).value(),
            std::vector<std::string>{"debug.log"});

  EXPECT_EQ(ops::config_get_regexp(ctx, "^vantorel\\.", local).value(),
            (std::vector<ConfigEntry>{{"vantorel.probe", "three"}}));
  EXPECT_TRUE(ops::config_get_regexp(ctx, "^vantorel\\.unset").value().empty());

  EXPECT_EQ(ops::list_branch_upstreams(ctx).value(),
            (std::vector<BranchUpstream>{{"refs/heads/main", "refs/remotes/origin/main"}}));
  EXPECT_TRUE(ops::has_any_ref(ctx).value());
  EXPECT_EQ(std::to_string(ops::count_reachable_commits(ctx).value()),
            trimmed(repo.git({"rev-list", "--count", "--all"})));
  EXPECT_EQ(ops::unmerged_entry_count(ctx).value(), 0u);
  EXPECT_FALSE(ops::is_bare_repository(ctx).value());
  EXPECT_EQ(ops::git_common_dir_text(ctx).value(), ".git");
  EXPECT_EQ(ops::git_path(ctx, "refs/heads/main").value(), ".git/refs/heads/main");
  EXPECT_FALSE(ops::git_path(ctx, "--all"));
  EXPECT_THAT(ops::version_text(ctx).value(), ::testing::StartsWith("git version "));
  const auto status = ops::porcelain_status_answer(ctx);
  ASSERT_OK(status);
  EXPECT_FALSE(status->refusal);
  EXPECT_NE(status->records.find("? new.txt"), std::string::npos);
  EXPECT_EQ(ops::connectivity_problems(ctx).value(), std::nullopt);

  repo.git({"checkout", "-q", "--detach"});
  EXPECT_EQ(ops::head_symbolic_ref(ctx).value(), std::nullopt);
}

// The whole-index reads a restore puts a working tree back with: Git's bytes for every path,
// another index file when asked, and a failed read never an empty list.
TEST(TypedQueries, WholeIndexReadsForARestore) {
  GitRepo repo;
  const std::string odd = std::string("caf\xe9 menu.txt");
  repo.commit("one", "a.txt", "a\n");
  repo.write(odd, "odd\n");
  repo.git({"add", "--", odd});
  const std::string tree = trimmed(repo.git({"write-tree"}));
  repo.write("b.txt", "b\n");
  repo.git({"add", "b.txt"});
  repo.write("a.txt", "changed, and longer\n");
  const GitContext ctx = context_for(repo);

  const auto entries = ops::list_index_entries(ctx);
  ASSERT_OK(entries);
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0], (IndexEntry{"100644", trimmed(repo.git({"rev-parse", ":a.txt"})), "0", "a.txt"}));
  EXPECT_EQ(ops::list_tracked_paths(ctx).value(), (std::vector<std::string>{"a.txt", "b.txt", odd}));
  EXPECT_EQ(ops::list_modified_paths(ctx).value(), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(ops::index_paths_added_since(ctx, tree).value(), std::vector<std::string>{"b.txt"});
  EXPECT_FALSE(ops::index_paths_added_since(ctx, "--output=x"));
  EXPECT_FALSE(std::filesystem::exists(repo / "x"));

  // A scratch copy of the index, changed apart from the repository's own.
  TempDir scratch;
  const std::filesystem::path copy = scratch / "index";
  std::filesystem::copy_file(repo / ".git/index", copy);
  {
    const vnt::testing::ScopedEnv index_env("GIT_INDEX_FILE", copy.c_str());
    repo.git({"rm", "-q", "--cached", "b.txt"});
  }
  EXPECT_EQ(ops::list_tracked_paths(ctx, IndexFile{copy}).value(), (std::vector<std::string>{"a.txt", odd}));
  EXPECT_EQ(ops::list_tracked_paths(ctx).value(), (std::vector<std::string>{"a.txt", "b.txt", odd}));

  const auto ids = ops::hash_files_unfiltered(ctx, {"a.txt", odd});
  ASSERT_OK(ids);
  EXPECT_EQ(*ids, (std::vector<std::string>{trimmed(repo.git({"hash-object", "a.txt"})),
                                            trimmed(repo.git({"rev-parse", ":" + odd}))}));
  EXPECT_EQ(ops::hash_files_unfiltered(ctx, {}).value(), std::vector<std::string>{});
  EXPECT_FALSE(ops::hash_files_unfiltered(ctx, {"two\nlines"}));
  EXPECT_FALSE(ops::hash_files_unfiltered(ctx, {"a.txt", "gone.txt"}));
  const auto objects = repo.git({"count-objects"});
  EXPECT_EQ(repo.git({"count-objects"}), objects) << "hashing writes no object";

  // The paths a patch names as Git reads it, each once in byte order (a rename by its new
  // path); none for a patch Git cannot read. Nothing is applied.
  const std::filesystem::path change = scratch / "change.patch";
  vnt::testing::write_file(change, repo.git({"diff", "HEAD"}));
  const auto status = repo.git({"status", "--porcelain"});
  EXPECT_EQ(ops::patched_paths(ctx, change).value(),
            (std::optional<std::vector<std::string>>{{"a.txt", "b.txt", odd}}));
  EXPECT_EQ(repo.git({"status", "--porcelain"}), status);
  const std::filesystem::path renamed = scratch / "rename.patch";
  vnt::testing::write_file(renamed,
                           "diff --git a/a.txt b/moved.txt\nsimilarity index 100%\n"
                           "rename from a.txt\nrename to moved.txt\n");
  EXPECT_EQ(ops::patched_paths(ctx, renamed).value(),
            (std::optional<std::vector<std::string>>{{"moved.txt"}}));
  const std::filesystem::path unreadable = scratch / "unreadable.patch";
  vnt::testing::write_file(unreadable, "diff --git a/a.txt b/a.txt\n@@ nonsense\n");
  EXPECT_EQ(ops::patched_paths(ctx, unreadable).value(), std::nullopt);
}

// Every query under one rule: the exit Git uses to say "there is none" is absent, and any
// other exit is VNT-GIT-RUNTIME-0003, never an empty or absent answer.
TEST(TypedQueries, OnlyGitsOwnAbsentExitIsAbsent) {
  using Outcome = std::function<std::string(const GitContext&)>;
  auto answer_of = [](const auto& result) -> std::string {
    if (!result) return result.error().code;
    return "answer";
  };
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Outcome run;
    int absent_exit;
    std::string absent_stderr;
  };
  const std::vector<Case> cases = {
      {"resolve_revision", {"rev-parse", "--verify", "--quiet", "--end-of-options", "x"},
       [&](const GitContext& c) { return answer_of(ops::resolve_revision(c, "x")); }, 1, ""},
      {"resolve_head", {"rev-parse", "--verify", "--quiet", "HEAD"},
       [&](const GitContext& c) { return answer_of(ops::resolve_head(c)); }, 1, ""},
      {"head_symbolic_ref", {"symbolic-ref", "--quiet", "HEAD"},
       [&](const GitContext& c) { return answer_of(ops::head_symbolic_ref(c)); }, 1, ""},
      {"remote_url", {"remote", "get-url", "--", "origin"},
       [&](const GitContext& c) { return answer_of(ops::remote_url(c, "origin")); }, 2,
       "error: No such remote 'origin'\n"},
      {"config_get", {"config", "--get", "user.name"},
       [&](const GitContext& c) { return answer_of(ops::config_get(c, "user.name")); }, 1, ""},
      {"config_get_regexp", {"config", "--get-regexp", "^user\\."},
       [&](const GitContext& c) { return answer_of(ops::config_get_regexp(c, "^user\\.")); }, 1, ""},
      {"config_get_all", {"config", "--get-all", "user.name"},
       [&](const GitContext& c) { return answer_of(ops::config_get_all(c, "user.name")); }, 1,
       ""},
      {"is_tracked_path", {"ls-files", "--error-unmatch", "--", "a.txt"},
       [&](const GitContext& c) { return answer_of(ops::is_tracked_path(c, "a.txt")); }, 1,
       "error: pathspec 'a.txt' did not match any file(s) known to git\n"},
      // As Git receives it: a show gets the diff program pins after its subcommand.
      {"show_object", {"show", "--no-textconv", "--no-ext-diff", "HEAD:a.txt"},
       [&](const GitContext& c) { return answer_of(ops::show_object(c, "HEAD:a.txt")); }, 128,
       "fatal: path 'a.txt' does not exist in 'HEAD'\n"},
      {"object_type", {"cat-file", "-t", std::string(40, '7')},
       [&](const GitContext& c) { return answer_of(ops::object_type(c, std::string(40, '7'))); },
       128, "fatal: git cat-file: could not get object info\n"},
      {"current_branch", {"symbolic-ref", "--quiet", "--short", "HEAD"},
       [&](const GitContext& c) { return answer_of(ops::current_branch(c)); }, 1, ""},
      {"branch_upstream",
       {"rev-parse", "--verify", "--quiet", "--abbrev-ref", "--symbolic-full-name",
        "--end-of-options", "main@{upstream}"},
       [&](const GitContext& c) { return answer_of(ops::branch_upstream(c, "main")); }, 128,
       "fatal: no upstream configured for branch 'main'\n"},
      {"is_ancestor", {"merge-base", "--is-ancestor", "--end-of-options", "a", "b"},
       [&](const GitContext& c) { return answer_of(ops::is_ancestor(c, "a", "b")); }, 1, ""},
      {"merge_base", {"merge-base", "--end-of-options", "a", "b"},
       [&](const GitContext& c) { return answer_of(ops::merge_base(c, "a", "b")); }, 1, ""},
      {"ref_format_accepted", {"check-ref-format", "refs/heads/a..b"},
       [&](const GitContext& c) {
         return answer_of(ops::ref_format_accepted(c, {"refs/heads/a..b"}));
       },
       1, ""},
      {"ref_exists", {"show-ref", "--verify", "--quiet", "--end-of-options", "refs/heads/x"},
       [&](const GitContext& c) { return answer_of(ops::ref_exists(c, "refs/heads/x")); }, 1,
       ""},
      {"read_symbolic_ref", {"symbolic-ref", "--quiet", "refs/remotes/origin/HEAD"},
       [&](const GitContext& c) {
         return answer_of(ops::read_symbolic_ref(c, "refs/remotes/origin/HEAD"));
       },
       1, ""},
      {"symbolic_ref_target", {"symbolic-ref", "HEAD"},
       [&](const GitContext& c) { return answer_of(ops::symbolic_ref_target(c, "HEAD")); }, 128,
       "fatal: ref HEAD is not a symbolic ref\n"},
      {"rev_parse_head", {"rev-parse", "HEAD"},
       [&](const GitContext& c) { return answer_of(ops::rev_parse_head(c)); }, 128,
       "fatal: ambiguous argument 'HEAD': unknown revision or path not in the working tree.\n"},
      {"remote_get_url", {"remote", "get-url", "--push", "--end-of-options", "origin"},
       [&](const GitContext& c) { return answer_of(ops::remote_get_url(c, "origin", true)); },
       2, "error: No such remote 'origin'\n"},
      {"object_exists", {"cat-file", "-e", "x^{commit}"},
       [&](const GitContext& c) { return answer_of(ops::object_exists(c, "x^{commit}")); }, 128,
       "fatal: Not a valid object name x^{commit}\n"},
      {"index_matches_tree", {"diff-index", "--cached", "--quiet", "HEAD", "--"},
       [&](const GitContext& c) { return answer_of(ops::index_matches_tree(c, "HEAD")); }, 1,
       ""},
  };
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  for (const Case& c : cases) {
    for (const auto& [exit_code, said, expected] :
         {std::tuple<int, std::string, std::string>{c.absent_exit, c.absent_stderr, "answer"},
          {3, "fatal: bad config line 1\n", "VNT-GIT-RUNTIME-0003"}}) {
      ScriptedAnswer answer;
      answer.args = c.args;
      answer.stderr_text = said;
      answer.exit_code = exit_code;
      const ScriptedGit scripted({answer});
      GitContext ctx = context_for(repo);
      ctx.git_executable = scripted.program();
      EXPECT_EQ(c.run(ctx), expected) << c.name << " exit " << exit_code;
      EXPECT_EQ(scripted.calls().back(), c.args) << c.name;
    }
  }
}

// What a side changed since the common ancestor: a root commit's parent, a text that is no
// revision (and would be an option) and unrelated histories are Git's own "nothing to compare".
TEST(TypedQueries, MergeBaseAndTheChangesSinceIt) {
  GitRepo repo;
  const std::string root = repo.commit("one", "a.txt", "a\n");
  repo.write("a.txt", "a\nb\n");
  repo.write("bin.dat", std::string("\0\1\2", 3));
  repo.git({"add", "a.txt", "bin.dat"});
  const std::string second = repo.commit_staged("two");
  repo.git({"checkout", "-q", "--orphan", "other"});
  repo.git({"rm", "-r", "-q", "-f", "."});
  const std::string lone = repo.commit("lone", "z.txt", "z\n");
  const GitContext ctx = context_for(repo);

  EXPECT_EQ(ops::merge_base(ctx, second, root).value(), root);
  EXPECT_EQ(ops::merge_base(ctx, lone, second).value(), std::nullopt);
  const auto changes = ops::changes_since_merge_base(ctx, second + "^", second);
  ASSERT_OK(changes);
  EXPECT_EQ(*changes, (std::vector<DiffstatEntry>{{1, 0, "a.txt"},
                                                  {std::nullopt, std::nullopt, "bin.dat"}}));
  for (const std::string& base : {root + "^", std::string("--output=x"), lone}) {
    const auto none = ops::changes_since_merge_base(ctx, base, second);
    ASSERT_OK(none);
    EXPECT_EQ(*none, std::nullopt) << base;
  }
  EXPECT_FALSE(std::filesystem::exists(repo / "x"));

  // A diff that fails is the error it is, not an empty change.
  const ScriptedGit scripted(
      {{{"diff", "--no-textconv", "--no-ext-diff", "--numstat", "-z", "--find-renames", root,
         second, "--"},
        "", 0, "fatal: broken\n", 128}});
  GitContext broken = ctx;
  broken.git_executable = scripted.program();
  EXPECT_FALSE(ops::changes_since_merge_base(broken, root, second));
}

// Where one revision stands against another: Git's own "names no commit" is read from the
// merge-base run's answer, and only that answer reads as absent.
TEST(TypedQueries, RevisionStandingReadsANameOfNoCommitFromGitsAnswer) {
  GitRepo repo;
  const std::string root = repo.commit("one", "a.txt", "a\n");
  const std::string second = repo.commit("two", "a.txt", "b\n");
  repo.git({"checkout", "-q", "--orphan", "other"});
  repo.git({"rm", "-r", "-q", "-f", "."});
  const std::string lone = repo.commit("lone", "z.txt", "z\n");
  repo.git({"checkout", "-q", "main"});
  const std::string tree = trimmed(repo.git({"rev-parse", "HEAD^{tree}"}));
  const std::string blob = trimmed(repo.git({"rev-parse", "HEAD:a.txt"}));
  const GitContext ctx = context_for(repo);

  struct Case {
    std::string base;
    std::optional<RevisionStanding> expected;
  };
  const std::vector<Case> cases = {
      {root, RevisionStanding{root, 1, 0}},
      {second, RevisionStanding{second, 0, 0}},
      {lone, RevisionStanding{std::nullopt, 2, 1}},
      {":/two", RevisionStanding{second, 0, 0}},
      {"main..other", std::nullopt},
      {"no-such-branch", std::nullopt},
      {root + "^", std::nullopt},
      {tree, std::nullopt},
      {blob, std::nullopt},
      {std::string(40, 'e'), std::nullopt},
      {"HEAD@{99}", std::nullopt},
      {"--output=x", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto standing = ops::revision_standing(ctx, c.base, "main");
    ASSERT_OK(standing) << c.base;
    EXPECT_EQ(*standing, c.expected) << c.base;
  }
  EXPECT_FALSE(std::filesystem::exists(repo / "x"));

  // Exit 128 that says anything more than "no such commit", and a count run that fails, are
  // errors.
  const std::vector<std::string> merge_base = {"merge-base", "--end-of-options", root, "main"};
  const std::vector<ScriptedAnswer> failures = {
      {merge_base, "", 0, "error: inflate: data stream error\nfatal: Not a valid commit name x\n", 128},
      {merge_base, "", 0, "fatal: not a git repository\n", 128},
      {merge_base, "", 0, "", 128},
      {{"rev-list", "--left-right", "--count", "--end-of-options", root + "...main"}, "", 0,
       "fatal: broken\n", 128},
      {{"rev-list", "--left-right", "--count", "--end-of-options", root + "...main"}, "1\n", 0,
       "", 0},
  };
  for (const ScriptedAnswer& failure : failures) {
    const ScriptedGit scripted({failure});
    GitContext broken = ctx;
    broken.git_executable = scripted.program();
    EXPECT_FALSE(ops::revision_standing(broken, root, "main")) << failure.stderr_text;
  }
}

TEST(TypedQueries, ListingsThatFailAreErrorsAndACutStashListingKeepsWhatItNamed) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  const std::vector<std::vector<std::string>> listings = {
      {"for-each-ref", "--format=%(refname)%00%(objectname)"},
      {"worktree", "list", "--porcelain", "-z"},
      {"remote", "-v"},
      {"rev-list", "--count", "--end-of-options", "HEAD"},
  };
  std::vector<ScriptedAnswer> answers;
  for (const auto& args : listings) answers.push_back({args, "", 0, "fatal: broken\n", 128});
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"for-each-ref", "--format=%(refname)%00%(upstream)", "refs/heads"},
           {"for-each-ref", "--count=1", "--format=%(refname)"},
           {"rev-list", "--count", "--all"},
           {"ls-files", "--unmerged", "-z"},
           {"ls-files", "--stage", "-z"},
           {"ls-files", "-z"},
           {"ls-files", "--modified", "-z"},
           {"diff-index", "--cached", "--name-only", "--diff-filter=A", "-z", "HEAD", "--"},
           {"hash-object", "--no-filters", "--stdin-paths"},
           {"--version"},
           {"rev-parse", "--is-bare-repository"},
           {"rev-parse", "--git-common-dir"},
           {"rev-parse", "--git-path", "refs/heads/main"},
           {"config", "--get-regexp", "^branch\\."}})
    answers.push_back({args, "", 0, "fatal: broken\n", 128});
  answers.push_back({{"stash", "list", "--format=%H"}, " aaaa \n\n\tbbbb\r\n", 0, "", 1});
  const ScriptedGit scripted(answers);
  GitContext ctx = context_for(repo);
  ctx.git_executable = scripted.program();

  EXPECT_FALSE(ops::list_ref_targets(ctx));
  EXPECT_FALSE(ops::list_worktrees(ctx));
  EXPECT_FALSE(ops::list_worktree_paths(ctx));
  EXPECT_FALSE(ops::list_remote_urls(ctx));
  EXPECT_FALSE(ops::count_revisions(ctx, "HEAD"));
  EXPECT_FALSE(ops::list_branch_upstreams(ctx));
  EXPECT_FALSE(ops::has_any_ref(ctx));
  EXPECT_FALSE(ops::count_reachable_commits(ctx));
  EXPECT_FALSE(ops::unmerged_entry_count(ctx));
  EXPECT_FALSE(ops::list_index_entries(ctx));
  EXPECT_FALSE(ops::list_tracked_paths(ctx));
  EXPECT_FALSE(ops::list_modified_paths(ctx));
  EXPECT_FALSE(ops::index_paths_added_since(ctx, "HEAD"));
  EXPECT_FALSE(ops::hash_files_unfiltered(ctx, {"a.txt"}));
  EXPECT_FALSE(ops::version_text(ctx));
  EXPECT_FALSE(ops::is_bare_repository(ctx));
  EXPECT_FALSE(ops::git_common_dir_text(ctx));
  EXPECT_FALSE(ops::git_path(ctx, "refs/heads/main"));
  EXPECT_FALSE(ops::config_get_regexp(ctx, "^branch\\."));
  const auto stashes = ops::list_stash_ids(ctx);
  ASSERT_OK(stashes);
  EXPECT_EQ(stashes->ids, (std::vector<std::string>{"aaaa", "bbbb"}));
  ASSERT_TRUE(stashes->cut_short);
  EXPECT_EQ(stashes->cut_short->code, "VNT-GIT-RUNTIME-0003");
}

// Reads whose exit is itself what the caller learns: Git's refusal is kept in the answer, and
// only a run that could not complete (here, cut at the output cap) is an error.
TEST(TypedQueries, AnswersThatCarryGitsRefusal) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  auto cut = [](std::vector<std::string> args) {
    ScriptedAnswer answer;
    answer.args = std::move(args);
    answer.stdout_zero_bytes = kOutputCap + 1;
    return answer;
  };
  const std::vector<std::string> status = {"status", "--porcelain=v2", "--untracked-files=all", "-z"};
  const std::vector<std::string> fsck = {"fsck", "--connectivity-only"};
  const std::vector<std::string> lfs = {"lfs", "version"};
  const ScriptedGit refusing({{status, "", 0, "fatal: index file corrupt\n", 128},
                              {fsck, "", 0, "broken link from tree 1234\n", 4},
                              {lfs, "", 0, "git: 'lfs' is not a git command.\n", 1}});
  const ScriptedGit cutting({cut(status), cut(fsck), cut(lfs)});
  GitContext ctx = context_for(repo);

  ctx.git_executable = refusing.program();
  const auto refused = ops::porcelain_status_answer(ctx);
  ASSERT_OK(refused);
  EXPECT_EQ(refused->refusal, "fatal: index file corrupt\n");
  EXPECT_EQ(refused->records, "");
  EXPECT_EQ(ops::connectivity_problems(ctx).value(), "broken link from tree 1234\n");
  EXPECT_EQ(ops::lfs_version(ctx).value(), std::nullopt);

  ctx.git_executable = cutting.program();
  EXPECT_FALSE(ops::porcelain_status_answer(ctx));
  EXPECT_FALSE(ops::connectivity_problems(ctx));
  EXPECT_FALSE(ops::lfs_version(ctx));
}

TEST(TypedQueries, ACountThatIsNoDecimalNumberIsAnError) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  for (const std::string printed : {"", "12x", "-1", "4294967296", "99999999999"}) {
    const ScriptedGit scripted(
        {{{"rev-list", "--count", "--end-of-options", "HEAD"}, printed + "\n", 0, "", 0}});
    GitContext ctx = context_for(repo);
    ctx.git_executable = scripted.program();
    auto counted = ops::count_revisions(ctx, "HEAD");
    ASSERT_FALSE(counted) << printed;
    EXPECT_NE(counted.error().what_happened.find("unexpected count"), std::string::npos);
  }
}

TEST(TypedQueries, AWordedFailureKeepsTheCallersTexts) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  const ScriptedGit scripted(
      {{{"config", "--global", "--get", "user.name"}, "", 0, "fatal: bad config line 1\n", 3}});
  GitContext ctx = context_for(repo);
  ctx.git_executable = scripted.program();
  ConfigAccess access;
  access.scope = "--global";
  access.word_failure = [](std::optional<int32_t> exit_code, std::string_view said) {
    return VntError::from_texts("VNT-GIT-RUNTIME-0003", "worded",
                                std::to_string(exit_code.value_or(-1)) + ":" + std::string(said),
                                "", "");
  };
  auto read = ops::config_get(ctx, "user.name", access);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().summary, "worded");
  EXPECT_EQ(read.error().what_happened, "3:fatal: bad config line 1\n");
}

}  // namespace
}  // namespace vnt::git
