#include <gtest/gtest.h>

#include "discovery_test_support.h"
#include "vantorel/repo-discovery/repo-discovery.h"

namespace vnt::discovery {
namespace {

using testing::kGit;
using vnt::testing::GitRepo;

TEST(ReadRemotes, OneEntryPerRemoteWithItsProtocolAndRedactedUrls) {
  GitRepo repo;
  repo.git({"remote", "add", "origin", "https://ana:s3cret@example.com/team/app.git"});
  repo.git({"remote", "set-url", "--push", "origin", "ssh://git@example.com/team/app.git"});
  repo.git({"remote", "add", "scp", "git@example.com:team/app.git"});
  repo.git({"remote", "add", "daemon", "git://example.com/team/app.git"});
  repo.git({"remote", "add", "local", "/srv/mirrors/app.git"});
  repo.git({"remote", "add", "fileurl", "file:///srv/mirrors/app.git"});
  repo.git({"remote", "add", "same", "https://example.com/same.git"});
  repo.git({"remote", "set-url", "--push", "same", "https://example.com/same.git"});

  const std::vector<RemoteInfo> remotes = open::read_remotes({kGit, repo.root()});

  struct Expected {
    const char* name;
    const char* url;
    std::optional<std::string> push_url;
    RemoteProtocol protocol;
  } expected[] = {
      // `git remote -v` lists remotes by name.
      {"daemon", "git://example.com/team/app.git", std::nullopt, RemoteProtocol::Ssh},
      {"fileurl", "file:///srv/mirrors/app.git", std::nullopt, RemoteProtocol::File},
      {"local", "/srv/mirrors/app.git", std::nullopt, RemoteProtocol::File},
      {"origin", "https://example.com/team/app.git", "ssh://example.com/team/app.git",
       RemoteProtocol::Https},
      {"same", "https://example.com/same.git", std::nullopt, RemoteProtocol::Https},
      {"scp", "git@example.com:team/app.git", std::nullopt, RemoteProtocol::Ssh},
  };
  ASSERT_EQ(remotes.size(), std::size(expected));
  for (std::size_t i = 0; i < remotes.size(); ++i) {
    const RemoteInfo& remote = remotes[i];
    const Expected& want = expected[i];
    EXPECT_EQ(remote.name, want.name);
    EXPECT_EQ(remote.url_redacted, want.url) << want.name;
    EXPECT_EQ(remote.push_url_redacted, want.push_url) << want.name;
    EXPECT_EQ(remote.protocol, want.protocol) << want.name;
    EXPECT_FALSE(remote.is_reachable) << want.name;
    EXPECT_EQ(remote.auth_state, RemoteAuthState::Untested) << want.name;
    EXPECT_FALSE(remote.default_branch || remote.last_access) << want.name;
  }

  auto opened = open::open_repository_folder(kGit, repo.root());
  ASSERT_OK(opened);
  EXPECT_EQ(opened->repository.remotes, remotes);
}

TEST(ReadRemotes, NoRemotesOrNoRepositoryGiveAnEmptyList) {
  GitRepo repo;
  EXPECT_TRUE(open::read_remotes({kGit, repo.root()}).empty());
  vnt::testing::TempDir plain;
  EXPECT_TRUE(open::read_remotes({kGit, plain.path()}).empty());
  EXPECT_TRUE(open::read_remotes({"/nonexistent/git", repo.root()}).empty());
}

}  // namespace
}  // namespace vnt::discovery
