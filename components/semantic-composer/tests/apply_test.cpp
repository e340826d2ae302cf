/*
 * Runs apply_commit_groups on a temporary Git repository with scripted cargo and pnpm programs,
 * and compares the outcome with the commits, the index and the operation journal. The fixture
 * opens a fresh database, builds the orchestrator on it and sets a Git identity; its apply()
 * helper takes the repository lease for the length of one call. An event sink lets a test alter
 * the repository in the middle of a commit, which is how a failing branch update is provoked. The
 * cases cover complete runs, refusals that leave nothing behind, and stops part way that must name
 * the commits made and the way back.
 */
#include <gmock/gmock.h>

#include <map>

#include "fake_tools.h"
#include "vantorel/app-store/app-store.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/semantic-composer/semantic-composer.h"

namespace vnt::semantic_composer {
namespace {

using ::testing::ElementsAre;
using testing::FakeTools;
using ::testing::IsEmpty;
using vnt::testing::GitRepo;
using vnt::testing::TempDir;

using Paths = std::vector<std::string>;

// The lease, the journal query and the checkpoint directory all use this id, so they have to agree
// on it.
constexpr std::string_view kRepo = "repo-a";

// Git ends its output with a newline, which would keep an object id from matching the one in an
// outcome.
std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The id is repeated in the commit subject, so the history assertions show which group made which
// commit.
CommitGroupProposal group(std::string id, Paths paths, Paths commands = {},
                          std::string purpose = "Source changes in src") {
  CommitGroupProposal g;
  g.id = std::move(id);
  g.purpose = std::move(purpose);
  g.suggested_message = "feat: " + g.id;
  g.file_paths = std::move(paths);
  g.validation_commands = std::move(commands);
  g.risk = GroupRisk::High;  // the apply does not read it
  g.warnings = {"ignored"};
  return g;
}

// Runs `on_phase` once, when execution reports that phase.
class PhaseSink : public orchestrator::OperationEventSink {
 public:
  void progress(const orchestrator::OperationProgress& event) override {
    // The hook is emptied before it is called, so a later event of the same phase does nothing and
    // the hook cannot enter itself again.
    if (on_phase && event.phase == phase) std::exchange(on_phase, nullptr)();
  }
  void repository_changed(const std::string&, const std::string&) override {}
  std::string phase;
  std::function<void()> on_phase;
};

class ApplyCommitGroups : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so no test meets a null orchestrator.
    auto opened = store::open_app_db(data_ / "app.db");
    ASSERT_OK(opened);
    store_ = *opened;
    // The orchestrator gets the sink while its hook is still empty; a test arms it later through
    // the shared pointer.
    orchestrator_ = std::make_unique<orchestrator::OperationOrchestrator>(
        checkpoint::CheckpointStore(data_ / "capsules", store_), store_,
        flight::FlightRecorder(store_), 90, sink_);
    // Written to the repository's own configuration, so commits do not depend on an identity set
    // up on the machine.
    repo_.git({"config", "user.name", "Tester"});
    repo_.git({"config", "user.email", "tester@example.com"});
  }

  git::GitContext ctx() const { return {"git", repo_.root(), false}; }

  // The lease is a local, given back on return, so a test can call this several times in a row.
  Result<ComposerApplyOutcome> apply(const std::vector<CommitGroupProposal>& groups,
                                     ApplyOptions options = {}) {
    auto lease = orchestrator_->acquire_repository_lease(kRepo);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return one.
    EXPECT_OK(lease);
    if (!lease) return std::move(lease).error();
    return apply_commit_groups(*orchestrator_, *lease, ctx(), kRepo, groups, options);
  }

  // The journaled operations by their "intent" parameter.
  std::map<std::string, OperationRecord> journaled() const {
    auto listed = journal::list_operations(store_, std::string(kRepo), std::nullopt, 0);
    EXPECT_OK(listed);
    std::map<std::string, OperationRecord> by_intent;
    // Operations with the same intent fall into one entry, so the map's size counts distinct
    // intents rather than records.
    if (listed)
      for (OperationRecord& r : *listed) by_intent[r.input_parameters["intent"]] = std::move(r);
    return by_intent;
  }

