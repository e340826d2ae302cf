/*
 * Pins the Git command line, step label and cancellation behaviour that build_command_steps gives
 * for reset, restore, clean and stash operations. Both tests are tables whose rows pair an
 * operation type and raw string parameters with an expected result. The first flattens success and
 * refusal alike to one string through reset_outcome, so both kinds of row share a single
 * comparison; the second reads the built step directly. The fixture commits twice beforehand
 * because reset targets must resolve in a real repository, and HEAD~1 needs a parent commit.
 */
#include <gmock/gmock.h>

#include "families/working_tree/working_tree.h"
#include "orchestrator_test_support.h"

namespace vnt::orchestrator::commands {
namespace {

using testing::ProbeTest;

// Joins the first step's arguments with single spaces and appends the label, as in "stash clear
// [stash-clear]"; a refusal becomes "refused: " plus its what_happened text. Only step 0 is looked
// at, and at() throws if the list is empty. An argument holding a space would look like two
// arguments here.
std::string reset_outcome(const Result<std::vector<CommandStep>>& steps) {
  if (!steps) return "refused: " + steps.error().what_happened;
  std::string text;
  for (const std::string& a : steps->at(0).argv) text += (text.empty() ? "" : " ") + a;
  return text + " [" + steps->at(0).label + "]";
}

class ResetAndStashSteps : public ProbeTest {
 protected:
  void SetUp() override {
    repo_.commit("one", "a.txt", "1\n");
    repo_.commit("two", "a.txt", "2\n");
  }
};

TEST_F(ResetAndStashSteps, ArgumentsOfEachType) {
  const std::string index_refused = "refused: parameter \"index\" must be a stash index number";
  // The rows also fix how raw values are read. "yes", "1" and "TRUE" switch an option on while
  // "on" does not, so staged=on gives a plain --worktree restore. Paths come as a comma list or a
  // JSON array, and an index may carry a plus or leading zeros ("+3" is 3, "007" is 7) up to
  // 4294967295, the largest 32-bit value. StashClear ignores its index, so even "x" passes.
  const struct Case {
    const char* name;
    OperationType type;
    ParameterMap params;
    std::string expected;
  } cases[] = {
      {"reset defaults", OperationType::Reset, {}, "reset --mixed HEAD [reset]"},
      {"reset hard", OperationType::Reset, {{"mode", "hard"}, {"target", " HEAD~1 "}},
       "reset --hard HEAD~1 [reset]"},
      {"mode is case-sensitive", OperationType::Reset, {{"mode", "Hard"}},
       "refused: mode must be soft, mixed or hard"},
      {"keep is not offered", OperationType::Reset, {{"mode", "keep"}},
       "refused: mode must be soft, mixed or hard"},
      {"unknown target", OperationType::Reset, {{"target", "nope"}},
       "refused: \"nope\" does not resolve to a commit"},
      {"restore staged", OperationType::Restore, {{"paths", "a.txt,b/c.txt"}, {"staged", "yes"}},
       "restore --staged --worktree -- a.txt b/c.txt [restore]"},
      {"restore worktree", OperationType::Restore, {{"paths", "[\"a.txt\"]"}, {"staged", "on"}},
       "restore --worktree -- a.txt [restore]"},
      {"restore without paths", OperationType::Restore, {{"paths", " , "}},
       "refused: at least one path is required"},
      {"clean", OperationType::Clean, {{"includeIgnored", "TRUE"}}, "clean -f -d [clean]"},
      {"clean ignored", OperationType::Clean, {{"includeIgnored", "1"}}, "clean -f -d -x [clean]"},
      {"stash all options", OperationType::StashCreate,
       {{"keepIndex", "true"}, {"includeUntracked", "yes"}, {"message", " wip "}},
       "stash push --keep-index -u -m wip [stash-create]"},
      {"stash blank message", OperationType::StashCreate, {{"message", "  "}},
       "stash push [stash-create]"},
      {"apply entry 0", OperationType::StashApply, {}, "stash apply stash@{0} [stash-apply]"},
      {"pop keeps the label", OperationType::StashApply, {{"pop", "true"}, {"index", "+3"}},
       "stash pop stash@{3} [stash-apply]"},
      {"leading zeros", OperationType::StashDrop, {{"index", "007"}},
       "stash drop stash@{7} [stash-drop]"},
      {"largest index", OperationType::StashDrop, {{"index", "4294967295"}},
       "stash drop stash@{4294967295} [stash-drop]"},
      {"past 32 bits", OperationType::StashDrop, {{"index", "4294967296"}}, index_refused},
      {"negative", OperationType::StashDrop, {{"index", "-1"}}, index_refused},
      {"lone plus", OperationType::StashApply, {{"index", "+"}}, index_refused},
      {"fraction", OperationType::StashApply, {{"index", "1.5"}}, index_refused},
      {"letter", OperationType::StashBranch, {{"index", "x"}, {"branch", "b"}}, index_refused},
      {"stash branch", OperationType::StashBranch, {{"index", "1"}, {"branch", " topic "}},
       "stash branch topic stash@{1} [stash-branch]"},
      {"stash branch invalid name", OperationType::StashBranch, {{"branch", "a..b"}},
       "refused: \"a..b\" is not a valid branch name"},
      {"stash branch without name", OperationType::StashBranch, {},
       "refused: parameter \"branch\" is required"},
      {"clear", OperationType::StashClear, {{"index", "x"}}, "stash clear [stash-clear]"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reset_outcome(build_command_steps(ctx(), c.type, c.params)), c.expected) << c.name;
}

TEST_F(ResetAndStashSteps, CancellationFollowsWhatEachStepCanUndo) {
  // Only creating and applying a stash can be cancelled, and only before the step starts.
  // StashBranch is not cancellable although it also applies an entry.
  const struct Case {
    OperationType type;
    ParameterMap params;
    CancellationBehavior cancellation;
  } cases[] = {
      {OperationType::Reset, {}, CancellationBehavior::NonCancellable},
      {OperationType::Restore, {{"paths", "a.txt"}}, CancellationBehavior::NonCancellable},
      {OperationType::Clean, {}, CancellationBehavior::NonCancellable},
      {OperationType::StashCreate, {}, CancellationBehavior::SafeBeforeStart},
      {OperationType::StashApply, {}, CancellationBehavior::SafeBeforeStart},
      {OperationType::StashBranch, {{"branch", "b"}}, CancellationBehavior::NonCancellable},
      {OperationType::StashDrop, {}, CancellationBehavior::NonCancellable},
      {OperationType::StashClear, {}, CancellationBehavior::NonCancellable},
  };
  for (const Case& c : cases) {
    auto steps = build_command_steps(ctx(), c.type, c.params);
    ASSERT_OK(steps);
    // Asserting the size first keeps at(0) within bounds and pins that each operation is one
    // command, with nothing fed to its standard input.
    ASSERT_EQ(steps->size(), 1u);
    EXPECT_EQ(steps->at(0).cancellation, c.cancellation) << steps->at(0).label;
    EXPECT_FALSE(steps->at(0).stdin_bytes);
  }
}

}  // namespace
}  // namespace vnt::orchestrator::commands
