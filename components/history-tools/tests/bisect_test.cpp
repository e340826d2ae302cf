// Bisect sessions on a real 16-commit history whose first bad commit is known, with the
// flight recorder and the orchestrator's lease on a real app.db.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "bisect/bisect_log.h"
#include "history_fixture.h"
#include "vantorel/flight-recorder/flight-recorder.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"
#include "vantorel/testing/scripted_git.h"

namespace vnt::history_tools {
namespace {

using testing::trimmed;
using vnt::testing::GitRepo;
using vnt::testing::ScriptedGit;

// The commits are numbered 0 to 15, so ids_[kCommits - 1] is the last one made, the tip of main.
constexpr int kCommits = 16;
constexpr int kFirstBad = 10;  // commits 10 to 15 carry the fault

// The orchestrator is constructed with a sink. These tests look at results, leases and recorded
// events, so whatever it reports is dropped here.
class NoEvents : public orchestrator::OperationEventSink {
 public:
  void progress(const orchestrator::OperationProgress&) override {}
  void repository_changed(const std::string&, const std::string&) override {}
};

class BisectTest : public testing::StoreTest {
 protected:
  // The base class goes first, because the recorder and the orchestrator are built on its store_
  // and dir_.
  void SetUp() override {
    StoreTest::SetUp();
    // Only commits 0 and 10 give state.txt a new text. The others repeat the text before them and
    // still need an id of their own, since ids_[i] must be commit i.
    for (int i = 0; i < kCommits; ++i) {
      ids_.push_back(repo_.commit("commit " + std::to_string(i), "state.txt",
                                  i >= kFirstBad ? "broken\n" : "works\n"));
    }
    recorder_ = std::make_unique<flight::FlightRecorder>(store_);
    orchestrator_ = std::make_unique<orchestrator::OperationOrchestrator>(
        checkpoint::CheckpointStore(dir_ / "capsules", store_), store_, std::nullopt, 90,
        std::make_shared<NoEvents>());
    // Bisect functions run Git through git_, whose list of calls lets a test show that a command
    // did not run.
    ctx_.git_executable = git_.program();
    ctx_.working_dir = repo_.root();
  }

  // Dereferences both pointers, so it may only be called once SetUp has filled them.
  BisectContext context() const { return {ctx_, "repo-1", *recorder_, *orchestrator_}; }

  std::string head() const { return repo_.head(); }

  // The verdict a tester would give the commit checked out now.
  BisectVerdict judge() const {
    // Reads the work tree and not an id, so the answer follows whatever the last step checked out:
    // bad for commits 10 to 15, good for 0 to 9.
    return vnt::testing::read_file(repo_ / "state.txt") == "broken\n" ? BisectVerdict::Bad
                                                                      : BisectVerdict::Good;
  }

  // Looks for "bisect" as a whole argument at any position, so options ahead of it do not hide it,
  // while an argument that merely contains the word does not count. It covers the calls recorded
  // since the last clear_calls().
  bool ran_bisect_command() const {
    const auto calls = git_.calls();
    return std::any_of(calls.begin(), calls.end(), [](const std::vector<std::string>& call) {
      return std::find(call.begin(), call.end(), "bisect") != call.end();
    });
  }

  // Sorted: events of the same second are listed by their random ids.
  std::vector<std::string> flight_titles() const {
    auto events = recorder_->list_events("repo-1", 100);
    // A fatal assertion would return without a value, which a function returning a vector cannot
    // do. A failed listing is therefore reported here and gives an empty list.
    EXPECT_OK(events);
    std::vector<std::string> titles;
    if (!events) return titles;
    for (const auto& event : *events) titles.push_back(event.title);
    std::sort(titles.begin(), titles.end());
    return titles;
  }

