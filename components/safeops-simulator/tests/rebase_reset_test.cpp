/*
 * Rehearses rebases, interactive rebases, resets, discards and restores, and checks which commits
 * or files the preview says will change. For a rebase, the planned commits are paired with the ids
 * that a replay in a sandbox worktree produces; for a reset, the paths Git reports as different
 * are joined to the planned list; for a discard, the text comes from a shortstat. Tests lay down
 * history, call begin(), rehearse and close with expect_untouched(). Listings that Git cannot make
 * are scripted or provoked, and must end in an error instead of an empty result.
 */
#include "simulator_test_support.h"
#include "vantorel/testing/scripted_git.h"

namespace vnt::safeops_simulator::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A commit id covers the committer timestamp, so running the same rebase later gives other ids
// than the rehearsal did. Interactive rebases append further sentences to this text.
constexpr const char* kNewIds =
    "New ids come from the rehearsal; execution re-mints them (committer timestamp).";

class Rebases : public RehearsalTest {
 protected:
  // topic: three commits on top of base; main moved on. With `clash`, topic's second commit
  // and main change the same file.
  std::vector<std::string> topic_of_three(bool clash) {
    // Returns the topic ids oldest first, the order in which a rebase replays them, and leaves
    // topic checked out because the rehearsal works on the current branch.
    repo_.commit("base", "a.txt", "base\n");
    repo_.git({"checkout", "-q", "-b", "topic"});
    std::vector<std::string> ids;
    ids.push_back(repo_.commit("t1", "t1.txt", "1\n"));
    // On a clash both sides change a.txt from "base" to different text. Otherwise topic never
    // touches a.txt, the one file main changes.
    ids.push_back(repo_.commit("t2", clash ? "a.txt" : "t2.txt", "topic\n"));
    ids.push_back(repo_.commit("t3", "t3.txt", "3\n"));
    repo_.git({"checkout", "-q", "main"});
    repo_.commit("main", "a.txt", "main\n");
    repo_.git({"checkout", "-q", "topic"});
    return ids;
  }
};

TEST_F(Rebases, ACleanReplayPairsEveryCommitWithItsNewId) {
  const auto ids = topic_of_three(false);
  begin();
  const auto r = request(OperationType::Rebase, {{"onto", "main"}}, std::nullopt,
                         one_step({"rebase", "main"}));
  auto preview = rehearse_operation(r);
  ASSERT_OK(preview);
  // Stops on a wrong size, so the loop below cannot read past the end.
  ASSERT_EQ(preview->commits_rewritten.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(preview->commits_rewritten[i].before, ids[i]);
    // Every replayed commit gets a new parent, so its id has to differ from the old one even
    // though its content change is the same.
    EXPECT_NE(preview->commits_rewritten[i].after, ids[i]);
    EXPECT_TRUE(orchestrator::gitops::is_full_object_id(preview->commits_rewritten[i].after));
    EXPECT_EQ(preview->commits_rewritten[i].subject, "t" + std::to_string(i + 1));
  }
  EXPECT_THAT(preview->files_conflicted, IsEmpty());
  EXPECT_EQ(preview->working_tree_implication,
            "Rehearsed in an isolated worktree: 3 commit(s) replay cleanly onto main.");
  EXPECT_EQ(preview->simulation_limitations, kNewIds);
  EXPECT_THAT(preview->exact_commands, ElementsAre("git rebase main"));
  // The fields a rebase rehearsal may write; all others must equal the plan's.
  const std::vector<std::string> written = {"commitsRewritten", "filesConflicted",
                                            "workingTreeImplication", "simulationConfidence",
                                            "simulationLimitations", "exactCommands"};
  EXPECT_EQ(json_without(*preview, written), json_without(r.preview, written));
  expect_untouched();
}

