// The refusal of network work in repositories whose own configuration would run a program,
// and the read-only remote test, against real repositories served by a local git daemon.
#include <sys/stat.h>

#include <gmock/gmock.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "vantorel/testing/remote_daemon.h"
#include "vantorel/testing/scripted_git.h"
#include "vantorel/git-native-adapter/clone.h"
#include "vantorel/git-native-adapter/remote_failure.h"
#include "vantorel/git-native-adapter/remotes.h"
#include "vantorel/testing/scripted_git.h"
#include "vantorel/testing/testing.h"

namespace vnt::git {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using vnt::testing::RemoteDaemon;
using vnt::testing::GitRepo;
using vnt::testing::TempDir;

GitContext config_context(const GitRepo& repo) { return {"git", repo.root(), false}; }

std::string runs_program(std::string_view key) {
  return "\"" + std::string(key) +
         "\" is set in this repository's .git/config, which tells Git to execute a program while "
         "contacting a remote. A repository that arrived from a zip, a shared drive, or someone "
         "else's clone chose that value, not you.";
}

const std::string kExtHelper =
    "that remote uses the Git remote-helper transport \"ext::\", which runs a program of the "
    "repository's choosing";

// One daemon with one published repository for the whole suite.
class RemoteConfigTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    source_ = new GitRepo();
    source_->commit("first", "a.txt", "one\n");
    daemon_ = new RemoteDaemon();
    vnt::testing::publish_bare(*daemon_, *source_, "src.git");
  }
  static void TearDownTestSuite() {
    delete daemon_;
    delete source_;
  }

  // A repository on an unborn main whose "origin" is the served repository.
  static GitRepo local_clone() {
    GitRepo repo;
    repo.git({"remote", "add", "origin", daemon_->url("src.git")});
    return repo;
  }

  static GitRepo* source_;
  static RemoteDaemon* daemon_;
};

GitRepo* RemoteConfigTest::source_ = nullptr;
RemoteDaemon* RemoteConfigTest::daemon_ = nullptr;

