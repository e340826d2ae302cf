// What the validator proves after the last step, on repositories left the way each operation
// leaves them: the common checks, the commit checks, the planned movements and the status.
#include <gmock/gmock.h>

#include "orchestrator_test_support.h"
#include "postcondition_test_support.h"
#include "vantorel/operation-orchestrator/exec.h"

namespace vnt::orchestrator::exec {
namespace {

using testing::context;
using testing::GitRepo;
using testing::record;
using testing::TempDir;
using testing::trimmed;
using ::testing::Contains;
using ::testing::ElementsAre;

// These texts are shared by most expected lists. The records hold full strings, and record() makes
// the copy from the view.
constexpr std::string_view kHead = "HEAD resolves to a commit";
constexpr std::string_view kParsed = "Index and worktree state parse cleanly";
// This one sentence is used for both verdicts. Passed means that a stop was to be expected after
// this type of operation, failed that the type should not have left one behind.
constexpr std::string_view kStopped =
    "Stopped for conflict resolution: the repository shows an operation in progress. Resolve "
    "and continue, or abort from the journal's rollback plan.";

// The affected refs stay empty here. Tests that check what is written back to them fill them in
// after the call.
OperationRecord operation(OperationType type, ParameterMap parameters = {}) {
  OperationRecord op;
  op.type = type;
  op.input_parameters = std::move(parameters);
  return op;
}

// The fixture leaves the repository as a finished commit would: main and HEAD are on the second
// commit, its one parent is the first, and the index equals its tree. The tests change what the
// record claims about this state, and mostly leave the state itself alone.
class CommitPostconditions : public ::testing::Test {
 protected:
  CommitPostconditions() {
    before_ = repo_.commit("base", "a.txt", "a\n");
    head_ = repo_.commit("next", "a.txt", "b\n");
    // This peels the commit to the id of its tree. Nothing is staged afterwards, so the same id
    // also describes the index.
    tree_ = trimmed(repo_.git({"rev-parse", "HEAD^{tree}"}));
  }
  // The planned move of main from the first commit to the second, with both ends known.
  RefMovement main_movement() const { return {"refs/heads/main", before_, head_}; }

