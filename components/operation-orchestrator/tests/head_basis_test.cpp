#include <gmock/gmock.h>

#include "orchestrator_test_support.h"

namespace vnt::orchestrator::gitops {
namespace {

using testing::answer;
using testing::Args;
using ::testing::Contains;
using testing::ProbeTest;
using testing::ScriptedAnswer;
using testing::ScriptedGit;

const Args kResolve = {"rev-parse", "--verify", "HEAD^{commit}"};
const Args kSymbolic = {"symbolic-ref", "--quiet", "HEAD"};
Args show_ref(const std::string& ref) {
  return {"show-ref", "--verify", "--quiet", "--end-of-options", ref};
}

class HeadCommitBasisTest : public ProbeTest {
 protected:
  Result<HeadCommitBasis> basis_with(const std::vector<ScriptedAnswer>& answers) {
    scripted_ = std::make_unique<ScriptedGit>(answers);
    return head_commit_basis(testing::context_for(*scripted_, repo_.root()));
  }
  std::unique_ptr<ScriptedGit> scripted_;
};

TEST_F(HeadCommitBasisTest, BranchDetachedAndUnborn) {
  auto unborn = head_commit_basis(ctx());
  ASSERT_OK(unborn);
  EXPECT_EQ(*unborn, (HeadCommitBasis{"refs/heads/main", std::nullopt}));
  EXPECT_THAT(calls(), Contains(show_ref("refs/heads/main")));

  const std::string head = repo_.commit("one", "a.txt", "a\n");
  auto on_branch = head_commit_basis(ctx());
  ASSERT_OK(on_branch);
  EXPECT_EQ(*on_branch, (HeadCommitBasis{"refs/heads/main", head}));

  repo_.git({"switch", "-q", "--detach"});
  auto detached = head_commit_basis(ctx());
  ASSERT_OK(detached);
  EXPECT_EQ(*detached, (HeadCommitBasis{"HEAD", head}));
}

TEST_F(HeadCommitBasisTest, Sha256Repository) {
  testing::GitRepo repo({"--object-format=sha256"});
  const std::string head = repo.commit("one", "a.txt", "a\n");
  ASSERT_EQ(head.size(), 64u);
  auto basis = head_commit_basis(testing::context_for(git_, repo.root()));
  ASSERT_OK(basis);
  EXPECT_EQ(*basis, (HeadCommitBasis{"refs/heads/main", head}));
}

TEST_F(HeadCommitBasisTest, RefusesAHeadNoCommitCanBeBuiltOn) {
  repo_.commit("one", "a.txt", "a\n");
  repo_.git({"tag", "v1"});
  repo_.git({"symbolic-ref", "HEAD", "refs/tags/v1"});
  auto tag = head_commit_basis(ctx());
  ASSERT_FALSE(tag);
  EXPECT_EQ(tag.error().code, "VNT-OPERATION-0001");
  EXPECT_EQ(tag.error().summary, "The commit basis could not be completed.");
  EXPECT_EQ(tag.error().what_happened,
            "HEAD points to \"refs/tags/v1\"; commits require a local refs/heads/* branch or a "
            "resolved detached HEAD.");

  const std::string id(40, 'a');
  struct Case {
    std::string name;
    std::string symbolic_out;
    std::string detail;
  } cases[] = {
      {"prefix alone", "refs/heads/\n",
       "HEAD points to \"refs/heads/\"; commits require a local refs/heads/* branch or a resolved "
       "detached HEAD."},
      {"quote and backslash", "refs/tags/a\"b\\c\n",
       "HEAD points to \"refs/tags/a\\\"b\\\\c\"; commits require a local refs/heads/* branch or "
       "a resolved detached HEAD."},
      {"invalid branch ref", "refs/heads/a..b\n",
       "HEAD points to invalid local branch ref \"refs/heads/a..b\"."},
      {"control characters", "refs/heads/x\ty\x01z\n",
       "HEAD points to invalid local branch ref \"refs/heads/x\\ty\\u{1}z\"."},
  };
  for (const Case& c : cases) {
    auto refused = basis_with({answer(kResolve, id + "\n"), answer(kSymbolic, c.symbolic_out)});
    ASSERT_FALSE(refused) << c.name;
    EXPECT_EQ(refused.error().code, "VNT-OPERATION-0001") << c.name;
    EXPECT_EQ(refused.error().what_happened, c.detail) << c.name;
  }

  auto short_id =
      basis_with({answer(kResolve, "abc123\n"), answer(kSymbolic, "refs/heads/main\n")});
  ASSERT_FALSE(short_id);
  EXPECT_EQ(short_id.error().what_happened,
            "Git resolved HEAD but did not return a full commit object id.");
}

TEST_F(HeadCommitBasisTest, UnclearAnswersEndInGitsOwnFailure) {
  const std::string id(40, 'b');
  struct Case {
    std::string name;
    std::vector<ScriptedAnswer> answers;
    std::string repeated;  // the command the strict repetition names
  } cases[] = {
      {"symbolic-ref neither 0 nor 1",
       {answer(kResolve, id + "\n"), answer(kSymbolic, "", 128)},
       "symbolic-ref --quiet HEAD"},
      {"neither query answers",
       {answer(kResolve, "", 128), answer(kSymbolic, "", 128)},
       "rev-parse --verify HEAD^{commit}"},
      {"branch exists but HEAD did not resolve",
       {answer(kResolve, "", 128), answer(kSymbolic, "refs/heads/main\n"),
        answer(show_ref("refs/heads/main"), "", 0)},
       "rev-parse --verify HEAD^{commit}"},
      {"show-ref neither 0 nor 1",
       {answer(kResolve, "", 128), answer(kSymbolic, "refs/heads/main\n"),
        answer(show_ref("refs/heads/main"), "", 2)},
       "show-ref --verify --quiet --end-of-options refs/heads/main"},
  };
  for (const Case& c : cases) {
    auto failed = basis_with(c.answers);
    ASSERT_FALSE(failed) << c.name;
    EXPECT_EQ(failed.error().code, "VNT-GIT-RUNTIME-0003") << c.name;
    EXPECT_THAT(failed.error().what_happened, ::testing::HasSubstr(c.repeated)) << c.name;
  }

  auto no_git = head_commit_basis({"/nonexistent/git", repo_.root(), false});
  ASSERT_FALSE(no_git);
  EXPECT_EQ(no_git.error().code, "VNT-GIT-RUNTIME-0003");
}

}  // namespace
}  // namespace vnt::orchestrator::gitops
