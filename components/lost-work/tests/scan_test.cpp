// The scan on a real repository that lost work in every way it knows: reset away, stashed,
// on a branch whose deletion the flight recorder saw, preserved under refs/vantorel/, kept in
// capsule bundles, dropped from the stash (deep only) and checked out in a sibling worktree.
#include <gtest/gtest.h>

#include <set>

#include "lost_work_fixture.h"
#include "vantorel/testing/scripted_git.h"

namespace vnt::lost_work {
namespace {

using testing::find_candidate;
using testing::trimmed;
using Sources = std::vector<LostWorkSource>;
using Texts = std::vector<std::string>;

// Each kind of loss is set up once in `SetUp`, and the members keep the commit ids that the tests
// look for. The order of the Git commands matters, because the reflogs record every move of HEAD.
// Main ends at `kept_`, with `base_` below it.
class ScanTest : public testing::LostWorkTest {
 protected:
  void SetUp() override {
    LostWorkTest::SetUp();
    base_ = repo_.commit("base", "a.txt", "one\n");
    kept_ = repo_.commit("kept", "a.txt", "two\n");

    // Reset away, and seen twice in the HEAD reflog.
    reset_away_ = repo_.commit("work to lose", "a.txt", "three\n");
    repo_.git({"reset", "-q", "--hard", "HEAD~1"});
    repo_.git({"reset", "-q", "--hard", reset_away_});
    // HEAD goes back to `kept_` again, so no branch holds `reset_away_`, while the commit itself
    // and the second reset have both left it in the HEAD reflog.
    repo_.git({"reset", "-q", "--hard", "HEAD~1"});
    // Reset away too, but a tag still holds it: not lost.
    const std::string tagged = repo_.commit("tagged work", "a.txt", "tagged\n");
    repo_.git({"reset", "-q", "--hard", "HEAD~1"});
    repo_.git({"tag", "v1", tagged});

    // A stash dropped (only fsck still names it), then one kept and once checked out.
    repo_.write("a.txt", "dropped\n");
    repo_.git({"stash", "push", "-q"});
    // The id is read before the drop, because `refs/stash` is gone once its single entry is
    // dropped.
    dropped_ = trimmed(repo_.git({"rev-parse", "refs/stash"}));
    repo_.git({"stash", "drop", "-q"});
    repo_.write("a.txt", "stashed\n");
    repo_.git({"stash", "push", "-q"});
    stash_ = trimmed(repo_.git({"rev-parse", "refs/stash"}));
    // Checking out the stash commit writes its id into the HEAD reflog, which gives this commit a
    // second source beside the stash reflog.
    repo_.git({"checkout", "-q", "--detach", stash_});
    repo_.git({"checkout", "-q", "main"});

    // A branch deleted while the flight recorder watched, seen by two events.
    deleted_ = loose_commit("feature work", kept_, "f.txt", "feature\n");
    // Of these five movements just the first should give a candidate. The second moves a branch
    // without deleting it, the third names an object that does not exist, the fourth has an option
    // in place of an id, and the last creates a branch.
    add_flight_event("2030-01-02T03:04:05Z",
                     {{"refs/heads/feature", deleted_, std::nullopt},
                      {"refs/heads/main", base_, kept_},
                      {"refs/heads/gone", std::string(40, 'e'), std::nullopt},
                      {"refs/heads/odd", "--all", std::nullopt},
                      {"refs/heads/new", std::nullopt, kept_}});
    // This older event names the same commit, so the test can check that the newer time wins and
    // that the commit is listed once.
    add_flight_event("2029-01-01T00:00:00Z", {{"refs/heads/feature", deleted_, std::nullopt}});

    // `kept_` is on main and is listed all the same because a ref under refs/vantorel/ holds it.
    // The next ref gives `reset_away_` a second source.
    repo_.git({"update-ref", "refs/vantorel/keep/main", kept_});
    repo_.git({"update-ref", "refs/vantorel/keep/lost", reset_away_});

    // Seven capsules, newest first: two without a bundle, three with one (one of them
    // holding a reachable commit), and two older ones past the five examined.
    capsule_a_ = loose_commit("capsule a", kept_, "c.txt", "a\n");
    capsule_b_ = loose_commit("capsule b", kept_, "c.txt", "b\n");
    old_d_ = loose_commit("old d", kept_, "c.txt", "d\n");
    old_e_ = loose_commit("old e", kept_, "c.txt", "e\n");
    add_capsule("cap-7", "newest", "2024-01-07T00:00:00Z");
    add_capsule("cap-6", "no bundle", "2024-01-06T00:00:00Z");
    add_capsule("cap-5", "Before rebase", "2024-01-05T00:00:00Z", capsule_a_);
    add_capsule("cap-4", "Nightly", "2024-01-04T00:00:00Z", capsule_b_);
    // `kept_` is expected without the capsule source, so a reachable commit in a bundle adds
    // nothing to its candidate.
    add_capsule("cap-3", "Reachable", "2024-01-03T00:00:00Z", kept_);
    add_capsule("cap-2", "Old", "2024-01-02T00:00:00Z", old_d_);
    add_capsule("cap-1", "Older", "2024-01-01T00:00:00Z", old_e_);
    // Only a remote-tracking branch holds the second bundle's commit: still lost.
    repo_.git({"update-ref", "refs/remotes/origin/topic", capsule_b_});

    sibling_ = loose_commit("sibling tip", kept_, "s.txt", "sibling\n");
    repo_.git({"worktree", "add", "-q", "--detach", (dir_ / "sibling").string(), sibling_});
    // This second worktree stands on the commit that main holds, so it should not add the sibling
    // source to `kept_`.
    repo_.git({"worktree", "add", "-q", "--detach", (dir_ / "same").string(), kept_});
  }