  GitRepo repo_;
  ScriptedGit git_;
  git::GitContext ctx_;
  // Oldest commit first, so an index is also the number in the commit's message.
  std::vector<std::string> ids_;
  // Held by pointer because it can only be built in SetUp, once the store is there.
  std::unique_ptr<flight::FlightRecorder> recorder_;
  std::unique_ptr<orchestrator::OperationOrchestrator> orchestrator_;
};

TEST_F(BisectTest, ConvergesThroughGoodBadAndSkipVerdicts) {
  auto state = bisect::start(context(), ids_[0], "main");
  ASSERT_OK(state);
  EXPECT_TRUE(state->active);
  EXPECT_EQ(state->good_oid, ids_[0]);
  EXPECT_EQ(state->bad_oid, ids_[kCommits - 1]);
  EXPECT_EQ(state->current_oid, head());
  // The bad end is listed before the good one, although start() takes them the other way round.
  EXPECT_EQ(state->steps, (std::vector<BisectStep>{{ids_[kCommits - 1], BisectVerdict::Bad},
                                                    {ids_[0], BisectVerdict::Good}}));
  EXPECT_FALSE(state->found_oid);
  // Git reports 7 revisions left after testing the first of 14 candidates.
  EXPECT_EQ(state->remaining_estimate, 3u);

  // Starts from the two steps of the start. Each round appends one, so the whole history and its
  // order are compared every time.
  std::vector<BisectStep> expected = state->steps;
  // The id is shortened to seven characters in the title, while the name "main" appears as it was
  // given.
  std::vector<std::string> titles = {"Bisect: git bisect start (good " + ids_[0].substr(0, 7) +
                                     ", bad main)"};
  bool skipped = false;
  // The bound on rounds ends the loop even if the bisect never finishes. The check that it is no
  // longer active then fails instead of the test hanging.
  for (int round = 0; round < kCommits && state->active; ++round) {
    // Must be read before mark(), which moves HEAD to the next candidate. The verdict belongs to
    // the commit checked out until then.
    const std::string tested = head();
    // One skip on a commit far from the boundary keeps the search able to converge.
    const BisectVerdict verdict =
        !skipped && judge() == BisectVerdict::Good ? BisectVerdict::Skip : judge();
    // Once set it stays set, so just the first commit judged good is skipped and later ones get
    // their real verdict.
    skipped = skipped || verdict == BisectVerdict::Skip;
    state = bisect::mark(context(), verdict);
    ASSERT_OK(state);
    expected.push_back({tested, verdict});
    titles.push_back("Bisect: git bisect " + std::string(bisect_verdict_text(verdict)) + " " +
                     tested.substr(0, 7));
    EXPECT_EQ(state->steps, expected);
    EXPECT_EQ(state->good_oid, ids_[0]) << "the boundaries stay those of the start";
    EXPECT_EQ(state->bad_oid, ids_[kCommits - 1]);
    EXPECT_EQ(state->current_oid, head());
  }
  // Without this, a search that met no good commit would pass without having tried a skip.
  ASSERT_TRUE(skipped);
  ASSERT_FALSE(state->active);
  EXPECT_EQ(state->found_oid, ids_[kFirstBad]);
  EXPECT_EQ(state->remaining_estimate, 0u);

  // Reading the state never checks out: HEAD stays where the last verdict left it.
  const std::string where = head();
  for (int read = 0; read < 2; ++read) {
    auto again = bisect::run_step(context());
    ASSERT_OK(again);
    EXPECT_EQ(again->found_oid, ids_[kFirstBad]);
    EXPECT_FALSE(again->active);
    EXPECT_EQ(head(), where);
  }

  {
    const auto done = bisect::reset(context());
    ASSERT_OK(done);
  }
  // A reset names no commit. The expected titles are then sorted, because flight_titles() returns
  // its list sorted too.
  titles.push_back("Bisect: git bisect reset");
  std::sort(titles.begin(), titles.end());
  // The bisect began on the tip of main, and the reset has to return there from the last commit
  // tested.
  EXPECT_EQ(head(), ids_[kCommits - 1]);
  auto after = bisect::run_step(context());
  ASSERT_OK(after);
  EXPECT_EQ(*after, BisectState{}) << "the state of a repository without a bisect";
  // The list holds the start, one title per verdict and the reset. The reads through run_step()
  // must therefore have recorded nothing.
  EXPECT_EQ(flight_titles(), titles);
}

TEST_F(BisectTest, FlightEventsCarryTheProgramsOwnAttribution) {
  {
    const auto done = bisect::start(context(), ids_[2], ids_[12]);
    ASSERT_OK(done);
  }
  auto events = recorder_->list_events("repo-1", 10);
  ASSERT_OK(events);
  ASSERT_EQ(events->size(), 1u);
  const flight::FlightEvent& event = events->front();
  // Both ends are given as full ids here, so both are shortened to seven characters.
  const std::string command =
      "git bisect start (good " + ids_[2].substr(0, 7) + ", bad " + ids_[12].substr(0, 7) + ")";
  EXPECT_TRUE(event.id.starts_with("fe-")) << event.id;
  // Three characters for "fe-" and 36 for the rest.
  EXPECT_EQ(event.id.size(), 39u);
  EXPECT_EQ(event.repository_id, "repo-1");
  EXPECT_TRUE(parse_utc_timestamp(event.timestamp)) << event.timestamp;
  EXPECT_EQ(event.origin, flight::FlightOrigin::Desktop);
  EXPECT_EQ(event.initiator, flight::FlightInitiator::App);
  EXPECT_EQ(event.attribution_confidence, flight::AttributionConfidence::Exact);
  EXPECT_EQ(event.type, flight::FlightEventType::Operation);
  EXPECT_EQ(event.operation_type, OperationType::Maintenance);
  EXPECT_EQ(event.title, "Bisect: " + command);
  EXPECT_EQ(event.attributed_command, command);
  // One check for all five optional fields: it fails as soon as one of them holds a value.
  EXPECT_FALSE(event.detail || event.operation_id || event.agent_session_id ||
               event.checkpoint_id || event.outcome);
  EXPECT_TRUE(event.ref_movements.empty());
  EXPECT_TRUE(event.restorable_domains.empty());
  EXPECT_EQ(event.before_state_hash, "");
  EXPECT_EQ(event.after_state_hash, "");
}

TEST_F(BisectTest, RefusedStartsRunNoBisectCommand) {
  // In most rows one end is valid, so the refusal can come only from the other. The row with two
  // unknown names expects the message about the first, which fixes the order: good is resolved
  // before bad.
  struct Case {
    const char* name;
    std::string good, bad;
    std::string message;
  } cases[] = {
      {"good option", "-x", "main", "reference must not start with '-'"},
      {"bad option", "main~3", "--all", "reference must not start with '-'"},
      {"control character", "main\x01", "main", "reference contains control characters"},
      {"good checked first", "nope-1", "nope-2", "\"nope-1\" does not resolve to a commit"},
      {"bad names nothing", ids_[0], "nope-2", "\"nope-2\" does not resolve to a commit"},
      {"a tree is no commit", ids_[0], "main^{tree}",
       "\"main^{tree}\" does not resolve to a commit"},
  };
  for (const Case& c : cases) {
    // Drops the calls of the row before, so that the check below speaks for this row alone.
    git_.clear_calls();
    auto started = bisect::start(context(), c.good, c.bad);
    ASSERT_FALSE(started) << c.name;
    EXPECT_EQ(started.error().code, "VNT-OPERATION-0002") << c.name;
    EXPECT_EQ(started.error().what_happened, c.message) << c.name;
    // Looks for bisect commands only, since resolving a name may itself need Git.
    EXPECT_FALSE(ran_bisect_command()) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(repo_ / ".git/BISECT_LOG"));
  EXPECT_TRUE(flight_titles().empty());
}

TEST_F(BisectTest, InSafeModeNoBisectCommandRuns) {
  // A changed copy, so ctx_ keeps its own mode. The context is put together by hand below because
  // context() would use ctx_.
  git::GitContext safe = ctx_;
  safe.safe_mode = true;
  const BisectContext guarded{safe, "repo-1", *recorder_, *orchestrator_};
  const std::string refused = "Bisect is not available in Safe Mode.";
  auto started = bisect::start(guarded, ids_[0], "main");
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().summary, refused);
  EXPECT_FALSE(started.error().what_remains_safe.empty());
  EXPECT_FALSE(started.error().recommended_action.empty());
  // No bisect is in progress, yet the answer is the Safe Mode refusal and not "no bisect in
  // progress", so the mode is checked first.
  auto marked = bisect::mark(guarded, BisectVerdict::Good);
  ASSERT_FALSE(marked);
  EXPECT_EQ(marked.error().summary, refused);
  auto reset = bisect::reset(guarded);
  ASSERT_FALSE(reset);
  EXPECT_EQ(reset.error().summary, refused);
  EXPECT_FALSE(ran_bisect_command());
}

TEST_F(BisectTest, AStartThatFailsLeavesNoBisectBehind) {
  // A dirty tree refuses the first checkout after the verdicts were written.
  repo_.write("state.txt", "edited, not committed\n");
  auto started = bisect::start(context(), ids_[0], "main");
  ASSERT_FALSE(started);
  // Git keeps a bisect in files under .git and in refs, so both kinds of trace are looked for.
  EXPECT_FALSE(std::filesystem::exists(repo_ / ".git/BISECT_LOG"));
  EXPECT_FALSE(std::filesystem::exists(repo_ / ".git/BISECT_START"));
  EXPECT_EQ(repo_.git({"for-each-ref", "refs/bisect/"}), "");
  // Clearing up after the failed start must not cost the user the uncommitted edit.
  EXPECT_EQ(vnt::testing::read_file(repo_ / "state.txt"), "edited, not committed\n");
}

TEST_F(BisectTest, VerdictsNeedABisectAndGitsConsent) {
  auto refused = bisect::mark(context(), BisectVerdict::Good);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "VNT-OPERATION-0002");
  EXPECT_EQ(refused.error().what_happened, "no bisect in progress");
  // The missing bisect is noticed before any bisect command is run.
  EXPECT_FALSE(ran_bisect_command());

