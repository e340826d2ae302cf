#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli/cli.h"
#include "vantorel/git-native-adapter/repositoryless.h"
#include "vantorel/testing/scoped_env.h"
#include "vantorel/testing/testing.h"

namespace vnt::git {
namespace {

namespace fs = std::filesystem;
using ::vnt::testing::GitRepo;
using ::vnt::testing::ScopedEnv;

// The temporary folder inside a repository whose configuration speaks for someone else: a
// run made for no repository must find none, and leave nothing behind.
TEST(RepositorylessRuns, FindNoRepositoryWhereTheTemporaryFolderLiesInOne) {
  for (const std::string temporary : {"", "tmp/inner"}) {
    GitRepo planted;
    planted.git({"config", "user.name", "Planted Name"});
    const fs::path tmp = planted.root() / temporary;
    fs::create_directories(tmp);
    const ScopedEnv tmpdir("TMPDIR", tmp.c_str());

    fs::path folder;
    {
      auto runs = RepositorylessRuns::create("/usr/bin/git");
      ASSERT_TRUE(runs) << runs.error().fmt_display();
      folder = runs->context().working_dir;
      EXPECT_EQ(folder.parent_path(), fs::canonical(tmp)) << temporary;
      EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);

      auto found =
          run_git_unchecked_with_env(runs->context(), {"rev-parse", "--git-dir"}, runs->env());
      ASSERT_TRUE(found) << found.error().fmt_display();
      EXPECT_NE(found->exit_code, 0) << temporary << ": Git found " << found->stdout_bytes;
      auto name = run_git_unchecked_with_env(runs->context(), {"config", "user.name"},
                                             runs->env());
      ASSERT_TRUE(name) << name.error().fmt_display();
      EXPECT_NE(name->stdout_bytes, "Planted Name\n") << temporary;
    }
    EXPECT_FALSE(fs::exists(folder)) << temporary;
  }
}

}  // namespace
}  // namespace vnt::git