  std::string committer_date(const std::string& oid) const {
    return trimmed(repo_.git({"show", "-s", "--format=%cI", oid}));
  }

  std::string base_, kept_, reset_away_, dropped_, stash_, deleted_, capsule_a_, capsule_b_,
      old_d_, old_e_, sibling_;
};

std::set<std::string> oids_of(const std::vector<LostWorkCandidate>& candidates) {
  std::set<std::string> oids;
  // `insert` reports false for an id already in the set, so a commit listed twice fails here and
  // is not hidden by the set.
  for (const auto& c : candidates) EXPECT_TRUE(oids.insert(c.oid).second) << "twice: " << c.oid;
  return oids;
}

TEST_F(ScanTest, QuickScanFindsEachSourceOncePerCommit) {
  const auto found = run_scan(false);
  // The comparison is exact, so it also shows what a quick scan leaves out: the dropped stash, the
  // commits of the two oldest capsules, the tagged commit and `base_`.
  EXPECT_EQ(oids_of(found), (std::set<std::string>{reset_away_, stash_, deleted_, kept_,
                                                    capsule_a_, capsule_b_, sibling_}));
  // Sources are expected in the order of the enumeration. Reasons follow the same order, and those
  // about the commit itself come last. The sibling worktree is checked separately below, because
  // its reason holds a temporary path.
  struct Expect {
    const char* name;
    std::string oid;
    Sources sources;
    Texts reasons;
    Texts reachable_from;
  } expected[] = {
      {"reset away, also preserved", reset_away_,
       {LostWorkSource::Reflog, LostWorkSource::VantorelTempRef},
       {"found in HEAD reflog", "preserved under refs/vantorel/keep/lost", "has a commit message"},
       {"refs/vantorel/keep/lost"}},
      {"stash checked out once", stash_,
       {LostWorkSource::Reflog, LostWorkSource::StashReflog},
       {"found in HEAD reflog", "found in stash reflog", "has a commit message",
        "stash-shaped merge commit (WIP)"},
       {}},
      {"deleted branch", deleted_, {LostWorkSource::FlightRecorder},
       {"deletion recorded by the flight recorder", "has a commit message"}, {}},
      {"preserved though reachable", kept_, {LostWorkSource::VantorelTempRef},
       {"preserved under refs/vantorel/keep/main", "has a commit message"},
       {"refs/vantorel/keep/main"}},
      {"capsule bundle", capsule_a_, {LostWorkSource::Capsule},
       {"present in capsule \"Before rebase\"", "has a commit message"}, {}},
      {"second capsule bundle", capsule_b_, {LostWorkSource::Capsule},
       {"present in capsule \"Nightly\"", "has a commit message"}, {}},
  };
  for (const Expect& e : expected) {
    const LostWorkCandidate* c = find_candidate(found, e.oid);
    // `find_candidate` has already recorded the failure, so the loop goes on with the other cases
    // and does not use a null pointer.
    if (!c) continue;
    EXPECT_EQ(c->sources, e.sources) << e.name;
    EXPECT_EQ(c->rank_reasons, e.reasons) << e.name;
    EXPECT_EQ(c->reachable_from, e.reachable_from) << e.name;
    // The candidate's id comes from the first twelve digits of the commit id, so 0123456789abcdef
    // gives "lw-0123456789ab".
    EXPECT_EQ(c->id, "lw-" + e.oid.substr(0, 12)) << e.name;
    EXPECT_EQ(c->repository_id, "repo-1") << e.name;
    EXPECT_EQ(c->author, "A U Thor") << e.name;
    EXPECT_FALSE(c->completeness_note) << e.name;
  }

  const LostWorkCandidate* lost = find_candidate(found, reset_away_);
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->subject, "work to lose");
  // `committed_at` is compared with the author date (%aI), while `lost_at` below is compared with
  // the committer date (%cI).
  EXPECT_EQ(lost->committed_at, trimmed(repo_.git({"show", "-s", "--format=%aI", reset_away_})));
  // The reflog's strict ISO date sorts above the preserved ref's "YYYY-MM-DD hh:mm:ss" form.
  EXPECT_EQ(lost->lost_at, committer_date(reset_away_));
  // The commit replaces the line "two" by "three", which Git counts as one file, one addition and
  // one deletion.
  EXPECT_EQ(std::tie(lost->changed_files, lost->additions, lost->deletions),
            std::make_tuple(1u, uint64_t{1}, uint64_t{1}));