  // Marking the known bad commit good contradicts the start: Git refuses, nothing is recorded.
  {
    const auto done = bisect::start(context(), ids_[0], "main");
    ASSERT_OK(done);
  }
  // mark() judges the commit at HEAD, so checking out the tip by hand makes the verdict below fall
  // on the commit the start called bad.
  repo_.git({"checkout", "-q", ids_[kCommits - 1]});
  auto contradicted = bisect::mark(context(), BisectVerdict::Good);
  ASSERT_FALSE(contradicted);
  EXPECT_EQ(contradicted.error().code, "VNT-GIT-RUNTIME-0003");
  EXPECT_TRUE(contradicted.error().what_happened.starts_with("`git bisect good` exited with "))
      << contradicted.error().what_happened;
  // The one event is the start. The verdict Git refused left none.
  EXPECT_EQ(flight_titles().size(), 1u);
}

TEST_F(BisectTest, ALeaseHeldElsewhereKeepsEveryStepFromRunning) {
  {
    const auto done = bisect::start(context(), ids_[0], "main");
    ASSERT_OK(done);
  }
  const std::string where = head();
  // Taken from the same orchestrator that context() hands to the bisect functions, and for the
  // same repository id, so their own attempts find it held.
  auto lease = orchestrator_->acquire_repository_lease("repo-1");
  ASSERT_OK(lease);
  // Forgets the commands of the start above, so an empty list later means that the three refused
  // steps ran no Git command at all, not just no bisect.
  git_.clear_calls();

  auto marked = bisect::mark(context(), BisectVerdict::Bad);
  ASSERT_FALSE(marked);
  EXPECT_EQ(marked.error().code, "VNT-OPERATION-0001");
  auto started = bisect::start(context(), ids_[0], "main");
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().code, "VNT-OPERATION-0001");
  auto reset = bisect::reset(context());
  ASSERT_FALSE(reset);
  EXPECT_EQ(reset.error().code, "VNT-OPERATION-0001");
  EXPECT_TRUE(git_.calls().empty());
  EXPECT_EQ(head(), where);

  // Another repository's lease does not hold this one.
  { orchestrator::RepositoryLease released = std::move(lease).value(); }
  // The first lease ended with the block above: moved into a local there, it is released at the
  // closing brace, whereas `lease` itself lives until the test ends.
  auto other = orchestrator_->acquire_repository_lease("repo-2");
  ASSERT_OK(other);
  {
    const auto done = bisect::mark(context(), BisectVerdict::Bad);
    EXPECT_OK(done);
  }
}

