// Each step kind on a real repository, through a step context over a journaled operation.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "doctor_fixture.h"
#include "runner/step_context.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"

namespace vnt::repair_engine::runner {
namespace {

namespace fs = std::filesystem;

// The lock's modification time as the scan records it.
std::int64_t modified_ns(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0);
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

class StepKindsTest : public testing::DoctorTest {
 protected:
  StepKindsTest() {
    operation_.id = "op-steps";
    operation_.repository_id = "repo-1";
    operation_.type = OperationType::Repair;
    operation_.started_at = "2026-01-01T00:00:00Z";
    operation_.status = OperationStatus::Executing;
    auto recorded = journal::record_operation(db_, operation_, std::nullopt);
    EXPECT_OK(recorded);
    request_.repository_id = "repo-1";
    request_.collect_options = evidence::quiet_options();
  }
  RecipeStepContext context() {
    return RecipeStepContext{std::nullopt, request_, ctx(), operation_, db_, repo_ / ".git", data_ / "quarantine",
                             target_, "2.99.0"};
  }
  // Runs one step; the failure slot, or none when it completed.
  std::optional<std::string> run(const RepairStepKind& step) {
    RecipeStepContext c = context();
    run_step(c, step);
    return c.failure;
  }
  std::string last_summary() const { return operation_.executed_steps.back().result_summary.value_or(""); }
  std::string rev(const std::string& name) {
    auto out = repo_.git_result({"rev-parse", "--verify", "--quiet", name});
    while (!out.out.empty() && out.out.back() == '\n') out.out.pop_back();
    return out.out;
  }

