#include <gmock/gmock.h>

#include "orchestrator_test_support.h"

namespace vnt::orchestrator {
namespace {

using testing::ProbeTest;

class CommitChecks : public ProbeTest {
 protected:
  void SetUp() override { head_ = repo_.commit("base", "a.txt", "a\n"); }
  std::string rev(const std::string& r) const { return testing::trimmed(repo_.git({"rev-parse", r})); }
  Result<void> check(OperationType type, ParameterMap& p) const {
    return OperationOrchestrator::check_commit_request(ctx(), type, p);
  }
  std::string head_;
};

TEST_F(CommitChecks, EachRefusal) {
  repo_.write("b.txt", "b\n");
  repo_.git({"add", "b.txt"});
  const std::string zeros(40, '0');
  struct Case {
    const char* name;
    OperationType type;
    ParameterMap params;
    std::string expected;
  };
  const Case cases[] = {
      {"not an array", OperationType::Commit, {{"expectedStagedPaths", "{}"}},
       "expectedStagedPaths must be a JSON string array: "},
      {"a path twice", OperationType::Commit, {{"expectedStagedPaths", R"(["b.txt","b.txt"])"}},
       "the staged paths changed after the commit was reviewed; refresh and review the staged "
       "diff before retrying"},
      {"short branch name", OperationType::Commit, {{"expectedHeadRef", "main"}},
       "expectedHeadRef must be a full refs/heads/* name or HEAD when detached"},
      {"tag ref", OperationType::Commit, {{"expectedHeadRef", "refs/tags/v1"}},
       "expectedHeadRef must be a full refs/heads/* name or HEAD when detached"},
      {"bare prefix", OperationType::Commit, {{"expectedHeadRef", "refs/heads/"}},
       "HEAD attachment changed after the commit draft was prepared; refresh and review the "
       "draft before retrying"},
      {"39 digits", OperationType::Commit, {{"expectedHeadOid", std::string(39, 'a')}},
       "expectedHeadOid must be a full Git commit object id or empty for an unborn branch"},
      {"40 non-hex", OperationType::Commit, {{"expectedHeadOid", std::string(40, 'g')}},
       "expectedHeadOid must be a full Git commit object id or empty for an unborn branch"},
      {"other commit", OperationType::Commit, {{"expectedHeadOid", zeros}},
       "HEAD changed after the commit draft was prepared; refresh and review the draft before "
       "retrying"},
      {"empty on a born branch", OperationType::Amend, {{"expectedHeadOid", ""}},
       "HEAD changed after the commit draft was prepared; refresh and review the draft before "
       "retrying"},
      {"message-only without oid", OperationType::Amend, {{"messageOnly", "true"}},
       "parameter \"expectedHeadOid\" is required"},
      {"message-only stale index", OperationType::Amend,
       {{"messageOnly", "1"}, {"expectedHeadOid", head_}, {"messageOnlyIndexTree", zeros}},
       "the staged index changed after the message edit was reviewed; refresh and retry"},
      {"message-only stale tree", OperationType::Amend,
       {{"messageOnly", "1"}, {"expectedHeadOid", head_}, {"expectedTree", zeros}},
       "the checked-out commit changed after the message edit was reviewed; refresh and retry"},
  };
  for (const Case& c : cases) {
    ParameterMap p = c.params;
    auto got = check(c.type, p);
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().code, "VNT-OPERATION-0002") << c.name;
    EXPECT_THAT(got.error().what_happened, ::testing::StartsWith(c.expected)) << c.name;
  }
}

TEST_F(CommitChecks, PinsTheReviewedBasis) {
  repo_.write("c.txt", "c\n");
  repo_.write("b.txt", "b\n");
  repo_.git({"add", "b.txt", "c.txt"});
  ParameterMap p{{"expectedStagedPaths", R"(["c.txt","b.txt"])"},
                 {"expectedHeadRef", "refs/heads/main"},
                 {"expectedHeadOid", head_}};
  ASSERT_CALL_OK(check(OperationType::Commit, p));
  EXPECT_EQ(p["expectedStagedPaths"], R"(["b.txt","c.txt"])");
  EXPECT_EQ(p["beforeHead"], head_);
  EXPECT_EQ(p["beforeHeadRef"], "refs/heads/main");
  EXPECT_EQ(p["expectedTree"], testing::trimmed(repo_.git({"write-tree"})));
  EXPECT_FALSE(p.contains("beforeParents"));

  ParameterMap kept{{"expectedTree", "given"}};
  ASSERT_CALL_OK(check(OperationType::Commit, kept));
  EXPECT_EQ(kept["expectedTree"], "given");
  EXPECT_EQ(kept["beforeHead"], head_);

  ParameterMap other{};
  ASSERT_CALL_OK(check(OperationType::Push, other));
  EXPECT_TRUE(other.empty());
}

TEST_F(CommitChecks, AmendParentsAndMessageOnly) {
  ParameterMap root;
  ASSERT_CALL_OK(check(OperationType::Amend, root));
  EXPECT_EQ(root["beforeParents"], "");

  repo_.git({"checkout", "-q", "-b", "side"});
  const std::string side = repo_.commit("side", "s.txt", "s\n");
  repo_.git({"checkout", "-q", "main"});
  const std::string main2 = repo_.commit("main2", "m.txt", "m\n");
  repo_.git({"merge", "-q", "--no-ff", "-m", "merge", "side"});
  ParameterMap merge;
  ASSERT_CALL_OK(check(OperationType::Amend, merge));
  EXPECT_EQ(merge["beforeParents"], main2 + "," + side);

  const std::string head = repo_.head();
  ParameterMap message{{"messageOnly", "yes"}, {"expectedHeadOid", head}};
  ASSERT_CALL_OK(check(OperationType::Amend, message));
  EXPECT_EQ(message["expectedTree"], rev("HEAD^{tree}"));
  EXPECT_EQ(message["messageOnlyIndexTree"], testing::trimmed(repo_.git({"write-tree"})));
  EXPECT_EQ(message["beforeHead"], head);
}

TEST(CommitChecksUnborn, EmptyOidExpectedAndAmendRefused) {
  testing::GitRepo repo;
  testing::ScriptedGit git;
  const auto ctx = testing::context_for(git, repo.root());
  ParameterMap p{{"expectedHeadOid", ""}, {"beforeHead", "stale"}};
  ASSERT_CALL_OK(OperationOrchestrator::check_commit_request(ctx, OperationType::Commit, p));
  EXPECT_FALSE(p.contains("beforeHead"));
  EXPECT_EQ(p["expectedStagedPaths"], "[]");
  EXPECT_EQ(p["beforeHeadRef"], "refs/heads/main");

  ParameterMap full{{"expectedHeadOid", std::string(40, 'a')}};
  auto moved = OperationOrchestrator::check_commit_request(ctx, OperationType::Commit, full);
  ASSERT_FALSE(moved);
  EXPECT_THAT(moved.error().what_happened, ::testing::StartsWith("HEAD changed after the commit draft"));
  ParameterMap amend;
  auto refused = OperationOrchestrator::check_commit_request(ctx, OperationType::Amend, amend);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().what_happened, "amend requires an existing HEAD commit");
}