TEST_F(RemoteConfigTest, UnsafeLocalConfigurationStopsEveryNetworkOperationBeforeContact) {
  struct Case {
    const char* name;
    std::function<void(const GitRepo&)> setup;
    const char* code;
    std::string what_happened;
  };
  auto set = [](std::string key, std::string value) {
    return [key, value](const GitRepo& r) { r.git({"config", "--local", key, value}); };
  };
  const Case cases[] = {
      {"ssh command, any case", set("Core.SSHCommand", "ssh -oProxyCommand=x"), "VNT-REMOTE-0413",
       runs_program("core.sshcommand")},
      {"askpass", set("core.askPass", "/tmp/x"), "VNT-REMOTE-0413", runs_program("core.askpass")},
      {"git proxy", set("core.gitProxy", "x"), "VNT-REMOTE-0413", runs_program("core.gitproxy")},
      {"credential helper", set("credential.helper", "!x"), "VNT-REMOTE-0413",
       runs_program("credential.helper")},
      {"url-scoped credential helper", set("credential.https://h.helper", "!x"), "VNT-REMOTE-0413",
       runs_program("credential.https://h.helper")},
      {"upload pack", set("remote.origin.uploadpack", "x"), "VNT-REMOTE-0413",
       runs_program("remote.origin.uploadpack")},
      {"receive pack of another remote", set("remote.upstream.receivepack", "x"),
       "VNT-REMOTE-0413", runs_program("remote.upstream.receivepack")},
      {"remote helper by vcs", set("remote.origin.vcs", "x"), "VNT-REMOTE-0413",
       runs_program("remote.origin.vcs")},
      {"alternate refs command", set("core.alternateRefsCommand", "x"), "VNT-REMOTE-0413",
       runs_program("core.alternaterefscommand")},
      {"rewrite to a remote helper", set("url.ext::x.insteadof", "y"), "VNT-OPERATION-0002",
       kExtHelper},
      {"included file",
       [](const GitRepo& r) {
         vnt::testing::write_file(r.root() / ".git" / "extra", "[core]\n\tsshCommand = x\n");
         r.git({"config", "--local", "include.path", "extra"});
       },
       "VNT-REMOTE-0413", runs_program("core.sshcommand")},
      {"conditionally included file",
       [](const GitRepo& r) {
         vnt::testing::write_file(r.root() / ".git" / "extra",
                                  "[url \"ext::x\"]\n\tpushInsteadOf = y\n");
         r.git({"config", "--local", "includeIf.gitdir:" + (r.root() / ".git").string() + ".path",
                "extra"});
       },
       "VNT-OPERATION-0002", kExtHelper},
      {"option in the remote URL",
       [](const GitRepo& r) {
         r.git({"remote", "set-url", "origin", "127.0.0.1:x --upload-pack=touch"});
       },
       "VNT-OPERATION-0002",
       "that remote's URL contains \"--upload-pack\", which names a program for Git to run"},
      {"helper as push URL",
       [](const GitRepo& r) { r.git({"config", "--local", "remote.origin.pushurl", "ext::x"}); },
       "VNT-OPERATION-0002", kExtHelper},
      {"upload pack in config.worktree",
       [](const GitRepo& r) {
         r.git({"config", "extensions.worktreeConfig", "true"});
         r.git({"config", "--worktree", "remote.origin.uploadpack", "x"});
       },
       "VNT-REMOTE-0413", runs_program("remote.origin.uploadpack")},
  };
  for (const auto& c : cases) {
    GitRepo repo = local_clone();
    c.setup(repo);
    const GitContext ctx = config_context(repo);

    auto checked = ops::read_remote_config(ctx, "origin");
    ASSERT_FALSE(checked) << c.name;
    EXPECT_EQ(checked.error().code, c.code) << c.name;
    EXPECT_EQ(checked.error().what_happened, c.what_happened) << c.name;

    auto tested = ops::test_remote(ctx, "origin");
    ASSERT_FALSE(tested) << c.name;
    EXPECT_EQ(tested.error().what_happened, c.what_happened) << c.name;

    auto fetched = ops::fetch(ctx, {});
    ASSERT_FALSE(fetched) << c.name;
    EXPECT_EQ(fetched.error().what_happened, c.what_happened) << c.name;
    EXPECT_FALSE(std::filesystem::exists(repo / ".git/refs/remotes")) << c.name;
  }
  EXPECT_EQ(daemon_->connection_count(), 0) << daemon_->log();

  // The daemon does log connections: a clean repository reaches it.
  GitRepo clean = local_clone();
  auto reached = ops::test_remote(config_context(clean), "origin");
  ASSERT_OK(reached);
  EXPECT_TRUE(reached->reachable);
  EXPECT_GE(daemon_->connection_count(), 1) << daemon_->log();
}

