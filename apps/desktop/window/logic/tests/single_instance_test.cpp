/*
 * Tests that one process at a time holds the claim on a folder. claim_single_instance returns a
 * non-null primary to the holder, while a later claim gets a null primary after the holder's
 * callback has run. The other tests cover the folder's permissions and where its path comes from.
 */
#include "vantorel/window/single_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>

#include "vantorel/testing/scoped_env.h"
#include "vantorel/testing/testing.h"

namespace vnt::window {
namespace {

TEST(WindowSingleInstanceTest, LaterStartsHandOverToTheFirst) {
  testing::TempDir dir;
  const auto folder = dir.path() / "dev.vantorel.app";
  std::atomic<int> handed{0};
  auto first = claim_single_instance(folder, [&] { handed.fetch_add(1); });
  ASSERT_TRUE(first.has_value()) << first.error();
  ASSERT_NE(first->primary, nullptr);
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // The mask keeps the permission bits alone. The claim created the folder itself, open to its
  // owner and nobody else.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  for (int i = 1; i <= 2; ++i) {
    auto later = claim_single_instance(folder, [] { ADD_FAILURE() << "a later start listened"; });
    ASSERT_TRUE(later.has_value()) << later.error();
    EXPECT_EQ(later->primary, nullptr);
    EXPECT_EQ(handed.load(), i);  // answered only after the running one was told
  }

  // Once the first ends, the next start is the running one, over the stale socket.
  first->primary.reset();
  auto next = claim_single_instance(folder, [] {});
  ASSERT_TRUE(next.has_value()) << next.error();
  EXPECT_NE(next->primary, nullptr);
}

TEST(WindowSingleInstanceTest, RefusesAFolderOpenToOthers) {
  testing::TempDir dir;
  const auto folder = dir.path() / "open";
  ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
  // mkdir filters its mode through the umask, so 022 would leave 0755. chmod sets the full 0777
  // whatever the umask is.
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  auto claim = claim_single_instance(folder, [] {});
  ASSERT_FALSE(claim.has_value());
  EXPECT_NE(claim.error().find("is not a private folder of this user"), std::string::npos)
      << claim.error();
}

TEST(WindowSingleInstanceTest, FolderComesFromTheRuntimeDirectory) {
  {
    testing::ScopedEnv env("XDG_RUNTIME_DIR", "/run/user/4242");
    EXPECT_EQ(single_instance_folder(), "/run/user/4242/dev.vantorel.app");
  }
  // A relative value is not used, and the folder then lies directly under /tmp.
  testing::ScopedEnv env("XDG_RUNTIME_DIR", "relative");
  EXPECT_EQ(single_instance_folder().parent_path(), "/tmp");
}

}  // namespace
}  // namespace vnt::window