  std::string trimmed_head() const {
    // On an unborn branch this command prints nothing and fails, which gives an empty string here.
    return trimmed(repo_.git_result({"rev-parse", "-q", "--verify", "HEAD"}).out);
  }
  // Subject and files of each commit, newest first.
  std::string history() const {
    // A commit prints "subject|trailer", a blank line and its files. One without the Composer
    // trailer shows nothing after the bar, as in "base|".
    return repo_.git(
        {"log", "--format=%s|%(trailers:key=Composer,valueonly,separator=)", "--name-only"});
  }
  // Compares the index with HEAD, so untracked files and unstaged edits do not show up.
  std::string staged() const { return repo_.git({"diff", "--cached", "--name-only"}); }

  // Members are destroyed in reverse order: the orchestrator and the store go before the directory
  // that holds the database and the checkpoints.
  TempDir data_;
  store::AppStore store_;
  std::shared_ptr<PhaseSink> sink_ = std::make_shared<PhaseSink>();
  std::unique_ptr<orchestrator::OperationOrchestrator> orchestrator_;
  GitRepo repo_;
  FakeTools tools_;
};

TEST_F(ApplyCommitGroups, EachGroupIsOneJournaledCommitAndAFailedValidationStopsWithAnOffer) {
  const std::string base = repo_.commit("base", "src/a.rs", "fn a() {}\n");
  // Printing the directory and the arguments lets the expected output prove where and how the
  // command was started.
  const auto cargo = tools_.add("cargo", "pwd; echo \"cargo $*\"");
  // The message goes to standard error, so finding it in the result shows that this stream is
  // reported too.
  const auto pnpm = tools_.add("pnpm", "echo '1 failing' >&2; exit 1");
  repo_.write("src/a.rs", "fn a() { 1 }\n");
  repo_.write("web/b.ts", "export {}\n");
  repo_.write("docs/later.md", "untouched\n");

  // The first group names its file twice; the commit and the journaled path list must hold it
  // once.
  auto outcome = apply({group("grp-1", {"src/a.rs", "src/a.rs"}, {"cargo test -q"}),
                        group("grp-2", {"web/b.ts"}, {"pnpm test --if-present"}),
                        group("grp-3", {"docs/later.md"})});
  ASSERT_OK(outcome);
  const std::string second = trimmed_head();
  const std::string first = trimmed(repo_.git({"rev-parse", "HEAD~1"}));
  EXPECT_EQ(outcome->pre_oid, base);
  // The run stops at grp-2, so grp-3 has no entry at all, not even one marked as skipped.
  ASSERT_EQ(outcome->groups.size(), 2u);
  // The child's pwd prints the resolved path, which differs from root() when the temporary
  // directory lies behind a symbolic link.
  const std::string work = std::filesystem::canonical(repo_.root()).string();
  EXPECT_EQ(outcome->groups[0],
            (GroupApplyResult{
                "grp-1", first,
                ValidationRun{{cargo.string(), "test", "-q"}, true, work + "\ncargo test -q\n"},
                std::nullopt}));
  EXPECT_EQ(outcome->groups[1],
            (GroupApplyResult{
                "grp-2", second,
                ValidationRun{{pnpm.string(), "test", "--if-present"}, false, "1 failing\n"},
                std::nullopt}));
  // Validation follows the commit, so the failing group's own commit exists as well. The offer
  // lists both, oldest first, with the commit to return to.
  EXPECT_EQ(outcome->rollback_offer, (RollbackOffer{"grp-2", {first, second}, base}));

  // Exactly the group's files in each commit, with the trailer; the third group untouched.
  EXPECT_EQ(history(),
            "feat: grp-2|grp-2\n\nweb/b.ts\nfeat: grp-1|grp-1\n\nsrc/a.rs\nbase|\n\nsrc/a.rs\n");
  EXPECT_EQ(repo_.git({"status", "--porcelain"}), "?? docs/\n");

  const auto ops = journaled();
  ASSERT_EQ(ops.size(), 2u);
  const OperationRecord& op = ops.at("composer group grp-1");
  EXPECT_EQ(op.type, OperationType::Commit);
  EXPECT_EQ(op.status, OperationStatus::Succeeded);
  EXPECT_EQ(op.intent, "Composer: Source changes in src");
  // The trailer needs the blank line before it, or Git would read it as part of the subject.
  EXPECT_EQ(op.input_parameters.at("message"), "feat: grp-1\n\nComposer: grp-1");
  EXPECT_EQ(op.input_parameters.at("sign"), "false");
  EXPECT_EQ(op.input_parameters.at("expectedStagedPaths"), R"(["src/a.rs"])");
  EXPECT_EQ(ops.at("composer group grp-2").status, OperationStatus::Succeeded);
}

