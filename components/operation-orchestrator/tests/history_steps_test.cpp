#include <gmock/gmock.h>

#include "families/history/history.h"
#include "orchestrator_test_support.h"
#include "stopped_operations.h"

namespace vnt::orchestrator::commands {
namespace {

using testing::Args;
using testing::GitRepo;
using testing::ProbeTest;
using testing::Stopped;

// The one step's argv, or the refusal's text.
std::string outcome(const Result<std::vector<CommandStep>>& steps) {
  if (!steps) return "refused: " + steps.error().what_happened;
  std::string text;
  for (const std::string& a : steps->at(0).argv) text += (text.empty() ? "" : " ") + a;
  return text;
}

class HistorySteps : public ProbeTest {
 protected:
  void SetUp() override {
    base_ = repo_.commit("base", "a.txt", "a\n");
    repo_.git({"checkout", "-q", "-b", "feature"});
    side_ = repo_.commit("side", "b.txt", "b\n");
    repo_.git({"checkout", "-q", "main"});
    main_ = repo_.commit("main", "c.txt", "c\n");
    repo_.git({"merge", "-q", "--no-edit", "--no-ff", "feature"});
    merge_ = repo_.head();
  }
  std::string base_, side_, main_, merge_;
};

TEST_F(HistorySteps, ArgumentsOfMergeRebaseCherryPickAndRevert) {
  const struct Case {
    const char* name;
    OperationType type;
    ParameterMap params;
    std::string expected;
  } cases[] = {
      {"merge trims the ref", OperationType::Merge, {{"ref", "  feature "}}, "merge --ff feature"},
      {"noFf TRUE is not a flag", OperationType::Merge, {{"ref", "feature"}, {"noFf", "TRUE"}},
       "merge --ff feature"},
      {"noFf on is not a flag", OperationType::Merge, {{"ref", "feature"}, {"noFf", "on"}},
       "merge --ff feature"},
      {"noFf yes", OperationType::Merge, {{"ref", "feature"}, {"noFf", "yes"}},
       "merge --no-ff feature"},
      {"merge without ref", OperationType::Merge, {}, "refused: parameter \"ref\" is required"},
      {"merge of nothing", OperationType::Merge, {{"ref", "nope"}},
       "refused: \"nope\" does not resolve to a commit"},
      {"rebase keeps the text", OperationType::Rebase, {{"onto", " main~1 "}}, "rebase main~1"},
      {"rebase without onto", OperationType::Rebase, {{"onto", "  "}},
       "refused: parameter \"onto\" is required"},
      {"cherry-pick in order", OperationType::CherryPick, {{"oids", main_ + ", " + side_}},
       "cherry-pick " + main_ + " " + side_},
      {"revert never edits", OperationType::Revert, {{"oids", side_}},
       "revert --no-edit " + side_},
      {"bad id", OperationType::Revert, {{"oids", "xyz"}}, "refused: \"xyz\" is not a commit id"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(outcome(build_command_steps(ctx(), c.type, c.params)), c.expected) << c.name;

  auto rebase = build_command_steps(ctx(), OperationType::Rebase, {{"onto", "main"}});
  ASSERT_OK(rebase);
  EXPECT_EQ(rebase->at(0).label, "rebase");
  EXPECT_EQ(rebase->at(0).cancellation, CancellationBehavior::NonCancellable);
  auto merge = build_command_steps(ctx(), OperationType::Merge, {{"ref", "feature"}});
  ASSERT_OK(merge);
  EXPECT_EQ(merge->at(0).cancellation, CancellationBehavior::SafeBeforeStart);
}

TEST_F(HistorySteps, MainlineIsCheckedInOrderAgainstRealMergeCommits) {
  const std::string two_parents =
      "refused: mainline must name one of this merge commit's 2 parents";
  const std::string not_positive = "refused: mainline must be a positive parent number";
  const struct Case {
    const char* name;
    std::string oids;
    std::optional<std::string> mainline;
    std::string expected;
  } cases[] = {
      {"zero", merge_, "0", two_parents},
      {"three", merge_, "3", two_parents},
      {"plus two stays as written", merge_, "+2", "cherry-pick -m +2 " + merge_},
      {"one", merge_, " 1 ", "cherry-pick -m 1 " + merge_},
      {"minus one", merge_, "-1", not_positive},
      {"lone plus", merge_, "+", not_positive},
      {"trailing letter", merge_, "2a", not_positive},
      {"too large", merge_, std::string(25, '9'), not_positive},
      {"two ids, no merge among them", main_ + "," + side_, "1",
       "refused: mainline can be selected only when reverting or cherry-picking one merge commit"},
      {"ordinary commit", side_, "1", "refused: mainline is valid only for a merge commit"},
      {"blank mainline is none", side_, "   ", "cherry-pick " + side_},
      {"merge without mainline", side_ + "," + merge_ + "," + main_, std::nullopt,
       "refused: reverting or cherry-picking a merge commit requires choosing its mainline "
       "parent"},
  };
  for (const Case& c : cases) {
    ParameterMap params = {{"oids", c.oids}};
    if (c.mainline) params["mainline"] = *c.mainline;
    EXPECT_EQ(outcome(build_command_steps(ctx(), OperationType::CherryPick, params)), c.expected)
        << c.name;
  }
  auto revert = build_command_steps(ctx(), OperationType::Revert,
                                    {{"oids", merge_}, {"mainline", "1"}});
  EXPECT_EQ(outcome(revert), "revert --no-edit -m 1 " + merge_);
}

class InProgressSteps : public ProbeTest {};

TEST_F(InProgressSteps, NothingInProgressIsRefusedForEveryAction) {
  repo_.commit("base", "f.txt", "base\n");
  for (auto type : {OperationType::OperationContinue, OperationType::OperationSkip,
                    OperationType::OperationAbort})
    EXPECT_EQ(outcome(build_command_steps(ctx(), type, {})),
              "refused: there is no merge, rebase, cherry-pick, revert, patch application, or "
              "bisect in progress");
}

TEST(InProgressStepsOnStoppedRepos, EachStoppedOperationGetsItsOwnCommand) {
  const std::string skip_refused =
      "refused: skip is available only while a rebase or patch application is in progress";
  const std::string apply_refused =
      "refused: an apply conflict has no Git continue command; resolve and stage each file, or "
      "abort the apply";
  const struct Case {
    Stopped kind;
    std::string cont, skip, abort;  // argv, or refusal
    std::string labels;             // continue/skip/abort labels that exist
  } cases[] = {
      {Stopped::Merge, "-c core.editor=true merge --continue", skip_refused, "merge --abort",
       "merge-continue merge-abort"},
      {Stopped::Rebase, "-c core.editor=true rebase --continue",
       "-c core.editor=true rebase --skip", "rebase --abort",
       "rebase-continue rebase-skip rebase-abort"},
      {Stopped::CherryPick, "-c core.editor=true cherry-pick --continue", skip_refused,
       "cherry-pick --abort", "cherry-pick-continue cherry-pick-abort"},
      {Stopped::Revert, "-c core.editor=true revert --continue", skip_refused, "revert --abort",
       "revert-continue revert-abort"},
      {Stopped::Bisect,
       "refused: bisect has no generic continue command; mark the checked-out commit good or "
       "bad instead",
       skip_refused, "bisect reset", "bisect-abort"},
      {Stopped::Am, "-c core.editor=true am --continue", "-c core.editor=true am --skip",
       "am --abort", "am-continue am-skip am-abort"},
      {Stopped::StashApply, apply_refused, apply_refused, "reset --merge", "apply-abort"},
  };
  for (const Case& c : cases) {
    GitRepo repo;
    testing::make_stopped(repo, c.kind);
    testing::ScriptedGit git;
    const git::GitContext ctx = testing::context_for(git, repo.root());
    std::string labels;
    const OperationType types[] = {OperationType::OperationContinue, OperationType::OperationSkip,
                                   OperationType::OperationAbort};
    const std::string* expected[] = {&c.cont, &c.skip, &c.abort};
    for (int i = 0; i < 3; ++i) {
      auto steps = build_command_steps(ctx, types[i], {});
      EXPECT_EQ(outcome(steps), *expected[i]) << testing::stopped_name(c.kind) << " " << i;
      if (!steps) continue;
      ASSERT_EQ(steps->size(), 1u);
      EXPECT_EQ(steps->at(0).cancellation, CancellationBehavior::NonCancellable);
      labels += (labels.empty() ? "" : " ") + steps->at(0).label;
    }
    EXPECT_EQ(labels, c.labels) << testing::stopped_name(c.kind);
  }
}

}  // namespace
}  // namespace vnt::orchestrator::commands