  const LostWorkCandidate* deleted = find_candidate(found, deleted_);
  ASSERT_TRUE(deleted);
  EXPECT_EQ(deleted->lost_at, "2030-01-02T03:04:05Z") << "the newest event's time";
  const LostWorkCandidate* bundled = find_candidate(found, capsule_a_);
  ASSERT_TRUE(bundled);
  // The capsule row is dated 2024-01-05 and its commit is from November 2023. The commit's date is
  // expected, so the time of the capsule is not taken for the time of the loss.
  EXPECT_EQ(bundled->lost_at, bundled->committed_at) << "nothing said when it was lost";

  const LostWorkCandidate* sibling = find_candidate(found, sibling_);
  ASSERT_TRUE(sibling);
  EXPECT_EQ(sibling->sources, Sources{LostWorkSource::SiblingClone});
  ASSERT_FALSE(sibling->rank_reasons.empty());
  // Just the start and the end of the path are checked, since the part between them is the
  // temporary folder, which differs from run to run.
  EXPECT_TRUE(sibling->rank_reasons[0].starts_with("tip of sibling worktree /"));
  EXPECT_TRUE(sibling->rank_reasons[0].ends_with("/sibling")) << sibling->rank_reasons[0];

  for (const auto& c : found) {
    EXPECT_EQ(std::count(c.sources.begin(), c.sources.end(), LostWorkSource::DanglingObject), 0)
        << c.oid;
    EXPECT_FALSE(c.completeness_note) << c.oid;
  }
}

TEST_F(ScanTest, DeepScanAddsWhatOnlyFsckStillNames) {
  const auto found = run_scan(true);
  const std::set<std::string> oids = oids_of(found);
  // The last two commits sit in capsules past the five examined. They are found here because they
  // are also unreachable objects in the repository, which fsck lists.
  for (const std::string& oid : {dropped_, old_d_, old_e_}) EXPECT_TRUE(oids.count(oid)) << oid;

  const LostWorkCandidate* dropped = find_candidate(found, dropped_);
  ASSERT_TRUE(dropped);
  EXPECT_EQ(dropped->sources, Sources{LostWorkSource::DanglingObject});
  EXPECT_EQ(dropped->rank_reasons, (Texts{"unreachable object (fsck)", "has a commit message",
                                          "stash-shaped merge commit (WIP)"}));
  // The note is expected when fsck is the sole source, as for this stash: its reflog went away
  // with the drop.
  EXPECT_EQ(dropped->completeness_note, std::string(kOnlyDanglingNote));

  // Also named elsewhere: the fsck source joins in enumeration order and no note is given.
  const LostWorkCandidate* deleted = find_candidate(found, deleted_);
  ASSERT_TRUE(deleted);
  EXPECT_EQ(deleted->sources,
            (Sources{LostWorkSource::FlightRecorder, LostWorkSource::DanglingObject}));
  EXPECT_FALSE(deleted->completeness_note);
  const LostWorkCandidate* bundled = find_candidate(found, capsule_a_);
  ASSERT_TRUE(bundled);
  // The fsck source stands before the capsule here and after the flight recorder above. The
  // position comes from the enumeration and not from the order in which the sources were found.
  EXPECT_EQ(bundled->sources, (Sources{LostWorkSource::DanglingObject, LostWorkSource::Capsule}));
  EXPECT_FALSE(bundled->completeness_note);

  for (const auto& c : found) {
    // The rule is checked in both directions for each candidate: a note without fsck as the sole
    // source fails, and so does a missing note.
    const bool only_fsck = c.sources == Sources{LostWorkSource::DanglingObject};
    EXPECT_EQ(c.completeness_note.has_value(), only_fsck) << c.oid;
  }
  EXPECT_FALSE(oids.count(base_)) << "a commit a branch contains is never listed by fsck";
}

TEST_F(ScanTest, ASourceThatCannotBeReadFailsTheScan) {
  // Git fails: a listing over the output cap, and listings that exit non-zero whatever they
  // printed. An empty list would read as "nothing was lost".
  const std::string reflog_args = "--format=%H%x1f%gs%x1f%cI";
  vnt::testing::ScriptedAnswer over_cap;
  // A scripted answer applies to one exact command line, so these arguments have to stay equal to
  // those the scan passes to Git.
  over_cap.args = {"reflog", reflog_args, "-n", "40"};
  // One byte above the cap is the smallest output that counts as too long.
  over_cap.stdout_zero_bytes = git::kOutputCap + 1;
  vnt::testing::ScriptedAnswer refs_failed;
  refs_failed.args = {"for-each-ref",
                      "--format=%(refname)%00%(objectname)%00%(creatordate:iso8601)",
                      "refs/vantorel/"};
  refs_failed.stdout_text = std::string("refs/vantorel/x\0") + capsule_b_ + "\0when\n";
  refs_failed.exit_code = 1;
  vnt::testing::ScriptedAnswer worktrees_failed;
  worktrees_failed.args = {"worktree", "list", "--porcelain", "-z"};
  worktrees_failed.stdout_text = std::string("worktree /x\0HEAD ", 16) + sibling_ +
                                 std::string("\0\0", 2);
  worktrees_failed.exit_code = 128;
  for (const auto& failing_answer : {over_cap, refs_failed, worktrees_failed}) {
    // Each failing answer gets a Git program of its own, so every pass breaks a single listing and
    // shows that this one is enough to fail the scan.
    const vnt::testing::ScriptedGit failing({failing_answer});
    git::GitContext ctx = context();
    ctx.git_executable = failing.program();
    const auto found = scan(ctx, "repo-1", *recorder_, *checkpoints_, false);
    EXPECT_FALSE(found) << failing_answer.args[0];
  }

  // The program's own stores fail.
  sql("DROP TABLE flight_events; DROP TABLE capsules");
  // This check comes last because the dropped tables do not come back within the test. It uses the
  // real Git again, so the failure can come from the stores alone.
  EXPECT_FALSE(scan(context(), "repo-1", *recorder_, *checkpoints_, false));
}

TEST_F(ScanTest, ACommitWhoseReachabilityCannotBeCheckedIsListedUnverified) {
  // Git refuses one reachability question (exit 128, or 129 as for a bad option): the
  // stash is still listed, marked with what failed.
  for (const int exit_code : {128, 129}) {
    vnt::testing::ScriptedAnswer refused;
    // The refusal covers the branch question for `stash_` and nothing else, so the other commits
    // still get real answers.
    refused.args = {"branch", "--contains", stash_};
    refused.stderr_text = "fatal: could not list branches";
    refused.exit_code = exit_code;
    const vnt::testing::ScriptedGit failing({refused});
    git::GitContext ctx = context();
    ctx.git_executable = failing.program();
    const auto found = scan(ctx, "repo-1", *recorder_, *checkpoints_, false);
    ASSERT_TRUE(found) << found.error().what_happened;
    // The set equals that of the healthy quick scan: a failed check neither drops the commit in
    // question nor stops the search for the others.
    EXPECT_EQ(oids_of(*found), (std::set<std::string>{reset_away_, stash_, deleted_, kept_,
                                                       capsule_a_, capsule_b_, sibling_}));
    const LostWorkCandidate* stash = find_candidate(*found, stash_);
    ASSERT_TRUE(stash);
    ASSERT_TRUE(stash->unverified) << exit_code;
    // The mark starts with a fixed sentence and also carries what Git printed, so a reader can see
    // both what is unknown and why.
    EXPECT_TRUE(stash->unverified->starts_with("whether a branch or a tag holds it could not be checked"))
        << *stash->unverified;
    EXPECT_NE(stash->unverified->find("could not list branches"), std::string::npos)
        << *stash->unverified;
    // One commit's failed check must not mark the others.
    for (const auto& c : *found) {
      if (c.oid != stash_) {
        EXPECT_FALSE(c.unverified) << c.oid;
      }
    }
  }
}

TEST_F(ScanTest, ABrokenBranchSortListsTheResetAwayCommitUnverified) {
  // `git branch --contains` exits 128 for every commit; `tag --contains` still answers.
  repo_.git({"config", "branch.sort", "bogusfield"});
  const auto found = run_scan(false);
  const LostWorkCandidate* lost = find_candidate(found, reset_away_);
  ASSERT_TRUE(lost);
  // Calling a commit lost takes a no from both branches and tags. For this commit the tags say no
  // and the branches give no answer, so it is listed with a mark. A yes from either side is enough
  // to leave a commit out, as the tagged one shows.
  ASSERT_TRUE(lost->unverified);
  EXPECT_NE(lost->unverified->find("bogusfield"), std::string::npos) << *lost->unverified;
  // A tag still holds "tagged work": Git's own yes settles it.
  for (const auto& c : found) EXPECT_NE(c.subject, "tagged work");

  // With the setting removed, a new scan gives the same commit without a mark, so the mark belongs
  // to one scan and is not carried over.
  repo_.git({"config", "--unset", "branch.sort"});
  const auto healthy = run_scan(false);
  const LostWorkCandidate* again = find_candidate(healthy, reset_away_);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->unverified);
}