  OperationRecord operation_;
  RecipeRunRequest request_;
  std::optional<BranchTarget> target_;
};

TEST_F(StepKindsTest, StepsThatRunNothing) {
  EXPECT_FALSE(run({steps::ReadParse{"staged path list"}}));
  EXPECT_EQ(last_summary(), "read staged path list");
  EXPECT_EQ(run({steps::PromptUser{"which branch?"}}), "step prompt-user failed: user input required: which branch?");
  EXPECT_EQ(run({steps::RestoreFromCapsule{{"index"}}}),
            "step restore-from-capsule failed: restore-from-capsule steps bind at the orchestrator restore path (P2), "
            "not used by the P0 recipes");
  ASSERT_EQ(operation_.executed_steps.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const OperationStepRecord& s = operation_.executed_steps[i];
    EXPECT_EQ(s.sequence, i + 1);
    EXPECT_EQ(s.status, i == 0 ? StepStatus::Completed : StepStatus::Failed);
    EXPECT_EQ(s.cancellation_behavior, CancellationBehavior::SafeBeforeStart);
    EXPECT_FALSE(s.redacted_command);
    EXPECT_EQ(s.started_at, s.completed_at);
  }
  EXPECT_TRUE(operation_.command_records.empty());
}

TEST_F(StepKindsTest, GitStepsAreRecordedAndANetworkStepIsRefused) {
  EXPECT_EQ(run({steps::RunApprovedGit{{"fetch", "origin"}, true}}),
            "step run-approved-git failed: network steps are not executed: git fetch origin");
  EXPECT_TRUE(operation_.command_records.empty());

  EXPECT_FALSE(run({steps::RunApprovedGit{{"rev-parse", "HEAD"}, false}}));
  EXPECT_EQ(last_summary(), "git rev-parse HEAD ok");
  ASSERT_EQ(operation_.command_records.size(), 1u);
  const CommandRecord& record = operation_.command_records[0];
  EXPECT_EQ(record.argv, (std::vector<std::string>{"git", "rev-parse", "HEAD"}));
  EXPECT_EQ(record.cwd, repo_.root().string());
  EXPECT_EQ(record.git_version, "2.99.0");
  EXPECT_EQ(record.backend, "native");
  EXPECT_EQ(record.exit_code, 0);
  EXPECT_TRUE(record.duration_ms);
  EXPECT_EQ(record.stdout_summary, repo_.head() + "\n");

  // Long output is cut to 400 characters; a credential in standard error is masked.
  EXPECT_FALSE(run({steps::RunApprovedGit{{"log", "--format=%H%H%H%H%H%H%H%H%H%H%H%H", "-n", "1"}, false}}));
  EXPECT_EQ(operation_.command_records[1].stdout_summary->size(), 400u);
  EXPECT_TRUE(run({steps::RunApprovedGit{{"ls-remote", "https://alice:s3cret@127.0.0.1:9/x"}, false}}));
  EXPECT_EQ(operation_.command_records[2].stderr_summary->find("s3cret"), std::string::npos);
  EXPECT_NE(operation_.command_records[2].exit_code, 0);

  auto stored = journal::get_operation(db_, operation_.id);
  ASSERT_OK(stored);
  EXPECT_EQ((*stored)->command_records.size(), 3u);

  // A non-zero exit with nothing on standard error fails with an empty detail.
  EXPECT_EQ(run({steps::RunApprovedGit{{"diff", "--quiet", "HEAD", "--", "nothing"}, false}}).has_value(), false);
  repo_.write("a.txt", "changed\n");
  EXPECT_EQ(run({steps::RunApprovedGit{{"diff", "--quiet"}, false}}), "step run-approved-git failed: ");
}

TEST_F(StepKindsTest, RefStepsAndPlaceholders) {
  const std::string head = repo_.head();
  EXPECT_FALSE(run({steps::CreateTempRef{"refs/vantorel/recover/pre-merge-abort", "HEAD"}}));
  EXPECT_EQ(last_summary(), "refs/vantorel/recover/pre-merge-abort \u2192 " + head.substr(0, 7));
  EXPECT_EQ(run({steps::CreateTempRef{"refs/vantorel/x", "no-such-rev"}}).value_or("").rfind(
                "step create-temp-ref failed: fatal: ", 0),
            0u);

  // A ref that does not exist yet gets three arguments; an existing one its old value too.
  EXPECT_FALSE(run({steps::UpdateRefCompareSwap{"refs/vantorel/cas", "HEAD"}}));
  EXPECT_EQ(last_summary(), "refs/vantorel/cas updated (CAS)");
  EXPECT_EQ(operation_.command_records.back().argv, (std::vector<std::string>{"git", "update-ref", "-m", "vantorel repair", "refs/vantorel/cas", head}));
  const std::string next = repo_.commit("two", "b.txt", "b\n");
  EXPECT_FALSE(run({steps::UpdateRefCompareSwap{"refs/vantorel/cas", "HEAD"}}));
  EXPECT_EQ(operation_.command_records.back().argv,
            (std::vector<std::string>{"git", "update-ref", "-m", "vantorel repair", "refs/vantorel/cas", next, head}));

  // Without a target the placeholders stay; with one they are its short name and tip.
  EXPECT_EQ(run({steps::VerifyObject{"<tip>"}}).value_or("").rfind("step verify-object failed: object <tip> does not verify: ", 0), 0u);
  target_ = BranchTarget{"refs/heads/back", head};
  EXPECT_FALSE(run({steps::VerifyObject{"<tip>"}}));
  EXPECT_EQ(last_summary(), "object " + head.substr(0, 7) + " verified");
  // The verification is a read: it records no command, and an id Git has no object for fails.
  const std::size_t records = operation_.command_records.size();
  const std::string unknown(40, '7');
  EXPECT_EQ(run({steps::VerifyObject{unknown}}),
            "step verify-object failed: object " + unknown + " does not verify: Git has no such object");
  EXPECT_EQ(operation_.command_records.size(), records);
  EXPECT_FALSE(run({steps::RunApprovedGit{{"branch", "<name>", "<tip>"}, false}}));
  EXPECT_EQ(rev("refs/heads/back"), head);
}

TEST_F(StepKindsTest, QuarantineMovesFilesOfTheGitDirectoryOnly) {
  EXPECT_FALSE(run({steps::CopyQuarantine{"<lock file>"}}));
  EXPECT_EQ(last_summary(), "<lock file> already absent");
  EXPECT_FALSE(run({steps::CopyQuarantine{"MERGE_HEAD"}}));
  EXPECT_EQ(last_summary(), "MERGE_HEAD already absent");

  ::vnt::testing::write_file(repo_ / ".git/refs/heads/sub/x.lock", "lock");
  request_.evidence.lock_files = {{"refs/heads/sub/x.lock", 0, modified_ns(repo_ / ".git/refs/heads/sub/x.lock")}};
  request_.evidence.process_listing_taken = true;
  EXPECT_FALSE(run({steps::CopyQuarantine{"<lock file>"}}));
  EXPECT_EQ(last_summary(), "refs/heads/sub/x.lock quarantined");
  EXPECT_FALSE(fs::exists(repo_ / ".git/refs/heads/sub/x.lock"));
  EXPECT_EQ(::vnt::testing::read_file(data_ / "quarantine/refs/heads/sub/x.lock"), "lock");

  // A live git process, or no listing at all, keeps the lock where it is.
  ::vnt::testing::write_file(repo_ / ".git/index.lock", "");
  request_.evidence.lock_files = {{"index.lock", 0, modified_ns(repo_ / ".git/index.lock")}};
  // A git working in another folder is no holder of this repository's lock.
  request_.collect_options.list_processes = [] {
    return std::optional<std::vector<evidence::ProcessEntry>>({{7, "/usr/bin/git", fs::path("/"), {}, 0}});
  };
  EXPECT_FALSE(run({steps::CopyQuarantine{"<lock file>"}}));
  ::vnt::testing::write_file(repo_ / ".git/index.lock", "");
  request_.evidence.lock_files = {{"index.lock", 0, modified_ns(repo_ / ".git/index.lock")}};
  request_.collect_options.list_processes = [root = repo_.root()] {
    return std::optional<std::vector<evidence::ProcessEntry>>({{7, "/usr/bin/git", root / "src", {}, 0}});
  };
  EXPECT_EQ(run({steps::CopyQuarantine{"<lock file>"}}),
            "step copy-quarantine failed: cannot quarantine index.lock: a git process is running in this "
            "repository");
  request_.collect_options.list_processes = [] { return std::optional<std::vector<evidence::ProcessEntry>>(); };
  EXPECT_EQ(run({steps::CopyQuarantine{"<lock file>"}}),
            "step copy-quarantine failed: cannot quarantine index.lock: no process listing was taken");
  EXPECT_TRUE(fs::exists(repo_ / ".git/index.lock"));

  // Nothing outside the Git directory, through ".." or a link.
  ::vnt::testing::write_file(repo_ / "outside.txt", "keep");
  EXPECT_EQ(run({steps::CopyQuarantine{"../outside.txt"}}),
            "step copy-quarantine failed: cannot quarantine ../outside.txt: it lies outside the Git directory");
  fs::create_directory_symlink(repo_.root(), repo_ / ".git/link");
  EXPECT_TRUE(run({steps::CopyQuarantine{"link/outside.txt"}}));
  EXPECT_TRUE(fs::exists(repo_ / "outside.txt"));
}

TEST_F(StepKindsTest, CachesWorktreesAndTheIndex) {
  EXPECT_FALSE(run({steps::RebuildDerivedCache{"commit-graph chain"}}));
  EXPECT_EQ(last_summary(), "rebuilt commit-graph chain");
  EXPECT_EQ(operation_.command_records.back().argv, (std::vector<std::string>{"git", "commit-graph", "write"}));
  EXPECT_FALSE(run({steps::RebuildDerivedCache{"pack-refs"}}));
  EXPECT_EQ(operation_.command_records.back().argv,
            (std::vector<std::string>{"git", "maintenance", "run", "--task=pack-refs"}));
  EXPECT_FALSE(run({steps::WorktreeRepair{}}));
  EXPECT_EQ(last_summary(), "worktree registrations repaired");

  // Without re-staging: only HEAD's tree, and a passed "0 staged blob(s) missing".
  repo_.write("new.txt", "new\n");
  repo_.git({"add", "new.txt"});
  EXPECT_FALSE(run({steps::ReconstructIndex{false}}));
  EXPECT_EQ(last_summary(), "index rebuilt from HEAD; 0 staged path(s) restored");
  EXPECT_EQ(operation_.validation_results.back(), (ValidationResult{"0 staged blob(s) missing", true}));
  EXPECT_EQ(repo_.git({"diff", "--cached", "--name-only"}), "");

  // Re-staging from the evidence: a blob that is gone and not in HEAD is unrestorable; one
  // that is gone but in HEAD comes back as HEAD has it.
  const std::string missing(40, 'e');
  const std::string blob = repo_.git({"hash-object", "-w", "new.txt"}).substr(0, 40);
  request_.evidence.index.entries = {{"new.txt", blob, 0100644, 0}, {"lost.txt", missing, 0100644, 0},
                                     {"a.txt", missing, 0100644, 0}, {"conflict.txt", blob, 0100644, 2}};
  EXPECT_FALSE(run({steps::ReconstructIndex{true}}));
  EXPECT_EQ(last_summary(), "index rebuilt from HEAD; 1 staged path(s) restored; 1 path(s) unrestorable "
                            "(missing objects): lost.txt");
  EXPECT_EQ(operation_.validation_results.back(), (ValidationResult{"1 staged blob(s) missing", false}));
  EXPECT_EQ(repo_.git({"diff", "--cached", "--name-only"}), "new.txt\n");

  // A repository without commits reads the empty tree.
  ::vnt::testing::GitRepo empty;
  RecipeStepContext c{std::nullopt, request_, evidence::context_for(empty.root()), operation_, db_,
                      empty / ".git", data_ / "q2", std::nullopt, "2.99.0"};
  request_.evidence.index.entries.clear();
  run_step(c, {steps::ReconstructIndex{true}});
  EXPECT_FALSE(c.failure);
  EXPECT_EQ(operation_.command_records.back().argv, (std::vector<std::string>{"git", "read-tree", "--empty"}));
}

// A git that fails one read, by an exit Git means as an error or by taking longer than the
// run may, and logs every start.
class FailingRead {
 public:
  FailingRead(const std::vector<std::string>& read, bool time_out) {
    std::string joined;
    for (const std::string& arg : read) joined += (joined.empty() ? "" : " ") + arg;
    program_ = dir_.path() / "git";
    log_ = dir_.path() / "calls";
    ::vnt::testing::write_file(
        program_, "#!/bin/sh\necho \"$*\" >> '" + log_.string() + "'\nif [ \"$*\" = '" + joined +
                      "' ]; then\n" +
                      (time_out ? std::string("  sleep 30\n")
                                : std::string("  echo 'fatal: unable to read' >&2\n  exit 128\n")) +
                      "fi\nexec /usr/bin/git \"$@\"\n");
    fs::permissions(program_, fs::perms::owner_all);
  }
  const fs::path& program() const { return program_; }
  std::string calls() const {
    std::error_code ec;
    return fs::exists(log_, ec) ? ::vnt::testing::read_file(log_) : std::string();
  }

