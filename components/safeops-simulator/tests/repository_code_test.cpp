// A rehearsal runs nothing the repository chose: no hook, no filter driver.
#include "simulator_test_support.h"

namespace vnt::safeops_simulator::testing {
namespace {

// Builds a repository whose hooks and smudge filter each leave a marker file when run, so a
// rehearsal that executes any of them is caught by a non-empty marker folder. Each test first
// springs its traps with plain git in a linked worktree, clears the markers, then rehearses and
// expects none.
class RepositoryCode : public RehearsalTest {
 protected:
  void SetUp() override {
    RehearsalTest::SetUp();
    repo_.commit("attributes", ".gitattributes", "*.dat filter=x\n");
    repo_.commit("data", "data.dat", "payload\n");
    // Branching before main's last commit makes the two histories diverge, so merge and rebase
    // have real work to do.
    repo_.git({"checkout", "-q", "-b", "topic"});
    topic_ = repo_.commit("topic", "t.txt", "t\n");
    repo_.git({"checkout", "-q", "main"});
    repo_.commit("main", "m.txt", "m\n");
    repo_.git({"clone", "-q", "--bare", repo_.root().string(), (remote_ / "o.git").string()});
    repo_.git({"remote", "add", "origin", (remote_ / "o.git").string()});
    repo_.git({"fetch", "-q", "origin"});
    // Hooks and filter are installed last; otherwise the commits, checkouts and fetch above would
    // leave markers themselves.
    for (const char* hook : {"post-checkout", "pre-merge-commit", "pre-push", "pre-rebase",
                             "post-rewrite", "post-merge", "reference-transaction"}) {
      const fs::path path = repo_ / (std::string(".git/hooks/") + hook);
      vnt::testing::write_file(path, "#!/bin/sh\ntouch '" + (markers_ / hook).string() + "'\n");
      // Git ignores a hook that is not executable.
      fs::permissions(path, fs::perms::owner_all);
    }
    // The trailing cat passes the content through, so data.dat checks out unchanged.
    repo_.git({"config", "filter.x.smudge", "touch '" + (markers_ / "smudge").string() + "'; cat"});
    repo_.git({"config", "filter.x.clean", "cat"});
  }

  std::vector<std::string> markers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(markers_.path()))
      names.push_back(entry.path().filename().string());
    return names;
  }

  TempDir remote_;
  // Kept outside the repository, so a marker never shows up as an untracked file there.
  TempDir markers_;
  std::string topic_;
};

TEST_F(RepositoryCode, NoHookOrFilterRunsDuringAnyRehearsal) {
  // The traps work: a plain linked worktree of this repository springs them.
  TempDir probe;
  repo_.git({"worktree", "add", "-q", "--detach", (probe / "wt").string(), "HEAD"});
  // A superset, because other hooks, such as reference-transaction, may fire as well.
  EXPECT_THAT(markers(), ::testing::IsSupersetOf({"post-checkout", "smudge"}));
  repo_.git({"worktree", "remove", "--force", (probe / "wt").string()});
  fs::remove_all(markers_.path());
  // The folder must exist again: markers() iterates it, and a trap's touch would fail without it.
  fs::create_directories(markers_.path());

  struct Case {
    OperationType type;
    ParameterMap params;
    std::vector<std::string> step;
  };
  const std::vector<Case> cases = {
      {OperationType::Merge, {{"ref", "topic"}}, {"merge", "--no-ff", "topic"}},
      {OperationType::CherryPick, {{"oids", topic_}}, {"cherry-pick", topic_}},
      {OperationType::Revert, {{"oids", repo_.head()}}, {"revert", repo_.head()}},
      {OperationType::Rebase, {{"onto", "topic"}}, {"rebase", "topic"}},
      {OperationType::Reset, {{"target", "HEAD~2"}, {"mode", "hard"}}, {"reset", "--hard"}},
      {OperationType::Discard, {{"paths", "data.dat"}}, {"checkout", "--", "data.dat"}},
      {OperationType::Push, {{"ref", "main"}}, {"push", "origin", "main"}},
      {OperationType::ForcePush, {{"ref", "main"}}, {"push", "--force", "origin", "main"}},
  };
  for (const Case& c : cases) {
    // Takes a new scratch folder and baseline for each case, which expect_untouched() compares
    // against.
    begin();
    auto preview = rehearse_operation(request(c.type, c.params, std::nullopt, one_step(c.step)));
    ASSERT_OK(preview);
    // Markers are not cleared between cases, so one left by an early case also fails the later
    // ones.
    EXPECT_THAT(markers(), ::testing::IsEmpty()) << c.step.front();
    expect_untouched();
  }
}

TEST_F(RepositoryCode, NoRepositoryMergeDriverRunsInASandboxMerge) {
  // The driver exits non-zero, which git treats as a conflict.
  repo_.git({"config", "merge.x.driver", "touch '" + (markers_ / "driver").string() + "'; false"});
  repo_.commit("attributes", ".gitattributes", "*.dat filter=x\n*.cfg merge=x\n");
  repo_.git({"checkout", "-q", "topic"});
  // Both branches add a.cfg with different text, so the merge needs a content merge and calls the
  // driver.
  repo_.commit("topic side", "a.cfg", "topic\n");
  repo_.git({"checkout", "-q", "main"});
  repo_.commit("main side", "a.cfg", "main\n");
  // The commits and checkouts above sprang the hooks.
  fs::remove_all(markers_.path());
  fs::create_directories(markers_.path());

  // The trap works: a plain merge in a linked worktree runs the driver.
  TempDir probe;
  repo_.git({"worktree", "add", "-q", "--detach", (probe / "wt").string(), "HEAD"});
  // The exit status is not checked, since the conflict makes this merge fail.
  vnt::testing::run_process({"git", "-C", (probe / "wt").string(), "-c", "core.hooksPath=/dev/null",
                             "merge", "-q", "topic"});
  EXPECT_THAT(markers(), ::testing::Contains("driver"));
  // Force is needed because the conflicted merge leaves the worktree dirty.
  repo_.git({"worktree", "remove", "--force", (probe / "wt").string()});
  fs::remove_all(markers_.path());
  fs::create_directories(markers_.path());

  begin();
  auto preview = rehearse_operation(request(OperationType::Merge, {{"ref", "topic"}}, std::nullopt,
                                            one_step({"merge", "--no-ff", "topic"})));
  // The two versions of a.cfg conflict without the driver too, and the rehearsal must still return
  // a preview.
  ASSERT_OK(preview);
  EXPECT_THAT(markers(), ::testing::IsEmpty());
  expect_untouched();
}

}  // namespace
}  // namespace vnt::safeops_simulator::testing
