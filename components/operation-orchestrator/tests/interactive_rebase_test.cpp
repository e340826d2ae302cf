// The interactive-rebase step: its refusals, its plan, and a real rebase through the
// generated sequence editor.
#include <gmock/gmock.h>

#include "orchestrator_test_support.h"
#include "vantorel/operation-orchestrator/exec.h"

namespace vnt::orchestrator::commands {
namespace {

using vnt::orchestrator::testing::actions_json;

using testing::GitRepo;
using testing::TempDir;
using testing::trimmed;

// These tests run the installed git in the repository's own folder, so the checks read real
// history, not canned answers.
git::GitContext real(const GitRepo& repo) { return {"git", repo.root(), false}; }

// Goes through the general step builder with the operation type, so the tests see the refusals and
// the plan just as any caller of that builder does. The actions arrive as one JSON text, because
// parameters are plain strings.
Result<std::vector<CommandStep>> build(const GitRepo& repo, const std::string& onto,
                                       const std::string& actions) {
  return build_command_steps(real(repo), OperationType::InteractiveRebase,
                             {{"onto", onto}, {"actions", actions}});
}

// root, one, a merge of a side branch, then a, b, c (HEAD).
class InteractiveRebaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = repo_.commit("root", "r.txt", "r\n");
    // The side branch starts at root, before "one", so the two lines diverge and the later merge
    // joins real work from both.
    repo_.git({"branch", "side"});
    repo_.commit("one", "o.txt", "o\n");
    repo_.git({"checkout", "-q", "side"});
    repo_.commit("side", "s.txt", "s\n");
    repo_.git({"checkout", "-q", "-"});
    repo_.git({"merge", "-q", "--no-ff", "-m", "merge", "side"});
    // The merge is made by git directly and not through commit(), which returns the new id, so its
    // id is read from HEAD.
    merge_ = repo_.head();
    a_ = repo_.commit("a", "a.txt", "a\n");
    b_ = repo_.commit("b", "b.txt", "b\n");
    c_ = repo_.commit("c", "c.txt", "c\n");
  }
  GitRepo repo_;
  std::string root_, merge_, a_, b_, c_;
};