// A submodule's own configuration is never checked, so fetch does not reach into it even
// where the superproject asks Git to.
TEST(RemoteConfigSubmodules, FetchDoesNotRecurseIntoSubmodules) {
  TempDir tools;
  const std::filesystem::path marker = tools / "marker";
  const std::filesystem::path pack = tools / "upload-pack.sh";
  vnt::testing::write_file(pack, "#!/bin/sh\necho ran >> '" + marker.string() +
                                     "'\nexec git-upload-pack \"$@\"\n");
  ::chmod(pack.c_str(), 0755);
  GitRepo inner;
  inner.commit("first", "a.txt", "one\n");
  GitRepo upstream;
  upstream.commit("first", "top.txt", "top\n");
  upstream.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q",
                inner.root().string(), "sub"});
  upstream.commit_staged("add sub");
  GitRepo top;
  top.git({"remote", "add", "origin", upstream.root().string()});
  top.git({"fetch", "-q", "origin"});
  top.git({"reset", "-q", "--hard", "origin/main"});
  top.git({"-c", "protocol.file.allow=always", "submodule", "update", "-q", "--init"});
  top.git({"config", "fetch.recurseSubmodules", "true"});
  top.git({"config", "submodule.recurse", "true"});
  top.git({"config", "protocol.file.allow", "always"});
  GitRepo::adopt(top / "sub").git({"config", "remote.origin.uploadpack", pack.string()});
  // Plain Git does enter the submodule and runs its upload-pack.
  top.git({"fetch", "-q"});
  ASSERT_TRUE(std::filesystem::exists(marker));
  std::filesystem::remove(marker);

  auto fetched = ops::fetch(config_context(top), {});
  ASSERT_OK(fetched);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(RemoteConfigTest, HarmlessSettingsPass) {
  GitRepo repo = local_clone();
  repo.git({"config", "--local", "core.sshCommand", ""});
  repo.git({"config", "--local", "url.https://mirror/.insteadof", "https://origin/"});
  repo.git({"remote", "add", "plain", "127.0.0.1:x--upload-pack=y"});
  // The user's own settings are theirs to make.
  const std::filesystem::path global = std::filesystem::path(std::getenv("HOME")) / ".gitconfig";
  vnt::testing::write_file(global, "[core]\n\tsshCommand = ssh -v\n[credential \"https://h\"]\n"
                                   "\thelper = store\n");
  auto checked = ops::read_remote_config(config_context(repo), "origin");
  auto plain = ops::read_remote_config(config_context(repo), "plain");
  std::filesystem::remove(global);
  EXPECT_OK(checked);
  EXPECT_OK(plain);
}

TEST_F(RemoteConfigTest, WithoutANameTheRemoteGitWouldUseIsChecked) {
  // The current branch's remote.
  GitRepo tracking = local_clone();
  tracking.git({"remote", "add", "upstream", "ext::x"});
  tracking.git({"config", "branch.main.remote", "upstream"});
  auto refused = ops::read_remote_config(config_context(tracking), std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().what_happened, kExtHelper);

  // Else "origin".
  GitRepo fallback = local_clone();
  fallback.git({"remote", "set-url", "origin", "ext::x"});
  auto from_origin = ops::read_remote_config(config_context(fallback), std::nullopt);
  ASSERT_FALSE(from_origin);
  EXPECT_EQ(from_origin.error().what_happened, kExtHelper);

  // Detached HEAD and no origin: no remote is inspected.
  GitRepo detached;
  detached.commit("c", "a", "a");
  detached.git({"checkout", "-q", "--detach"});
  detached.git({"remote", "add", "other", "ext::x"});
  auto unchecked = ops::read_remote_config(config_context(detached), std::nullopt);
  EXPECT_OK(unchecked);

  // A given name must be usable.
  auto bad_name = ops::read_remote_config(config_context(detached), "-x");
  ASSERT_FALSE(bad_name);
  EXPECT_EQ(bad_name.error().what_happened, "that remote name is not usable");
}

// A lookup Git could not answer must not read as "no remote configured" or "no URL": falling
// back to "origin" would check a remote other than the one a fetch contacts.
TEST_F(RemoteConfigTest, AFailedLookupOfTheRemoteOrItsUrlsIsAnError) {
  const std::vector<std::string> lookups[] = {
      {"symbolic-ref", "--quiet", "--short", "HEAD"},
      {"config", "--get", "branch.main.remote"},
      {"remote", "get-url", "--", "origin"},
      {"remote", "get-url", "--push", "--", "origin"},
  };
  for (const auto& lookup : lookups) {
    const std::string name = lookup.front();
    vnt::testing::ScriptedAnswer broken;
    broken.args = lookup;
    broken.stderr_text = "fatal: bad config line 3 in file .git/config\n";
    broken.exit_code = 128;
    vnt::testing::ScriptedGit git({broken});
    GitRepo repo = local_clone();
    // A configuration that includes another is Git's to read at every lookup, never the
    // runs' kept reading: the failure reaches the lookup it is scripted for.
    repo.git({"config", "include.path", "unused.config"});
    auto checked = ops::read_remote_config({git.program(), repo.root(), false}, std::nullopt);
    ASSERT_FALSE(checked) << name;
    EXPECT_EQ(checked.error().code, "VNT-GIT-RUNTIME-0003") << name;
    EXPECT_THAT(checked.error().what_happened, HasSubstr("bad config line 3")) << name;
    EXPECT_THAT(git.calls(), ::testing::Contains(lookup)) << name;
  }
}

