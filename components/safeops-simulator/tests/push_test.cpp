/*
 * Rehearses pushes and force-pushes from a clone whose origin is a bare repository served by a
 * local Git daemon, and checks what the preview says about the remote. The live remote tip is read
 * through the daemon, while the dry-run push goes to the same repository by its path on disk.
 * Tests move the remote from a second clone, then either fetch or hold back the fetch, to tell a
 * fresh lease basis from a stale one. A remote or a Git call that fails must end in an error,
 * never in a reassuring preview.
 */
#include "simulator_test_support.h"
#include "vantorel/testing/remote_daemon.h"
#include "vantorel/testing/scripted_git.h"

namespace vnt::safeops_simulator::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using vnt::testing::RemoteDaemon;

// Warning expected while the live remote tip differs from the tracking branch; it must be gone
// once the new tip has been fetched.
constexpr const char* kMoved =
    "The remote moved since your last fetch: fetch and re-simulate before forcing.";

// Builds a precondition that does not hold. Matching on it checks the flag together with the text,
// so the same sentence marked as met does not count.
Precondition unmet(std::string text) { return {std::move(text), false}; }

// A clone of a repository served by `git daemon` as "origin", on branch "feature".
class Pushes : public RehearsalTest {
 protected:
  // Publishes the repository with "feature" at base_ and fetches it back, so each test starts with
  // the local branch, origin/feature and the remote tip on the same commit.
  void SetUp() override {
    RehearsalTest::SetUp();
    repo_.commit("base", "a.txt", "base\n");
    repo_.git({"checkout", "-q", "-b", "feature"});
    // Kept because it is where the remote's feature stands until a test moves it, and so the lower
    // end of the range of commits to publish.
    base_ = repo_.commit("feature base", "f.txt", "0\n");
    vnt::testing::publish_bare(*daemon_, repo_, "o.git");
    repo_.git({"remote", "add", "origin", daemon_->url("o.git")});
    // The daemon serves fetches only; pushes (the dry run) go to the same repository on disk.
    repo_.git({"remote", "set-url", "--push", "origin", (daemon_->base() / "o.git").string()});
    repo_.git({"fetch", "-q", "origin"});
  }
  // Commits pushed to the remote from a second clone, which this repository never fetches.
  std::vector<std::string> remote_commits(int n) {
    // A separate repository, so that the new commits reach the remote without their objects or a
    // newer origin/feature appearing in repo_.
    GitRepo other;
    other.git({"fetch", "-q", daemon_->url("o.git"), "feature"});
    // Starts from the fetched remote tip, so the push below is a fast-forward and needs no force.
    other.git({"checkout", "-q", "-b", "feature", "FETCH_HEAD"});
    std::vector<std::string> ids;
    for (int i = 0; i < n; ++i) ids.push_back(other.commit("remote " + std::to_string(i), "r.txt", std::to_string(i)));
    other.git({"push", "-q", (daemon_->base() / "o.git").string(), "feature"});
    return ids;
  }
  // Without a "ref" in params the checked-out branch is the one pushed. The step text is fixed and
  // does not follow params, so a test that sets another ref should not compare exact_commands.
  Result<OperationPreview> push(OperationType type, ParameterMap params = {}) {
    return rehearse_operation(request(type, std::move(params), std::nullopt,
                                      one_step({"push", "origin", "feature"})));
  }

  // Held by pointer so that a test can shut the daemon down midway with reset().
  std::unique_ptr<RemoteDaemon> daemon_ = std::make_unique<RemoteDaemon>();
  std::string base_;
};

// The remote does not know "fresh", so no commit can be cut off: both kinds of push announce a new
// branch, and the force-push counts its lease as met.
TEST_F(Pushes, ANewBranchHasNoUpstreamAndAFreshLease) {
  repo_.git({"checkout", "-q", "-b", "fresh"});
  begin();
  for (auto type : {OperationType::Push, OperationType::ForcePush}) {
    auto preview = rehearse_operation(request(type, {{"ref", "fresh"}}, std::nullopt,
                                              one_step({"push", "origin", "fresh"})));
    ASSERT_OK(preview);
    EXPECT_EQ(preview->remote_implication,
              "New remote branch origin/fresh (no upstream exists yet).");
    // The whole vector is compared, so a plain push fails the test if it gains a lease entry it
    // should not have.
    const std::vector<Precondition> expected =
        type == OperationType::Push
            ? std::vector<Precondition>{{"planned precondition", true}}
            : std::vector<Precondition>{{"planned precondition", true},
                                        {"Lease basis is fresh (new branch)", true}};
    EXPECT_EQ(preview->preconditions, expected);
    EXPECT_EQ(preview->simulation_confidence, SimulationConfidence::High);
    EXPECT_THAT(preview->exact_commands, ElementsAre("git push origin fresh"));
  }
  expect_untouched();
}

