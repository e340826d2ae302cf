// Which server and repository a remote points at: the URL read from Git, a GitLab installation
// path taken off, and an SSH alias resolved by ssh -G, here a script standing in for ssh (and
// once the real one).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "vantorel/app-core/providers.h"
#include "vantorel/testing/testing.h"

namespace vnt::core::providers {
namespace {

using ::vnt::testing::GitRepo;
using ::vnt::testing::TempDir;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class RemoteIdentityTest : public ::testing::Test {
 protected:
  RemoteIdentityTest() { repo_.commit("first", "a.txt", "a\n"); }

  git::GitContext context() const { return git::GitContext{"/usr/bin/git", repo_.root(), false}; }

  // An executable script standing in for ssh; every run appends its arguments to `calls_`.
  SshLookup fake_ssh(std::string_view body, std::chrono::nanoseconds deadline = std::chrono::seconds(5)) {
    const auto path = bin_ / "ssh";
    std::ofstream(path) << "#!/bin/sh\necho \"$*\" >> '" << calls_.string() << "'\n" << body;
    ::chmod(path.c_str(), 0755);
    return SshLookup{.locate = [path] { return std::optional<std::filesystem::path>(path); },
                     .deadline = deadline};
  }
  std::string calls() const { return read_file(calls_); }

  mapping::ParsedRemote parsed(std::string_view url) {
    auto remote = mapping::parse_remote_url(url);
    EXPECT_TRUE(remote) << url;
    return remote ? *remote : mapping::ParsedRemote{};
  }

  GitRepo repo_;
  TempDir dir_;
  std::filesystem::path bin_ = dir_.path();
  std::filesystem::path calls_ = dir_ / "calls";
};

TEST(SshConfigHostnameTest, OnlyTheFirstHostnameLineCountsAndMustBeAPlainName) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"user git\nhostname real.example\nport 22\n", "real.example"},
      {"hostname First.EXAMPLE\nhostname second.example\n", "first.example"},
      {"hostname  spaced.example \r\nport 22\r\n", "spaced.example"},
      {"hostname bad host\nhostname good.example\n", std::nullopt},
      {"hostname -oProxyCommand=x\n", std::nullopt},
      {"hostname a@b\n", std::nullopt},
      {"hostname \n", std::nullopt},
      {"hostname    \nhostname later.example\n", std::nullopt},
      {"HostName real.example\n", std::nullopt},
      {"hostnamereal.example\n", std::nullopt},
      {"user git\n", std::nullopt},
      {"", std::nullopt},
      {"hostname last.example", "last.example"},
  };
  for (const auto& [output, host] : cases) {
    EXPECT_EQ(parse_ssh_config_hostname(output), host) << output;
  }
}

TEST_F(RemoteIdentityTest, InstallationRootIsTakenOffHttpRemotesOfGitLabOnly) {
  pa::ProviderConnection gitlab;
  gitlab.kind = ProviderKind::Gitlab;
  gitlab.origin = "https://git.example/gitlab/";
  pa::ProviderConnection github = gitlab;
  github.kind = ProviderKind::Github;
  pa::ProviderConnection rootless = gitlab;
  rootless.origin = "https://git.example";
  struct Case {
    const char* url;
    const pa::ProviderConnection* connection;
    std::string namespace_;  // empty: refused
  };
  const Case cases[] = {
      {"https://git.example/gitlab/group/project.git", &gitlab, "group"},
      {"HTTP://git.example/gitlab/group/sub/project.git", &gitlab, "group/sub"},
      {"https://git.example/gitlab//project.git", &gitlab, ""},
      {"https://git.example/gitlabx/project.git", &gitlab, "gitlabx"},
      {"https://git.example/gitlab/project.git", &gitlab, "gitlab"},
      {"https://git.example/Gitlab/group/project.git", &gitlab, "Gitlab/group"},
      {"git@git.example:gitlab/group/project.git", &gitlab, "gitlab/group"},
      {"ssh://git@git.example/gitlab/group/project.git", &gitlab, "gitlab/group"},
      {"https://git.example/gitlab/group/project.git", &github, "gitlab/group"},
      {"https://git.example/gitlab/group/project.git", &rootless, "gitlab/group"},
  };
  for (const Case& c : cases) {
    auto stripped = strip_installation_root(*c.connection, c.url, parsed(c.url));
    if (c.namespace_.empty()) {
      ASSERT_FALSE(stripped) << c.url;
      EXPECT_EQ(stripped.error().what_happened,
                "the Git remote is missing a provider namespace below the installation root");
      continue;
    }
    ASSERT_OK(stripped) << c.url;
    EXPECT_EQ(stripped->namespace_, c.namespace_) << c.url;
    EXPECT_EQ(stripped->name, "project") << c.url;
  }
  pa::ProviderConnection broken = gitlab;
  broken.origin = "https://git.example/a?b";
  EXPECT_FALSE(strip_installation_root(broken, cases[0].url, parsed(cases[0].url)));
}