TEST_F(RemoteConfigTest, TestRemoteReadsTheDefaultBranch) {
  GitRepo repo = local_clone();
  auto check = ops::test_remote(config_context(repo), " origin ");
  ASSERT_OK(check);
  EXPECT_EQ(check->remote, "origin");
  EXPECT_TRUE(check->reachable);
  EXPECT_EQ(check->status, RemoteAccessStatus::Ok);
  EXPECT_EQ(check->message, "The remote accepted a read-only ref lookup.");
  EXPECT_EQ(check->default_branch, "refs/heads/main");
}

TEST_F(RemoteConfigTest, TestRemoteClassifiesWhatItCannotReach) {
  GitRepo repo = local_clone();
  repo.git({"remote", "add", "closed",
            "git://127.0.0.1:" + std::to_string(vnt::testing::closed_loopback_port()) + "/x.git"});
  auto closed = ops::test_remote(config_context(repo), "closed");
  ASSERT_OK(closed);
  EXPECT_FALSE(closed->reachable);
  EXPECT_EQ(closed->status, RemoteAccessStatus::HostUnreachable);
  EXPECT_EQ(closed->remote, "closed");
  EXPECT_FALSE(closed->default_branch);

  const int connections = daemon_->connection_count();
  auto missing = ops::test_remote(config_context(repo), "nowhere");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "VNT-OPERATION-0002");
  EXPECT_EQ(missing.error().what_happened,
            "the requested remote is not configured for this repository");
  EXPECT_EQ(daemon_->connection_count(), connections);
}

TEST_F(RemoteConfigTest, TestRemoteTakesOnlyGitsNoSuchRemoteForAMissingRemote) {
  vnt::testing::ScriptedAnswer broken;
  broken.args = {"remote", "get-url", "--", "origin"};
  broken.stderr_text = "fatal: bad config line 3 in file .git/config\n";
  broken.exit_code = 128;
  vnt::testing::ScriptedGit git({broken});
  GitRepo repo = local_clone();
  auto checked = ops::test_remote({git.program(), repo.root(), false}, "origin");
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().code, "VNT-GIT-RUNTIME-0003");
  EXPECT_THAT(checked.error().what_happened, HasSubstr("bad config line 3"));
}

TEST_F(RemoteConfigTest, TestRemoteClassifiesAFailedRunInsteadOfReturningIt) {
  GitRepo repo = local_clone();
  // The lookup overflows the output cap; its stderr would say something else entirely.
  vnt::testing::ScriptedAnswer overflow;
  overflow.args = {"ls-remote", "--symref", "origin", "HEAD"};
  overflow.stdout_zero_bytes = kOutputCap + 1;
  overflow.stderr_text = "fatal: Connection refused\n";
  vnt::testing::ScriptedGit git({overflow});
  GitContext ctx{git.program(), repo.root(), false};
  auto check = ops::test_remote(ctx, "origin");
  ASSERT_OK(check);
  EXPECT_FALSE(check->reachable);
  EXPECT_EQ(check->status, RemoteAccessStatus::Failed);
  EXPECT_THAT(git.calls(), ::testing::Contains(overflow.args));
}

}  // namespace
}  // namespace vnt::git
