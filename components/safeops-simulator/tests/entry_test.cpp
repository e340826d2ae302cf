/*
 * Runs rehearse_operation against a Git repository and checks both the preview it returns and that
 * the repository is left as it was. The fixture's tests build their history first, then call
 * begin(), rehearse, and let expect_untouched() judge the result, so set-up commands belong before
 * begin(). The preview is mostly compared as JSON with the planned one, leaving out only the keys
 * a rehearsal may change. The plain tests at the end feed fixed bytes to the two output parsers
 * and need no repository.
 */
#include "simulator_test_support.h"
#include "vantorel/testing/scripted_git.h"

namespace vnt::safeops_simulator::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Compared in full, so a change to the wording of this refusal has to be made here as well.
constexpr const char* kInProgress =
    "An operation is already in progress (merge/rebase/cherry-pick markers present); a "
    "rehearsal would be meaningless. Resolve or abort it first.";

class Entry : public RehearsalTest {
 protected:
  // main and topic both change a.txt; topic's commit is returned.
  std::string conflicting_branches() {
    // This commit is the common ancestor. Both branches then rewrite its only line differently, so
    // merging them must conflict; HEAD ends on main.
    repo_.commit("base", "a.txt", "base\n");
    repo_.git({"checkout", "-q", "-b", "topic"});
    const std::string topic = repo_.commit("topic", "a.txt", "topic\n");
    repo_.git({"checkout", "-q", "main"});
    repo_.commit("main", "a.txt", "main\n");
    return topic;
  }
};

TEST_F(Entry, AStoppedMergeRefusesHistoryRehearsalsButNotRevert) {
  const std::string topic = conflicting_branches();
  // The failed merge is left unresolved on purpose: its markers are what the rehearsals below must
  // notice.
  EXPECT_NE(repo_.git_result({"merge", "topic"}).exit_code, 0);
  begin();
  for (auto type : {OperationType::Merge, OperationType::Rebase,
                    OperationType::InteractiveRebase, OperationType::CherryPick}) {
    // One parameter map serves all four types: a merge reads "ref", a rebase "onto" and a
    // cherry-pick "oids".
    const auto r = request(type, {{"ref", "topic"}, {"onto", "topic"}, {"oids", topic}});
    auto preview = rehearse_operation(r);
    ASSERT_OK(preview);
    EXPECT_EQ(preview->simulation_confidence, SimulationConfidence::Unavailable);
    EXPECT_EQ(preview->simulation_limitations, kInProgress);
    // The confidence is not left out here, so the planned preview must already say Unavailable and
    // the refusal may add nothing but its limitation text.
    EXPECT_EQ(json_without(*preview, {"simulationLimitations"}),
              json_without(r.preview, {"simulationLimitations"}));
  }
  expect_untouched();

  // HEAD is still main's last commit, since the stopped merge made none, and reverting it in a
  // separate worktree is not disturbed by the merge.
  auto revert = rehearse_operation(request(OperationType::Revert, {{"oids", repo_.head()}}));
  ASSERT_OK(revert);
  EXPECT_EQ(revert->simulation_confidence, SimulationConfidence::Deterministic);
  expect_untouched();
}

// A stash applied onto a conflicting change leaves unmerged entries and no marker file.
TEST_F(Entry, UnmergedEntriesWithoutMarkersCountAsInProgress) {
  conflicting_branches();
  // The stash turns "main" into "stashed" while the next commit turns "main" into "after", so
  // applying it must conflict in a.txt.
  repo_.write("a.txt", "stashed\n");
  repo_.git({"stash", "-q"});
  repo_.commit("after", "a.txt", "after\n");
  EXPECT_NE(repo_.git_result({"stash", "apply", "-q"}).exit_code, 0);
  begin();
  auto preview = rehearse_operation(request(OperationType::Merge, {{"ref", "topic"}}));
  ASSERT_OK(preview);
  EXPECT_EQ(preview->simulation_confidence, SimulationConfidence::Unavailable);
  EXPECT_EQ(preview->simulation_limitations, kInProgress);
  expect_untouched();

  // A split index is Git's to read: a listing Git could not make is the error.
  repo_.git({"update-index", "--split-index"});
  // Answers the listing of unmerged entries with exit code 128 and a message on stderr. Only this
  // request uses the scripted program; repo_ keeps its own Git.
  vnt::testing::ScriptedGit git({{{"ls-files", "--unmerged", "-z"}, "", 0, "fatal: index\n", 128}});
  auto r = request(OperationType::Merge, {{"ref", "topic"}});
  r.repository.git_executable = git.program();
  auto unknown = rehearse_operation(r);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, "VNT-GIT-RUNTIME-0003");
}