// Some cases break more than one rule, and the expected text then shows which check comes first.
// Picking and dropping c, for instance, also fails to match the last two commits, yet the
// duplicate is what gets reported.
TEST_F(InteractiveRebaseTest, RefusesWhatCannotBeReplayedInOrderOfTheChecks) {
  const std::string range =
      "interactive rebase actions must be the current contiguous first-parent range ending at "
      "HEAD";
  // The same commit id in capitals must be refused, since ids are compared exactly as written. The
  // cast keeps toupper defined where char is signed.
  std::string upper = c_;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  struct Case {
    std::vector<std::pair<std::string, std::string>> actions;
    std::string error;  // empty: passes
  };
  // The number of actions sets the range: two actions stand for b and c, so naming b and a is
  // refused. Within the range the order is free, as a, c, b shows. The rule on squash and fixup
  // looks at the first action that is not a drop, so dropping c and then squashing b fails
  // although the squash comes second.
  const std::vector<Case> cases = {
      {{{"drop", c_}, {"pick", b_}, {"fixup", a_}}, ""},
      {{{"pick", a_}, {"pick", c_}, {"pick", b_}}, ""},
      {{{"drop", c_}, {"drop", b_}}, ""},
      {{{"fixup", b_}, {"pick", c_}}, "the first retained rebase action cannot be squash or fixup"},
      {{{"drop", c_}, {"squash", b_}}, "the first retained rebase action cannot be squash or fixup"},
      {{{"reword", c_}, {"bogus", b_}},
       "reword and edit are not supported until their editor workflow is implemented"},
      {{{"Pick", c_}}, "unknown rebase action \"Pick\""},
      {{{"pick", c_}, {"drop", c_}}, "interactive rebase actions must name each commit exactly once"},
      {{{"pick", b_}, {"pick", a_}}, range},
      {{{"pick", c_.substr(0, 7)}}, range},
      {{{"pick", upper}}, range},
      {{{"pick", c_}, {"pick", b_}, {"pick", a_}, {"pick", merge_}},
       "interactive rebase across merge commits is not supported yet"},
      {{}, "actions must not be empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(actions_json(c.actions));
    auto steps = build(repo_, root_, actions_json(c.actions));
    if (c.error.empty()) {
      ASSERT_OK(steps);
      ASSERT_EQ(steps->size(), 1u);
      const CommandStep& step = steps->front();
      EXPECT_EQ(step.label, "interactive-rebase");
      ASSERT_TRUE(step.rebase_plan);
      // The base is the commit just below the range. Three actions cover a, b and c and rest on
      // the merge; two cover b and c and rest on a. The passing cases have only these two sizes.
      const std::string base = c.actions.size() == 3 ? merge_ : a_;
      EXPECT_EQ(step.rebase_plan->base, base);
      EXPECT_THAT(step.argv, ::testing::ElementsAre("rebase", "-i", "--onto", root_, base));
      std::string todo;
      for (const auto& [action, oid] : c.actions) todo += action + " " + oid + "\n";
      EXPECT_EQ(step.rebase_plan->todo, todo);
    } else {
      ASSERT_FALSE(steps);
      // The refusals share one code, so only the text tells them apart.
      EXPECT_EQ(steps.error().code, "VNT-OPERATION-0002");
      EXPECT_EQ(steps.error().what_happened, c.error);
    }
  }
  // Valid JSON that lacks the "oid" key. Only the start of the message is fixed; the detail after
  // the colon is left open.
  auto broken = build(repo_, root_, "[{\"action\":\"pick\"}]");
  ASSERT_FALSE(broken);
  EXPECT_THAT(broken.error().what_happened,
              ::testing::StartsWith("actions is not a valid action list: "));
}

TEST_F(InteractiveRebaseTest, StagedChangesBlockAndUntrackedFilesDoNot) {
  repo_.write("untracked.txt", "u\n");
  EXPECT_CALL_OK(build(repo_, root_, actions_json({{"pick", c_}})));
  // The file is tracked since the fixture's commit a. Once added, it matches the index again and
  // differs only from HEAD, so the refusal must come from looking at the index and not just at the
  // working tree.
  repo_.write("a.txt", "changed\n");
  repo_.git({"add", "a.txt"});
  auto staged = build(repo_, root_, actions_json({{"pick", c_}}));
  ASSERT_FALSE(staged);
  EXPECT_EQ(staged.error().what_happened,
            "interactive rebase requires a clean tracked working tree and index");
}

// Two actions on a history of two commits leave no commit below the range to serve as base, so the
// plan has none and the command says --root instead. A third action asks for more commits than
// exist; that must fail with some text of its own, not with the message about the contiguous
// range.
TEST(InteractiveRebaseRoot, ARangeWithTheRootUsesRootAndMoreActionsThanCommitsFail) {
  GitRepo repo;
  const std::string first = repo.commit("first", "f.txt", "f\n");
  const std::string second = repo.commit("second", "g.txt", "g\n");
  auto steps = build(repo, first, actions_json({{"pick", first}, {"pick", second}}));
  ASSERT_OK(steps);
  EXPECT_FALSE(steps->front().rebase_plan->base);
  EXPECT_THAT(steps->front().argv, ::testing::ElementsAre("rebase", "-i", "--root", "--onto", first));
  auto past = build(repo, first,
                    actions_json({{"pick", first}, {"pick", second}, {"pick", "abcdef1"}}));
  ASSERT_FALSE(past);
  EXPECT_NE(past.error().what_happened, "");
  EXPECT_THAT(past.error().what_happened, ::testing::Not(::testing::HasSubstr("contiguous")));
}

TEST(InteractiveRebaseRun, TheGeneratedEditorReordersSquashesAndDrops) {
  GitRepo repo;
  const std::string base = repo.commit("base", "base.txt", "x\n");
  const std::string a = repo.commit("a", "a.txt", "a\n");
  const std::string b = repo.commit("b", "b.txt", "b\n");
  const std::string c = repo.commit("c", "c.txt", "c\n");
  const std::string d = repo.commit("d", "d.txt", "d\n");
  // Replaying and squashing create commits, for which git needs an identity; it is set in the
  // repository so that the step's own git finds it.
  repo.git({"config", "user.name", "Tester"});
  repo.git({"config", "user.email", "tester@example.com"});
  auto steps = build(repo, base,
                     actions_json({{"pick", c}, {"pick", a}, {"squash", b}, {"drop", d}}));
  ASSERT_OK(steps);

  // A data folder whose path needs quoting in the shell.
  TempDir data;
  // Git hands the sequence editor's command to a shell, where an unquoted space would split this
  // path and the apostrophe would open a string.
  const std::filesystem::path scratch = data / "app data's store";
  auto ran = exec::run_command_step(real(repo), steps->front(), git::kDefaultDeadline, scratch, {});
  ASSERT_OK(ran);
  // There are two levels of result: ran tells whether the step could be carried out, outcome
  // whether git succeeded.
  ASSERT_TRUE(ran->outcome) << ran->outcome.error().what_happened << " " << ran->command.stderr_summary.value_or("");
  // The log lists the newest first, so "a" above "c" means c was replayed first. The squashed b
  // has no subject of its own here, but its file must still exist, which tells a squash from a
  // drop.
  EXPECT_EQ(trimmed(repo.git({"log", "--format=%s", base + "..HEAD"})), "a\nc");
  EXPECT_EQ(trimmed(repo.git({"rev-list", "--count", base + "..HEAD"})), "2");
  EXPECT_TRUE(std::filesystem::exists(repo / "b.txt"));
  EXPECT_FALSE(std::filesystem::exists(repo / "d.txt"));
  // is_empty throws for a missing path, and the test never creates this folder, so the step has to
  // create it and leave it empty.
  EXPECT_TRUE(std::filesystem::is_empty(scratch)) << "the editor's folder was left behind";
}

TEST(InteractiveRebaseRun, TheEditorsFolderIsRemovedWhenGitFails) {
  GitRepo repo;
  const std::string base = repo.commit("base", "base.txt", "x\n");
  const std::string a = repo.commit("a", "a.txt", "a\n");
  auto steps = build(repo, base, actions_json({{"pick", a}}));
  ASSERT_OK(steps);
  CommandStep step = steps->front();
  // Only the arguments are replaced; the step keeps its rebase plan, so the editor is still called
  // for while git stops at an unknown commit.
  step.argv = {"rebase", "-i", "--onto", "no-such-commit", base};
  TempDir data;
  auto ran = exec::run_command_step(real(repo), step, git::kDefaultDeadline, data.path(), {});
  ASSERT_OK(ran);
  EXPECT_FALSE(ran->outcome);
  EXPECT_TRUE(std::filesystem::is_empty(data.path()));
}

}  // namespace
}  // namespace vnt::orchestrator::commands
