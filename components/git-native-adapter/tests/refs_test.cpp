// Reference list, ref-state fingerprint and reflog against real repositories.
#include <gmock/gmock.h>

#include <functional>
#include <map>

#include "commit_test_support.h"
#include "vantorel/git-native-adapter/refs.h"
#include "vantorel/testing/scripted_git.h"

namespace vnt::git {
namespace {

using testing::arg_after;
using testing::context_for;
using testing::trimmed;
using vnt::testing::FakeGit;
using vnt::testing::GitRepo;
using vnt::testing::ScriptedAnswer;

const GitRef* find_ref(const std::vector<GitRef>& refs, std::string_view name) {
  for (const auto& r : refs) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

TEST(ListRefs, TrackingTextsAndGoneUpstreams) {
  GitRepo repo;
  const std::string base = repo.commit("base", "a.txt", "a\n");
  repo.git({"remote", "add", "origin", "https://example.invalid/repo.git"});
  // origin/main: three commits main lacks; main: two commits origin/main lacks.
  repo.git({"checkout", "-q", "-b", "theirs"});
  for (int i = 0; i < 3; ++i) repo.commit("theirs " + std::to_string(i), "t.txt", std::to_string(i));
  repo.git({"update-ref", "refs/remotes/origin/main", repo.head()});
  repo.git({"checkout", "-q", "main"});
  repo.git({"branch", "-q", "-D", "theirs"});
  for (int i = 0; i < 2; ++i) repo.commit("ours " + std::to_string(i), "o.txt", std::to_string(i));
  repo.git({"branch", "-q", "--set-upstream-to=origin/main", "main"});

  repo.git({"branch", "-q", "even", base});
  repo.git({"update-ref", "refs/remotes/origin/even", base});
  repo.git({"branch", "-q", "--set-upstream-to=origin/even", "even"});
  repo.git({"branch", "-q", "stale", base});
  repo.git({"update-ref", "refs/remotes/origin/stale", base});
  repo.git({"branch", "-q", "--set-upstream-to=origin/stale", "stale"});
  repo.git({"update-ref", "-d", "refs/remotes/origin/stale"});
  repo.git({"branch", "-q", "feature", base});
  repo.git({"branch", "-q", "--set-upstream-to=main", "feature"});
  repo.git({"tag", "v1", base});

  auto refs = ops::list_refs_with_upstream(context_for(repo));
  ASSERT_OK(refs);
  const GitRef* main = find_ref(*refs, "refs/heads/main");
  ASSERT_TRUE(main);
  EXPECT_EQ(main->oid, repo.head());
  EXPECT_EQ(main->upstream, "origin/main");
  EXPECT_EQ(main->ahead_behind, (AheadBehind{2, 3, true}));

  const GitRef* even = find_ref(*refs, "refs/heads/even");
  ASSERT_TRUE(even);
  EXPECT_EQ(even->ahead_behind, (AheadBehind{0, 0, false}));

  const GitRef* stale = find_ref(*refs, "refs/heads/stale");
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->upstream, "origin/stale");
  EXPECT_FALSE(stale->ahead_behind);

  const GitRef* feature = find_ref(*refs, "refs/heads/feature");
  ASSERT_TRUE(feature);
  EXPECT_EQ(feature->upstream, "main");
  EXPECT_EQ(feature->ahead_behind, (AheadBehind{0, 2, false}));

  const GitRef* remote = find_ref(*refs, "refs/remotes/origin/main");
  ASSERT_TRUE(remote);
  EXPECT_EQ(remote->type, RefType::RemoteBranch);
  EXPECT_EQ(remote->short_name, "origin/main");
  EXPECT_FALSE(remote->upstream);
  const GitRef* tag = find_ref(*refs, "refs/tags/v1");
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->type, RefType::Tag);
  EXPECT_EQ(tag->oid, base);
}

TEST(RefStateFingerprint, ChangesWhenRefsOrHeadMoveOnly) {
  GitRepo repo;
  auto unborn = ops::ref_state_fingerprint(context_for(repo));
  ASSERT_OK(unborn);
  EXPECT_EQ(*unborn, "HEAD=(unborn)\n");

  const std::string first = repo.commit("one", "a.txt", "a\n");
  auto one = ops::ref_state_fingerprint(context_for(repo));
  ASSERT_OK(one);
  EXPECT_EQ(*one, "HEAD=" + first + "\nrefs/heads/main" + std::string(1, '\0') + first + "\n");

  repo.write("a.txt", "edited in the working tree\n");
  repo.write("untracked.txt", "u\n");
  auto same = ops::ref_state_fingerprint(context_for(repo));
  ASSERT_OK(same);
  EXPECT_EQ(*same, *one);

  repo.git({"tag", "v1"});
  auto tagged = ops::ref_state_fingerprint(context_for(repo));
  ASSERT_OK(tagged);
  EXPECT_NE(*tagged, *one);

  repo.git({"checkout", "-q", "--", "a.txt"});
  repo.commit("two", "b.txt", "b\n");
  auto committed = ops::ref_state_fingerprint(context_for(repo));
  ASSERT_OK(committed);
  EXPECT_NE(*committed, *tagged);
}

TEST(Reflog, LatestMovementsOfHead) {
  GitRepo repo;
  auto none = ops::reflog(context_for(repo), 10);
  ASSERT_OK(none);
  EXPECT_TRUE(none->empty());

  const std::string first = repo.commit("first", "a.txt", "a\n");
  repo.git({"checkout", "-q", "-b", "topic"});
  const std::string second = repo.commit("second", "b.txt", "b\n");

  auto entries = ops::reflog(context_for(repo), 10);
  ASSERT_OK(entries);
  ASSERT_EQ(entries->size(), 3u);
  const auto& newest = (*entries)[0];
  EXPECT_EQ(newest.oid, second);
  EXPECT_EQ(newest.action, "commit");
  EXPECT_EQ(newest.message, "second");
  EXPECT_EQ(newest.selector, "HEAD@{" + newest.occurred_at + "}");
  EXPECT_THAT(newest.occurred_at, ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T.*"));
  EXPECT_EQ((*entries)[1].action, "checkout");
  EXPECT_EQ((*entries)[1].message, "moving from main to topic");
  EXPECT_EQ((*entries)[2].oid, first);
  EXPECT_EQ((*entries)[2].action, "commit (initial)");

  auto one = ops::reflog(context_for(repo), 0);
  ASSERT_OK(one);
  EXPECT_EQ(one->size(), 1u);

  FakeGit fake;
  auto capped = ops::reflog(context_for(fake), 2000);
  ASSERT_OK(capped);
  EXPECT_EQ(arg_after(fake.argv(), "-n"), "1000");
}

// Only a HEAD that never moved reads as an empty reflog; a read that failed is an error, so
// a recovery view never shows "nothing happened" when it could not look.
TEST(Reflog, AFailedReadIsAnErrorAndOnlyAnUnbornHeadIsEmpty) {
  GitRepo repo;
  repo.commit("first", "a.txt", "a\n");
  ScriptedAnswer broken;
  broken.args = {"reflog", "show", "--date=iso-strict",
                 "--format=" + std::string(kReflogRecordFormat), "-n", "10", "HEAD", "--"};
  broken.stderr_text = "fatal: cannot read the reflog\n";
  broken.exit_code = 128;
  const vnt::testing::ScriptedGit scripted({broken});
  GitContext ctx = context_for(repo);
  ctx.git_executable = scripted.program();
  auto failed = ops::reflog(ctx, 10);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "VNT-GIT-RUNTIME-0003");
  EXPECT_NE(failed.error().what_happened.find("cannot read the reflog"), std::string::npos)
      << failed.error().what_happened;

  vnt::testing::FakeGitBehaviour failing;
  failing.stderr_text = "fatal: bad object\n";
  failing.exit_code = 128;
  FakeGit everything_fails(failing);
  EXPECT_FALSE(ops::reflog(context_for(everything_fails), 10));

  // An orphan branch: HEAD has a reflog but no commit.
  repo.git({"checkout", "-q", "--orphan", "fresh"});
  auto orphan = ops::reflog(context_for(repo), 10);
  ASSERT_OK(orphan);
  EXPECT_TRUE(orphan->empty());
}

// HEAD told from its file and a listing of the references says exactly what Git says, and
// only where the file and the listing settle it; everything else is left for Git to answer.
TEST(HeadFromListing, AnswersAsGitDoesOnlyWhereTheFilesSettleIt) {
  struct Case {
    const char* name;
    std::function<void(GitRepo&)> shape;
    bool told;
  } cases[] = {
      {"loose branch", [](GitRepo&) {}, true},
      {"packed branch", [](GitRepo& r) { r.git({"pack-refs", "--all"}); }, true},
      {"detached", [](GitRepo& r) { r.git({"checkout", "-q", "--detach"}); }, false},
      {"unborn", [](GitRepo& r) { r.git({"checkout", "-q", "--orphan", "fresh"}); }, false},
      {"branch that links to another",
       [](GitRepo& r) {
         r.git({"symbolic-ref", "refs/heads/alias", "refs/heads/main"});
         r.git({"symbolic-ref", "HEAD", "refs/heads/alias"});
       },
       false},
      {"loose file moved since the listing",
       [](GitRepo& r) { r.commit("later", "b.txt", "b\n"); }, false},
  };
  for (const Case& c : cases) {
    GitRepo repo;
    repo.commit("first", "a.txt", "a\n");
    std::map<std::string, std::string> listed;
    auto listing = [&] {
      listed.clear();
      auto refs = ops::list_ref_targets({"git", repo.root(), false});
      ASSERT_OK(refs);
      for (const RefTarget& ref : *refs) listed[ref.name] = ref.object_id;
    };
    const bool moves_after_listing = std::string(c.name).starts_with("loose file moved");
    if (moves_after_listing) listing();
    c.shape(repo);
    if (!moves_after_listing) listing();
    const GitContext ctx{"git", repo.root(), false};
    const auto told = ops::head_from_listing(ctx, listed);
    EXPECT_EQ(told.has_value(), c.told) << c.name;
    if (!told) continue;
    auto commit = ops::resolve_head(ctx);
    auto ref = ops::head_symbolic_ref(ctx);
    ASSERT_OK(commit);
    ASSERT_OK(ref);
    EXPECT_EQ(std::optional<std::string>(told->commit), *commit) << c.name;
    EXPECT_EQ(std::optional<std::string>(told->ref), *ref) << c.name;
  }
}

}  // namespace
}  // namespace vnt::git