TEST_F(ApplyCommitGroups, AMixedWorkingTreeBecomesTheProposedCommits) {
  repo_.write("src/lib.rs", "pub fn a() {}\n");
  repo_.write("README.md", "# r\n");
  repo_.write("docs/old.md", "old\n");
  repo_.git({"add", "."});
  repo_.commit_staged("base");
  tools_.add("cargo", "echo cargo passed");
  tools_.add("pnpm", "echo pnpm passed");

  // Staged and changed again: two records of the first group, committed whole.
  repo_.write("db/migrations/0001.sql", "create table t (x int);\n");
  repo_.git({"add", "db/migrations/0001.sql"});
  repo_.write("db/migrations/0001.sql", "create table t (x int, y int);\n");
  repo_.write("src/lib.rs", "pub fn a() { 2 }\n");
  repo_.write("src/lib_test.rs", "#[test] fn t() {}\n");
  repo_.write("web/app.ts", "export const x = 1\n");
  repo_.write("Cargo.lock", "# lock\n");
  repo_.write("README.md", "# r\nmore\n");
  std::filesystem::remove(repo_ / "docs/old.md");

  auto status = git::ops::capture_status(ctx());
  ASSERT_OK(status);
  auto groups = compose_groups(classify_changes(ctx(), *status));
  // The test file shares a group with its source here, so no pair is split and no warning is
  // added.
  flag_split_pairs(groups);
  std::vector<std::string> proposed;
  for (const auto& g : groups) proposed.push_back(g.id + " " + g.suggested_message);
  EXPECT_THAT(groups[0].file_paths,
              ElementsAre("db/migrations/0001.sql", "db/migrations/0001.sql"));
  // src comes before web because the tracked src/lib.rs is listed ahead of the untracked
  // web/app.ts. In grp-4 the root and docs weigh one changed line each, and the tie goes to the
  // later name in byte order, "docs".
  EXPECT_THAT(proposed,
              ElementsAre("grp-1 feat: db/migrations", "grp-2 feat: src", "grp-3 feat: web",
                          "grp-4 docs: docs", "grp-5 chore: repo root"));

  auto outcome = apply(groups);
  ASSERT_OK(outcome);
  EXPECT_FALSE(outcome->rollback_offer);
  ASSERT_EQ(outcome->groups.size(), 5u);
  EXPECT_EQ(outcome->groups[1].validation->output, "cargo passed\n");
  EXPECT_EQ(outcome->groups[2].validation->output, "pnpm passed\n");
  // A migration group is proposed without commands, which leaves the validation absent rather than
  // marked as passed.
  EXPECT_FALSE(outcome->groups[0].validation);
  EXPECT_EQ(repo_.git({"status", "--porcelain"}), "");
  // The deletion of docs/old.md is committed with its group like any other change, although the
  // file is no longer on disk.
  EXPECT_EQ(history(),
            "chore: repo root|grp-5\n\nCargo.lock\n"
            "docs: docs|grp-4\n\nREADME.md\ndocs/old.md\n"
            "feat: web|grp-3\n\nweb/app.ts\n"
            "feat: src|grp-2\n\nsrc/lib.rs\nsrc/lib_test.rs\n"
            "feat: db/migrations|grp-1\n\ndb/migrations/0001.sql\n"
            "base|\n\nREADME.md\ndocs/old.md\nsrc/lib.rs\n");
  EXPECT_EQ(journaled().size(), 5u);
}