TEST_F(Entry, TypesWithoutStrategyOnlyBecomeDeterministicAndLfsFetchStaysAsPlanned) {
  repo_.commit("base", "a.txt", "a\n");
  begin();
  // The id of the tree the index holds now, which the commit's plan expects to find.
  const std::string tree = trimmed(repo_.git({"write-tree"}));
  const OperationPreview commit = planned(
      OperationType::Commit, {{"message", "m"}, {"expectedTree", tree},
                              {"beforeHead", repo_.head()}, {"beforeHeadRef", "refs/heads/main"}});
  auto rehearsed = rehearse_operation(request(OperationType::Commit, {}, commit));
  ASSERT_OK(rehearsed);
  // A copy of the plan with one field changed, so any other difference in the rehearsed preview
  // fails the comparison.
  OperationPreview expected = commit;
  expected.simulation_confidence = SimulationConfidence::Deterministic;
  EXPECT_EQ(json::to_json(*rehearsed), json::to_json(expected));

  const auto lfs = request(OperationType::LfsFetch, {});
  auto fetched = rehearse_operation(lfs);
  ASSERT_OK(fetched);
  // Here even the confidence must stay as planned.
  EXPECT_EQ(json::to_json(*fetched), json::to_json(lfs.preview));
  expect_untouched();
}

TEST_F(Entry, BranchDeleteCleanAndWorktreeRemoveRebuildOnlyTheirCommands) {
  repo_.commit("base", "a.txt", "a\n");
  begin();
  for (auto type :
       {OperationType::BranchDelete, OperationType::Clean, OperationType::WorktreeRemove}) {
    const auto r = request(type, {}, std::nullopt, one_step({"branch", "-d", "old"}));
    auto preview = rehearse_operation(r);
    ASSERT_OK(preview);
    EXPECT_THAT(preview->exact_commands, ElementsAre("git branch -d old"));
    EXPECT_EQ(preview->simulation_confidence, SimulationConfidence::Deterministic);
    EXPECT_EQ(json_without(*preview, {"exactCommands", "simulationConfidence"}),
              json_without(r.preview, {"exactCommands", "simulationConfidence"}));
  }
  // The orchestrator's builder refusing the parameters is the answer, not a preview.
  auto refused = rehearse_operation(request(OperationType::BranchDelete, {}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "VNT-OPERATION-0002");
  expect_untouched();
}

TEST_F(Entry, KeepForDebugKeepsTheSandboxOnlyForItsExactValues) {
  const std::string first = repo_.commit("base", "a.txt", "a\n");
  repo_.commit("second", "a.txt", "b\n");
  struct Case {
    const char* value;
    bool kept;
  };
  // The match is case-sensitive and takes no synonyms at will: "TRUE" and "on" count as not set,
  // while "yes" keeps the sandbox.
  for (const Case& c : {Case{"TRUE", false}, Case{"on", false}, Case{"yes", true}}) {
    begin();
    auto preview = rehearse_operation(
        request(OperationType::Revert, {{"oids", repo_.head()}, {"keepForDebug", c.value}}));
    ASSERT_OK(preview);
    if (!c.kept) {
      expect_untouched();
      EXPECT_EQ(preview->simulation_limitations, std::nullopt) << c.value;
      continue;
    }
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(scratch_)) left.push_back(entry.path());
    // Exactly one entry may remain in the scratch folder, so a leftover beside the sandbox fails
    // too.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].filename().string().starts_with("sandbox-"));
    EXPECT_EQ(preview->simulation_limitations,
              "Sandbox kept for debugging at " + left[0].string());
    // A kept sandbox must stay registered with the repository, not just lie on disk. It is then
    // removed by hand.
    EXPECT_NE(repo_.git({"worktree", "list"}).find(left[0].string()), std::string::npos);
    repo_.git({"worktree", "remove", "--force", left[0].string()});
  }
  (void)first;
}