// t1 replays, t2 conflicts on a.txt and t3 is never tried, so only the first pair has a new id
// while all three planned commits stay listed.
TEST_F(Rebases, AReplayStoppingOnTheSecondCommitReachesOnlyTheFirst) {
  topic_of_three(true);
  begin();
  auto preview = rehearse_operation(request(OperationType::Rebase, {{"onto", "main"}},
                                            std::nullopt, one_step({"rebase", "main"})));
  ASSERT_OK(preview);
  ASSERT_EQ(preview->commits_rewritten.size(), 3u);
  EXPECT_NE(preview->commits_rewritten[0].after, "(not reached)");
  EXPECT_EQ(preview->commits_rewritten[1].after, "(not reached)");
  EXPECT_EQ(preview->commits_rewritten[2].after, "(not reached)");
  EXPECT_THAT(preview->files_conflicted, ElementsAre("a.txt"));
  EXPECT_EQ(preview->working_tree_implication,
            "Rehearsed in an isolated worktree: the replay stops with conflicts in 1 file(s): "
            "a.txt.");
  expect_untouched();
}

TEST_F(Rebases, AnInteractiveRebaseRunsThePlannedListThroughTheGeneratedEditor) {
  const auto ids = topic_of_three(false);
  // The plan keeps t1, drops t2 and keeps t3.
  const std::string actions = "[{\"action\":\"pick\",\"oid\":\"" + ids[0] +
                              "\"},{\"action\":\"drop\",\"oid\":\"" + ids[1] +
                              "\"},{\"action\":\"pick\",\"oid\":\"" + ids[2] + "\"}]";
  const ParameterMap params = {{"onto", "main"}, {"actions", actions}};
  // "no" shows that the value of keepForDebug counts and not its mere presence; "yes" leaves the
  // sandbox behind.
  for (const char* keep : {"no", "yes"}) {
    begin();
    ParameterMap with_keep = params;
    with_keep["keepForDebug"] = keep;
    // Builds the steps separately, to learn which command text to expect and to confirm that the
    // first step carries a rebase plan.
    auto steps = orchestrator::commands::build_command_steps(
        ctx(), OperationType::InteractiveRebase, params);
    ASSERT_OK(steps);
    ASSERT_TRUE(steps->front().rebase_plan.has_value());
    auto preview = rehearse_operation(request(OperationType::InteractiveRebase, with_keep));
    ASSERT_OK(preview);
    // The dropped commit is not replayed: a plan that Git never saw would replay all three.
    ASSERT_EQ(preview->commits_rewritten.size(), 3u);
    // The replay yields two new commits for three planned ones. Pairing goes by position, so the
    // gap shows up at the end of the list, although the dropped commit is the second.
    EXPECT_EQ(preview->commits_rewritten[2].after, "(not reached)");
    EXPECT_THAT(preview->exact_commands,
                ElementsAre(git::command_display_text(steps->front().argv)));
    const std::string expected = std::string(kNewIds) +
                                 " reword/edit run as pick in v1 (no editor round-trip).";
    if (std::string(keep) == "no") {
      EXPECT_EQ(preview->simulation_limitations, expected);
      expect_untouched();
      continue;
    }
    // Only the start is compared, because the rest of the sandbox folder's name is not known here.
    EXPECT_TRUE(preview->simulation_limitations->starts_with(
        expected + " Sandbox kept for debugging at " + scratch_.string() + "/sandbox-"));
    // The editor's folder goes even when the sandbox stays.
    for (const auto& entry : fs::directory_iterator(scratch_)) {
      EXPECT_TRUE(entry.path().filename().string().starts_with("sandbox-"));
      // Removed through Git, so that the worktree's registration in repo_ disappears along with
      // its folder; --force also covers a worktree that has changes.
      repo_.git({"worktree", "remove", "--force", entry.path().string()});
    }
  }
}

// The range from HEAD to HEAD is empty, so an empty list is the right answer here. A missing
// "onto" is different and makes the request invalid.
TEST_F(Rebases, OntoHeadItselfRewritesNothing) {
  topic_of_three(false);
  begin();
  auto preview = rehearse_operation(request(OperationType::Rebase, {{"onto", "HEAD"}},
                                            std::nullopt, one_step({"rebase", "HEAD"})));
  ASSERT_OK(preview);
  EXPECT_THAT(preview->commits_rewritten, IsEmpty());
  auto missing = rehearse_operation(request(OperationType::Rebase, {}));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), invalid_request_error("parameter \"onto\" is required"));
  expect_untouched();
}