TEST_F(ApplyCommitGroups, NothingToApplyAndEmptyGroups) {
  const std::string base = repo_.commit("base", "a.txt", "a\n");
  // No groups is a success: the current commit is reported and nothing is offered for rollback.
  auto nothing = apply({});
  ASSERT_OK(nothing);
  EXPECT_EQ(*nothing, (ComposerApplyOutcome{base, {}, std::nullopt}));

  repo_.write("b.txt", "b\n");
  // Empty groups surround a real one to show that they are noted and passed over without ending
  // the run. They leave no journal entry either.
  auto skipped = apply({group("grp-1", {}), group("grp-2", {"b.txt"}), group("grp-3", {})});
  ASSERT_OK(skipped);
  EXPECT_EQ(skipped->pre_oid, base);
  EXPECT_THAT(skipped->groups,
              ElementsAre(GroupApplyResult{"grp-1", std::nullopt, std::nullopt, "empty group"},
                          GroupApplyResult{"grp-2", trimmed_head(), std::nullopt, std::nullopt},
                          GroupApplyResult{"grp-3", std::nullopt, std::nullopt, "empty group"}));
  EXPECT_FALSE(skipped->rollback_offer);
  EXPECT_EQ(journaled().size(), 1u);
}

TEST_F(ApplyCommitGroups, EveryCommandIsParsedBeforeAnythingIsStaged) {
  const std::string base = repo_.commit("base", "a.txt", "a\n");
  tools_.add("cargo", "exit 0");
  repo_.write("a.txt", "changed\n");
  repo_.write("b.txt", "b\n");
  // The cases cover an unlisted program, blanks alone, a wrong capital, a similar tool and a
  // missing argument: a command must match a listed form word for word.
  for (const char* bad : {"make test", "   ", "Cargo test -q", "npm test", "cargo test"}) {
    // The bad command comes last in the last group. If commands were parsed group by group, grp-1
    // would already be committed when it was found.
    auto refused = apply({group("grp-1", {"a.txt"}, {"cargo test -q"}),
                          group("grp-2", {"b.txt"}, {"cargo test -q", bad})});
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error().code, "VNT-OPERATION-0002") << bad;
    EXPECT_EQ(staged(), "") << bad;
    EXPECT_EQ(trimmed_head(), base) << bad;
  }
  EXPECT_THAT(journaled(), IsEmpty());
}

TEST_F(ApplyCommitGroups, RunsInOrderUntilTheFirstFailingCommand) {
  repo_.commit("base", "a.txt", "a\n");
  const auto first_run = data_ / "cargo-ran";
  const auto second_run = data_ / "cargo-ran-again";
  // The script looks for the first marker before creating it, so the second marker appears only if
  // cargo is run twice.
  tools_.add("cargo", "[ -e '" + first_run.string() + "' ] && touch '" + second_run.string() +
                          "'; touch '" + first_run.string() + "'; echo built");
  const auto pnpm = tools_.add("pnpm", "echo 'lint failed'; exit 2");
  repo_.write("a.txt", "changed\n");
  auto outcome = apply(
      {group("grp-1", {"a.txt"}, {"cargo test -q", "pnpm test --if-present", "cargo test -q"})});
  ASSERT_OK(outcome);
  ASSERT_EQ(outcome->groups.size(), 1u);
  // The group reports the run that failed, not the cargo run that passed before it.
  EXPECT_EQ(outcome->groups[0].validation,
            (ValidationRun{{pnpm.string(), "test", "--if-present"}, false, "lint failed\n"}));
  EXPECT_TRUE(std::filesystem::exists(first_run));
  EXPECT_FALSE(std::filesystem::exists(second_run));
  ASSERT_TRUE(outcome->rollback_offer);
  EXPECT_EQ(outcome->rollback_offer->created_oids, Paths{trimmed_head()});
}