 private:
  ::vnt::testing::TempDir dir_;
  fs::path program_;
  fs::path log_;
};

TEST_F(StepKindsTest, AFailedReadFailsTheStepBeforeItWrites) {
  repo_.git({"config", "branch.main.remote", "origin"});
  repo_.git({"config", "branch.main.merge", "refs/heads/main"});
  request_.evidence.upstreams = {{"refs/heads/main", "refs/remotes/origin/main", false}};
  const std::string head = repo_.head();
  const struct {
    const char* name;
    RepairStepKind step;
    std::vector<std::string> read;
    std::string write;  // the start of the write that must not run
  } cases[] = {
      {"compare-and-swap", {steps::UpdateRefCompareSwap{"refs/vantorel/cas", "HEAD"}},
       {"rev-parse", "--verify", "--quiet", "--end-of-options", "refs/vantorel/cas"}, "update-ref"},
      {"free branch name", {steps::CreateTempRef{"refs/heads/rescue", "HEAD"}},
       {"rev-parse", "--verify", "--quiet", "--end-of-options", "refs/heads/rescue"}, "update-ref"},
      {"index rebuild", {steps::ReconstructIndex{false}},
       {"rev-parse", "--verify", "--quiet", "--end-of-options", "HEAD"}, "read-tree"},
  };
  for (const auto& c : cases) {
    for (const bool time_out : {false, true}) {
      const std::string label = std::string(c.name) + (time_out ? " (time-out)" : " (exit 128)");
      FailingRead git(c.read, time_out);
      RecipeStepContext step = context();
      step.ctx.git_executable = git.program();
      // Only the time-out case waits on the clock: a refusal must not race a loaded machine.
      if (time_out) step.ctx.read_limit = std::chrono::seconds(2);
      const std::size_t records = operation_.command_records.size();
      run_step(step, c.step);
      ASSERT_TRUE(step.failure) << label;
      EXPECT_NE(step.failure->find("could not read"), std::string::npos) << label << ": " << *step.failure;
      if (!time_out) {
        EXPECT_NE(step.failure->find("unable to read"), std::string::npos) << *step.failure;
      }
      EXPECT_EQ(operation_.executed_steps.back().status, StepStatus::Failed) << label;
      EXPECT_EQ(operation_.command_records.size(), records) << label << ": nothing was written";
      const std::string calls = git.calls();
      EXPECT_EQ(calls.find("\n" + c.write + " "), std::string::npos) << label << ":\n" << calls;
      EXPECT_NE(calls.rfind(c.write + " ", 0), 0u) << label << ":\n" << calls;
    }
  }
  // The upstream settings an undo needs are read before the run is journaled, and a read
  // that fails is the run's error.
  for (const bool time_out : {false, true}) {
    FailingRead git({"config", "--get", "branch.main.remote"}, time_out);
    git::GitContext ctx = context().ctx;
    ctx.git_executable = git.program();
    if (time_out) ctx.read_limit = std::chrono::seconds(2);
    auto kept = undo_parameters(ctx, *recipe_by_id("invalid-upstream-repair"), request_.evidence);
    EXPECT_FALSE(kept) << (time_out ? "time-out" : "exit 128");
  }
  // Nothing moved: the ref, the branch, the index and the upstream are as they were.
  EXPECT_EQ(rev("refs/vantorel/cas"), "");
  EXPECT_EQ(rev("refs/heads/rescue"), "");
  EXPECT_TRUE(fs::exists(repo_ / ".git" / "index"));
  EXPECT_EQ(rev("HEAD"), head);
  EXPECT_EQ(repo_.git({"config", "--get", "branch.main.remote"}), "origin\n");
}

}  // namespace
}  // namespace vnt::repair_engine::runner