TEST_F(RemoteIdentityTest, RemoteUrlIsTrimmedAndRedactedAndAMissingRemoteIsNamed) {
  repo_.git({"remote", "add", "origin", "https://user:s3cret@git.example/o/r.git"});
  auto url = remote_url(context(), "origin");
  ASSERT_OK(url);
  EXPECT_EQ(*url, "https://git.example/o/r.git");

  auto missing = remote_url(context(), "upstream");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "VNT-OPERATION-0002");
  EXPECT_EQ(missing.error().what_happened, "repository has no remote named \"upstream\"");

  // A Git that cannot run is its own failure, never "no such remote".
  auto broken = remote_url(git::GitContext{"/nonexistent/git", repo_.root(), false}, "origin");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().what_happened.find("no remote named"), std::string::npos);
}

TEST_F(RemoteIdentityTest, AnSshAliasTakesTheFirstHostnameSshReports) {
  const SshLookup ssh = fake_ssh("printf 'user git\\nhostname GitHub.com\\nhostname second.example\\n'\n");
  repo_.git({"remote", "add", "origin", "git@work-alias:owner/repo.git"});
  const std::string url = "git@work-alias:owner/repo.git";
  auto resolved = resolve_ssh_host_alias(ssh, "127.0.0.1", url, parsed(url), context(), "origin");
  EXPECT_EQ(resolved.host, "github.com");
  EXPECT_EQ(resolved.provider, ProviderKind::Github);
  EXPECT_EQ(resolved.namespace_, "owner");
  EXPECT_EQ(resolved.port, std::nullopt);
  EXPECT_EQ(calls(), "-G -l git -- work-alias\n");
}

TEST_F(RemoteIdentityTest, SshStartsOnlyForASafeAliasOfAnSshRemoteOnAnotherHost) {
  const SshLookup ssh = fake_ssh("echo hostname real.example\n");
  struct Case {
    const char* name;
    std::string remote;  // configured as "origin"
    std::string host_override;  // the parsed host, when the URL cannot carry it
    std::string connection_host;
    std::string host;  // after resolution
    std::string call;  // what ssh was given; empty: never started
  };
  const Case cases[] = {
      {"scp-like", "git@alias:o/r.git", "", "127.0.0.1", "real.example", "-G -l git -- alias\n"},
      {"ssh scheme with a port", "ssh://git@alias:2222/o/r.git", "", "127.0.0.1", "real.example",
       "-G -l git -- alias\n"},
      {"user beginning with '-'", "ssh://-x@alias/o/r.git", "", "127.0.0.1", "real.example",
       "-G -- alias\n"},
      {"no user", "alias:o/r.git", "", "127.0.0.1", "real.example", "-G -- alias\n"},
      {"https", "https://alias/o/r.git", "", "127.0.0.1", "alias", ""},
      {"git scheme", "git://alias/o/r.git", "", "127.0.0.1", "alias", ""},
      {"the connection's own host", "git@127.0.0.1:o/r.git", "", "127.0.0.1", "127.0.0.1", ""},
      {"an option as alias", "git@alias:o/r.git", "-oProxyCommand=x", "127.0.0.1",
       "-oProxyCommand=x", ""},
      {"an alias with '@'", "git@alias:o/r.git", "a@b", "127.0.0.1", "a@b", ""},
      {"an alias with a space", "git@alias:o/r.git", "a b", "127.0.0.1", "a b", ""},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(calls_);
    repo_.git({"config", "remote.origin.url", c.remote});
    auto remote = parsed(c.remote);
    if (!c.host_override.empty()) remote.host = c.host_override;
    auto resolved = resolve_ssh_host_alias(ssh, c.connection_host, c.remote, remote, context(), "origin");
    EXPECT_EQ(resolved.host, c.host) << c.name;
    EXPECT_EQ(calls(), c.call) << c.name;
  }
  EXPECT_EQ(ssh_config_hostname(ssh, context(), "origin", "-oProxyCommand=x"), std::nullopt);
  EXPECT_EQ(calls(), "") << "an unsafe alias never starts ssh";
}