// A branch whose history lost an object cannot be listed: the rehearsal says so instead of
// replaying "0 commit(s)".
TEST_F(Rebases, AHistoryGitCannotListIsAnError) {
  topic_of_three(false);
  // The switch still works on this commit, so the setup passes and the trouble first shows when
  // its history is listed.
  repo_.git({"switch", "-q", "-c", "cut", vnt::testing::unwalkable_commit(repo_, "topic")});
  begin();
  auto preview = rehearse_operation(request(OperationType::Rebase, {{"onto", "main"}}, std::nullopt,
                                            one_step({"rebase", "main"})));
  ASSERT_FALSE(preview) << preview->working_tree_implication;
  EXPECT_EQ(preview.error().code, "VNT-GIT-RUNTIME-0003");
  // The listing of the planned commits fails, before any replay is tried.
  EXPECT_THAT(preview.error().what_happened, ::testing::HasSubstr("`git log "));
  expect_untouched();
}

// Calls the pairing directly, without a repository. Subjects come from the planned side ("one",
// not "x"), a surplus new commit such as b3 is ignored, and planned commits without a partner are
// marked.
TEST(RewrittenPairs, PairByPositionAndMarkWhatWasNotReached) {
  const std::vector<orchestrator::gitops::CommitLine> planned = {{"a1", "one"}, {"a2", "two"}};
  EXPECT_THAT(pair_rewritten_commits(planned, {{"b1", "x"}, {"b2", "y"}, {"b3", "z"}}),
              ElementsAre(RewrittenCommit{"a1", "b1", "one"}, RewrittenCommit{"a2", "b2", "two"}));
  EXPECT_THAT(pair_rewritten_commits(planned, {}),
              ElementsAre(RewrittenCommit{"a1", "(not reached)", "one"},
                          RewrittenCommit{"a2", "(not reached)", "two"}));
}

class Resets : public RehearsalTest {};

// The plan from made_preview already names z.txt. For HEAD~1 only a.txt differs, and joined to the
// plan that gives a.txt and z.txt; for the older commit both differ, and z.txt must not appear
// twice; for HEAD nothing differs and the plan's z.txt remains.
TEST_F(Resets, TheChangedPathsJoinThePlannedListSorted) {
  const std::string target = repo_.commit("base", "m.txt", "m\n");
  repo_.commit("z", "z.txt", "z\n");
  repo_.commit("a", "a.txt", "a\n");
  struct Case {
    const char* name;
    std::string target;
    std::vector<std::string> expected;
  };
  for (const Case& c : {Case{"older commit", target, {"a.txt", "z.txt"}},
                        Case{"relative to HEAD", "HEAD~1", {"a.txt", "z.txt"}},
                        Case{"HEAD itself", "HEAD", {"z.txt"}}}) {
    begin();
    OperationPreview plan = made_preview(OperationType::Reset);
    auto preview = rehearse_operation(
        request(OperationType::Reset, {{"target", c.target}, {"mode", "hard"}}, plan,
                one_step({"reset", "--hard", c.target})));
    ASSERT_OK(preview);
    EXPECT_EQ(preview->files_overwritten, c.expected) << c.name;
    EXPECT_EQ(preview->simulation_confidence, SimulationConfidence::Deterministic);
    expect_untouched();
  }
  begin();
  // An unknown revision is a failure of Git and not a reset that overwrites nothing.
  auto bad = rehearse_operation(request(OperationType::Reset, {{"target", "no-such-rev"}},
                                        std::nullopt, one_step({"reset"})));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code, "VNT-GIT-RUNTIME-0003");
  // The failed reset left no sandbox behind.
  expect_untouched();

  // A listing Git could not make would hide files the reset overwrites.
  vnt::testing::ScriptedGit git({{{"diff", "--no-textconv", "--no-ext-diff", "--name-only", "-z",
                                   "HEAD", target},
                                  "", 0, "fatal: bad object\n", 128}});
  begin();
  auto r = request(OperationType::Reset, {{"target", target}}, std::nullopt, one_step({"reset"}));
  r.repository.git_executable = git.program();
  auto unlisted = rehearse_operation(r);
  ASSERT_FALSE(unlisted);
  EXPECT_EQ(unlisted.error().code, "VNT-GIT-RUNTIME-0003");
  expect_untouched();
}

