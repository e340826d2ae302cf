// No read, status, fetch, remote test or clone starts a program that the repository's own
// configuration names, whichever key of the pinned table names it and wherever the
// repository keeps its hooks; a signing run starts the user's program, never the
// repository's.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "status_test_support.h"
#include "cli/cli.h"
#include "vantorel/git-native-adapter/clone.h"
#include "vantorel/git-native-adapter/commit.h"
#include "vantorel/git-native-adapter/diff.h"
#include "vantorel/git-native-adapter/log.h"
#include "vantorel/git-native-adapter/remote_failure.h"
#include "vantorel/git-native-adapter/status.h"
#include "vantorel/testing/hostile_repository.h"
#include "vantorel/testing/scoped_env.h"

namespace vnt::git {
namespace {

namespace fs = std::filesystem;
using status_testing::context_for;
using vnt::testing::HostileRepository;
using HooksAt = HostileRepository::HooksAt;

std::vector<std::string> every_pinned_key() {
  std::vector<std::string> keys;
  for (const PinnedKey& key : pinned_keys()) keys.emplace_back(key.key);
  return keys;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += " " + name;
  return text;
}

// A private HOME with the user's identity, so that no configuration of the machine's user
// takes part.
class RepositoryPrograms : public ::testing::Test {
 protected:
  void SetUp() override { user_config(); }
  // The user's global configuration: an identity and `more`.
  void user_config(const std::string& more = "") {
    vnt::testing::write_file(home_.path() / ".gitconfig",
                             "[user]\n\tname = T\n\temail = t@example.com\n" + more);
  }
  vnt::testing::TempDir home_;
  vnt::testing::ScopedHome scoped_home_{home_.path()};
  vnt::testing::ScopedEnv local_sources_{"VANTOREL_ALLOW_LOCAL_CLONE_SOURCE", "1"};
};

// The table against the fixture: under plain Git every key of it starts its program, so the
// tests below would see a marker for any key the runner failed to pin.
TEST_F(RepositoryPrograms, EveryPinnedKeyOfTheHostileRepositoryStartsItsProgramUnderPlainGit) {
  HostileRepository hostile(every_pinned_key(), HooksAt::LocalConfig);
  const vnt::testing::GitRepo& git = hostile.repo();
  auto run = [&](std::vector<std::string> args) { git.git_result(args); };
  // The failing filter process would stop most runs early; they switch it off.
  auto without_process = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"-c", "filter.hostile.process="});
    run(std::move(args));
  };
  run({"status"});
  without_process({"diff"});
  without_process({"diff", "HEAD~1", "HEAD"});
  without_process({"log", "-p"});
  run({"fetch", "-q"});
  // Two sides that change a.txt differently, merged without a working tree.
  without_process({"commit", "-q", "-a", "-m", "ours"});
  without_process({"checkout", "-q", "-b", "theirs", "HEAD~1"});
  without_process({"commit", "-q", "--allow-empty", "-m", "empty"});
  hostile.repo().write("a.txt", "three\n");
  without_process({"commit", "-q", "-a", "-m", "theirs"});
  without_process({"merge-tree", "--write-tree", "main", "theirs"});
  for (const char* format : {"openpgp", "ssh", "x509"})
    run({"-c", std::string("gpg.format=") + format, "commit-tree", "-S", "-m", "x",
         "HEAD^{tree}"});
  run({"-c", "gpg.format=ssh", "-c", "user.signingKey=key::ssh-ed25519 AAAA", "commit-tree",
       "-S", "-m", "x", "HEAD^{tree}"});
  // gpg.openpgp.program shadows gpg.program, which Git reads as the same setting.
  run({"config", "--unset", "gpg.openpgp.program"});
  run({"commit-tree", "-S", "-m", "x", "HEAD^{tree}"});
  // A process filter, even an empty one, stands in for clean and smudge.
  run({"config", "--unset", "filter.hostile.process"});
  hostile.repo().write("a.txt", "four\n");
  run({"diff", "--quiet"});
  run({"checkout", "--", "a.txt"});

  const std::vector<std::string> markers = hostile.markers();
  for (const PinnedKey& key : pinned_keys()) {
    if (key.pin == ProgramPin::Pinned) continue;  // the hooks, below
    EXPECT_THAT(markers, ::testing::Contains(vnt::testing::hostile_key(std::string(key.key))))
        << "seen:" << joined(markers);
  }
  for (const char* hook : {"hook.post-index-change", "hook.reference-transaction",
                           "hook.pre-auto-gc"})
    EXPECT_THAT(markers, ::testing::Contains(hook)) << "seen:" << joined(markers);
}

