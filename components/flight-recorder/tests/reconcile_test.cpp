/*
 * Checks how changes made to a repository outside the program become flight events. Most tests
 * commit or edit in a real temporary repository, record a baseline, change something, and let the
 * recorder compare a new snapshot with that baseline. A successful comparison moves the baseline
 * on, a failed one must leave it, and the program's own work is bracketed so that it is not
 * reported. Tests of diff_snapshots and describe_change cover the comparison and the titles
 * without a repository or database.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "flight_fixture.h"
#include "vantorel/testing/cut_git.h"
#include "vantorel/testing/scripted_git.h"
#include "reconcile/describe_change.h"

namespace vnt::flight {
namespace {

namespace fs = std::filesystem;
using testing::FlightTest;
using vnt::testing::GitRepo;
using Kind = StateChange::Kind;
using Titles = std::vector<std::string>;

// These are the UTF-8 bytes of the arrow U+2192 with a space on each side; titles are compared
// byte for byte.
constexpr std::string_view kArrow = " \xE2\x86\x92 ";

class ReconcileTest : public FlightTest {
 protected:
  git::GitContext ctx() const { return git::GitContext{"git", repo_.root(), false}; }
  // A failure is reported by EXPECT_OK and gives an empty outcome, so a caller that expects no
  // events does not pass unnoticed. Tests that expect a failure call the recorder directly
  // instead.
  ReconcileOutcome reconcile(ReconcileTrigger trigger = ReconcileTrigger::WatcherEvent) {
    auto outcome = recorder_->reconcile_external_changes(ctx(), "repo-a", trigger);
    EXPECT_OK(outcome);
    return outcome ? *outcome : ReconcileOutcome{};
  }
  static Titles titles(const ReconcileOutcome& outcome) {
    Titles out;
    for (const FlightEvent& e : outcome.events) out.push_back(e.title);
    return out;
  }
  // Events can only be expected for changes made after this call; whatever the repository holds by
  // then is taken as known. The fatal assertion leaves only this helper, not the test.
  void baseline() { ASSERT_CALL_OK(recorder_->record_baseline(ctx(), "repo-a")); }

  GitRepo repo_;
};

std::string probe_name(SnapshotPart part) { return std::to_string(static_cast<int>(part)); }

std::string arrow(std::string_view a, std::string_view b) {
  return std::string(a) + std::string(kArrow) + std::string(b);
}

TEST_F(ReconcileTest, TheFirstCallOnlyRecordsABaseline) {
  repo_.commit("one", "a.txt", "a");
  // The first round finds no baseline and stores one; the second compares with it and finds
  // nothing different.
  for (int n = 0; n < 2; ++n) {
    ReconcileOutcome outcome = reconcile();
    EXPECT_TRUE(outcome.events.empty());
    EXPECT_FALSE(outcome.changed);
  }
  EXPECT_EQ(recorder_->count_events("repo-a"), 0u);
}

TEST_F(ReconcileTest, ACommitInATerminalMovesTheBranchAndHead) {
  const std::string old_id = repo_.commit("one", "a.txt", "a");
  baseline();
  const std::string new_id = repo_.commit("two", "a.txt", "b");
  ReconcileOutcome outcome = reconcile();
  EXPECT_TRUE(outcome.changed);
  // One commit gives two events, the branch first and HEAD second. Titles show the first seven
  // characters of the ids, while the movements checked below keep them whole.
  EXPECT_EQ(titles(outcome),
            (Titles{"Branch updated: main (" + arrow(old_id.substr(0, 7), new_id.substr(0, 7)) + ")",
                    "HEAD moved: " + arrow(old_id.substr(0, 7), new_id.substr(0, 7))}));
  ASSERT_EQ(outcome.events.size(), 2u);
  const FlightEvent& ref = outcome.events[0];
  EXPECT_EQ(ref.type, FlightEventType::RefChange);
  EXPECT_EQ(ref.origin, FlightOrigin::Unknown);
  EXPECT_EQ(ref.initiator, FlightInitiator::External);
  EXPECT_EQ(ref.attribution_confidence, AttributionConfidence::Inferred);
  EXPECT_EQ(ref.detail,
            "Detected outside Vantorel (terminal or another tool). The exact command was not "
            "observed; this records what changed, not how.");
  EXPECT_EQ(ref.ref_movements, (std::vector<RefMovement>{{"refs/heads/main", old_id, new_id}}));
  EXPECT_EQ(ref.restorable_domains, std::vector<RestorableDomain>{RestorableDomain::Refs});
  EXPECT_FALSE(ref.operation_id);
  EXPECT_FALSE(ref.outcome);
  const FlightEvent& head = outcome.events[1];
  EXPECT_EQ(head.type, FlightEventType::HeadChange);
  EXPECT_EQ(head.ref_movements, (std::vector<RefMovement>{{"HEAD", old_id, new_id}}));
  EXPECT_TRUE(head.restorable_domains.empty());
  // Both events come from the same pair of snapshots, so they share one hash before and one after;
  // these describe the whole state and not the single reference.
  EXPECT_EQ(head.before_state_hash, ref.before_state_hash);
  EXPECT_EQ(head.after_state_hash, ref.after_state_hash);
  EXPECT_NE(ref.before_state_hash, ref.after_state_hash);
  // What was reported is what was stored.
  auto stored = recorder_->list_events("repo-a", 10);
  ASSERT_OK(stored);
  EXPECT_EQ(stored->size(), 2u);
}

TEST_F(ReconcileTest, OnlyWorkingTreeEditsChangeTheStateWithoutAnEvent) {
  repo_.commit("one", "a.txt", "a");
  baseline();
  repo_.write("a.txt", "edited");
  ReconcileOutcome outcome = reconcile();
  // The edit alters the state as a whole, so changed is true, but a difference in the working tree
  // has no kind of event.
  EXPECT_TRUE(outcome.changed);
  EXPECT_TRUE(outcome.events.empty());
}

// For a reader of the timeline: the references' changes (and the index's) are recorded
// without a status of the working tree, whose part of the baseline stays as it was for the
// next full reconciliation to compare.
TEST_F(ReconcileTest, TheReferencesAloneAreReconciledWithoutWalkingTheWorkingTree) {
  repo_.commit("one", "a.txt", "a");
  repo_.git({"branch", "topic"});
  baseline();
  repo_.git({"branch", "-D", "topic"});
  repo_.write("a.txt", "edited\n");
  const vnt::testing::ScriptedGit git;
  auto outcome = recorder_->reconcile_references({git.program(), repo_.root(), false}, "repo-a");
  ASSERT_OK(outcome);
  EXPECT_EQ(titles(*outcome), Titles{"Branch deleted: topic"});
  // The first argument of each recorded call is its subcommand, so any status run by the recorder
  // would show here.
  for (const auto& call : git.calls()) EXPECT_NE(call.at(0), "status");
  // The working tree's edit is the next full reconciliation's to find: a change without an
  // event, and the deletion is not reported again.
  const ReconcileOutcome full = reconcile();
  EXPECT_TRUE(full.changed);
  EXPECT_EQ(titles(full), Titles{});
}

TEST_F(ReconcileTest, StagingChangesTheIndexOnly) {
  repo_.commit("one", "a.txt", "a");
  baseline();
  repo_.write("a.txt", "edited");
  repo_.git({"add", "a.txt"});
  ReconcileOutcome outcome = reconcile();
  // The edit and the staging together give a single event, because only the index has one.
  EXPECT_EQ(titles(outcome), Titles{"Staging area changed"});
  EXPECT_EQ(outcome.events.at(0).type, FlightEventType::IndexChange);
}

TEST_F(ReconcileTest, SwitchingAndDetachingAreSwitchesNotMoves) {
  repo_.commit("one", "a.txt", "a");
  repo_.git({"checkout", "-q", "-b", "feature"});
  repo_.commit("two", "a.txt", "b");
  // The baseline is taken on feature, one commit ahead of main. Switching therefore changes both
  // the branch and the commit that HEAD names, and must still give one event.
  baseline();
  repo_.git({"checkout", "-q", "main"});
  EXPECT_EQ(titles(reconcile()), Titles{"Switched: " + arrow("feature", "main")});

  repo_.git({"checkout", "-q", "--detach", "feature"});
  ReconcileOutcome detached = reconcile();
  EXPECT_EQ(titles(detached), Titles{"Switched: " + arrow("main", "(detached)")});
  // For a switch the movement holds branch names instead of commit ids. A detached HEAD has no
  // branch, so the new side is absent and the title shows "(detached)".
  EXPECT_EQ(detached.events.at(0).ref_movements,
            (std::vector<RefMovement>{{"HEAD", "refs/heads/main", std::nullopt}}));
}

TEST_F(ReconcileTest, TheFirstCommitOfAnUnbornBranch) {
  baseline();
  const std::string id = repo_.commit("one", "a.txt", "a");
  ReconcileOutcome outcome = reconcile();
  // HEAD names main before and after the commit, so this is a move and not a switch. Only its
  // commit was missing, which the title shows as "(none)".
  EXPECT_EQ(titles(outcome), (Titles{"Branch created: main", "HEAD moved: " + arrow("(none)", id.substr(0, 7))}));
  EXPECT_EQ(outcome.events.at(1).ref_movements,
            (std::vector<RefMovement>{{"HEAD", std::nullopt, id}}));
}

TEST_F(ReconcileTest, LabelsTagsNotesStashWorktreesAndMarkers) {
  const std::string id = repo_.commit("one", "a.txt", "a");
  repo_.git({"tag", "gone"});
  baseline();
  repo_.git({"tag", "-d", "gone"});
  repo_.git({"notes", "add", "-m", "n"});
  repo_.write("a.txt", "stashed");
  repo_.git({"stash", "push", "-q"});
  ::vnt::testing::TempDir elsewhere;
  // Without --detach, Git would create a branch named after the directory and add an event for it.
  repo_.git({"worktree", "add", "-q", "--detach", (elsewhere / "w").string()});
  ::vnt::testing::write_file(repo_ / ".git/MERGE_HEAD", id + "\n");
  const Titles got = titles(reconcile());
  // References come first, the created ones in name order and then the deleted ones, followed by
  // stash, worktrees and operation state. The stash appears twice, as the reference refs/stash and
  // as the list.
  EXPECT_EQ(got, (Titles{"Ref created: refs/notes/commits", "Ref created: refs/stash",
                         "Tag deleted: gone", "Stash list changed", "Worktree registration changed",
                         "Operation state changed (merge/rebase/cherry-pick)"}));
}

TEST(DiffSnapshots, FollowsTheFixedOrderAndTheDisplayRules) {
  RepositoryStateSnapshot old_state;
  old_state.refs = {{"refs/heads/a", "1"}, {"refs/heads/z", "9"}, {"refs/tags/t", "5"}};
  old_state.head_ref = "refs/heads/a";
  old_state.head_oid = "1";
  old_state.index = "i1";
  RepositoryStateSnapshot new_state = old_state;
  new_state.refs = {{"refs/heads/", "3"}, {"refs/heads/a", "2"}, {"refs/remotes/o/m", "4"}};
  new_state.head_oid = "2";
  new_state.index = "i2";
  new_state.status = "other";  // never compared
  // The new state is the first argument. Created and updated references are found in one pass over
  // the new names in order, so refs/heads/ comes before refs/heads/a; the names found only in the
  // old state follow, then HEAD, then the index.
  const std::vector<StateChange> changes = diff_snapshots(new_state, old_state);
  const std::vector<StateChange> expected = {
      {Kind::RefCreated, "refs/heads/", std::nullopt, "3"},
      {Kind::RefUpdated, "refs/heads/a", "1", "2"},
      {Kind::RefCreated, "refs/remotes/o/m", std::nullopt, "4"},
      {Kind::RefDeleted, "refs/heads/z", "9", std::nullopt},
      {Kind::RefDeleted, "refs/tags/t", "5", std::nullopt},
      {Kind::HeadMoved, "HEAD", "1", "2"},
      {Kind::IndexChanged, "", std::nullopt, std::nullopt},
  };
  EXPECT_EQ(changes, expected);

  new_state.head_ref.reset();
  const std::vector<StateChange> switched = diff_snapshots(new_state, old_state);
  // Five reference changes fill places 0 to 4, so HEAD is at 5. Its commit still differs too, but
  // the switch takes the place of the move, and the number of changes stays the same.
  EXPECT_EQ(switched.at(5), (StateChange{Kind::HeadSwitched, "HEAD", "refs/heads/a", std::nullopt}));
  EXPECT_EQ(switched.size(), expected.size());
}

TEST_F(ReconcileTest, TheDisplayOfAnEmptyBranchNameAndARemoteBranch) {
  const std::string id = repo_.commit("one", "a.txt", "a");
  baseline();
  // Writing the reference directly gives a remote-tracking branch without a remote or a fetch. It
  // points to the existing commit, so nothing else changes.
  repo_.git({"update-ref", "refs/remotes/origin/main", id});
  ReconcileOutcome outcome = reconcile();
  EXPECT_EQ(titles(outcome), Titles{"Remote-tracking branch created: origin/main"});
}

TEST_F(ReconcileTest, ChangesTheProgramRecordedWithinFiveSecondsAreNotReportedAgain) {
  const std::string old_id = repo_.commit("one", "a.txt", "a");
  for (std::int64_t age : {5, 6}) {
    exec("DELETE FROM flight_events");
    // The second round has to start from the first commit again. The baseline is recorded after
    // the reset, so that the reset is not itself seen as an outside change.
    repo_.git({"reset", "-q", "--hard", old_id});
    baseline();
    const std::string new_id = repo_.commit("next", "a.txt", std::to_string(age));
    FlightEvent own = testing::sample_event("fe-own" + std::to_string(age), at(-age), "Commit: next");
    own.initiator = FlightInitiator::App;
    // The program's event has to name both movements with the same ids, as the commit would
    // otherwise still be reported for the branch or for HEAD.
    own.ref_movements = {RefMovement{"refs/heads/main", old_id, new_id}, RefMovement{"HEAD", old_id, new_id}};
    ASSERT_CALL_OK(recorder_->insert_event(own));
    ReconcileOutcome outcome = reconcile();
    EXPECT_TRUE(outcome.changed);
    // An age of exactly 5 seconds still counts as recent and hides both changes; at 6 seconds the
    // same event no longer matters and both are reported. The change of state is reported either
    // way.
    EXPECT_EQ(outcome.events.size(), age == 5 ? 0u : 2u) << age;
  }
}

TEST_F(ReconcileTest, AnOverflowRecordsOneUnattributedEventWhateverChanged) {
  repo_.commit("one", "a.txt", "a");
  baseline();
  repo_.commit("two", "b.txt", "b");
  repo_.git({"branch", "other"});
  ReconcileOutcome outcome = reconcile(ReconcileTrigger::WatcherOverflow);
  EXPECT_TRUE(outcome.changed);
  // The commit alone would give a branch and a HEAD event and the new branch a third. After an
  // overflow one general event stands for them all, without movements or restorable domains.
  ASSERT_EQ(titles(outcome), Titles{"External changes detected (watcher overflow)"});
  const FlightEvent& event = outcome.events[0];
  EXPECT_EQ(event.type, FlightEventType::ExternalReconciliation);
  EXPECT_EQ(event.attribution_confidence, AttributionConfidence::Unattributed);
  EXPECT_EQ(event.detail,
            "The filesystem watcher overflowed, so a full reconciliation ran. The exact commands "
            "were not observed.");
  EXPECT_TRUE(event.ref_movements.empty());
  EXPECT_TRUE(event.restorable_domains.empty());
  // The overflow also moved the baseline on, so a second one with nothing new finds no change.
  EXPECT_FALSE(reconcile(ReconcileTrigger::WatcherOverflow).changed);
}

TEST_F(ReconcileTest, AStoreFailurePutsThePreviousBaselineBack) {
  repo_.commit("one", "a.txt", "a");
  baseline();
  repo_.commit("two", "a.txt", "b");
  // The trigger refuses only the HEAD event. The branch event goes in before it, so the
  // reconciliation fails halfway with one row already stored.
  exec("CREATE TRIGGER refuse BEFORE INSERT ON flight_events WHEN NEW.type = 'head-change' "
       "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
  auto failed = recorder_->reconcile_external_changes(ctx(), "repo-a", ReconcileTrigger::WatcherEvent);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().what_happened, "cannot record flight event: disk full");
  EXPECT_EQ(recorder_->count_events("repo-a"), 1u);

  // The next reconciliation reports the change that was not stored; the one stored before
  // the failure is the newest row, so the repeat guard keeps it single.
  exec("DROP TRIGGER refuse");
  ReconcileOutcome retried = reconcile();
  // The retry compares with the old baseline and finds both changes again. The clock has not
  // moved, so the branch event is a repeat of the newest row, and an event that was not stored is
  // left out of the outcome.
  ASSERT_EQ(retried.events.size(), 1u);
  EXPECT_EQ(retried.events[0].type, FlightEventType::HeadChange);
  EXPECT_EQ(recorder_->count_events("repo-a"), 2u);
}

TEST_F(ReconcileTest, AFailedRecentEventsReadPutsThePreviousBaselineBack) {
  repo_.commit("one", "a.txt", "a");
  baseline();
  repo_.commit("two", "a.txt", "b");
  ASSERT_CALL_OK(recorder_->insert_event(testing::sample_event("fe-bad", at(0), "x")));
  // An initiator that cannot be read makes the search for the program's own recent events fail,
  // which happens after the repository has been read.
  exec("UPDATE flight_events SET initiator = 'robot'");
  auto failed = recorder_->reconcile_external_changes(ctx(), "repo-a", ReconcileTrigger::WatcherEvent);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().what_happened.rfind("corrupt enum value \"robot\"", 0), 0u);
  exec("DELETE FROM flight_events");
  // With the unreadable row gone, both the branch and the HEAD change are found, which they would
  // not be if the failed call had kept its new snapshot as the baseline.
  EXPECT_EQ(reconcile().events.size(), 2u);
}

TEST_F(ReconcileTest, ACaptureFailureKeepsTheBaseline) {
  repo_.commit("one", "a.txt", "a");
  baseline();
  repo_.commit("two", "a.txt", "b");
  auto failed = recorder_->reconcile_external_changes(
      git::GitContext{"/nonexistent/git", repo_.root(), false}, "repo-a", ReconcileTrigger::ExplicitCheck);
  ASSERT_FALSE(failed);
  // Recording a baseline fails in the same way and must not clear or replace the one in place, or
  // the next reconciliation would have nothing to report.
  EXPECT_FALSE(recorder_->record_baseline(git::GitContext{"/nonexistent/git", repo_.root(), false}, "repo-a"));
  EXPECT_EQ(reconcile().events.size(), 2u);
}

// Own work that ends with the state it left keeps that state as the baseline without asking
// Git again (a Git that cannot start would fail a capture): what it did is not reported, what
// came after that state is.
TEST_F(ReconcileTest, OwnWorkEndedWithItsStateKeepsThatStateAsTheBaseline) {
  repo_.commit("one", "a.txt", "a");
  baseline();
  recorder_->begin_own_work("repo-a");
  repo_.commit("two", "a.txt", "b");
  // The state is captured between the two commits: "two" belongs to the work, while "three" stands
  // for an outside change made before the work has ended.
  auto left = RepositoryStateSnapshot::capture(ctx());
  ASSERT_OK(left);
  const std::string third = repo_.commit("three", "a.txt", "c");
  const git::GitContext broken{"/nonexistent/git", repo_.root(), false};
  // The state passed in becomes the baseline as it is. If end_own_work took a capture of its own
  // here, the Git that cannot start would make it fail.
  ASSERT_CALL_OK(recorder_->end_own_work(broken, "repo-a", *left));
  EXPECT_EQ(recorder_->baseline_hash("repo-a"), left->state_hash());
  const ReconcileOutcome outcome = reconcile();
  EXPECT_TRUE(outcome.changed);
  // Only the step from the second to the third commit is left to report, once for the branch and
  // once for HEAD.
  ASSERT_EQ(outcome.events.size(), 2u);
  EXPECT_NE(outcome.events[0].title.find(third.substr(0, 7)), std::string::npos);
}

// Own work that begins while a reconciliation reads the repository waits for it: the
// reconciliation's reading is of the state before the work, and the work's writes are never
// reported as outside work, neither by it nor by the next one.
TEST_F(ReconcileTest, OwnWorkBegunDuringAReconciliationIsNotReportedAsOutsideWork) {
  repo_.commit("one", "a.txt", "a");
  baseline();
  vnt::testing::TempDir bin;
  vnt::testing::TempDir marks;
  const fs::path started = marks.path() / "started";
  // The references are listed a moment after the reconciliation said it began reading.
  const fs::path slow = vnt::testing::git_that(
      bin, "for-each-ref",
      "if [ ! -e '" + started.string() + "' ]; then : > '" + started.string() + "'; sleep 1; fi; exec \"$GIT\" \"$@\"");
  ASSERT_FALSE(slow.empty());

  std::optional<Result<ReconcileOutcome>> during;
  std::thread reconciling([&] {
    during = recorder_->reconcile_external_changes(git::GitContext{slow, repo_.root(), false}, "repo-a",
                                                   ReconcileTrigger::WatcherEvent);
  });
  while (!fs::exists(started)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The marker exists by now, so the reconciliation is in the middle of its reading. This call has
  // to wait until that is over; otherwise the branch created next could appear in the listing.
  recorder_->begin_own_work("repo-a");
  repo_.git({"branch", "mine"});
  const auto ended = recorder_->end_own_work(ctx(), "repo-a", std::nullopt);
  reconciling.join();
  // The result is checked only after the join. A fatal assertion returns from the test, and
  // destroying a thread that is still joinable ends the whole process.
  ASSERT_CALL_OK(ended);
  ASSERT_TRUE(during);
  ASSERT_OK(*during);
  EXPECT_EQ(titles(**during), Titles{});
  EXPECT_EQ(titles(reconcile()), Titles{});
}

// Outside work made just before the program's own work (within a watcher's quiet period, or
// while no watcher ran) is recorded as the work begins and its listener told once; the work's
// end takes only the work into its baseline. The state the work read before its first write
// serves without asking Git again; inside other own work, and before any baseline, nothing is
// read.
TEST_F(ReconcileTest, OutsideWorkBeforeOwnWorkIsRecordedAsItBegins) {
  repo_.commit("one", "a.txt", "a");
  const git::GitContext broken{"/nonexistent/git", repo_.root(), false};
  std::vector<std::string> told;
  // The listener keeps a reference to told, which outlives every call made in this test.
  recorder_->on_outside_changes_before_own_work(
      [&told](const std::string& repository_id) { told.push_back(repository_id); });
  auto begin_after_outside_commit = [&](std::string_view message) {
    // The commit is made before the work begins, which is what makes it outside work, although it
    // is compared only after the beginning.
    const std::string outside = repo_.commit(std::string(message), "a.txt", std::string(message));
    recorder_->begin_own_work("repo-a");
    return outside;
  };

  {  // before any baseline, nothing to compare
    begin_after_outside_commit("no baseline");
    // The Git given here cannot start, so a successful result also shows that no capture was
    // attempted.
    auto outcome = recorder_->reconcile_before_own_work(broken, "repo-a");
    ASSERT_OK(outcome);
    EXPECT_FALSE(outcome->changed);
    // Ending without a state captures one through the working Git, which gives the next block its
    // baseline.
    ASSERT_CALL_OK(recorder_->end_own_work(ctx(), "repo-a"));
  }
  {  // the state the work read is the one compared
    const std::string outside = begin_after_outside_commit("given state");
    auto now = RepositoryStateSnapshot::capture(ctx());
    ASSERT_OK(now);
    // The state passed by pointer takes the place of a capture, so the broken Git does no harm. It
    // was read before the branch "mine" is created and holds only the outside commit.
    auto outcome = recorder_->reconcile_before_own_work(broken, "repo-a", &*now);
    ASSERT_OK(outcome);
    EXPECT_TRUE(outcome->changed);
    ASSERT_EQ(outcome->events.size(), 2u);
    EXPECT_NE(outcome->events[0].title.find(outside.substr(0, 7)), std::string::npos);
    EXPECT_EQ(outcome->events[0].initiator, FlightInitiator::External);
    repo_.git({"branch", "mine"});
    ASSERT_CALL_OK(recorder_->end_own_work(ctx(), "repo-a"));
    // The outside commit was recorded at the beginning and the branch was taken in at the end, so
    // neither is reported now.
    EXPECT_EQ(titles(reconcile()), Titles{});
  }
  {  // inside other own work, whose writes the state may hold
    // This leaves one work open while the helper begins a second, so the two ends below are both
    // needed to bring the count back to zero.
    recorder_->begin_own_work("repo-a");
    begin_after_outside_commit("nested");
    auto outcome = recorder_->reconcile_before_own_work(broken, "repo-a");
    ASSERT_OK(outcome);
    EXPECT_FALSE(outcome->changed);
    ASSERT_CALL_OK(recorder_->end_own_work(ctx(), "repo-a"));
    ASSERT_CALL_OK(recorder_->end_own_work(ctx(), "repo-a"));
  }
  // The listener ran for the block with a given state alone, and once for its two events together;
  // the blocks that compared nothing did not call it.
  EXPECT_EQ(told, std::vector<std::string>{"repo-a"});

  {  // a capture that fails is returned and keeps the baseline
    const auto kept = recorder_->baseline_hash("repo-a");
    begin_after_outside_commit("broken");
    // Here a baseline exists and no other work is open, so the state has to be read, and the
    // broken Git makes that fail.
    EXPECT_FALSE(recorder_->reconcile_before_own_work(broken, "repo-a"));
    EXPECT_EQ(recorder_->baseline_hash("repo-a"), kept);
    ASSERT_CALL_OK(recorder_->end_own_work(ctx(), "repo-a"));
  }
}

// The scope records the outside work as it begins, from its own capture or from the state its
// work hands over before the first write; a work that never wrote records it as it ends.
TEST_F(ReconcileTest, AnOwnWorkScopeRecordsTheOutsideWorkBeforeIt) {
  std::string previous = repo_.commit("one", "a.txt", "a");
  baseline();
  // The three rounds differ in when the state before the work becomes known: captured by the scope
  // as it is built, passed to began_in before the first write, or not given at all, in which case
  // the outside commit is recorded when the scope ends.
  for (const std::string_view how : {"own capture", "handed over", "never wrote"}) {
    const std::string outside = repo_.commit(std::string(how), "a.txt", std::string(how));
    std::optional<OwnWorkScope> scope;
    if (how == "own capture") {
      scope.emplace(recorder_.get(), ctx(), "repo-a", "a test");
    } else {
      scope.emplace(recorder_.get(), ctx(), "repo-a", "a test", OwnWorkScope::StateBeforeFollows{});
      if (how == "handed over") scope->began_in(RepositoryStateSnapshot::capture(ctx()));
    }
    // The short id of the outside commit gives each round a branch name of its own, as a second
    // branch of the same name would be refused.
    if (how != "never wrote") repo_.git({"branch", "mine-" + outside.substr(0, 7)});
    // Destroying the scope ends the work. This has to come before the listing, because the round
    // that never wrote records its event only now.
    scope.reset();
    const auto listed = recorder_->list_events("repo-a", 10);
    ASSERT_OK(listed);
    EXPECT_TRUE(std::ranges::any_of(*listed, [&](const FlightEvent& event) {
      // The title must run from the previous round's commit to this one, which shows that each
      // round started from the baseline the last one left.
      return event.title == "Branch updated: main (" + arrow(previous.substr(0, 7), outside.substr(0, 7)) + ")";
    })) << how;
    // Neither the outside commit nor the branch made by the work may turn up a second time.
    EXPECT_EQ(titles(reconcile()), Titles{}) << how;
    previous = outside;
  }
}

TEST_F(ReconcileTest, AGarbagePackedRefsLineAddsNoEventAndKeepsTheBaseline) {
  repo_.commit("one", "a.txt", "a");
  repo_.git({"branch", "topic"});
  // Packing puts the references into the one file that is damaged below, so that a wrong reading
  // of it could make both branches look deleted.
  repo_.git({"pack-refs", "--all"});
  baseline();
  const std::optional<std::string> hash = recorder_->baseline_hash("repo-a");
  ASSERT_TRUE(hash);

  const fs::path packed = repo_.root() / ".git" / "packed-refs";
  const std::string sound = vnt::testing::read_file(packed);
  vnt::testing::write_file(packed, sound + "this is not a ref line\n");
  // Git now fails every listing of references (exit 128): that is no deletion, no move.
  EXPECT_FALSE(git::ops::list_ref_targets(ctx()));
  ReconcileOutcome damaged = reconcile(ReconcileTrigger::ExplicitCheck);
  // References that could not be read count as unchanged and not as gone. The baseline keeps its
  // earlier references, and so its hash.
  EXPECT_EQ(titles(damaged), Titles{});
  EXPECT_EQ(recorder_->baseline_hash("repo-a"), hash);

  vnt::testing::write_file(packed, sound);
  ReconcileOutcome mended = reconcile(ReconcileTrigger::ExplicitCheck);
  // Had the damaged reading been kept as an empty list, main and topic would now appear as newly
  // created.
  EXPECT_EQ(titles(mended), Titles{}) << "no branch is created again";
  EXPECT_EQ(recorder_->baseline_hash("repo-a"), hash);
  EXPECT_EQ(recorder_->count_events("repo-a"), 0u);
}

TEST_F(ReconcileTest, AFailedStashOrWorktreeListingIsNoChange) {
  repo_.commit("one", "a.txt", "a");
  repo_.write("a.txt", "stashed");
  repo_.git({"stash", "push", "-q"});
  baseline();
  const std::optional<std::string> hash = recorder_->baseline_hash("repo-a");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"stash", "list", "--format=%H"},
        std::vector<std::string>{"worktree", "list", "--porcelain", "-z"}}) {
    vnt::testing::ScriptedAnswer failed;
    // The scripted answer is matched by its arguments, so one listing fails in each round, first
    // the stash and then the worktrees, while the reconciliation as a whole still succeeds.
    failed.args = args;
    failed.stderr_text = "fatal: cannot read";
    failed.exit_code = 128;
    const vnt::testing::ScriptedGit git({failed});
    auto outcome = recorder_->reconcile_external_changes(
        git::GitContext{git.program(), repo_.root(), false}, "repo-a", ReconcileTrigger::ExplicitCheck);
    ASSERT_OK(outcome);
    EXPECT_EQ(titles(*outcome), Titles{}) << args[0];
    EXPECT_EQ(recorder_->baseline_hash("repo-a"), hash) << args[0];
  }
  // A real change after the failures is still seen against the kept baseline.
  repo_.git({"stash", "drop", "-q"});
  // Dropping the only stash entry also deletes refs/stash, hence two titles. Seeing both proves
  // that the failed listing did not empty the stash part of the baseline.
  EXPECT_EQ(titles(reconcile()), (Titles{"Ref deleted: refs/stash", "Stash list changed"}));
}

TEST(DiffSnapshots, ComparesOnlyThePartsBothSidesRead) {
  RepositoryStateSnapshot before;
  before.refs = {{"refs/heads/main", "1"}};
  before.head_ref = "refs/heads/main";
  before.head_oid = "1";
  before.stash = {"s"};
  before.worktrees = {"/w"};
  // Every part changed; the one unread (on either side) is left out.
  RepositoryStateSnapshot after;
  // Stash and worktrees stay empty on this side and so differ from before. HEAD names another
  // branch as well as another commit, which counts as one switch.
  after.refs = {{"refs/heads/other", "2"}};
  after.head_ref = "refs/heads/other";
  after.head_oid = "2";
  const std::vector<Kind> all = {Kind::RefCreated, Kind::RefDeleted, Kind::HeadSwitched,
                                 Kind::StashChanged, Kind::WorktreesChanged};
  // Leaving the references unread hides two kinds, the created and the deleted one; each other
  // part hides a single kind.
  const struct {
    SnapshotPart part;
    std::vector<Kind> left_out;
  } cases[] = {{SnapshotPart::Refs, {Kind::RefCreated, Kind::RefDeleted}},
               {SnapshotPart::Head, {Kind::HeadSwitched}},
               {SnapshotPart::Stash, {Kind::StashChanged}},
               {SnapshotPart::Worktrees, {Kind::WorktreesChanged}}};
  auto kinds = [](const std::vector<StateChange>& changes) {
    std::vector<Kind> out;
    for (const StateChange& change : changes) out.push_back(change.kind);
    return out;
  };
  EXPECT_EQ(kinds(diff_snapshots(after, before)), all);
  for (const auto& c : cases) {
    std::vector<Kind> expected;
    for (Kind kind : all)
      if (std::find(c.left_out.begin(), c.left_out.end(), kind) == c.left_out.end())
        expected.push_back(kind);
    // The part is marked unread first in the new snapshot and then in the old one, with its
    // differing values left in place. Only the mark can therefore keep the change out of the
    // result.
    RepositoryStateSnapshot unread_now = after;
    unread_now.unread = {c.part};
    EXPECT_EQ(kinds(diff_snapshots(unread_now, before)), expected) << probe_name(c.part);
    RepositoryStateSnapshot unread_before = before;
    unread_before.unread = {c.part};
    EXPECT_EQ(kinds(diff_snapshots(after, unread_before)), expected) << probe_name(c.part);
  }
}

TEST_F(ReconcileTest, CopiesOfTheRecorderShareTheBaselines) {
  repo_.commit("one", "a.txt", "a");
  baseline();
  // The copy is made after the baseline was recorded but never records one itself. If it had
  // baselines of its own, its first call would only record one and report no events.
  FlightRecorder copy = *recorder_;
  repo_.commit("two", "a.txt", "b");
  auto outcome = copy.reconcile_external_changes(ctx(), "repo-a", ReconcileTrigger::WindowFocus);
  ASSERT_OK(outcome);
  EXPECT_EQ(outcome->events.size(), 2u);
}

}  // namespace
}  // namespace vnt::flight

namespace vnt::flight {
namespace {

TEST(DescribeChange, TitlesFollowTheReferenceDisplayRules) {
  // Ids are cut to seven characters when longer: 40 and 10 characters both become 7, while "abc"
  // is shorter and stays whole.
  const std::string a(40, 'a'), b = "bbbbbbbbbb", s = "abc";
  struct Case {
    StateChange change;
    std::string title;
  };
  // The prefix of a reference decides its label and is removed from the name, even when nothing is
  // left after "refs/heads/". The match is case-sensitive, so refs/Heads/x keeps its full name
  // under the general label, as notes do.
  const std::vector<Case> cases = {
      {{Kind::RefCreated, "refs/heads/", std::nullopt, a}, "Branch created: "},
      {{Kind::RefCreated, "refs/notes/commits", std::nullopt, a}, "Ref created: refs/notes/commits"},
      {{Kind::RefDeleted, "refs/tags/v1", a, std::nullopt}, "Tag deleted: v1"},
      {{Kind::RefDeleted, "refs/Heads/x", a, std::nullopt}, "Ref deleted: refs/Heads/x"},
      {{Kind::RefUpdated, "refs/remotes/origin/main", a, s},
       "Remote-tracking branch updated: origin/main (aaaaaaa" + std::string(kArrow) + "abc)"},
      {{Kind::HeadMoved, "HEAD", b, std::nullopt}, "HEAD moved: bbbbbbb" + std::string(kArrow) + "(none)"},
      {{Kind::HeadSwitched, "HEAD", std::nullopt, "refs/heads/main"},
       "Switched: (detached)" + std::string(kArrow) + "main"},
  };
  for (const Case& c : cases) {
    // A new event for each case keeps a title from the case before from standing in for one that
    // was not written.
    FlightEvent event;
    describe_change(c.change, event);
    EXPECT_EQ(event.title, c.title);
  }
}

}  // namespace
}  // namespace vnt::flight