TEST_F(BisectTest, AFlightRecordThatFailsChangesNothing) {
  // With the table gone no event can be stored, yet start, mark and reset must all still succeed.
  sql("DROP TABLE flight_events");
  auto started = bisect::start(context(), ids_[0], "main");
  ASSERT_OK(started);
  auto marked = bisect::mark(context(), judge());
  ASSERT_OK(marked);
  // Two steps from the start and one from the verdict.
  EXPECT_EQ(marked->steps.size(), 3u);
  {
    const auto done = bisect::reset(context());
    EXPECT_OK(done);
  }
}

TEST_F(BisectTest, LogLinesThatDoNotResolveKeepTheirText) {
  {
    const auto done = bisect::start(context(), ids_[0], "main");
    ASSERT_OK(done);
  }
  // A skip of several commits typed in a terminal, and an id Git no longer knows.
  vnt::testing::write_file(repo_ / ".git/BISECT_LOG",
                           vnt::testing::read_file(repo_ / ".git/BISECT_LOG") + "git bisect skip " +
                               ids_[3] + " " + ids_[4] + "\r\ngit bisect bad  0123abc  \n");
  auto state = bisect::run_step(context());
  ASSERT_OK(state);
  // Two steps from the start and one for each appended line. The skip of two commits stays a
  // single step.
  ASSERT_EQ(state->steps.size(), 4u);
  EXPECT_EQ(state->steps[2], (BisectStep{ids_[3] + " " + ids_[4], BisectVerdict::Skip}));
  // The spaces around the id are dropped, as is the carriage return that ended the skip line.
  EXPECT_EQ(state->steps[3], (BisectStep{"0123abc", BisectVerdict::Bad}));
  // The appended bad line is newer, but the boundary remains the one given to the start.
  EXPECT_EQ(state->bad_oid, ids_[kCommits - 1]);
  EXPECT_EQ(state->remaining_estimate, 0u) << "no bisect command ran before this read";
}