  GitRepo repo_;
  std::string before_;
  std::string head_;
  std::string tree_;
};

TEST_F(CommitPostconditions, ProvesANewCommitOnItsBranchAndRecordsWhereItLanded) {
  // No beforeHead is given, so the previous HEAD has to come from the movement.
  OperationRecord op = operation(OperationType::Commit, {{"expectedTree", tree_}});
  // The end value is left open on purpose: the validator fills it in on the record it is given,
  // and the last line of the test reads it back.
  op.affected_refs = {{"refs/heads/main", before_, std::nullopt}};
  const PostconditionOutcome outcome =
      validate_postconditions(context(repo_), op, {main_movement()});
  EXPECT_EQ(outcome.status, OperationStatus::Succeeded);
  // ElementsAre fixes the order and allows no extra record: first the common checks, then those of
  // the commit, last one record for each movement with an expected end. The movement shows seven
  // characters of the id.
  EXPECT_THAT(outcome.results,
              ElementsAre(record(kHead, true), record(kParsed, true),
                          record("HEAD moved to a new commit object", true),
                          record("The new commit has exactly the previous HEAD as its parent", true),
                          record("HEAD and refs/heads/main point to the resulting commit", true),
                          record("The committed tree matches the submitted index", true),
                          record("refs/heads/main moved to " + head_.substr(0, 7), true)));
  EXPECT_EQ(op.affected_refs.front().after, head_);
}

TEST_F(CommitPostconditions, EachBrokenPromiseFailsItsRecordAndNeedsIntervention) {
  // Each row names one record that must be among the results, not the full list, because one wrong
  // value can break several checks. With beforeHead set to the current HEAD, for example, HEAD has
  // not moved, and the parent does not match either.
  struct Case {
    std::string name;
    OperationType type;
    ParameterMap parameters;
    std::vector<RefMovement> movements;
    ValidationResult expected;
  };
  // The wrong values are real ids of the wrong object. The tree id as beforeHead differs from
  // HEAD, so the move itself holds, but it is not the parent. The first commit's id as a tree can
  // match neither the committed tree nor the index. An amend without beforeParents fails instead
  // of being taken for a commit without parents.
  const std::vector<Case> cases = {
      {"HEAD did not move", OperationType::Commit, {{"beforeHead", head_}}, {main_movement()},
       record("HEAD moved to a new commit object", false)},
      {"parent is not the previous HEAD", OperationType::Commit, {{"beforeHead", tree_}},
       {main_movement()}, record("The new commit has exactly the previous HEAD as its parent", false)},
      {"no movement in the preview", OperationType::Commit, {}, {},
       record("The resulting commit ref is known", false)},
      {"amend without its parent list", OperationType::Amend, {}, {main_movement()},
       record("The amended commit preserves the complete original parent set", false)},
      {"tree differs", OperationType::Commit, {{"expectedTree", before_}}, {main_movement()},
       record("The committed tree matches the submitted index", false)},
      {"message-only amend changed the index", OperationType::Amend,
       {{"beforeParents", before_}, {"messageOnly", "yes"}, {"messageOnlyIndexTree", before_}},
       {main_movement()}, record("The staged index remains unchanged by the message-only amend", false)},
      {"unsigned commit", OperationType::Commit, {{"sign", "true"}}, {main_movement()},
       record("The resulting commit contains the requested Git signature", false)},
      {"other branch", OperationType::Commit, {{"newBranchName", "topic"}}, {main_movement()},
       record("HEAD is attached to the requested branch topic", false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a new record because the validator writes to it. The repository is shared by
    // all rows.
    OperationRecord op = operation(c.type, c.parameters);
    op.affected_refs = {{"refs/heads/main", before_, std::nullopt}};
    const PostconditionOutcome outcome = validate_postconditions(context(repo_), op, c.movements);
    EXPECT_THAT(outcome.results, Contains(c.expected));
    // One failed record is enough for this status, however many others passed.
    EXPECT_EQ(outcome.status, OperationStatus::RequiresIntervention);
  }
}

TEST_F(CommitPostconditions, AmendKeepsItsParentsInOrderAndAMessageOnlyAmendItsIndex) {
  const std::string index_tree = tree_;
  // The stray blanks and commas test how the parent list is read: empty items are dropped, so " ,
  // X ," is a list with the single parent X.
  OperationRecord op = operation(OperationType::Amend, {{"beforeParents", " , " + before_ + " ,"},
                                                        {"messageOnly", "1"},
                                                        {"messageOnlyIndexTree", index_tree},
                                                        {"expectedTree", tree_}});
  const PostconditionOutcome outcome =
      validate_postconditions(context(repo_), op, {main_movement()});
  EXPECT_EQ(outcome.status, OperationStatus::Succeeded);
  EXPECT_THAT(
      outcome.results,
      ElementsAre(record(kHead, true), record(kParsed, true),
                  record("HEAD moved to a new commit object", true),
                  record("The amended commit preserves the complete original parent set", true),
                  record("HEAD and refs/heads/main point to the resulting commit", true),
                  record("The rewritten commit preserves the original checked-out tree", true),
                  record("The staged index remains unchanged by the message-only amend", true),
                  record("refs/heads/main moved to " + head_.substr(0, 7), true)));
  // No affected refs: nothing to record, and nothing breaks.
  EXPECT_TRUE(op.affected_refs.empty());
}

TEST(MergeCommitPostconditions, ParentsInAnotherOrderFailTheParentCheck) {
  GitRepo repo;
  const std::string base = repo.commit("base", "a.txt", "a\n");
  repo.git({"checkout", "-q", "-b", "side"});
  const std::string side = repo.commit("side", "b.txt", "b\n");
  repo.git({"checkout", "-q", "main"});
  // This commit makes main and side diverge, so that the merge joins two tips, neither of which
  // contains the other.
  const std::string main = repo.commit("main", "c.txt", "c\n");
  // Git lists the branch that is merged into as the first parent, so the order here is main, then
  // side. The message on the command line keeps an editor from opening.
  repo.git({"merge", "-q", "--no-ff", "-m", "merge", "side"});
  // The three rows are the true order, the same two parents swapped, and a list that lacks one.
  // Comparing them as a set would wrongly let the second pass, and asking only whether the listed
  // parents are present would let the third pass.
  for (const auto& [parents, holds] : std::vector<std::pair<std::string, bool>>{
           {main + "," + side, true}, {side + "," + main, false}, {main, false}}) {
    SCOPED_TRACE(parents);
    // The merge commit plays the amended commit: the check reads the parents of HEAD and compares
    // them with this list.
    OperationRecord op = operation(OperationType::Amend, {{"beforeParents", parents}});
    const auto outcome = validate_postconditions(
        context(repo), op, {{"refs/heads/main", base, std::nullopt}});
    EXPECT_THAT(outcome.results,
                Contains(record("The amended commit preserves the complete original parent set",
                                holds)));
  }
}

TEST(RootCommitPostconditions, AnInitialCommitHasNoParentsAndNoBeforeHead) {
  GitRepo repo;
  const std::string root = repo.commit("root", "a.txt", "a\n");
  OperationRecord op = operation(OperationType::Commit);
  // Neither the ref nor the movement has a value before the operation, and this marks a first
  // commit. The checks for a moved HEAD and for the previous parent then give way to a single one
  // that asks for zero parents. There is no tree record, as no expectedTree was given.
  op.affected_refs = {{"refs/heads/main", std::nullopt, std::nullopt}};
  const auto outcome = validate_postconditions(
      context(repo), op, {{"refs/heads/main", std::nullopt, root}});
  EXPECT_EQ(outcome.status, OperationStatus::Succeeded);
  EXPECT_THAT(outcome.results,
              ElementsAre(record(kHead, true), record(kParsed, true),
                          record("The initial commit has zero parents", true),
                          record("HEAD and refs/heads/main point to the resulting commit", true),
                          record("refs/heads/main moved to " + root.substr(0, 7), true)));
  EXPECT_EQ(op.affected_refs.front().after, root);
}

TEST_F(CommitPostconditions, ADetachedCommitNamesHeadAndLandsOnlyWhileDetached) {
  // A commit on a detached HEAD has no branch to name, so the movement names HEAD itself, and the
  // general sentence then reads "HEAD and HEAD".
  const std::vector<RefMovement> movements = {{"HEAD", before_, std::nullopt}};
  const std::string text = "HEAD and HEAD point to the resulting commit";
  // HEAD does lead to the right commit here, but through main. The record fails because the plan
  // was for a detached HEAD and a branch is attached.
  OperationRecord attached = operation(OperationType::Commit);
  EXPECT_THAT(validate_postconditions(context(repo_), attached, movements).results,
              Contains(record(text, false)));
  // Detaching keeps the commit and changes only how HEAD refers to it, so this step alone turns
  // the verdict.
  repo_.git({"checkout", "-q", "--detach"});
  OperationRecord detached = operation(OperationType::Commit);
  const auto outcome = validate_postconditions(context(repo_), detached, movements);
  EXPECT_THAT(outcome.results, Contains(record(text, true)));
  EXPECT_EQ(outcome.status, OperationStatus::Succeeded);
}

TEST(MovementPostconditions, PeelTagsAndShowSevenCharactersOfTheExpectedId) {
  GitRepo repo;
  const std::string head = repo.commit("one", "a.txt", "a\n");
  // An annotated tag is an object with its own id. The ref holds that id, not the commit's, which
  // is what makes peeling visible in this test.
  repo.git({"tag", "-a", "-m", "v1", "v1"});
  const std::string tag_object = trimmed(repo.git({"rev-parse", "refs/tags/v1"}));
  // Three movements give two records, because one without an expected end is left out. "abc" is
  // shorter than seven characters and is shown whole.
  const std::vector<RefMovement> movements = {
      {"refs/tags/v1", std::nullopt, head},
      {"refs/heads/main", std::nullopt, std::nullopt},
      {"refs/heads/main", std::nullopt, "abc"}};
  // For a new tag the ref is peeled to its commit before the comparison, so the commit's id
  // passes. The wording becomes "resolves to" for each movement of the operation, the branch
  // included.
  OperationRecord tag = operation(OperationType::TagCreate);
  EXPECT_THAT(validate_postconditions(context(repo), tag, movements).results,
              ElementsAre(record(kHead, true), record(kParsed, true),
                          record("refs/tags/v1 resolves to " + head.substr(0, 7), true),
                          record("refs/heads/main resolves to abc", false)));
  // Under any other type the same tag ref is compared unpeeled.
  OperationRecord other = operation(OperationType::Checkout);
  // The verdicts are swapped against the tag operation: the tag object's id passes now, and the
  // commit's id fails.
  EXPECT_THAT(validate_postconditions(context(repo), other,
                                      {{"refs/tags/v1", std::nullopt, tag_object},
                                       {"refs/tags/v1", std::nullopt, head}})
                  .results,
              ElementsAre(record(kHead, true), record(kParsed, true),
                          record("refs/tags/v1 moved to " + tag_object.substr(0, 7), true),
                          record("refs/tags/v1 moved to " + head.substr(0, 7), false)));
}

// Where the state after the steps lists every ref in the same scope, HEAD and the moved refs
// are told from that listing: the records are the ones Git's own answers give, and HEAD and a
// listed branch cost no rev-parse of their own.
TEST(MovementPostconditions, TheRefListingTellsHeadAndMovedRefsAsRevParseWould) {
  GitRepo repo;
  const std::string base = repo.commit("one", "a.txt", "a\n");
  repo.git({"tag", "-a", "-m", "v1", "v1"});
  repo.git({"branch", "side"});
  struct Case {
    const char* name;
    OperationType type;
    std::vector<RefMovement> movements;
    // Detaching lasts for the rest of the loop, so the row that sets this has to stay last.
    bool detached;
  } cases[] = {
      {"branch created", OperationType::BranchCreate, {{"refs/heads/side", std::nullopt, base}}, false},
      {"branch not there", OperationType::BranchCreate, {{"refs/heads/gone", std::nullopt, base}}, false},
      {"moved elsewhere", OperationType::Checkout, {{"refs/heads/side", std::nullopt, "abc"}}, false},
      {"tag peeled", OperationType::TagCreate, {{"refs/tags/v1", std::nullopt, base}}, false},
      {"detached", OperationType::Checkout, {{"HEAD", std::nullopt, base}}, true},
  };
  for (const Case& c : cases) {
    if (c.detached) repo.git({"checkout", "-q", "--detach"});
    // No replies are scripted; the object is here for its log of the calls made to Git.
    testing::ScriptedGit git;
    const git::GitContext ctx = testing::context_for(git, repo.root());
    OperationRecord asked = operation(c.type);
    // The first run asks Git about each ref and sets the standard. Two of the rows fail their
    // movement check, so the comparison below covers wrong refs as well as right ones.
    const PostconditionOutcome by_git = validate_postconditions(ctx, asked, c.movements);
    // The log is emptied so that the count below covers the second run alone.
    git.clear_calls();
    OperationRecord told = operation(c.type);
    // The sharing object must outlive the validation, because the context that is passed on comes
    // from it.
    const git::ReadSharing sharing(ctx);
    const PostconditionOutcome by_listing =
        validate_postconditions(sharing.context(), told, c.movements, /*refs_listed_beside=*/true);
    EXPECT_EQ(by_listing, by_git) << c.name;
    std::size_t rev_parses = 0;
    for (const auto& call : git.calls())
      if (!call.empty() && call[0] == "rev-parse") ++rev_parses;
    // Only what the listing cannot settle, each once: a detached HEAD, a peeled tag, a ref
    // not listed.
    const bool settled = !c.detached && c.type != OperationType::TagCreate &&
                         std::string(c.name) != "branch not there";
    // A listing that lacks a ref does not settle the matter by itself, so "branch not there" still
    // costs one question to Git. "branch created" and "moved elsewhere" cost none, the second
    // although its check fails: the listing shows where the branch is, and that is enough to
    // reject "abc".
    EXPECT_EQ(rev_parses, settled ? 0u : 1u) << c.name << ": " << ::testing::PrintToString(git.calls());
  }
}

TEST(CommonPostconditions, HeadCheckWorkingTreeAndBareRepositories) {
  // A repository without commits has an unborn HEAD. A fetch may leave that as it is, so no HEAD
  // record appears and the status is a success. A checkout must end on a commit, so the same state
  // gives a failed HEAD record.
  GitRepo unborn;
  OperationRecord fetch = operation(OperationType::Fetch);
  auto outcome = validate_postconditions(context(unborn), fetch, {});
  EXPECT_EQ(outcome.status, OperationStatus::Succeeded);
  EXPECT_THAT(outcome.results, ElementsAre(record(kParsed, true)));

  OperationRecord checkout = operation(OperationType::Checkout);
  outcome = validate_postconditions(context(unborn), checkout, {});
  EXPECT_EQ(outcome.status, OperationStatus::RequiresIntervention);
  EXPECT_THAT(outcome.results, ElementsAre(record(kHead, false), record(kParsed, true)));

  // This repository is bare and also has no commits. The HEAD check fails for the second reason,
  // while the first replaces the working-tree check with one that asks only for readability.
  GitRepo bare({"--bare"});
  OperationRecord maintenance = operation(OperationType::Maintenance);
  outcome = validate_postconditions(context(bare), maintenance, {});
  EXPECT_THAT(outcome.results,
              ElementsAre(record(kHead, false), record("Bare repository remains readable", true)));
}

TEST(CommonPostconditions, ALayoutThatCannotBeReadIsNoProofOfABareRepository) {
  TempDir outside;
  // Git cannot tell the layout of a folder outside any repository. That must not be read as
  // "bare", which would give the passing readability record instead of the failed parse below.
  const git::GitContext ctx{"git", outside.path(), false};
  OperationRecord fetch = operation(OperationType::Fetch);
  const auto outcome = validate_postconditions(ctx, fetch, {});
  EXPECT_EQ(outcome.status, OperationStatus::RequiresIntervention);
  // The count is asserted before the records are taken by index.
  ASSERT_EQ(outcome.results.size(), 3u);
  // The failed HEAD read is a finding of its own, not a HEAD that is merely unborn.
  EXPECT_THAT(outcome.results[0].description, ::testing::StartsWith("Git could read HEAD: "));
  EXPECT_FALSE(outcome.results[0].passed);
  EXPECT_EQ(outcome.results[1], record(kParsed, false));
  // Nor is a check that could not run one that found nothing under way.
  EXPECT_THAT(outcome.results[2].description,
              ::testing::StartsWith("Git could tell whether an operation is still under way: "));
}

TEST(CommonPostconditions, AnInProgressCheckGitCannotMakeIsNoSuccess) {
  GitRepo repo;
  repo.commit("base", "a.txt", "a\n");
  // The commit and HEAD stay intact and just the index is ruined, so this tests a repository that
  // Git can open but cannot fully examine. Even a fetch, which does not need the index, must not
  // be reported as a success then.
  vnt::testing::write_file(repo / ".git/index", "not an index");
  OperationRecord fetch = operation(OperationType::Fetch);
  const auto outcome = validate_postconditions(context(repo), fetch, {});
  EXPECT_EQ(outcome.status, OperationStatus::RequiresIntervention);
  // An empty list would make back() below undefined, so the test stops here in that case.
  ASSERT_FALSE(outcome.results.empty());
  EXPECT_THAT(outcome.results.back().description,
              ::testing::StartsWith("Git could tell whether an operation is still under way: "));
  EXPECT_FALSE(outcome.results.back().passed);
}

TEST(CommonPostconditions, AStopForConflictsIsExpectedOnlyAfterConflictCapableTypes) {
  GitRepo repo;
  repo.commit("base", "a.txt", "a\n");
  repo.git({"checkout", "-q", "-b", "side"});
  repo.commit("side", "a.txt", "side\n");
  repo.git({"checkout", "-q", "main"});
  repo.commit("main", "a.txt", "main\n");
  // Both branches changed the same line of a.txt, so the merge stops with conflicts and exits with
  // an error. This is the state all rows share, and the expectation makes sure it was reached.
  EXPECT_NE(repo.git_result({"merge", "side"}).exit_code, 0);

  struct Case {
    OperationType type;
    std::vector<RefMovement> movements;
    bool expected;
    OperationStatus status;
  };
  // A merge or a pull may stop for conflicts, so the stop passes and the result is a partial
  // success. An abort or a reset should have ended the operation, so the same stop fails. In the
  // last row main is not at 0000000: the stop is still expected, but the failed movement decides
  // the status.
  const std::vector<Case> cases = {
      {OperationType::Merge, {}, true, OperationStatus::PartiallySucceeded},
      {OperationType::Pull, {}, true, OperationStatus::PartiallySucceeded},
      {OperationType::OperationAbort, {}, false, OperationStatus::RequiresIntervention},
      {OperationType::Reset, {}, false, OperationStatus::RequiresIntervention},
      // A failed check keeps a conflict-capable stop from being a partial success.
      {OperationType::Merge, {{"refs/heads/main", std::nullopt, "0000000"}}, true,
       OperationStatus::RequiresIntervention},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    OperationRecord op = operation(c.type);
    const auto outcome = validate_postconditions(context(repo), op, c.movements);
    // The stop is the last record, after those of the movements, so back() finds it in the row
    // that has a movement too.
    EXPECT_EQ(outcome.results.back(), record(kStopped, c.expected));
    EXPECT_EQ(outcome.status, c.status);
  }
}

}  // namespace
}  // namespace vnt::orchestrator::exec
