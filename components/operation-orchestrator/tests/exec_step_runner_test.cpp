// One step, one Git child: its record, its commit id and its outcome.
#include <gmock/gmock.h>

#include "orchestrator_test_support.h"
#include "vantorel/operation-journal/operation_model_json.h"
#include "vantorel/operation-orchestrator/exec.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/testing/fake_git.h"

namespace vnt::orchestrator::exec {
namespace {

using commands::CommandStep;
using testing::GitRepo;
using testing::TempDir;
using vnt::testing::FakeGit;
using vnt::testing::FakeGitBehaviour;

const std::string kId40 = "0123456789abcdef0123456789abcdef01234567";

Result<StepExecution> run_fake(const FakeGit& git, const CommandStep& step,
                               const git::EnvPairs& env = {}) {
  TempDir folder;
  return run_command_step({git.program(), folder.path(), false}, step, git::kDefaultDeadline,
                          folder.path(), env);
}

TEST(SummarizeOutput, KeepsTheHeadAndCutsAtACharacterBoundary) {
  std::string text(399, 'a');
  text += "\xC3\xA9";  // bytes 399 and 400 form one character
  text += std::string(99, 'b');
  EXPECT_EQ(summarize_output(text, 400), std::string(399, 'a') + "\u2026");
  EXPECT_EQ(summarize_output("  \n short \n", 400), "short");
  EXPECT_EQ(summarize_output("abcdef", 3), "abc\u2026");
  EXPECT_EQ(summarize_output("push https://user:secret@example.com/r.git", 400),
            git::redact_command_text("push https://user:secret@example.com/r.git"));
}

TEST(FillNewCommitOid, FillsWholePlaceholderItemsOnly) {
  const std::string ph(commands::kNewCommitPlaceholder);
  CommandStep plain = CommandStep::from_args({"update-ref", "x" + ph}, "commit-ref-update");
  auto unchanged = fill_new_commit_oid(plain, std::nullopt);
  ASSERT_OK(unchanged);
  EXPECT_EQ(*unchanged, plain);

  CommandStep two = CommandStep::from_args({ph, "a", ph, "x" + ph}, "commit-ref-update");
  auto filled = fill_new_commit_oid(two, kId40);
  ASSERT_OK(filled);
  EXPECT_THAT(filled->argv, ::testing::ElementsAre(kId40, "a", kId40, "x" + ph));

  auto missing = fill_new_commit_oid(two, std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "VNT-OPERATION-0001");
  EXPECT_THAT(missing.error().fmt_display() + missing.error().what_happened,
              ::testing::HasSubstr("Git did not provide the new commit object id required for "
                                   "the compare-and-swap ref update."));
}

struct CaptureCase {
  std::string label;
  std::string out;
  int exit_code;
  std::optional<std::string> id;
  std::optional<std::string> error_code;  // none: outcome succeeded
};

TEST(RunCommandStep, CapturesTheCommitIdOnlyFromAFullIdOfACommitObjectStep) {
  const std::string upper = "0123456789ABCDEF0123456789ABCDEF01234567";
  const std::string id64 = kId40 + std::string(24, 'e');
  const std::vector<CaptureCase> cases = {
      {"commit-object", kId40 + "\n", 0, kId40, std::nullopt},
      {"commit-object", upper + "\n", 0, upper, std::nullopt},
      {"commit-object", id64, 0, id64, std::nullopt},
      {"commit-object", kId40.substr(1), 0, std::nullopt, "VNT-OPERATION-0001"},
      {"commit-object", kId40 + "a", 0, std::nullopt, "VNT-OPERATION-0001"},
      {"commit-object", id64.substr(1), 0, std::nullopt, "VNT-OPERATION-0001"},
      {"commit-object", kId40.substr(1) + "g", 0, std::nullopt, "VNT-OPERATION-0001"},
      {"commit-object", kId40, 1, kId40, "VNT-GIT-RUNTIME-0003"},
      {"stage", kId40, 0, std::nullopt, std::nullopt},
  };
  for (const CaptureCase& c : cases) {
    SCOPED_TRACE(c.label + " " + c.out);
    FakeGitBehaviour b;
    b.stdout_text = c.out;
    b.exit_code = c.exit_code;
    FakeGit git(b);
    auto ran = run_fake(git, CommandStep::from_args({"commit-tree", "t"}, c.label));
    ASSERT_OK(ran);
    EXPECT_EQ(ran->generated_commit_oid, c.id);
    EXPECT_EQ(ran->command.exit_code, c.exit_code);
    if (c.error_code) {
      ASSERT_FALSE(ran->outcome);
      EXPECT_EQ(ran->outcome.error().code, *c.error_code);
    } else {
      EXPECT_TRUE(ran->outcome);
    }
  }
}

struct OutcomeCase {
  std::string label;
  std::string err;
  int exit_code;
  std::string code;  // empty: succeeded
};

TEST(RunCommandStep, RejectedPushNeedlesApplyToThePushLabelOnly) {
  const std::vector<OutcomeCase> cases = {
      {"push", "! [rejected] main -> main (NON-FAST-FORWARD)", 1, "VNT-REMOTE-0411"},
      {"push", "Updates were rejected (Fetch First)", 1, "VNT-REMOTE-0411"},
      {"push", "! [rejected] (STALE INFO)", 1, "VNT-REMOTE-0411"},
      {"push", "remote: hook declined", 1, "VNT-GIT-RUNTIME-0003"},
      {"fetch", "non-fast-forward", 1, "VNT-GIT-RUNTIME-0003"},
  };
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.label + " " + c.err);
    FakeGitBehaviour b;
    b.stderr_text = c.err;
    b.exit_code = c.exit_code;
    FakeGit git(b);
    auto ran = run_fake(git, CommandStep::from_args({c.label, "origin", "main"}, c.label));
    ASSERT_OK(ran);
    ASSERT_FALSE(ran->outcome);
    EXPECT_EQ(ran->outcome.error().code, c.code);
    if (c.code == "VNT-GIT-RUNTIME-0003") {
      EXPECT_THAT(ran->outcome.error().fmt_display() + ran->outcome.error().what_happened,
                  ::testing::HasSubstr("git " + c.label + " origin main"));
    }
  }
}