// The weights noted in the list fit five for each source and ten for each reason: a1 has one of
// each and gets 15, a4 has one source and two reasons and gets 25. The weight decides between
// equal dates.
TEST(Ranking, NewestFirstThenWeightThenScanOrder) {
  auto candidate = [](std::string oid, std::string committed, std::size_t sources,
                      std::size_t reasons) {
    LostWorkCandidate c;
    c.oid = std::move(oid);
    c.committed_at = std::move(committed);
    // The number of entries is what matters here, so the same source and the same reason are
    // simply repeated.
    c.sources.assign(sources, LostWorkSource::Reflog);
    c.rank_reasons.assign(reasons, "r");
    return c;
  };
  // a2 has the most sources and reasons but no date, and a5 has none of either but the newest
  // date. They come out last and first, which shows that the date goes before the weight.
  std::vector<LostWorkCandidate> list = {
      candidate("a1", "2024-01-01T00:00:00Z", 1, 1),  // weight 15
      candidate("a2", "", 3, 3),
      candidate("a3", "2024-01-01T00:00:00Z", 3, 0),  // weight 15, ties with a1
      candidate("a4", "2024-01-01T00:00:00Z", 1, 2),  // weight 25
      candidate("a5", "2025-06-01T00:00:00Z", 0, 0),
      candidate("a6", "2024-01-01T00:00:00+01:00", 0, 0),
  };
  // a1 and a3 have equal dates and weights, so they have to keep the order they came in. A sort
  // that is not stable could swap them.
  rank_candidates(list);
  std::vector<std::string> order;
  for (const auto& c : list) order.push_back(c.oid);
  // "+" sorts below "Z", and an empty date below every other.
  EXPECT_EQ(order, (std::vector<std::string>{"a5", "a4", "a1", "a3", "a6", "a2"}));
}

}  // namespace
}  // namespace vnt::lost_work