TEST_F(RemoteIdentityTest, NoTrustworthySshOrAFailingOneLeavesTheRemote) {
  repo_.git({"remote", "add", "origin", "git@alias:o/r.git"});
  const std::string url = "git@alias:o/r.git";
  const SshLookup none{.locate = [] { return std::optional<std::filesystem::path>(); }};
  EXPECT_EQ(resolve_ssh_host_alias(none, "127.0.0.1", url, parsed(url), context(), "origin").host,
            "alias");
  const SshLookup failing = fake_ssh("echo hostname real.example; exit 255\n");
  EXPECT_EQ(resolve_ssh_host_alias(failing, "127.0.0.1", url, parsed(url), context(), "origin").host,
            "alias");
  const SshLookup silent = fake_ssh("exit 0\n");
  EXPECT_EQ(ssh_config_hostname(silent, context(), "origin", "alias"), std::nullopt);
  const SshLookup missing{.locate = [this] {
    return std::optional<std::filesystem::path>(bin_ / "not-there");
  }};
  EXPECT_EQ(ssh_config_hostname(missing, context(), "origin", "alias"), std::nullopt);
}

// Gone, or a zombie left for whoever adopted it: either way nothing runs any more.
bool process_gone(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return true;
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z';
}

TEST_F(RemoteIdentityTest, AHangingSshIsKilledWithItsGroupAtTheDeadline) {
  const auto pids = dir_ / "pids";
  const SshLookup ssh = fake_ssh("sleep 30 &\necho $! > '" + pids.string() + "'\necho $$ >> '" +
                                     pids.string() + "'\nsleep 30\n",
                                 std::chrono::seconds(1));
  repo_.git({"remote", "add", "origin", "git@alias:o/r.git"});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ssh_config_hostname(ssh, context(), "origin", "alias"), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  std::istringstream listed(read_file(pids));
  std::vector<pid_t> started;
  for (pid_t pid; listed >> pid;) started.push_back(pid);
  ASSERT_EQ(started.size(), 2u) << "the script ran to its sleep";
  for (pid_t pid : started) {
    // The group's kill is delivered at once; adoption by init may take a moment longer.
    for (int i = 0; i < 200 && !process_gone(pid); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(process_gone(pid)) << pid;
  }
}

TEST_F(RemoteIdentityTest, TheRealSshResolvesAnUnconfiguredAliasToItself) {
  const SshLookup real;
  if (!real.locate()) GTEST_SKIP() << "no ssh at its fixed location";
  repo_.git({"remote", "add", "origin", "git@vantorel-unconfigured-alias:o/r.git"});
  EXPECT_EQ(ssh_config_hostname(real, context(), "origin", "vantorel-unconfigured-alias"),
            "vantorel-unconfigured-alias");
}

}  // namespace
}  // namespace vnt::core::providers