// Runs the same force-push before and after fetching the two remote commits. Before the fetch the
// lease is stale and the planned summary stays; afterwards the lost commits can be counted and
// named.
TEST_F(Pushes, ALeaseOntoAMovedRemoteCountsWhatItCutsOffAndPublishes) {
  remote_commits(2);
  for (int i = 0; i < 12; ++i) repo_.commit("local " + std::to_string(i), "l.txt", std::to_string(i));
  begin();
  // Not fetched yet: the remote tip is unknown here, so nothing is counted.
  auto unfetched = push(OperationType::ForcePush);
  ASSERT_OK(unfetched);
  // The tracking branch is the lease basis, and the precondition shows its first seven characters.
  const std::string tracking = trimmed(repo_.git({"rev-parse", "origin/feature"}));
  EXPECT_THAT(unfetched->preconditions,
              Contains(unmet("Lease basis is fresh (" + tracking.substr(0, 7) + ")")));
  EXPECT_THAT(unfetched->provider_policy_warnings, Contains(kMoved));
  // Asks the remote itself, since the tracking branch still holds the old tip. An ls-remote line
  // begins with the object id, so its first seven characters are the short id.
  const std::string live = trimmed(vnt::testing::run_process(
      {"git", "ls-remote", daemon_->url("o.git"), "refs/heads/feature"}).out).substr(0, 7);
  EXPECT_THAT(unfetched->preconditions,
              Contains(unmet("The remote tip " + live + " is present locally (fetch first)")));
  EXPECT_EQ(unfetched->summary, "planned summary");
  EXPECT_EQ(unfetched->remote_implication, std::nullopt);

  repo_.git({"fetch", "-q", "origin"});
  begin();
  // A plain Push with forceWithLease set to "true" must be treated as a force-push.
  auto fetched = push(OperationType::Push, {{"forceWithLease", "true"}});
  ASSERT_OK(fetched);
  EXPECT_EQ(fetched->summary,
            "Force-push replaces the remote tip: 2 remote commit(s) become unreachable from the "
            "branch, 10 local commit(s) are published. The lease aborts if the remote moved "
            "since the basis was recorded.");
  // Stops the test here on a wrong size, so the access to element 0 below stays in range.
  ASSERT_EQ(fetched->commits_unreachable.size(), 2u);
  // The lost commits come newest first: "remote 1" was made after "remote 0".
  EXPECT_EQ(fetched->commits_unreachable[0].subject, "remote 1");
  EXPECT_EQ(fetched->remote_implication,
            "Recovery ref refs/vantorel/recover/feature-pre-force-push is preserved at the "
            "current remote tip before pushing.");
  EXPECT_THAT(fetched->provider_policy_warnings, Not(Contains(kMoved)));
  expect_untouched();
}

// Both sides gain one commit after the fork, so Git rejects the push as a non-fast-forward. That
// is an answer about the push, reported as an unmet precondition and not as an error.
TEST_F(Pushes, APlainPushTheRemoteWouldRejectSaysSo) {
  remote_commits(1);
  repo_.git({"fetch", "-q", "origin"});
  repo_.commit("local", "l.txt", "l\n");
  begin();
  auto preview = push(OperationType::Push);
  ASSERT_OK(preview);
  EXPECT_THAT(preview->preconditions,
              Contains(unmet("Dry-run push is not rejected (non-fast-forward)")));
  // Local main has not moved since it was published, so the verdict must follow the ref asked for
  // and not the diverged branch that is checked out.
  auto fresh = push(OperationType::Push, {{"ref", "main"}});
  ASSERT_OK(fresh);
  EXPECT_THAT(fresh->preconditions,
              Not(Contains(unmet("Dry-run push is not rejected (non-fast-forward)"))));
  EXPECT_EQ(preview->remote_implication,
            "1 commit(s) would be published to origin/feature (dry-run verified).");
  expect_untouched();
}