TEST_F(ApplyCommitGroups, ARunThatCannotStartOrEndInTimeFailsItsGroup) {
  repo_.commit("base", "a.txt", "a\n");
  // The first group's check removes the program the second group's check names.
  const auto pnpm = tools_.add("pnpm", "exit 0");
  // pnpm has to exist while the commands are parsed, or the whole apply would be refused, and be
  // gone when it is started. The first group's check runs between those two moments.
  tools_.add("cargo", "rm '" + pnpm.string() + "'");
  repo_.write("a.txt", "changed\n");
  repo_.write("b.txt", "b\n");
  auto outcome = apply({group("grp-1", {"a.txt"}, {"cargo test -q"}),
                        group("grp-2", {"b.txt"}, {"pnpm test --if-present"})});
  ASSERT_OK(outcome);
  ASSERT_EQ(outcome->groups.size(), 2u);
  // The result carries a fixed sentence in place of the system's error, and the group still counts
  // as failed rather than the apply.
  EXPECT_EQ(outcome->groups[1].validation,
            (ValidationRun{{pnpm.string(), "test", "--if-present"}, false,
                           "The validation could not be completed."}));
  EXPECT_EQ(outcome->rollback_offer->failed_group_id, "grp-2");

  tools_.add("pnpm", "sleep 300");
  repo_.write("c.txt", "c\n");
  ApplyOptions quick;
  // Far below the script's 300 seconds, so the limit ends the run and the test stays short.
  quick.validation_time_limit = std::chrono::seconds(1);
  auto slow = apply({group("grp-1", {"c.txt"}, {"pnpm test --if-present"})}, quick);
  ASSERT_OK(slow);
  EXPECT_EQ(slow->groups[0].validation->output, "validation command timed out after 1 seconds");
  EXPECT_FALSE(slow->groups[0].validation->ok);
  EXPECT_EQ(slow->rollback_offer->failed_group_id, "grp-1");
}

TEST_F(ApplyCommitGroups, OnAnUnbornBranchTheOfferResetsToHead) {
  tools_.add("cargo", "exit 101");
  repo_.write("src/main.rs", "fn main() {}\n");
  auto outcome = apply({group("grp-1", {"src/main.rs"}, {"cargo test -q"})});
  ASSERT_OK(outcome);
  // There was no commit before the run, so there is no id to return to and the offer names "HEAD"
  // instead.
  EXPECT_FALSE(outcome->pre_oid);
  EXPECT_EQ(outcome->rollback_offer, (RollbackOffer{"grp-1", {trimmed_head()}, "HEAD"}));
  EXPECT_EQ(repo_.git({"log", "--format=%s"}), "feat: grp-1\n");
}

TEST_F(ApplyCommitGroups, WorkStagedForALaterGroupStopsTheFirstCommit) {
  const std::string base = repo_.commit("base", "a.txt", "a\n");
  repo_.write("a.txt", "changed\n");
  repo_.write("later.txt", "staged early\n");
  // Staged ahead of time, this file would slip into grp-1's commit, since a commit takes the index
  // as a whole.
  repo_.git({"add", "later.txt"});
  auto outcome = apply({group("grp-1", {"a.txt"}), group("grp-2", {"later.txt"})});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, "VNT-OPERATION-0002");
  EXPECT_EQ(outcome.error().what_happened,
            "the staged paths changed after the commit was reviewed; refresh and review the "
            "staged diff before retrying");
  EXPECT_EQ(trimmed_head(), base);
  // Searches all refs, so a commit left on another branch would be noticed too.
  EXPECT_EQ(repo_.git({"log", "--all", "--format=%H", "--", "later.txt"}), "");
  // The refused group's staging is undone; what the user staged stays staged.
  EXPECT_EQ(staged(), "later.txt\n");
}