TEST_F(Entry, RemovalLeavesAnotherWorktreeWithAMissingFolderRegistered) {
  repo_.commit("base", "a.txt", "a\n");
  repo_.commit("second", "a.txt", "b\n");
  TempDir elsewhere;
  const fs::path unmounted = elsewhere / "usb";
  repo_.git({"worktree", "add", "--detach", unmounted.string(), "HEAD"});
  // Deleting the folder leaves its registration behind, as with a drive that is unplugged. A
  // general "git worktree prune" during clean-up would drop that entry, so removal has to be
  // limited to the sandbox itself.
  fs::remove_all(unmounted);
  begin();
  auto rehearsed = rehearse_operation(request(OperationType::Revert, {{"oids", repo_.head()}}));
  ASSERT_OK(rehearsed);
  expect_untouched();
  EXPECT_NE(repo_.git({"worktree", "list"}).find(unmounted.string()), std::string::npos);
}

TEST_F(Entry, ASandboxGitCannotRemoveIsUnregisteredByHand) {
  repo_.commit("base", "a.txt", "a\n");
  begin();
  auto sandbox = create_sandbox_worktree(ctx(), scratch_, false);
  ASSERT_OK(sandbox);
  // A locked worktree refuses a single "--force".
  repo_.git({"worktree", "lock", sandbox->path.string()});
  // Called directly and without a result to check; whether the registration and the folder are
  // gone is left to the next line.
  remove_sandbox_worktree(*sandbox, ctx());
  expect_untouched();
}

TEST(ConflictedPaths, OnlyUnmergedRecordsGiveTheirWholePath) {
  const std::string oid(40, 'a');
  // An unmerged record up to its path: ten fields, each followed by a blank. Whatever comes after
  // the tenth blank is the path, further blanks included.
  const std::string u = "u UU N... 100644 100644 100644 100644 " + oid + " " + oid + " " + oid + " ";
  struct Case {
    const char* name;
    std::string output;
    std::vector<std::string> paths;
  };
  // Records end in NUL, appended as a char because a string literal would be cut at it. In the
  // rename case the old path follows as a field of its own and here looks just like an unmerged
  // record, so a parser that does not skip it would report "orig".
  const std::vector<Case> cases = {
      {"blanks stay", u + "dir/a file.txt" + '\0', {"dir/a file.txt"}},
      {"changed and untracked ignored",
       "1 .M N... 100644 100644 100644 " + oid + " " + oid + " b.txt" + '\0' + "? new.txt" +
           '\0' + u + "c.txt" + '\0',
       {"c.txt"}},
      {"a rename's original path is no record",
       "2 R. N... 100644 100644 100644 " + oid + " " + oid + " R100 new" + '\0' + u +
           "orig" + '\0',
       {}},
      {"short records and empty paths skipped", std::string("u") + '\0' + u + '\0', {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_conflicted_paths(c.output), c.paths) << c.name;
}

TEST(MergeTreeNames, NamesEndAtTheFirstEmptyLine) {
  // The id on the first line is skipped, the carriage return is trimmed from "a.txt", and the
  // message after the blank line is not taken for a path.
  EXPECT_THAT(parse_merge_tree_names("abc123\na.txt\r\nb/c.txt\n\nAuto-merging a.txt\n"),
              ElementsAre("a.txt", "b/c.txt"));
  // A tree id alone, as a merge without conflicts gives, yields no names.
  EXPECT_THAT(parse_merge_tree_names("abc123\n"), IsEmpty());
}

}  // namespace
}  // namespace vnt::safeops_simulator::testing