class Discards : public RehearsalTest {};

TEST_F(Discards, TheShortstatOfLiteralPathsDescribesTheLoss) {
  repo_.commit("a", "a.txt", "a\n");
  repo_.commit("b", "b.txt", "b\n");
  // A file whose name is literally "*.txt". Read as a pattern, the same text would also match
  // a.txt and b.txt.
  repo_.commit("star", "*.txt", "star\n");
  repo_.write("a.txt", "changed\n");
  repo_.write("b.txt", "changed\n");
  // Touched, same content: Git's own worktree diff would rewrite the index for it.
  fs::last_write_time(repo_ / "*.txt", fs::file_time_type::clock::now() + std::chrono::hours(1));
  begin();
  const OperationPreview plan = planned(OperationType::Discard, {{"paths", "[\"a.txt\"]"}});
  // Taken after the timestamp change, so equal bytes afterwards show that the rehearsal did not
  // refresh the index.
  const std::string index_before = vnt::testing::read_file(repo_ / ".git/index");
  auto preview = rehearse_operation(request(OperationType::Discard, {{"paths", "[\"a.txt\"]"}}, plan));
  ASSERT_OK(preview);
  EXPECT_EQ(vnt::testing::read_file(repo_ / ".git/index"), index_before);
  // One replaced line counts as one insertion and one deletion. b.txt has changed too, but was not
  // named and must not be counted.
  EXPECT_EQ(preview->working_tree_implication,
            "1 file changed, 1 insertion(+), 1 deletion(-): captured in the checkpoint before "
            "anything is discarded.");
  EXPECT_EQ(preview->exact_commands, plan.exact_commands);
  // "*.txt" names the unchanged file of that name, not the two changed ones.
  const OperationPreview star = planned(OperationType::Discard, {{"paths", "*.txt"}});
  // The path is given as plain text this time instead of a JSON list. The named file has no
  // changes, so there is no shortstat to report and the planned text stays.
  auto literal = rehearse_operation(request(OperationType::Discard, {{"paths", "*.txt"}}, star));
  ASSERT_OK(literal);
  EXPECT_EQ(literal->working_tree_implication, star.working_tree_implication);
  // Splitting " , " leaves only blanks. This has to be refused, because a git diff without paths
  // covers the whole worktree.
  auto none = rehearse_operation(request(OperationType::Restore, {{"paths", " , "}}));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), invalid_request_error("at least one path is required"));
  expect_untouched();
}

TEST_F(Discards, AShortstatGitCannotMakeIsAnError) {
  repo_.commit("a", "a.txt", "a\n");
  repo_.write("a.txt", "changed\n");
  // The scripted call turns diff.autoRefreshIndex off, which keeps git diff from rewriting the
  // index, and puts "--" before the path so that it cannot be taken for an option or a revision.
  vnt::testing::ScriptedGit git({{{"-c", "diff.autoRefreshIndex=false", "diff", "--no-textconv",
                                   "--no-ext-diff", "--shortstat", "--", "a.txt"},
                                  "", 0, "fatal: index file corrupt\n", 128}});
  begin();
  auto r = request(OperationType::Discard, {{"paths", "[\"a.txt\"]"}}, std::nullopt,
                   one_step({"checkout", "--", "a.txt"}));
  r.repository.git_executable = git.program();
  auto preview = rehearse_operation(r);
  // A preview here would leave the user without a word on what is about to be lost, so the failed
  // shortstat has to stop the rehearsal.
  ASSERT_FALSE(preview);
  EXPECT_EQ(preview.error().code, "VNT-GIT-RUNTIME-0003");
  expect_untouched();
}

}  // namespace
}  // namespace vnt::safeops_simulator::testing