TEST_F(CommitChecks, PushAndStashPinning) {
  repo_.git({"update-ref", "refs/remotes/origin/main", head_});
  repo_.git({"update-ref", "refs/remotes/up/topic", head_});
  struct Case {
    const char* name;
    OperationType type;
    ParameterMap params;
    std::optional<std::string> lease;
  };
  const Case pushes[] = {
      {"current branch, blank remote", OperationType::Push, {{"remote", "  "}}, head_},
      {"named ref", OperationType::ForcePush, {{"remote", " up "}, {"ref", " topic"}}, head_},
      {"tags", OperationType::Push, {{"pushTags", "true"}}, std::nullopt},
      {"given basis kept", OperationType::Push, {{"leaseBasis", ""}}, ""},
      {"full ref does not resolve", OperationType::Push, {{"ref", "refs/heads/main"}}, std::nullopt},
      {"not a push", OperationType::Fetch, {}, std::nullopt},
  };
  for (const Case& c : pushes) {
    ParameterMap p = c.params;
    const auto pinned = OperationOrchestrator::push_parameters(ctx(), c.type, p);
    EXPECT_OK(pinned);
    EXPECT_EQ(gitops::param_raw(p, "leaseBasis"), c.lease) << c.name;
  }

  repo_.write("a.txt", "one\n");
  repo_.git({"stash", "-q"});
  repo_.write("a.txt", "two\n");
  repo_.git({"stash", "-q"});
  repo_.write("a.txt", "three\n");
  repo_.git({"stash", "-q"});
  const Case stashes[] = {
      {"index 2", OperationType::StashDrop, {{"index", "2"}}, rev("stash@{2}")},
      {"default", OperationType::StashApply, {}, rev("stash@{0}")},
      {"plus sign", OperationType::StashBranch, {{"index", "+1"}}, rev("stash@{1}")},
      {"negative", OperationType::StashDrop, {{"index", "-1"}}, std::nullopt},
      {"word", OperationType::StashDrop, {{"index", "two"}}, std::nullopt},
      {"past the end", OperationType::StashDrop, {{"index", "7"}}, std::nullopt},
      {"too large", OperationType::StashDrop, {{"index", "4294967296"}}, std::nullopt},
      {"given kept", OperationType::StashDrop, {{"stashOid", "x"}}, "x"},
  };
  for (const Case& c : stashes) {
    ParameterMap p = c.params;
    const auto pinned = OperationOrchestrator::stash_parameters(ctx(), c.type, p);
    EXPECT_OK(pinned);
    EXPECT_EQ(gitops::param_raw(p, "stashOid"), c.lease) << c.name;
  }
}

TEST_F(CommitChecks, AReadGitCannotAnswerIsAnErrorNotAMissingBasis) {
  // Without the basis a push would go out unleased, and a stash step would lose its pin.
  repo_.commit("base", "a.txt", "a\n");
  std::vector<testing::ScriptedAnswer> answers;
  for (const char* revision : {"refs/remotes/origin/main", "stash@{0}"}) {
    testing::ScriptedAnswer fails = testing::answer(
        {"rev-parse", "--verify", "--quiet", "--end-of-options", revision}, "", 128);
    fails.stderr_text = "fatal: bad object\n";
    answers.push_back(fails);
  }
  // Without the staged paths a commit would pin an empty review.
  answers.push_back(testing::answer(
      {"diff", "--no-textconv", "--no-ext-diff", "--cached", "--name-only", "-z"}, "", 128));
  testing::ScriptedGit broken(answers);
  const git::GitContext failing = testing::context_for(broken, repo_.root());
  ParameterMap push = {{"ref", "main"}};
  EXPECT_FALSE(OperationOrchestrator::push_parameters(failing, OperationType::ForcePush, push));
  EXPECT_FALSE(push.contains("leaseBasis"));
  ParameterMap stash;
  EXPECT_FALSE(OperationOrchestrator::stash_parameters(failing, OperationType::StashApply, stash));
  EXPECT_FALSE(stash.contains("stashOid"));
  ParameterMap commit;
  EXPECT_FALSE(OperationOrchestrator::check_commit_request(failing, OperationType::Commit, commit));
  EXPECT_FALSE(commit.contains("expectedStagedPaths"));
}

}  // namespace
}  // namespace vnt::orchestrator
