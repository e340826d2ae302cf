// The reads the lost-work scan and the repair steps ask: reflog sightings, containment,
// dated refs, bundle heads, unreachable commits, object presence and tree paths.
#include <gmock/gmock.h>

#include "commit_test_support.h"
#include "vantorel/git-native-adapter/log.h"
#include "vantorel/git-native-adapter/objects.h"
#include "vantorel/git-native-adapter/refs.h"
#include "vantorel/testing/scripted_git.h"

namespace vnt::git {
namespace {

using testing::context_for;
using testing::trimmed;
using vnt::testing::GitRepo;
using vnt::testing::ScriptedAnswer;

// The parser gets plain text, so no repository is needed. Fields end at 0x1f and lines at a
// newline, though a last line without one still counts. An id of seven hex digits passes and one
// of six drops the line; upper case stays as given. The literals are split after \x1f wherever a
// hex digit follows, because "\x1fd" would otherwise be read as one longer escape.
TEST(ReflogSightings, LinesThatDoNotFitAreSkipped) {
  const struct {
    const char* name;
    std::string text;
    std::vector<ReflogSighting> expected;
  } cases[] = {
      {"three fields", "abcdef1\x1fsubject\x1f" "2024-01-01T00:00:00Z\n",
       {{"abcdef1", "subject", "2024-01-01T00:00:00Z"}}},
      {"carriage return and a fourth field", "ABCDEF1\x1fs\x1f" "d\x1f" "extra\r\n",
       {{"ABCDEF1", "s", "d"}}},
      {"two fields", "abcdef1\x1fsubject\n", {}},
      {"short id", "abcdef\x1fs\x1f" "d\n", {}},
      {"not hexadecimal", "abcdefg\x1fs\x1f" "d\n", {}},
      {"empty subject kept", "1234567\x1f\x1f" "d", {{"1234567", "", "d"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_reflog_sightings(c.text), c.expected) << c.name;
}

TEST(Containment, BranchOrTagAndAFailureIsAnError) {
  GitRepo repo;
  const std::string base = repo.commit("base", "a.txt", "a\n");
  const std::string lost = repo.commit("lost", "a.txt", "b\n");
  // Moving the branch back to base leaves the second commit off every branch, and the tag on the
  // next line is what still reaches it. That gives one commit for which the two containment reads
  // must differ.
  repo.git({"reset", "-q", "--hard", "HEAD~1"});
  repo.git({"tag", "v1", lost});
  const GitContext ctx = context_for(repo);
  EXPECT_THAT(ops::branch_contains(ctx, base), ::testing::Optional(true));
  EXPECT_THAT(ops::branch_contains(ctx, lost), ::testing::Optional(false));
  EXPECT_THAT(ops::tag_contains(ctx, lost), ::testing::Optional(true));
  // A result without a value is an error, which is different from a value of false. A name that
  // looks like an option must end as an error instead of widening the query.
  EXPECT_FALSE(ops::branch_contains(ctx, "--all"));

  // Git cannot list branches at all: that is no "not contained".
  repo.git({"config", "branch.sort", "bogusfield"});
  // Base was found on a branch a moment ago, so an answer of false here would be a wrong fact
  // drawn from a failed command. The setting concerns branch listings only, which is why the tag
  // read below still works.
  auto failed = ops::branch_contains(ctx, base);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().what_happened.find("bogusfield"), std::string::npos)
      << failed.error().what_happened;
  EXPECT_THAT(ops::tag_contains(ctx, lost), ::testing::Optional(true));
}

TEST(LostWorkReads, ListingsOfARealRepository) {
  GitRepo repo;
  const std::string base = repo.commit("base", "a.txt", "a\n");
  repo.git({"update-ref", "refs/vantorel/keep", base});
  auto dated = ops::list_dated_refs(context_for(repo), "refs/vantorel/");
  ASSERT_OK(dated);
  ASSERT_EQ(dated->size(), 1u);
  EXPECT_EQ((*dated)[0].name, "refs/vantorel/keep");
  EXPECT_EQ((*dated)[0].object_id, base);
  EXPECT_FALSE((*dated)[0].created_at.empty());

  const std::string bundle = (repo.root() / "x.bundle").string();
  repo.git({"bundle", "create", "-q", bundle, "main"});
  EXPECT_THAT(ops::bundle_heads(context_for(repo), bundle),
              ::testing::Optional(std::vector<std::string>{base}));
  EXPECT_FALSE(ops::bundle_heads(context_for(repo), repo.root() / "missing.bundle"));

  repo.write("a.txt", "dropped\n");
  repo.git({"stash", "push", "-q"});
  // The id has to be taken while the stash exists, since dropping the only entry removes the ref
  // that names it.
  const std::string dropped = trimmed(repo.git({"rev-parse", "refs/stash"}));
  auto sightings = ops::stash_reflog_sightings(context_for(repo));
  ASSERT_OK(sightings);
  ASSERT_EQ(sightings->size(), 1u);
  EXPECT_EQ((*sightings)[0].oid, dropped);
  repo.git({"stash", "drop", "-q"});
  // With its ref gone, the stash commit is held by nothing and should turn up here. The check is
  // for membership, not equality, because a stash also has a commit for the index that becomes
  // unreachable with it.
  auto unreachable = ops::unreachable_commits(context_for(repo), 200);
  ASSERT_OK(unreachable);
  EXPECT_THAT(*unreachable, ::testing::Contains(dropped));
  // A limit of zero is a valid request that gives an empty list, not an error.
  EXPECT_THAT(ops::unreachable_commits(context_for(repo), 0),
              ::testing::Optional(std::vector<std::string>{}));

  // Answers come back in the order of the ids asked. Forty times 'e' is a well-formed id that
  // names no object, so it gives false without failing the whole read.
  auto presence = ops::objects_present(context_for(repo), {base, std::string(40, 'e')});
  EXPECT_THAT(presence, ::testing::Optional(std::vector<bool>{true, false}));
  EXPECT_THAT(ops::tree_has_path(context_for(repo), "HEAD", "a.txt"), ::testing::Optional(true));
  EXPECT_THAT(ops::tree_has_path(context_for(repo), "HEAD", "b.txt"), ::testing::Optional(false));

  auto byline = ops::commit_byline(context_for(repo), base);
  ASSERT_OK(byline);
  ASSERT_TRUE(*byline);
  EXPECT_EQ((*byline)->subject, "base");
  EXPECT_THAT(ops::commit_line_counts(context_for(repo), base),
              ::testing::Optional(ops::CommitLineCounts{1, 1, 0}));
}

TEST(LostWorkReads, AReadGitRefusesIsAnError) {
  GitRepo repo;
  const std::string base = repo.commit("base", "a.txt", "a\n");
  const struct {
    const char* name;
    std::vector<std::string> args;
    // Returns true when the read gave an error. The row for object presence captures base by
    // reference, which holds because the table is used only inside this test.
    std::function<bool(const GitContext&)> fails;
  } cases[] = {
      {"head reflog", {"reflog", "--format=%H%x1f%gs%x1f%cI", "-n", "40"},
       [](const GitContext& c) { return !ops::head_reflog_sightings(c, 40); }},
      {"stash reflog", {"stash", "list", "--format=%H%x1f%gs%x1f%cI"},
       [](const GitContext& c) { return !ops::stash_reflog_sightings(c); }},
      {"fsck", {"fsck", "--unreachable", "--dangling", "--no-progress"},
       [](const GitContext& c) { return !ops::unreachable_commits(c, 200); }},
      {"object presence", {"cat-file", "--batch-check=%(objectname) %(objecttype)"},
       [&](const GitContext& c) { return !ops::objects_present(c, {base}); }},
      {"tree path", {"ls-tree", "HEAD", "--", "a.txt"},
       [](const GitContext& c) { return !ops::tree_has_path(c, "HEAD", "a.txt"); }},
  };
  for (const auto& c : cases) {
    ScriptedAnswer refused;
    refused.args = c.args;
    // Some output arrives before the failure, so a read that parsed stdout without looking at exit
    // code 128 could pass off a partial or empty answer as a good one.
    refused.stdout_text = "partial\n";
    refused.stderr_text = "fatal: cannot read\n";
    refused.exit_code = 128;
    const vnt::testing::ScriptedGit scripted({refused});
    GitContext ctx = context_for(repo);
    // Only the program is swapped. The context still points at a real repository with a commit, so
    // the refusal comes from the scripted answer.
    ctx.git_executable = scripted.program();
    EXPECT_TRUE(c.fails(ctx)) << c.name;
  }
}

}  // namespace
}  // namespace vnt::git