TEST_F(ApplyCommitGroups, ACommitThatDoesNotSucceedStopsWithAnOfferAndNoEntry) {
  const std::string base = repo_.commit("base", "a.txt", "a\n");
  repo_.write("a.txt", "changed\n");
  repo_.write("b.txt", "b\n");
  // Runs before the hook is armed, so it succeeds and gives the later apply a starting commit
  // other than the base.
  auto first = apply({group("grp-1", {"a.txt"})});
  ASSERT_OK(first);
  const std::string made = trimmed_head();
  // The branch is locked while the next commit runs, so its ref update fails.
  const auto lock = repo_.root() / ".git" / "refs" / "heads" / "main.lock";
  sink_->phase = "commit-object";
  // Created from inside the commit phase, so the staging and the steps reported before it have
  // already gone through.
  sink_->on_phase = [&] { vnt::testing::write_file(lock, ""); };
  auto outcome = apply({group("grp-2", {"b.txt"}), group("grp-3", {"a.txt"})});
  std::filesystem::remove(lock);
  ASSERT_OK(outcome);
  EXPECT_EQ(outcome->pre_oid, made);
  EXPECT_THAT(outcome->groups, IsEmpty());
  // The failed group made no commit, so the list of created commits is empty and the way back is
  // where the branch already stands.
  EXPECT_EQ(outcome->rollback_offer, (RollbackOffer{"grp-2", {}, made}));
  // Leaves the exact status open; what matters is that the failed commit is not recorded as a
  // success.
  EXPECT_NE(journaled().at("composer group grp-2").status, OperationStatus::Succeeded);
  EXPECT_EQ(journaled().count("composer group grp-3"), 0u);
  EXPECT_EQ(staged(), "") << "b.txt is untracked again, as before the apply";
  (void)base;
}

TEST_F(ApplyCommitGroups, ARefusedCommitPutsThePartialStagingBackAndTheCheckpointHoldsIt) {
  repo_.commit("base", "a.txt", "a\n");
  repo_.write("a.txt", "one\n");
  repo_.git({"add", "a.txt"});
  repo_.write("a.txt", "one\ntwo\n");
  // The colon form names the blob in the index, here the version with one line, while the working
  // tree has two.
  const std::string partial = trimmed(repo_.git({"rev-parse", ":a.txt"}));
  const auto lock = repo_.root() / ".git" / "refs" / "heads" / "main.lock";
  sink_->phase = "commit-object";
  sink_->on_phase = [&] { vnt::testing::write_file(lock, ""); };
  std::string told;
  ApplyOptions options;
  options.on_checkpoint = [&](const std::string& id) { told = id; };
  auto outcome = apply({group("grp-1", {"a.txt"})}, options);
  std::filesystem::remove(lock);
  ASSERT_OK(outcome);
  ASSERT_TRUE(outcome->rollback_offer);
  // Applying the group stages the whole file; after the failure the index must hold the same
  // partial blob again.
  EXPECT_EQ(trimmed(repo_.git({"rev-parse", ":a.txt"})), partial);
  // The first M says the index differs from HEAD, the second that the working tree differs from
  // the index.
  EXPECT_EQ(repo_.git({"status", "--porcelain"}), "MM a.txt\n");
  // One light checkpoint, taken before anything was staged, named in the answer.
  ASSERT_TRUE(outcome->checkpoint_id);
  EXPECT_EQ(told, *outcome->checkpoint_id);
  auto checkpoints = orchestrator_->checkpoint_store().list_checkpoints(kRepo);
  ASSERT_OK(checkpoints);
  std::vector<std::string> ids;
  for (const auto& c : *checkpoints) ids.push_back(c.id);
  EXPECT_THAT(ids, ::testing::Contains(*outcome->checkpoint_id));
  // The checkpoint holds the index as the user left it: the partial blob's id is in it.
  std::string binary_id;
  // The index file stores object ids as raw bytes, so the hex text is turned into bytes pair by
  // pair: "a1" becomes the single byte 0xa1.
  for (std::size_t i = 0; i + 1 < partial.size(); i += 2)
    binary_id += static_cast<char>(std::stoi(partial.substr(i, 2), nullptr, 16));
  const std::string kept = vnt::testing::read_file(data_ / "capsules" / std::string(kRepo) /
                                                   *outcome->checkpoint_id / "index.original");
  EXPECT_NE(kept.find(binary_id), std::string::npos);
}

