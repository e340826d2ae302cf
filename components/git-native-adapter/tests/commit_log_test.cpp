// The commit log against real repositories, and the arguments it gives Git.
#include <algorithm>
#include <filesystem>

#include <gmock/gmock.h>

#include "commit_test_support.h"
#include "vantorel/git-native-adapter/commit.h"
#include "vantorel/git-native-adapter/log.h"

namespace vnt::git {
namespace {

using testing::append_commits;
using testing::arg_after;
using testing::context_for;
using testing::has_arg;
using testing::trimmed;
using vnt::testing::FakeGit;
using vnt::testing::FakeGitBehaviour;
using vnt::testing::GitRepo;

std::vector<std::string> subjects(const std::vector<CommitSummary>& commits) {
  std::vector<std::string> out;
  for (const auto& c : commits) out.push_back(c.subject);
  return out;
}

TEST(CommitLog, RepositoryWithoutCommitsGivesAnEmptyPage) {
  GitRepo repo;
  auto empty = ops::commit_log(context_for(repo), 0, 0);
  ASSERT_OK(empty);
  EXPECT_TRUE(empty->empty());

  // Only a failed log asks whether HEAD is born; exit 1 of the quiet probe says it is not,
  // and the listing is then that of the other refs, without HEAD (a stand-in that fails
  // every run fails that one too).
  FakeGitBehaviour unborn;
  unborn.exit_code = 1;
  FakeGit fake(unborn);
  auto faked = ops::commit_log(context_for(fake), 0, 10);
  ASSERT_FALSE(faked);
  const std::vector<std::string> last = fake.argv();
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(last.front(), "log");
  EXPECT_EQ(last.back(), "--");
  EXPECT_EQ(std::count(last.begin(), last.end(), "HEAD"), 0);
}

TEST(CommitLog, AHeadGitCannotReadIsAnErrorNotAnUnbornBranch) {
  FakeGitBehaviour dies;
  dies.exit_code = 128;
  dies.stderr_text = "fatal: bad object HEAD\n";
  FakeGit fake(dies);
  auto faked = ops::commit_log(context_for(fake), 0, 10);
  ASSERT_FALSE(faked);
  EXPECT_EQ(faked.error().code, "VNT-GIT-RUNTIME-0003");

  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  repo.write(".git/HEAD", "not a reference\n");
  for (auto* read : {+[](const GitContext& ctx) { return ops::commit_log(ctx, 0, 0); },
                     +[](const GitContext& ctx) { return ops::file_history(ctx, "a.txt", 10); }}) {
    auto listed = read(context_for(repo));
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().code, "VNT-GIT-RUNTIME-0003");
  }
}

TEST(CommitLog, APageOfABornHeadIsOneGitRunWithBufferedOutput) {
  FakeGit fake;  // exits 0 with no output
  auto log = ops::commit_log(context_for(fake), 0, 10);
  ASSERT_OK(log);
  EXPECT_EQ(fake.argv().front(), "log");
  EXPECT_EQ(fake.env().at("GIT_FLUSH"), "0");
}

TEST(CommitLog, AFailedLogOfABornHeadIsAnError) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  // A broken ref makes the log fail while HEAD itself still resolves.
  repo.write(".git/refs/heads/broken", "not an id\n");
  auto log = ops::commit_log(context_for(repo), 0, 0);
  ASSERT_FALSE(log);
  EXPECT_EQ(log.error().code, "VNT-GIT-RUNTIME-0003");
}

TEST(CommitLog, APageLargerThanTheOutputCapIsReadRecordByRecord) {
  GitRepo repo;
  // 10,000 commits with 1 KiB bodies: more than 8 MiB of log output in one page.
  append_commits(repo, "main", 10000, 1024);
  auto page = ops::commit_log(context_for(repo), 0, 10000);
  ASSERT_OK(page);
  ASSERT_EQ(page->size(), 10000u);
  EXPECT_EQ(page->front().subject, "main commit 9999");
  EXPECT_EQ(page->back().subject, "main commit 0");
  EXPECT_EQ(page->front().body->size(), 1024u);
  EXPECT_EQ((*page)[1].lane_edges.at(0).to_row, 2u);
}

TEST(CommitLog, CountAndSkipArguments) {
  struct Case {
    const char* name;
    uint32_t skip;
    uint32_t count;
    std::optional<std::string> n;
    std::optional<std::string> skip_arg;
  };
  const Case cases[] = {
      {"no limit", 0, 0, std::nullopt, std::nullopt},
      {"page", 20, 10, "10", "--skip=20"},
      {"clamped", 0, 250000, "100000", std::nullopt},
      {"at the cap", 1, 100000, "100000", "--skip=1"},
  };
  for (const auto& c : cases) {
    FakeGit fake;  // exits 0 with no output: a HEAD, then an empty log
    auto log = ops::commit_log(context_for(fake), c.skip, c.count);
    ASSERT_OK(log) << c.name;
    const auto argv = fake.argv();
    ASSERT_FALSE(argv.empty()) << c.name;
    EXPECT_EQ(argv.front(), "log") << c.name;
    EXPECT_EQ(arg_after(argv, "-n"), c.n) << c.name;
    const bool has_skip = std::any_of(argv.begin(), argv.end(),
                                      [](const std::string& a) { return a.starts_with("--skip"); });
    EXPECT_EQ(has_skip, c.skip_arg.has_value()) << c.name;
    if (c.skip_arg) {
      EXPECT_TRUE(has_arg(argv, *c.skip_arg)) << c.name;
    }
    for (const char* arg : {"--topo-order", "--branches", "--remotes", "--tags", "--decorate=full",
                            "HEAD"}) {
      EXPECT_TRUE(has_arg(argv, arg)) << c.name << ": " << arg;
    }
    EXPECT_TRUE(has_arg(argv, "--format=" + std::string(COMMIT_RECORD_FORMAT))) << c.name;
    EXPECT_EQ(argv.back(), "--") << c.name;
  }
}