// A remote that cannot be asked, or a dry run Git could not try, is the failure it is and
// not a remote without the branch or a push that would pass.
TEST_F(Pushes, AnUnreachableRemoteOrAFailedDryRunIsAnError) {
  repo_.commit("local", "l.txt", "l\n");
  begin();
  // The daemon still answers ls-remote but refuses pushes, so the rehearsal gets past the remote
  // query and fails at the dry run.
  repo_.git({"remote", "set-url", "--push", "origin", daemon_->url("o.git")});
  auto refused = push(OperationType::Push);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "VNT-GIT-RUNTIME-0003");
  EXPECT_NE(refused.error().what_happened.find("push --dry-run"), std::string::npos)
      << refused.error().what_happened;

  // With the daemon gone the earlier step fails, which is why the error text must now name
  // ls-remote instead of the dry run.
  daemon_.reset();
  for (auto type : {OperationType::Push, OperationType::ForcePush}) {
    auto preview = push(type);
    ASSERT_FALSE(preview) << preview->summary;
    EXPECT_EQ(preview.error().code, "VNT-GIT-RUNTIME-0003");
    EXPECT_NE(preview.error().what_happened.find("ls-remote"), std::string::npos)
        << preview.error().what_happened;
  }
  expect_untouched();
}

// The published commits Git could not list are no "0 commit(s) would be published".
TEST_F(Pushes, APublishedListingGitCannotMakeIsAnError) {
  repo_.commit("local", "l.txt", "l\n");
  begin();
  // Scripts the listing of commits to publish, from the remote's tip base_ up to HEAD. The
  // arguments must equal the rehearsal's own call word for word.
  vnt::testing::ScriptedGit git({{{"log", "--no-textconv", "--no-ext-diff", "--format=%H%x1f%s",
                                   "--reverse", "--end-of-options", base_ + "..HEAD"},
                                  "",
                                  0,
                                  "fatal: bad object\n",
                                  128}});
  for (auto type : {OperationType::Push, OperationType::ForcePush}) {
    auto r = request(type, {}, std::nullopt, one_step({"push", "origin", "feature"}));
    r.repository.git_executable = git.program();
    auto preview = rehearse_operation(r);
    ASSERT_FALSE(preview) << preview->remote_implication.value_or("");
    EXPECT_EQ(preview.error().code, "VNT-GIT-RUNTIME-0003");
  }
  expect_untouched();
}

// The match is case-sensitive and, for releases, tied to the exact prefix "release/": "Main" and
// "releases/1.0" get no warning.
TEST_F(Pushes, ProtectedLookingNamesAreWarnedAbout) {
  struct Case {
    const char* branch;
    bool warned;
  };
  for (const char* name : {"master", "develop", "release/1.0", "Main", "releases/1.0"})
    repo_.git({"branch", name});
  begin();
  for (const Case& c : {Case{"main", true}, Case{"master", true}, Case{"develop", true},
                        Case{"release/1.0", true}, Case{"Main", false},
                        Case{"releases/1.0", false}}) {
    auto preview = rehearse_operation(request(OperationType::Push, {{"ref", c.branch}},
                                              std::nullopt, one_step({"push"})));
    ASSERT_OK(preview);
    const std::string warning = "\"" + std::string(c.branch) +
                                "\" looks like a protected branch; server-side rules may reject "
                                "the push (the policy engine lands in a later phase).";
    // Counts instead of using Contains, so a warning given twice fails as well.
    EXPECT_EQ(std::count(preview->provider_policy_warnings.begin(),
                         preview->provider_policy_warnings.end(), warning),
              c.warned ? 1 : 0)
        << c.branch;
  }
  // With no branch checked out and no "ref" given there is nothing to push, so the request itself
  // is invalid, whereas a pull on a detached HEAD is merely not rehearsed.
  repo_.git({"checkout", "-q", "--detach"});
  auto detached = rehearse_operation(request(OperationType::Push, {}, std::nullopt, one_step({"push"})));
  ASSERT_FALSE(detached);
  EXPECT_EQ(detached.error(), invalid_request_error("detached HEAD: parameter \"ref\" is required"));
}

}  // namespace
}  // namespace vnt::safeops_simulator::testing