TEST(BisectLog, ReadsVerdictsAndTheLastFirstBadLine) {
  // "goodish" is no verdict, as the word has to match whole, and a skip that names no commit is
  // left out. Carriage returns and outer spaces are trimmed, and the last line counts though no
  // newline ends it. Of several first-bad lines the latest wins, so "ffee" replaces "0a1B".
  const auto log = bisect::parse_bisect_log(
      "git bisect start\n"
      "# bad: [abc] subject\n"
      "git bisect bad abc\r\n"
      "git bisect good  def \n"
      "git bisect goodish xyz\n"
      "git bisect skip\n"
      "# first bad commit: [not hex] x\n"
      "# first bad commit: [0a1B] older\n"
      "# first bad commit: [ffee] newest\n"
      "git bisect skip 12 34");
  EXPECT_EQ(log.verdicts, (std::vector<bisect::LoggedVerdict>{{BisectVerdict::Bad, "abc"},
                                                              {BisectVerdict::Good, "def"},
                                                              {BisectVerdict::Skip, "12 34"}}));
  EXPECT_EQ(log.first_bad, "ffee");
  // Without the closing bracket there is no id to take.
  EXPECT_FALSE(bisect::parse_bisect_log("# first bad commit: [abc\n").first_bad);
}

TEST(BisectLog, EstimateIsTheBitLengthOfTheRevisionsLeft) {
  struct Case {
    const char* progress;
    // 5 is 101 in binary and gives 3; 1000 lies below 1024 and gives 10. 4294967295 fills 32 bits,
    // and one more no longer counts, giving 0. The singular "1 revision left" is not matched and
    // gives 0 as well. In the row with two progress lines, 9 would give 4, so the expected 2 does
    // not come from the later line.
    uint32_t estimate;
  } cases[] = {
      {"Bisecting: 5 revisions left to test after this (roughly 3 steps)\n[abc] x\n", 3},
      {"Bisecting: 1000 revisions left to test after this (roughly 10 steps)", 10},
      {"Bisecting: 1 revisions left", 1},
      {"Bisecting: 0 revisions left to test after this (roughly 0 steps)", 0},
      {"Bisecting: +6 revisions left", 3},
      {"Bisecting: 4294967295 revisions left", 32},
      {"Bisecting: 4294967296 revisions left", 0},
      {"Bisecting: 1 revision left to test after this (roughly 1 step)", 0},
      {"first\nBisecting: -3 revisions left, 2 steps\nBisecting: 9 revisions left", 2},
      {"abc is the first bad commit\n", 0},
      {"", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bisect::remaining_estimate(c.progress), c.estimate) << c.progress;
}

}  // namespace
}  // namespace vnt::history_tools