TEST(CommitLog, MergeGraphDecorationsAndPaging) {
  GitRepo repo;
  const std::string c = repo.commit("C", "c.txt", "c\n");
  repo.git({"checkout", "-q", "-b", "side"});
  const std::string b = repo.commit("B", "b.txt", "b\n");
  repo.git({"checkout", "-q", "main"});
  const std::string a = repo.commit("A", "a.txt", "a\n");
  repo.git({"merge", "-q", "--no-ff", "--no-edit", "side", "-m", "M"});
  const std::string m = repo.head();
  repo.git({"tag", "rel-1"});
  repo.git({"update-ref", "refs/remotes/origin/main", a});

  auto log = ops::commit_log(context_for(repo), 0, 0);
  ASSERT_OK(log);
  // Git lists the second parent's line first.
  ASSERT_EQ(subjects(*log), (std::vector<std::string>{"M", "B", "A", "C"}));
  const auto& rows = *log;
  EXPECT_EQ(rows[0].oid, m);
  EXPECT_EQ(rows[0].parents, (std::vector<std::string>{a, b}));
  EXPECT_EQ(rows[0].lane, 0u);
  EXPECT_EQ(rows[0].lane_edges, (std::vector<LaneEdge>{{0, 0, 0, 2, LaneEdgeKind::Parent},
                                                       {0, 1, 0, 1, LaneEdgeKind::Merge}}));
  // Main's own line (M, A, C) stays straight in lane 0; the side branch joins it at C.
  EXPECT_EQ(rows[1].lane, 1u);
  EXPECT_EQ(rows[1].lane_edges, (std::vector<LaneEdge>{{1, 0, 1, 3, LaneEdgeKind::Parent}}));
  EXPECT_EQ(rows[2].lane, 0u);
  EXPECT_EQ(rows[2].lane_edges, (std::vector<LaneEdge>{{0, 0, 2, 3, LaneEdgeKind::Parent}}));
  EXPECT_EQ(rows[3].oid, c);
  EXPECT_EQ(rows[3].lane, 0u);

  ASSERT_EQ(rows[0].refs.size(), 2u);
  EXPECT_EQ(rows[0].refs[0].name, "refs/heads/main");
  EXPECT_EQ(rows[0].refs[1].name, "refs/tags/rel-1");
  EXPECT_EQ(rows[1].refs.at(0).name, "refs/heads/side");
  EXPECT_EQ(rows[2].refs.at(0).name, "refs/remotes/origin/main");
  EXPECT_EQ(rows[2].refs.at(0).type, RefType::RemoteBranch);
  EXPECT_EQ(rows[0].author.name, "A U Thor");
  EXPECT_EQ(rows[0].committer.email, "committer@example.com");
  EXPECT_EQ(rows[0].signature, SignatureState::Unsigned);
  EXPECT_EQ(rows[0].committed_at, trimmed(repo.git({"log", "-1", "--format=%cI", m})));

  auto page = ops::commit_log(context_for(repo), 1, 2);
  ASSERT_OK(page);
  ASSERT_EQ(subjects(*page), (std::vector<std::string>{"B", "A"}));
  // Lanes belong to the page: C is not on it.
  EXPECT_EQ((*page)[0].lane_edges.at(0).to_row, 2u);
}

TEST(CommitLog, CommitsOnADetachedHeadAreListed) {
  GitRepo repo;
  repo.commit("on main", "a.txt", "a\n");
  repo.git({"checkout", "-q", "--detach"});
  const std::string detached = repo.commit("detached work", "b.txt", "b\n");
  // A file named HEAD must not make the revision ambiguous.
  repo.write("HEAD", "not a revision\n");

  auto log = ops::commit_log(context_for(repo), 0, 0);
  ASSERT_OK(log);
  ASSERT_EQ(subjects(*log), (std::vector<std::string>{"detached work", "on main"}));
  EXPECT_EQ((*log)[0].oid, detached);
  EXPECT_TRUE((*log)[0].refs.empty());  // the bare HEAD decoration is no reference
}

TEST(CommitLog, RunnerFailureIsReturned) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  GitContext ctx = context_for(repo);
  ctx.working_dir = repo.root() / "no-such-folder";
  auto log = ops::commit_log(ctx, 0, 0);
  ASSERT_FALSE(log);
  EXPECT_EQ(log.error().code, "VNT-GIT-RUNTIME-0003");
}

}  // namespace
}  // namespace vnt::git