TEST(RunCommandStep, RecordsWhatRanRedactedWithLiteralPathspecsAndPinnedPrograms) {
  FakeGitBehaviour b;
  b.stderr_text = "  one-line message \n";
  FakeGit git(b);
  const std::string url = "https://user:secret@example.com/r.git";
  auto ran = run_fake(git, CommandStep::from_args({"add", "--", url}, "stage"));
  ASSERT_OK(ran);
  const CommandRecord& r = ran->command;
  EXPECT_THAT(r.argv, ::testing::ElementsAre("git", "add", "--", git::redact_command_text(url)));
  EXPECT_EQ(r.argv.back().find("secret"), std::string::npos);
  EXPECT_EQ(r.backend, "native");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.duration_ms.has_value());
  EXPECT_EQ(r.stderr_summary, "one-line message");
  ASSERT_TRUE(ran->outcome);
  EXPECT_EQ(*ran->outcome, "one-line message");
  // Git itself gets the argument unredacted.
  EXPECT_EQ(git.argv().back(), url);
  EXPECT_EQ(git.env()["GIT_LITERAL_PATHSPECS"], "1");

  auto sparse = run_fake(git, CommandStep::from_args({"sparse-checkout", "set", "--", "d/*"},
                                                     "sparse-edit"));
  ASSERT_OK(sparse);
  EXPECT_EQ(git.env().count("GIT_LITERAL_PATHSPECS"), 0u);
}

TEST(RunCommandStep, InputTogetherWithAnEnvironmentIsRefusedBeforeGitStarts) {
  FakeGit git;
  CommandStep step = CommandStep::from_args({"apply", "--cached"}, "partial-stage");
  step.stdin_bytes = "patch";
  auto ran = run_fake(git, step, {{"GIT_AUTHOR_NAME", "x"}});
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().code, "VNT-OPERATION-0001");
  EXPECT_FALSE(git.started());
}