const char* hooks_place(HooksAt hooks) {
  switch (hooks) {
    case HooksAt::GitHooks: return ".git/hooks";
    case HooksAt::LocalConfig: return "core.hooksPath of the local config";
    case HooksAt::WorktreeConfig: return "core.hooksPath of config.worktree";
    case HooksAt::Include: return "core.hooksPath of an included file";
  }
  return "";
}

struct ProgramRead {
  const char* name;
  std::function<Result<void>(const GitContext&, const HostileRepository&)> run;
};

Result<void> as_void(auto result) {
  if (!result) return result.error();
  return {};
}

const std::vector<ProgramRead>& reads() {
  static const std::vector<ProgramRead> table = {
      {"status", [](const GitContext& ctx, const HostileRepository&) {
         return as_void(ops::repository_status(ctx));
       }},
      {"diff", [](const GitContext& ctx, const HostileRepository&) {
         return as_void(ops::file_diff_default(ctx, "a.txt", false));
       }},
      {"log", [](const GitContext& ctx, const HostileRepository&) -> Result<void> {
         VNT_TRY(auto log, ops::commit_log(ctx, 0, 0));
         return as_void(ops::show_commit(ctx, log.back().oid));
       }},
      {"fetch", [](const GitContext& ctx, const HostileRepository&) {
         return ops::fetch(ctx, {});
       }},
      {"remote test", [](const GitContext& ctx, const HostileRepository&) {
         return as_void(ops::test_remote(ctx, "origin"));
       }},
      {"clone", [](const GitContext&, const HostileRepository& hostile) {
         const GitContext in_scratch = context_for(hostile.scratch());
         return ops::clone(in_scratch, hostile.root().string(), "copy", CloneOptions{}, nullptr,
                           {});
       }},
  };
  return table;
}

TEST_F(RepositoryPrograms, NoReadStartsAProgramOfTheRepositoryWhereverItKeepsItsHooks) {
  for (HooksAt hooks :
       {HooksAt::GitHooks, HooksAt::LocalConfig, HooksAt::WorktreeConfig, HooksAt::Include}) {
    HostileRepository hostile(every_pinned_key(), hooks);
    // The user's templates give a clone hooks of its own; a clone runs none of them either.
    const fs::path template_hook = home_.path() / "templates" / "hooks" / "post-checkout";
    fs::create_directories(template_hook.parent_path());
    vnt::testing::write_file(template_hook,
                             "#!/bin/sh\nexec " + hostile.program_for("template.post-checkout") +
                                 "\n");
    fs::permissions(template_hook, fs::perms::owner_all);
    user_config("[init]\n\ttemplateDir = " + (home_.path() / "templates").string() + "\n");
    const GitContext ctx = context_for(hostile.root());
    for (const ProgramRead& read : reads()) {
      SCOPED_TRACE(std::string(read.name) + ", hooks in " + hooks_place(hooks));
      // The repository was not changed in between: each read meets the same hostile state.
      const Result<void> ran = read.run(ctx, hostile);
      EXPECT_OK(ran);
      EXPECT_THAT(hostile.markers(), ::testing::IsEmpty());
      hostile.clear_markers();
    }
    // The next fixture's own clone must not meet the template.
    user_config();
  }
}

TEST_F(RepositoryPrograms, ASignedCommitStartsTheUsersOwnProgramNeverTheRepositorys) {
  HostileRepository hostile(every_pinned_key());
  user_config("[gpg]\n\tprogram = " + hostile.program_for("user.gpg") + "\n");
  const GitContext ctx = context_for(hostile.root());
  RunOptions signing;
  signing.allow_nonzero_exit = true;
  signing.pin_signature_programs = true;
  for (const char* format : {"openpgp", "ssh", "x509"}) {
    SCOPED_TRACE(format);
    auto ran = run_git(ctx,
                       {"-c", std::string("gpg.format=") + format, "commit-tree", "-S", "-m",
                        "signed", "HEAD^{tree}"},
                       signing);
    ASSERT_OK(ran);
    EXPECT_NE(ran->exit_code, 0) << "no program here can sign";
    const std::vector<std::string> expected =
        format == std::string("openpgp") ? std::vector<std::string>{"user.gpg"}
                                         : std::vector<std::string>{};
    EXPECT_EQ(hostile.markers(), expected);
    hostile.clear_markers();
  }
}

}  // namespace
}  // namespace vnt::git
