/*
 * Compares the Git commands that build_command_steps makes from an operation type and a parameter
 * map with exact expected argument lists, labels, cancellation values and standard input, and its
 * refusals with exact texts. Most tests build the steps without running them, so an expected value
 * can hold an object id that exists nowhere; one commit test runs its steps by hand to show that
 * they fit together. The fixtures prepare a small repository in SetUp, the builder probes it
 * through ctx(), and calls() gives the Git calls made on the way. Further tests cover the helpers
 * that split comma lists, read a partial selection and sort paths into tracked and untracked.
 */
#include <gmock/gmock.h>

#include <algorithm>

#include "orchestrator_test_support.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/git-native-adapter/partial_json.h"

namespace vnt::orchestrator::commands {

// GoogleTest finds PrintTo through the namespace of its argument, which does not look into an
// unnamed namespace, so this overload stands before that one opens. With it a failed comparison
// shows both path lists.
void PrintTo(const TrackedSplit& split, std::ostream* out) {
  *out << ::testing::PrintToString(split.tracked) << " / "
       << ::testing::PrintToString(split.untracked);
}

namespace {

using testing::Args;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ProbeTest;

// Success gives an empty string, so comparing with an expected text also fails when the builder
// accepts what it should refuse. The error code is checked here for all callers; a refusal with
// another code needs its own check.
std::string refusal(const Result<std::vector<CommandStep>>& steps) {
  if (steps) return "";
  EXPECT_EQ(steps.error().code, "VNT-OPERATION-0002");
  return steps.error().what_happened;
}

// Keeps only the arguments, so one comparison covers the number of steps, their order and every
// word. Labels, cancellation and standard input have to be checked apart.
std::vector<Args> argvs(const std::vector<CommandStep>& steps) {
  std::vector<Args> out;
  for (const CommandStep& step : steps) out.push_back(step.argv);
  return out;
}

class StepBuilder : public ProbeTest {};

// The parameters hold paths and a message so that a refusal here is about the type and not about
// one of these two being absent.
TEST_F(StepBuilder, TypesWithoutStepsAreRefusedByNameBeforeAnyProbe) {
  const ParameterMap any = {{"paths", "a.txt"}, {"message", "m"}};
  // The loop and the skips below compare enumerator positions. Moving a value inside OperationType
  // therefore changes which types are expected to be refused, even if no name changes.
  for (int i = static_cast<int>(OperationType::Checkout);
       i <= static_cast<int>(OperationType::Init); ++i) {
    const auto type = static_cast<OperationType>(i);
    if (type == OperationType::InteractiveRebase || type == OperationType::Maintenance ||
        (type >= OperationType::Merge && type <= OperationType::LfsFetch))
      continue;
    // Branch, tag and remote types have arms of their own; tag-delete stays refused.
    if (type >= OperationType::Checkout && type <= OperationType::RemoteBranchDelete &&
        type != OperationType::TagDelete)
      continue;
    EXPECT_EQ(refusal(build_command_steps(ctx(), type, any)),
              "operation type " + type_variant_name(type) + " is not supported by the engine yet");
  }
  // No Git call was recorded over the whole loop, so the refusal by name comes before the builder
  // looks at the repository.
  EXPECT_THAT(calls(), IsEmpty());
  EXPECT_EQ(type_variant_name(OperationType::TagDelete), "TagDelete");
  EXPECT_EQ(type_variant_name(OperationType::LfsFetch), "LfsFetch");
  EXPECT_EQ(type_variant_name(OperationType::BranchCheckoutRemote), "BranchCheckoutRemote");
  EXPECT_EQ(type_variant_name(OperationType::Init), "Init");
}

// The table and the arms agree: a type has steps exactly when it has a family.
TEST_F(StepBuilder, EveryTypeWithAFamilyHasAnArm) {
  // Starts at the first value and ends at Init, so the test covers the whole enumeration only
  // while Init is its last member.
  for (int i = 0; i <= static_cast<int>(OperationType::Init); ++i) {
    const auto type = static_cast<OperationType>(i);
    // With an empty map many supported types are refused as well, for a missing parameter. Only
    // the "not supported" text counts as having no arm, which is why the message is searched and
    // failure alone is not enough.
    const auto steps = build_command_steps(ctx(), type, {});
    const bool refused_by_name =
        !steps && steps.error().what_happened.find("is not supported by the engine yet") !=
                      std::string::npos;
    EXPECT_EQ(refused_by_name, operation_traits(type).family == OperationFamily::None)
        << type_variant_name(type);
  }
}

TEST(SplitCommaList, TrimsAndDropsBlankPieces) {
  // The pieces are " a ", " ", "b" and the empty one after the last comma; trimming comes before
  // the blank test, so the second piece is dropped too.
  EXPECT_THAT(split_comma_list(" a , ,b,"), ElementsAre("a", "b"));
  EXPECT_THAT(split_comma_list(""), IsEmpty());
  // The two bytes before x are a no-break space in UTF-8, so trimming goes beyond ASCII blanks.
  EXPECT_THAT(split_comma_list("\xC2\xA0x\t"), ElementsAre("x"));
}

// Starts from a repository with one commit, whose id head_ keeps as the expected parent and old
// branch value.
class CommitSteps : public ProbeTest {
 protected:
  void SetUp() override { head_ = repo_.commit("base", "a.txt", "a\n"); }
  // Writes the index as it stands into a tree object, so files must be staged before the call.
  std::string tree() const { return testing::trimmed(repo_.git({"write-tree"})); }
  std::string head_;
};

TEST_F(CommitSteps, TheFourExampleRows) {
  // The ids of repeated digits are made up. The rows pass because the builder checks the form of a
  // tree or parent id and leaves it to Git to find the object.
  const std::string tree(40, 'e');
  const std::string zero(40, '0');
  const std::string p1(40, '1'), p2(40, '2');
  struct Case {
    std::string name;
    OperationType type;
    ParameterMap params;
    // The last word of update-ref is the value the branch must still have: head_ for an existing
    // branch, zeros for one that must not exist yet. The amend row takes its parents from
    // beforeParents, where " 1… ,, 2… ," gives two -p options, yet still expects head_ as the old
    // value because the branch points at the commit being replaced.
    std::vector<Args> argv;
  } cases[] = {
      {"commit on a branch",
       OperationType::Commit,
       {{"message", "msg"},
        {"expectedTree", tree},
        {"beforeHead", head_},
        {"beforeHeadRef", "refs/heads/main"}},
       {{"commit-tree", "--no-gpg-sign", tree, "-p", head_, "-m", "msg"},
        {"update-ref", "-m", "vantorel commit", "refs/heads/main", "<new-commit-oid>", head_}}},
      {"first commit of an unborn branch",
       OperationType::Commit,
       {{"message", "msg"}, {"expectedTree", tree}, {"beforeHeadRef", "refs/heads/main"}},
       {{"commit-tree", "--no-gpg-sign", tree, "-m", "msg"},
        {"update-ref", "-m", "vantorel commit", "refs/heads/main", "<new-commit-oid>", zero}}},
      {"commit onto a new branch, signed",
       OperationType::Commit,
       {{"message", "msg"},
        {"expectedTree", tree},
        {"beforeHead", head_},
        {"beforeHeadRef", "refs/heads/main"},
        {"newBranchName", "topic"},
        {"sign", "true"}},
       {{"commit-tree", "-S", tree, "-p", head_, "-m", "msg"},
        {"update-ref", "-m", "vantorel commit", "refs/heads/topic", "<new-commit-oid>", zero},
        {"symbolic-ref", "-m", "vantorel commit branch switch", "HEAD", "refs/heads/topic"}}},
      {"amend of a merge commit",
       OperationType::Amend,
       {{"message", "msg"},
        {"description", " more "},
        {"expectedTree", tree},
        {"beforeHead", head_},
        {"beforeParents", " " + p1 + " ,, " + p2 + ","},
        {"beforeHeadRef", "refs/heads/main"}},
       {{"commit-tree", "--no-gpg-sign", tree, "-p", p1, "-p", p2, "-m", "msg", "-m", "more"},
        {"update-ref", "-m", "vantorel commit (amend)", "refs/heads/main", "<new-commit-oid>",
         head_}}},
  };
  for (const Case& c : cases) {
    auto steps = build_command_steps(ctx(), c.type, c.params);
    ASSERT_OK(steps) << c.name;
    EXPECT_EQ(argvs(*steps), c.argv) << c.name;
    std::vector<std::string> labels;
    for (const CommandStep& step : *steps) {
      labels.push_back(step.label);
      EXPECT_EQ(step.cancellation, CancellationBehavior::NonCancellable) << c.name;
      EXPECT_FALSE(step.stdin_bytes) << c.name;
    }
    std::vector<std::string> expected = {"commit-object", "commit-ref-update"};
    // Only a commit onto a new branch has a third step. HEAD is attached last, when the branch it
    // will name already exists.
    if (c.argv.size() == 3) expected.push_back("commit-head-attach");
    EXPECT_EQ(labels, expected) << c.name;
  }
}

TEST_F(CommitSteps, RefusalsInTheirOrder) {
  const std::string tree(40, 'a');
  // A complete set that is accepted as it is, with HEAD standing for a detached head. Each row
  // departs from it, so the refusal can be traced to the row's change.
  const ParameterMap good = {{"message", "m"}, {"expectedTree", tree}, {"beforeHeadRef", "HEAD"}};
  // Works on a copy, so rows do not affect each other. The value "<erase>" removes the key, which
  // tests an absent parameter as distinct from a blank one.
  auto with = [&](std::initializer_list<std::pair<const std::string, std::string>> changes) {
    ParameterMap params = good;
    for (const auto& [key, value] : changes) {
      if (value == "<erase>")
        params.erase(key);
      else
        params[key] = value;
    }
    return params;
  };
  // The first row breaks two rules at once, amend and the missing message, and expects the amend
  // text, which fixes the order of the checks. In "abcd, xyz1" only the second id is refused: a
  // parent may be short, while a tree of 39 characters is not accepted.
  struct Case {
    std::string name;
    OperationType type;
    ParameterMap params;
    std::string refusal;
  } cases[] = {
      {"commit with amend", OperationType::Commit, with({{"amend", "yes"}, {"message", "<erase>"}}),
       "commit with amend=true must be planned as operation type amend"},
      {"no message", OperationType::Commit, with({{"message", " "}}),
       "parameter \"message\" is required"},
      {"no tree", OperationType::Commit, with({{"expectedTree", "<erase>"}}),
       "parameter \"expectedTree\" is required"},
      {"39 characters", OperationType::Commit, with({{"expectedTree", std::string(39, 'a')}}),
       "expectedTree must be a full Git tree object id"},
      {"not hex", OperationType::Commit, with({{"expectedTree", std::string(39, 'a') + "g"}}),
       "expectedTree must be a full Git tree object id"},
      {"bad parent", OperationType::Amend, with({{"beforeParents", "abcd, xyz1"}}),
       "\"xyz1\" is not a commit id"},
      {"bad beforeHead", OperationType::Commit, with({{"beforeHead", "HEAD~1"}}),
       "\"HEAD~1\" is not a commit id"},
      {"no beforeHeadRef", OperationType::Commit, with({{"beforeHeadRef", "<erase>"}}),
       "parameter \"beforeHeadRef\" is required"},
      {"short branch name", OperationType::Commit, with({{"beforeHeadRef", "main"}}),
       "beforeHeadRef must be a full refs/heads/* name or HEAD when detached"},
      {"lower-case head", OperationType::Commit, with({{"beforeHeadRef", "head"}}),
       "beforeHeadRef must be a full refs/heads/* name or HEAD when detached"},
      {"prefix without its slash", OperationType::Commit, with({{"beforeHeadRef", "refs/heads"}}),
       "beforeHeadRef must be a full refs/heads/* name or HEAD when detached"},
      {"a tag", OperationType::Commit, with({{"beforeHeadRef", "refs/tags/v1"}}),
       "beforeHeadRef must be a full refs/heads/* name or HEAD when detached"},
      {"bad new branch", OperationType::Commit, with({{"newBranchName", "a..b"}}),
       "\"a..b\" is not a valid branch name"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(refusal(build_command_steps(ctx(), c.type, c.params)), c.refusal) << c.name;

  // "amend" is only read for commit; "refs/heads/" alone passes the ref check.
  EXPECT_CALL_OK(build_command_steps(ctx(), OperationType::Amend, with({{"amend", "true"}})));
  // The match is case-sensitive: "yes" in the first row counts as true and is refused, "YES" does
  // not and the commit is built.
  EXPECT_CALL_OK(build_command_steps(ctx(), OperationType::Commit, with({{"amend", "YES"}})));
  EXPECT_CALL_OK(
      build_command_steps(ctx(), OperationType::Commit, with({{"beforeHeadRef", "refs/heads/"}})));
}

TEST_F(CommitSteps, NewBranchIgnoresBeforeHeadForTheOldValueButKeepsItAsParent) {
  // Sixty-four characters is the length of a SHA-256 id, and upper-case hex digits are accepted as
  // well.
  const std::string tree(64, 'F');
  auto steps = build_command_steps(ctx(), OperationType::Commit,
                                   {{"message", "m"},
                                    {"expectedTree", tree},
                                    {"beforeHead", head_},
                                    {"beforeHeadRef", "HEAD"},
                                    {"newBranchName", "b"}});
  ASSERT_OK(steps);
  // The new commit still descends from head_, but the branch is new, so its expected old value is
  // zeros and not head_.
  EXPECT_THAT((*steps)[0].argv, ::testing::Contains(head_));
  EXPECT_EQ((*steps)[1].argv.back(), std::string(64, '0')) << "the zero id as long as the tree id";
}

TEST_F(CommitSteps, RunByHandTheStepsLandExactlyOneCommit) {
  repo_.write("b.txt", "b\n");
  repo_.git({"add", "b.txt"});
  const ParameterMap params = {{"message", "add b"},
                               {"expectedTree", tree()},
                               {"beforeHead", head_},
                               {"beforeHeadRef", "refs/heads/main"}};
  auto steps = build_command_steps(ctx(), OperationType::Commit, params);
  ASSERT_OK(steps);
  auto again = build_command_steps(ctx(), OperationType::Commit, params);
  ASSERT_OK(again);
  EXPECT_EQ(*steps, *again) << "the same repository gives the same steps";

  // commit-tree prints the id of the commit it made and moves no branch; the id is needed for the
  // second step.
  const std::string created = testing::trimmed(repo_.git((*steps)[0].argv));
  Args update = (*steps)[1].argv;
  // Replaces whole arguments only, so the placeholder must stand as an argument of its own and not
  // inside a longer one.
  std::replace(update.begin(), update.end(), std::string(kNewCommitPlaceholder), created);
  repo_.git(update);
  EXPECT_EQ(repo_.head(), created);
  EXPECT_EQ(testing::trimmed(repo_.git({"rev-list", "--count", "HEAD"})), "2");
  EXPECT_EQ(testing::trimmed(repo_.git({"rev-parse", "HEAD^"})), head_);
  EXPECT_EQ(testing::trimmed(repo_.git({"log", "-1", "--format=%s", "HEAD"})), "add b");

  // The same compare-and-swap after the branch moved is refused by Git.
  auto stale = repo_.git_result(update);
  EXPECT_NE(stale.exit_code, 0);
  EXPECT_EQ(repo_.head(), created);
}

class IndexSteps : public ProbeTest {
 protected:
  void SetUp() override { repo_.commit("base", "f.txt", "one\ntwo\nthree\n"); }

  // Asks for hunk h0 of f.txt with the state token of the diff as it is now, so the file must be
  // written, and staged if need be, before the call. The request is also kept in request_ for the
  // test to build the expected patch from.
  std::string partial_json(bool staged) {
    auto diff = git::ops::file_diff_default(ctx(), "f.txt", staged);
    EXPECT_OK(diff);
    request_ = {"f.txt", staged, diff ? diff->state_token : "", {{"h0", {}}}};
    return json::to_json(request_);
  }
  // Holds what the latest partial_json call built; another call replaces it.
  git::PartialDiffMutationRequest request_;
};

TEST_F(IndexSteps, ByPaths) {
  const ParameterMap params = {{"paths", "[\"f.txt\",\"dir/with space.txt\"]"}};
  auto stage = build_command_steps(ctx(), OperationType::Stage, params);
  ASSERT_OK(stage);
  ASSERT_EQ(stage->size(), 1u);
  // A path with a space stays one argument, and "--" keeps a path from being read as an option.
  EXPECT_EQ((*stage)[0].argv, (Args{"add", "--", "f.txt", "dir/with space.txt"}));
  EXPECT_EQ((*stage)[0].label, "stage");
  EXPECT_EQ((*stage)[0].cancellation, CancellationBehavior::SafeBeforeStart);
  // The flag travels on the step and does not show in its arguments, so comparing argv alone would
  // miss its loss.
  EXPECT_TRUE((*stage)[0].literal_pathspecs);

  auto unstage = build_command_steps(ctx(), OperationType::Unstage, {{"paths", "f.txt"}});
  ASSERT_OK(unstage);
  EXPECT_EQ((*unstage)[0].argv, (Args{"reset", "-q", "HEAD", "--", "f.txt"}));
  EXPECT_EQ((*unstage)[0].label, "unstage");

  EXPECT_EQ(refusal(build_command_steps(ctx(), OperationType::Stage, {})),
            "parameter \"paths\" is required");
  EXPECT_EQ(refusal(build_command_steps(ctx(), OperationType::Unstage, {{"paths", "../x"}})),
            "\"../x\" escapes the repository.");
}

TEST_F(IndexSteps, BySelectionThePatchGoesOnStandardInput) {
  struct Case {
    OperationType type;
    bool staged;
    git::PartialChangeMode mode;
    const char* label;
  } cases[] = {
      {OperationType::Stage, false, git::PartialChangeMode::Stage, "partial-stage"},
      {OperationType::Unstage, true, git::PartialChangeMode::Unstage, "partial-unstage"},
      {OperationType::Discard, false, git::PartialChangeMode::Discard, "partial-discard"},
  };
  for (const Case& c : cases) {
    // Clears the index and the working file left by the row before, so each row's diff starts from
    // the committed text.
    repo_.git({"reset", "-q", "--hard"});
    repo_.write("f.txt", "one\nTWO\nthree\n");
    if (c.staged) repo_.git({"add", "f.txt"});
    // The selection wins over paths.
    const ParameterMap params = {{"partialDiff", partial_json(c.staged)}, {"paths", "other.txt"}};
    auto steps = build_command_steps(ctx(), c.type, params);
    ASSERT_OK(steps) << c.label;
    ASSERT_EQ(steps->size(), 1u);
    const CommandStep& step = (*steps)[0];
    // Built from the same request after the steps were made. The two patches can agree only
    // because building steps leaves the file and the index as they were.
    auto expected = git::ops::prepare_partial_change(ctx(), request_, c.mode);
    ASSERT_OK(expected);
    EXPECT_EQ(step.argv, git::partial_apply_args(c.mode, false)) << c.label;
    EXPECT_EQ(step.stdin_bytes, expected->patch) << c.label;
    EXPECT_EQ(step.label, c.label);
    EXPECT_EQ(step.cancellation, CancellationBehavior::NonCancellable);
  }
  // Unstage works on the index alone through --cached; discard drops that option and reverses the
  // change in the working file.
  EXPECT_EQ(CommandStep::partial_apply(git::PartialChangeMode::Unstage, "p", "x").argv,
            (Args{"apply", "--cached", "--reverse", "--unidiff-zero"}));
  EXPECT_EQ(CommandStep::partial_apply(git::PartialChangeMode::Discard, "p", "x").argv,
            (Args{"apply", "--reverse", "--unidiff-zero"}));

  // A selection whose file moved on is refused by the patch builder.
  repo_.write("f.txt", "one\nTWO\nthree\n");
  // This request carries the token of the "TWO" text, and the next write makes it out of date.
  const std::string reviewed = partial_json(false);
  repo_.write("f.txt", "changed again\n");
  auto stale = build_command_steps(ctx(), OperationType::Stage, {{"partialDiff", reviewed}});
  ASSERT_FALSE(stale);
  // The code differs from that of a refused parameter, so the refusal helper cannot be used here.
  EXPECT_EQ(stale.error().code, "VNT-OPERATION-0413");
}

TEST(PartialDiffParam, BoundedAndReadUntrimmed) {
  // An absent parameter is a success that holds no value; a present but empty one is refused
  // further down.
  EXPECT_EQ(*partial_diff_param({}), std::nullopt);
  const std::string body =
      R"({"path":"a","staged":false,"expectedStateToken":"t","selections":[]})";
  auto bounded = [](const std::string& value) {
    auto read = partial_diff_param({{"partialDiff", value}});
    return read ? std::string() : read.error().what_happened;
  };
  EXPECT_EQ(bounded(body), "");
  // The spaces after the body count towards the limit: 1,048,576 bytes pass and one more is
  // refused, although the JSON inside is the same.
  EXPECT_EQ(bounded(body + std::string(1'048'576 - body.size(), ' ')), "") << "exactly 1 MiB";
  EXPECT_EQ(bounded(body + std::string(1'048'577 - body.size(), ' ')),
            "partialDiff must be a bounded partial-diff selection request");
  EXPECT_EQ(bounded(std::string(2'000'000, '{')),
            "partialDiff must be a bounded partial-diff selection request")
      << "refused before reading";
  EXPECT_EQ(bounded(""), "partialDiff must be a bounded partial-diff selection request");
  // Three blanks are neither trimmed nor taken for an empty value; they reach the JSON reader,
  // which runs out at column 3.
  EXPECT_EQ(bounded("   "), "partialDiff is invalid: EOF while parsing a value at line 1 column 3");
  // The closing brace is the twelfth character, which is where the reader notices that a field is
  // missing.
  EXPECT_EQ(bounded(R"({"path":"a"})"),
            "partialDiff is invalid: missing field `staged` at line 1 column 12");
}

class DiscardSteps : public ProbeTest {
 protected:
  // Gives one path of each sort: a changed tracked file, an untracked file, a folder holding both
  // kinds, and a folder with untracked content only.
  void SetUp() override {
    repo_.commit("base", "tracked.txt", "t\n");
    repo_.commit("base", "mixed/kept.txt", "k\n");
    repo_.write("tracked.txt", "changed\n");
    repo_.write("mixed/new.txt", "n\n");
    repo_.write("new.txt", "n\n");
    repo_.write("fresh/only.txt", "o\n");
  }
};

TEST_F(DiscardSteps, SplitByWhatGitTracks) {
  // A folder with tracked files under it goes into both lists, since it may hold untracked files
  // too. Order and spelling stay as given, so "mixed" and "mixed/" are both kept.
  EXPECT_EQ(
      split_tracked_paths(ctx(), {"tracked.txt", "new.txt", "mixed", "mixed/", "fresh"}),
      (TrackedSplit{{"tracked.txt", "mixed", "mixed/"}, {"new.txt", "mixed", "mixed/", "fresh"}}));
  EXPECT_THAT(calls().back(), ElementsAre("ls-files", "-z", "--", "tracked.txt", "new.txt", "mixed",
                                          "mixed/", "fresh"));

  // When Git cannot list, nothing is cleaned by mistake.
  const git::GitContext no_git{"/nonexistent/git", repo_.root(), false};
  // All paths land on the tracked side, so the list meant for git clean, which would delete files,
  // stays empty.
  EXPECT_EQ(split_tracked_paths(no_git, {"tracked.txt", "new.txt"}),
            (TrackedSplit{{"tracked.txt", "new.txt"}, {}}));
}

TEST_F(DiscardSteps, TrackedBeforeUntracked) {
  // "mixed" appears in both commands: restore brings back its tracked file and clean removes the
  // untracked one beside it.
  auto both =
      build_command_steps(ctx(), OperationType::Discard, {{"paths", "tracked.txt,mixed,new.txt"}});
  ASSERT_OK(both);
  EXPECT_EQ(argvs(*both),
            (std::vector<Args>{{"restore", "--worktree", "--", "tracked.txt", "mixed"},
                               {"clean", "-f", "-d", "--", "mixed", "new.txt"}}));
  EXPECT_EQ((*both)[0].label, "discard");
  EXPECT_EQ((*both)[1].label, "discard-untracked");
  for (const CommandStep& step : *both) {
    EXPECT_EQ(step.cancellation, CancellationBehavior::NonCancellable);
    EXPECT_TRUE(step.literal_pathspecs);
  }

  // Without includeStaged, restore takes the content from the index and staged changes survive.
  // With it, both the index and the working file are set from HEAD.
  auto staged = build_command_steps(ctx(), OperationType::Discard,
                                    {{"paths", "tracked.txt"}, {"includeStaged", "true"}});
  ASSERT_OK(staged);
  EXPECT_EQ(argvs(*staged), (std::vector<Args>{{"restore", "--source=HEAD", "--staged",
                                                "--worktree", "--", "tracked.txt"}}));

  auto untracked_only = build_command_steps(ctx(), OperationType::Discard, {{"paths", "new.txt"}});
  ASSERT_OK(untracked_only);
  // With nothing tracked the restore step is left out; Git refuses a restore that names no path.
  ASSERT_EQ(untracked_only->size(), 1u);
  EXPECT_EQ((*untracked_only)[0].label, "discard-untracked");
}

TEST_F(DiscardSteps, PathsThatLookLikePatternsStandOnlyForThemselves) {
  // Tracked files literally named "*" and ":(glob)x": as pathspecs they would match every
  // file and make the whole tree count as tracked content of them.
  repo_.write("*", "star\n");
  repo_.write(":(glob)x", "glob\n");
  // Without the literal option "*" would match every file here and stage new.txt as well, and the
  // split below could no longer report it as untracked.
  repo_.git({"--literal-pathspecs", "add", "--", "*", ":(glob)x"});
  repo_.commit_staged("odd names");
  EXPECT_EQ(split_tracked_paths(ctx(), {"*", ":(glob)x", "new.txt"}),
            (TrackedSplit{{"*", ":(glob)x"}, {"new.txt"}}));
  auto steps = build_command_steps(ctx(), OperationType::Discard, {{"paths", "[\"*\"]"}});
  ASSERT_OK(steps);
  // The name goes into the arguments unescaped, and being tracked it brings no clean step.
  EXPECT_EQ(argvs(*steps), (std::vector<Args>{{"restore", "--worktree", "--", "*"}}));
}

}  // namespace
}  // namespace vnt::orchestrator::commands
