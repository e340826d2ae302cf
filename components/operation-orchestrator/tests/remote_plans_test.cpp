/*
 * Checks the previews built for fetch, pull, push and remote configuration before anything runs.
 * Repositories are first brought into a known relation to "origin", by moving the remote ahead,
 * adding local commits or both, and a preview is then built from the operation type and its
 * parameters. The tests compare risk, summary, preconditions, rollback and checkpoint text,
 * because these must agree with each other and with the real ahead and behind counts. An unmet
 * precondition shows up inside the preview, whereas a parameter that cannot be derived makes
 * planning fail.
 */
#include <gmock/gmock.h>

#include "ref_plans_fixture.h"
#include "vantorel/operation-journal/operation_model_json.h"

namespace vnt::orchestrator {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::descriptions;
using testing::RefPlanTest;

// Tests that need local commits as well call remote_moves_ahead first. It branches from the commit
// checked out at that moment, so commits made earlier on main would be pushed along with "theirs"
// and the two sides would not diverge.
class SyncPlans : public RefPlanTest {
 protected:
  // Puts one commit on origin's main that the local main does not have, and fetches it.
  std::string remote_moves_ahead() {
    // The commit is made on a throwaway branch so that the local main stays where it is.
    repo_.git({"checkout", "-q", "-b", "elsewhere"});
    const std::string theirs = repo_.commit("theirs", "theirs.txt", "t\n");
    repo_.git({"push", "-q", "origin", "elsewhere:main"});
    repo_.git({"checkout", "-q", "main"});
    // Deletion has to be forced because the branch is not merged into main. Afterwards origin/main
    // is the one ref that holds the commit, which lets a force push report it as unreachable.
    repo_.git({"branch", "-q", "-D", "elsewhere"});
    repo_.git({"fetch", "-q", "origin"});
    return theirs;
  }
};

// Options are ranked: deepen or unshallow decide the risk and summary before prune does, and prune
// before a plain fetch. An unknown remote or a full clone does not stop planning; it appears as a
// precondition marked [no].
TEST_F(SyncPlans, FetchKinds) {
  struct Case {
    std::string name;
    ParameterMap params;
    RiskLevel risk;
    std::string summary;
    std::vector<std::string> preconditions;
    std::vector<std::string> rollback;
    // Says whether a rollback is offered at all. Deepening is the one case here that has none, and
    // its list of steps is empty to match.
    bool available;
    std::string_view scope;
  } cases[] = {
      {"all remotes", {}, RiskLevel::Informational,
       "Remote-tracking refs are updated; your branches and worktree are untouched.", {},
       {"No rollback needed (fetch only adds objects)"}, true, gitops::kNoCheckpointText},
      {"one remote", {{"remote", "origin"}}, RiskLevel::Informational,
       "Fetch remote \"origin\"; local branches and files are untouched.",
       {"Remote \"origin\" is configured [yes]"},
       {"No rollback needed (fetch only adds objects)"}, true, gitops::kNoCheckpointText},
      {"pruning", {{"prune", "true"}}, RiskLevel::Caution,
       "Fetch configured remotes and prune stale remote-tracking branches.", {},
       {"Fetch again if a tracking ref needs to be restored and still exists on the server."},
       true, gitops::kLightCheckpointText},
      {"deepening wins over pruning", {{"prune", "true"}, {"deepen", "03"}}, RiskLevel::Safe,
       "History is deepened by 03 commit(s).", {"Repository is a shallow clone [no]"}, {}, false,
       gitops::kNoCheckpointText},
      {"unshallow", {{"unshallow", "yes"}, {"remote", "nowhere"}}, RiskLevel::Safe,
       "The repository is converted to a full clone (all history fetched).",
       {"Remote \"nowhere\" is configured [no]", "Repository is a shallow clone [no]"},
       {"No rollback needed (fetch only adds objects)"}, true, gitops::kNoCheckpointText},
  };
  // The depth "03" must appear in the summary exactly as it was given, not rewritten as 3.
  for (const Case& c : cases) {
    auto preview = planned(OperationType::Fetch, c.params);
    EXPECT_EQ(preview.risk_level, c.risk) << c.name;
    EXPECT_EQ(preview.summary, c.summary) << c.name;
    EXPECT_EQ(descriptions(preview), c.preconditions) << c.name;
    EXPECT_EQ(preview.rollback_plan.steps, c.rollback) << c.name;
    EXPECT_EQ(preview.rollback_plan.available, c.available) << c.name;
    EXPECT_EQ(preview.checkpoint_scope, c.scope) << c.name;
    EXPECT_EQ(preview.working_tree_implication, "Your working tree is not touched.") << c.name;
    // In these cases a remote implication is present exactly when the risk is above Informational,
    // so plain fetches leave it unset.
    EXPECT_EQ(preview.remote_implication.has_value(), c.risk != RiskLevel::Informational)
        << c.name;
  }

  // A real shallow clone answers the probe.
  repo_.commit("second", "a.txt", "b\n");
  // Gives origin a second commit, so that a clone of depth 1 really has older history to leave
  // out.
  repo_.git({"push", "-q", "origin", "main"});
  const auto shallow = dir_ / "shallow";
  repo_.git({"clone", "-q", "--depth", "1", "file://" + origin_.root().string(), shallow.string()});
  // Calls the orchestrator directly because the plan helpers use the fixture's own repository, and
  // the shallow clone needs its own context.
  auto preview = orchestrator_->build_preview(testing::context_for(git_, shallow),
                                              OperationType::Fetch, "i", {{"unshallow", "1"}});
  ASSERT_OK(preview);
  EXPECT_THAT(descriptions(*preview), ElementsAre("Repository is a shallow clone [yes]"));
}

TEST_F(SyncPlans, PullRiskFollowsWhatIsIncoming) {
  // Kept for the last part of the test, where a branch without an upstream is needed. The explicit
  // --no-track rules out tracking set up by the configuration.
  repo_.git({"branch", "--no-track", "loose"});
  // Rebase is the mode that raises the risk further down, yet with nothing incoming the plan stays
  // Informational: the incoming count is looked at before the mode.
  auto nothing = planned(OperationType::Pull, {{"mode", "rebase"}});
  EXPECT_EQ(nothing.risk_level, RiskLevel::Informational);
  EXPECT_EQ(nothing.remote_implication,
            "origin/main has no new commits; the pull is a no-op unless your fetch is stale.");
  EXPECT_EQ(nothing.checkpoint_scope, gitops::checkpoint_level_text(RiskLevel::Informational));

  // From here main is one commit behind and two ahead, the numbers expected in the remote
  // implication below.
  remote_moves_ahead();
  const std::string mine = commits(2, "mine");
  struct Case {
    std::string mode;
    RiskLevel risk;
  } cases[] = {{"", RiskLevel::Safe}, {"merge", RiskLevel::Safe}, {"rebase", RiskLevel::Caution},
               {"ff-only", RiskLevel::Safe}};
  for (const Case& c : cases) {
    ParameterMap params;
    // The first case leaves the parameter out entirely, to show that a missing mode is planned and
    // described as a merge.
    if (!c.mode.empty()) params["mode"] = c.mode;
    auto preview = planned(OperationType::Pull, params);
    EXPECT_EQ(preview.risk_level, c.risk) << c.mode;
    EXPECT_EQ(preview.summary,
              "Fetch + integrate upstream changes (" + (c.mode.empty() ? "merge" : c.mode) + ").");
    EXPECT_EQ(preview.remote_implication,
              "1 incoming commit(s) from origin/main will be integrated; you are 2 ahead.");
    // The new tip is left empty, because the commit that the integration will produce does not
    // exist yet at planning time.
    EXPECT_THAT(preview.ref_movements,
                ElementsAre(RefMovement{"refs/heads/main", mine, std::nullopt}));
    EXPECT_EQ(preview.checkpoint_scope, gitops::checkpoint_level_text(c.risk));
  }

  repo_.git({"checkout", "-q", "loose"});
  auto no_upstream = planned(OperationType::Pull, {{"mode", "rebase"}});
  // With no upstream there is no incoming count that could lower the risk, so the rebase mode
  // alone sets it to Caution.
  EXPECT_EQ(no_upstream.risk_level, RiskLevel::Caution);
  EXPECT_THAT(descriptions(no_upstream), ElementsAre("Current branch has an upstream [no]"));
  EXPECT_FALSE(no_upstream.remote_implication);
}

TEST_F(SyncPlans, PushAheadBehindAndForce) {
  const std::string theirs = remote_moves_ahead();
  const std::string remote_tip = oid("origin/main");
  const std::string local_tip = commits(2, "mine");

  // A plain push that would be rejected is still planned and still rated Safe, since a rejected
  // push changes nothing on the remote. The warning is carried by the summary and by the
  // precondition marked [no].
  auto rejected = planned(OperationType::Push, {});
  EXPECT_EQ(rejected.risk_level, RiskLevel::Safe);
  EXPECT_THAT(descriptions(rejected),
              ElementsAre("Remote \"origin\" is configured [yes]",
                          "Upstream origin/main is not ahead (would be non-fast-forward) [no]"));
  EXPECT_EQ(rejected.summary,
            "The remote has 1 commit(s) you do not have. The push will be rejected. Fetch and "
            "integrate first.");
  // Counts the local commits, "mine 0" and "mine 1". The one commit that origin has ahead of them
  // is mentioned in the summary instead.
  EXPECT_EQ(rejected.remote_implication, "2 commit(s) are sent to origin/main.");
  EXPECT_THAT(rejected.ref_movements,
              ElementsAre(RefMovement{"origin/main", remote_tip, local_tip}));
  EXPECT_THAT(rejected.commits_unreachable, IsEmpty());

  // A force push can be requested by its own type or as a push with forceWithLease, and both must
  // give the same preview. Otherwise the second spelling could slip through with the milder risk
  // of a plain push.
  for (auto [type, params] : {std::pair{OperationType::ForcePush, ParameterMap{}},
                              std::pair{OperationType::Push, ParameterMap{{"forceWithLease", "1"}}}}) {
    auto forced = planned(type, params);
    EXPECT_EQ(forced.risk_level, RiskLevel::Destructive);
    // The precondition about the upstream being ahead is gone, as overwriting that tip is the
    // point of the operation.
    EXPECT_THAT(descriptions(forced), ElementsAre("Remote \"origin\" is configured [yes]"));
    EXPECT_EQ(forced.remote_implication,
              "2 commit(s) are sent to origin/main, overwriting the remote tip (lease-protected).");
    ASSERT_EQ(forced.commits_rewritten.size(), 2u);
    // The list runs from oldest to newest, so index 1 is the local tip with the subject "mine 1".
    EXPECT_EQ(forced.commits_rewritten[1], (RewrittenCommit{local_tip, "(published)", "mine 1"}));
    // What the overwrite takes from the remote branch is shown too.
    EXPECT_THAT(forced.commits_unreachable,
                ElementsAre(UnreachableCommit{theirs, "theirs", false}));
    // The push runs under the standard capsule its risk takes.
    EXPECT_EQ(forced.checkpoint_scope, std::string(gitops::kStandardCapsuleText));
  }

  // Kept by another ref, the remote's commit is not lost.
  repo_.git({"branch", "keep", theirs});
  EXPECT_THAT(planned(OperationType::ForcePush, {}).commits_unreachable, IsEmpty());
}

// The summary gives the full count of 15 while the list stops at ten. It starts from the oldest
// commit, so "c 0" to "c 9" are shown and "c 10" to "c 14" are left out.
TEST_F(SyncPlans, AForcePushListsTenOfItsCommitsOldestFirst) {
  repo_.git({"fetch", "-q", "origin"});
  commits(15, "c");
  auto forced = planned(OperationType::ForcePush, {});
  EXPECT_EQ(forced.summary,
            "The remote branch is overwritten with your local tip (15 commit(s)); the lease aborts "
            "the push if the remote moved since your last fetch.");
  ASSERT_EQ(forced.commits_rewritten.size(), 10u);
  EXPECT_EQ(forced.commits_rewritten.front().subject, "c 0");
  EXPECT_EQ(forced.commits_rewritten.back().subject, "c 9");
  // The local branch extends origin/main here, so overwriting the remote loses no commit.
  EXPECT_THAT(forced.commits_unreachable, IsEmpty());
}

TEST_F(SyncPlans, PushWithoutUpstreamTagsAndOtherBranches) {
  // Starting from a local branch sets up no tracking by default, so topic has no upstream.
  repo_.git({"branch", "topic"});
  auto plain = planned(OperationType::Push, {{"ref", "topic"}});
  EXPECT_EQ(plain.summary, "Push branch \"topic\" to remote \"origin\".");
  EXPECT_EQ(plain.remote_implication,
            "No upstream is configured; Git will publish the requested branch without changing "
            "tracking configuration.");
  // Setting the upstream changes the summary from pushing to publishing, since the branch gains
  // tracking configuration as well.
  auto tracked = planned(OperationType::Push, {{"ref", "topic"}, {"setUpstream", "true"}});
  EXPECT_EQ(tracked.summary, "Publish branch \"topic\" to origin and start tracking it.");

  // The counts belong to the pushed branch, not to the one checked out.
  repo_.git({"checkout", "-q", "-b", "ahead", "--track", "origin/main"});
  commits(3, "ahead");
  repo_.git({"checkout", "-q", "main"});
  // main is checked out and level with origin/main, so a count of 3 can come only from the branch
  // named in "ref".
  EXPECT_EQ(planned(OperationType::Push, {{"ref", "ahead"}}).summary,
            "3 commit(s) are published to origin/main.");

  // Pushing tags takes precedence over the branch: topic is named too, but neither the summary nor
  // the ref movements mention it.
  auto tags = planned(OperationType::Push, {{"pushTags", "true"}, {"ref", "topic"}});
  EXPECT_EQ(tags.summary, "Publish local tags to remote \"origin\".");
  EXPECT_THAT(tags.ref_movements, IsEmpty());
  EXPECT_FALSE(tags.rollback_plan.available);
  EXPECT_EQ(tags.rollback_plan.limitations,
            "Remote tag deletion is a separate, destructive operation and is not automatic.");

  repo_.git({"checkout", "-q", "--detach"});
  // Uses plan instead of planned, because planned would fail the test on the error that is
  // expected here.
  auto detached = plan(OperationType::Push, {});
  ASSERT_FALSE(detached);
  EXPECT_EQ(detached.error().what_happened, "detached HEAD: parameter \"ref\" is required");
}

class RemotePlans : public RefPlanTest {};

// Runs the remote configuration operations through one table. Taken and missing names are reported
// as preconditions and do not stop the preview, so each case still has its summary, rollback and
// checkpoint text to compare.
TEST_F(RemotePlans, TextsPreconditionsAndRollbacks) {
  // The host name also serves as a marker: the loop searches the serialized preview for it to
  // detect a URL that has leaked into the texts.
  const std::string url = "https://example.com/private-repo.git";
  repo_.git({"remote", "add", "up", url});
  struct Case {
    std::string name;
    OperationType type;
    ParameterMap params;
    RiskLevel risk;
    std::vector<std::string> preconditions;
    std::string summary;
    // True where the change can be undone from what is already known: an added or renamed remote,
    // or pruned tracking refs. Replacing a URL, removing a remote or deleting a remote branch has
    // no rollback.
    bool rollback;
    std::string_view scope;
  } cases[] = {
      {"add a taken name", OperationType::RemoteAdd, {{"name", " up "}, {"url", url}},
       RiskLevel::Safe, {"No remote named \"up\" is already configured [no]"},
       "Add remote \"up\" to this local repository.", true,
       "No checkpoint (local Git configuration only)"},
      {"rename onto a taken name", OperationType::RemoteRename,
       {{"oldName", "origin"}, {"newName", "up"}}, RiskLevel::Safe,
       {"Remote \"origin\" is configured [yes]", "No remote named \"up\" is already configured [no]"},
       "Rename remote \"origin\" to \"up\".", true, "No checkpoint (local Git configuration only)"},
      {"push URL", OperationType::RemoteSetUrl, {{"name", "up"}, {"url", url}, {"push", "true"}},
       RiskLevel::Safe, {"Remote \"up\" is configured [yes]"},
       "Set the push URL for remote \"up\".", false,
       "No checkpoint (local Git configuration only)"},
      {"fetch URL", OperationType::RemoteSetUrl, {{"name", "gone"}, {"url", url}}, RiskLevel::Safe,
       {"Remote \"gone\" is configured [no]"}, "Set the fetch URL for remote \"gone\".", false,
       "No checkpoint (local Git configuration only)"},
      {"remove", OperationType::RemoteRemove, {{"name", "up"}}, RiskLevel::Caution,
       {"Remote \"up\" is configured [yes]"}, "Remove remote \"up\" from this local repository.",
       false,
       "Light checkpoint for local refs; remote configuration itself is not recoverable from a "
       "checkpoint."},
      {"prune", OperationType::RemotePrune, {{"name", "origin"}}, RiskLevel::Caution,
       {"Remote \"origin\" is configured [yes]"},
       "Prune stale remote-tracking branches for \"origin\".", true, gitops::kLightCheckpointText},
      {"remote branch delete on origin", OperationType::RemoteBranchDelete, {{"branch", "old"}},
       RiskLevel::Destructive, {"Remote \"origin\" is configured [yes]"},
       "Delete branch \"old\" from remote \"origin\".", false,
       "Local checkpoint only; it cannot recover the deleted remote branch."},
  };
  for (const Case& c : cases) {
    auto preview = planned(c.type, c.params);
    EXPECT_EQ(preview.risk_level, c.risk) << c.name;
    EXPECT_EQ(descriptions(preview), c.preconditions) << c.name;
    EXPECT_EQ(preview.summary, c.summary) << c.name;
    EXPECT_EQ(preview.rollback_plan.available, c.rollback) << c.name;
    // Steps and limitations exclude one another: an available rollback lists steps and no
    // limitation, an unavailable one has a limitation and no steps.
    EXPECT_EQ(preview.rollback_plan.steps.empty(), !c.rollback) << c.name;
    EXPECT_EQ(preview.rollback_plan.limitations.has_value(), !c.rollback) << c.name;
    EXPECT_EQ(preview.checkpoint_scope, c.scope) << c.name;
    // Only the exact commands may show the URL.
    OperationPreview texts = preview;
    // Works on a copy so that the commands, which have to contain the URL to be exact, can be
    // removed before the whole preview is searched as JSON.
    texts.exact_commands.clear();
    EXPECT_THAT(json::to_json(texts), Not(HasSubstr("example.com"))) << c.name;
  }
  // The limitation must say that the old URL is gone, since the user has to supply it again to
  // restore the remote.
  EXPECT_EQ(planned(OperationType::RemoteRemove, {{"name", "up"}}).rollback_plan.limitations,
            "The previous URL is not stored by the app. Re-add the remote manually if you need it "
            "again.");
  EXPECT_THAT(planned(OperationType::RemoteSetUrl, {{"name", "up"}, {"url", url}})
                  .rollback_plan.limitations.value_or(""),
              HasSubstr("The previous URL is intentionally not retained"));
}

}  // namespace
}  // namespace vnt::orchestrator