TEST(RunCommandStep, ARunnerErrorIsRecordedAsItsTextWithoutExitCode) {
  FakeGitBehaviour b;
  b.kill_self_signal = 9;
  FakeGit git(b);
  auto ran = run_fake(git, CommandStep::from_args({"status"}, "stage"));
  ASSERT_OK(ran);
  ASSERT_FALSE(ran->outcome);
  EXPECT_FALSE(ran->command.exit_code.has_value());
  EXPECT_FALSE(ran->command.stdout_summary.has_value());
  EXPECT_EQ(ran->command.stderr_summary, ran->outcome.error().fmt_display());
}

TEST(StepDeadline, RemoteAndLongTypesGetTheNetworkLimit) {
  for (OperationType type :
       {OperationType::Fetch, OperationType::Push, OperationType::ForcePush, OperationType::LfsFetch,
        OperationType::SubmoduleUpdate, OperationType::WorktreeCreate, OperationType::Maintenance,
        OperationType::RemoteBranchDelete})
    EXPECT_EQ(deadline_of(operation_traits(type).deadline), git::kNetworkDeadline)
        << json::enum_text(type);
  for (OperationType type :
       {OperationType::Commit, OperationType::Stage, OperationType::WorktreeRemove})
    EXPECT_EQ(deadline_of(operation_traits(type).deadline), git::kDefaultDeadline)
        << json::enum_text(type);
}

OperationRecord amend_of(std::optional<std::string> before_head) {
  OperationRecord op;
  op.type = OperationType::Amend;
  if (before_head) op.input_parameters["beforeHead"] = *before_head;
  return op;
}

TEST(AmendAuthorEnvironment, KeepsTheOriginalAuthorOfARealCommit) {
  GitRepo repo;
  const std::string head = repo.commit("base", "a.txt", "a\n");
  const git::GitContext ctx{"git", repo.root(), false};
  OperationRecord commit;
  auto none = amend_author_environment(ctx, commit);
  ASSERT_OK(none);
  EXPECT_TRUE(none->empty());
  auto env = amend_author_environment(ctx, amend_of(head));
  ASSERT_OK(env);
  ASSERT_EQ(env->size(), 3u);
  EXPECT_EQ((*env)[0].first, "GIT_AUTHOR_NAME");
  EXPECT_EQ((*env)[1].first, "GIT_AUTHOR_EMAIL");
  EXPECT_EQ((*env)[2].first, "GIT_AUTHOR_DATE");
  EXPECT_EQ((*env)[2].second,
            testing::trimmed(repo.git({"show", "-s", "--format=%aI", head})));
  auto missing = amend_author_environment(ctx, amend_of(std::nullopt));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "VNT-OPERATION-0002");
}

// Output Git prints only for a broken commit, from a script (printf writes the NUL bytes).
TEST(AmendAuthorEnvironment, ReadsGitsOutputStrictly) {
  struct Case {
    std::string printf_format;
    std::optional<std::string> date;  // none: fails with `detail`
    std::string detail;
  };
  const std::vector<Case> cases = {
      {"\\000\\0002024-01-02T03:04:05+00:00\\r\\n", "2024-01-02T03:04:05+00:00", ""},
      {"name\\000mail", std::nullopt, "author metadata"},
      {"name\\000mail\\000\\r\\n", std::nullopt, "author date"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printf_format);
    TempDir dir;
    const auto program = dir / "git";
    // The configuration guard hears Git's answer for a folder outside any repository.
    vnt::testing::write_file(program,
                             "#!/bin/sh\ncase \"$*\" in rev-parse*)\n"
                             "  echo 'fatal: not a git repository' >&2; exit 128;;\nesac\n"
                             "printf '" + c.printf_format + "'\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    auto env = amend_author_environment({program, dir.path(), false}, amend_of(kId40));
    if (c.date) {
      ASSERT_OK(env);
      EXPECT_EQ((*env)[0].second, "");
      EXPECT_EQ((*env)[1].second, "");
      EXPECT_EQ((*env)[2].second, *c.date);
    } else {
      ASSERT_FALSE(env);
      EXPECT_EQ(env.error().code, "VNT-OPERATION-0001");
      EXPECT_THAT(env.error().fmt_display() + env.error().what_happened,
                  ::testing::HasSubstr(c.detail));
    }
  }
}

}  // namespace
}  // namespace vnt::orchestrator::exec