TEST_F(ApplyCommitGroups, AStopAfterCommitsNamesThemTheCheckpointAndTheWayBack) {
  const std::string base = repo_.commit("base", "a.txt", "a\n");
  repo_.write("a.txt", "changed\n");
  repo_.write("b.txt", "b\n");
  // The second group names a file that is gone by the time it is staged.
  auto outcome = apply({group("grp-1", {"a.txt"}), group("grp-2", {"gone.txt"}), group("grp-3", {"b.txt"})});
  // With a commit already made, the stop is reported inside a successful result, whose failure
  // field holds the reason, so the caller still learns what exists.
  ASSERT_OK(outcome);
  const std::string first = trimmed_head();
  EXPECT_NE(first, base);
  ASSERT_EQ(outcome->groups.size(), 1u);
  EXPECT_EQ(outcome->rollback_offer, (RollbackOffer{"grp-2", {first}, base}));
  ASSERT_TRUE(outcome->failure);
  ASSERT_TRUE(outcome->checkpoint_id);
  // Commits are shown by the first 12 characters of their id, and the count agrees with the
  // singular "group".
  EXPECT_EQ(outcome->failure->what_remains_safe,
            "The composer committed 1 group before this one (" + first.substr(0, 12) +
                "); they stay, and nothing after them was committed. The checkpoint " +
                *outcome->checkpoint_id +
                " restores the index, the working tree and the branch to before the run.");
  EXPECT_EQ(staged(), "");
  // The second group stopped at staging, before a commit operation was journaled for it.
  EXPECT_EQ(journaled().size(), 1u);
}

TEST_F(ApplyCommitGroups, RunsUnderTheCallersLeaseAndRefusesAnotherRepositorysLease) {
  const std::string base = repo_.commit("base", "a.txt", "a\n");
  repo_.write("a.txt", "changed\n");
  {
    // A valid lease on the wrong repository: holding some lease is not enough, it must belong to
    // the repository named in the call.
    auto other = orchestrator_->acquire_repository_lease("repo-b");
    ASSERT_OK(other);
    auto refused =
        apply_commit_groups(*orchestrator_, *other, ctx(), kRepo, {group("grp-1", {"a.txt"})});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "VNT-OPERATION-0002");
    EXPECT_EQ(staged(), "");
    EXPECT_EQ(trimmed_head(), base);
  }
  {
    auto held = orchestrator_->acquire_repository_lease(kRepo);
    ASSERT_OK(held);
    // Elsewhere, the repository is busy for the whole apply; the commits use the held lease.
    EXPECT_FALSE(orchestrator_->acquire_repository_lease(kRepo));
    auto applied =
        apply_commit_groups(*orchestrator_, *held, ctx(), kRepo, {group("grp-1", {"a.txt"})});
    ASSERT_OK(applied);
    EXPECT_EQ(applied->groups.size(), 1u);
    // Still refused after the apply has returned: the apply borrows the caller's lease and does
    // not give it back.
    EXPECT_FALSE(orchestrator_->acquire_repository_lease(kRepo));
  }
}

}  // namespace
}  // namespace vnt::semantic_composer
