// The session coordination lock across processes (this test program run again as a helper),
// within a process, without a lock file, with its bounded wait, and the order check.
#include <atomic>
#include <cstdlib>
#include <thread>

#include "session_fixture.h"
#include "vantorel/json/json.h"

namespace vnt::cloud::testing {
namespace {

namespace fs = std::filesystem;
using ::vnt::testing::eventually;

void touch(const fs::path& path) { ::vnt::testing::write_file(path, ""); }

// The helper's part, when this program was started as one (see `HelperProcess`): "hold" takes the
// lock, stores a sign-in of "u-helper", says "held", waits for "go", says "left" and lets go;
// "enter" says "waiting", takes the lock, and exits 0 only when "left" was said before it got
// in and the sign-in stored by the holder is the one it sees.
int run_helper(const std::string& role, const fs::path& folder) {
  auto opened = store::open_app_db(folder / "app.db");
  if (!opened) return 10;
  auto secrets = std::make_shared<credentials::MemoryCredentialAccess>();
  CloudSync cloud(*opened,
                  std::make_shared<broker::CredentialBroker>(
                      *opened, std::make_unique<broker::OsCredentialStore>(secrets)),
                  CloudEndpoint{}, nullptr);
  if (role == "hold") {
    auto guard = cloud.lock_session();
    if (!guard) return 11;
    auto grant = read_sign_in_grant(*json::parse(SessionTest::grant_body("u-helper")),
                                    "approved sign-in", kNow);
    if (!grant || !cloud.persist_sign_in_grant(*std::move(grant))) return 12;
    touch(folder / "held");
    if (!eventually([&] { return fs::exists(folder / "go"); })) return 13;
    touch(folder / "left");
    return 0;
  }
  if (role == "enter") {
    touch(folder / "waiting");
    auto guard = cloud.lock_session();
    if (!guard) return 21;
    if (!fs::exists(folder / "left")) return 22;
    auto account = cloud.cached_account_id();
    if (!account || *account != std::optional<std::string>("u-helper")) return 23;
    return 0;
  }
  return 30;
}

TEST(SessionLockHelper, RunsItsRoleWhenStartedAsAHelper) {
  const auto helper = helper_role();
  if (!helper) GTEST_SKIP() << "only a helper process runs this";
  end_helper(run_helper(helper->first, helper->second));
}

using SessionLockTest = SessionTest;

TEST_F(SessionLockTest, ASecondProcessEntersOnlyAfterTheFirstLeftAndSeesWhatItStored) {
  const fs::path folder = dir_.path();
  HelperProcess holder("SessionLockHelper.*", "hold", folder);
  ASSERT_TRUE(eventually([&] { return fs::exists(folder / "held"); }));
  HelperProcess waiter("SessionLockHelper.*", "enter", folder);
  ASSERT_TRUE(eventually([&] { return fs::exists(folder / "waiting"); }));
  touch(folder / "go");
  EXPECT_EQ(holder.exit_code(), 0);
  EXPECT_EQ(waiter.exit_code(), 0);
  // The file stays, never truncated or written.
  EXPECT_TRUE(fs::exists(folder / "cloud-session.lock"));
  EXPECT_EQ(fs::file_size(folder / "cloud-session.lock"), 0u);
}

TEST_F(SessionLockTest, AnotherProcessHoldingTheLockFailsTheWaitAfterItsBound) {
  const fs::path folder = dir_.path();
  HelperProcess holder("SessionLockHelper.*", "hold", folder);
  ASSERT_TRUE(eventually([&] { return fs::exists(folder / "held"); }));
  CloudSync bounded = make_cloud({.lock_file_wait = std::chrono::seconds(1)});
  auto refused = bounded.lock_session();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "VNT-STORE-0001");
  EXPECT_EQ(refused.error().what_happened,
            "cannot coordinate the desktop session with another app process: another app "
            "process has held the session lock for 1 second");
  // The process-wide lock was let go: this process can go on with its own work.
  touch(folder / "go");
  EXPECT_EQ(holder.exit_code(), 0);
  auto entered = bounded.lock_session();
  EXPECT_OK(entered);
}

TEST_F(SessionLockTest, EveryCloudServiceOfAProcessSharesOneLockAndAStoreWithoutAPathUsesNoFile) {
  CloudSync other = make_cloud({});
  std::atomic<bool> started{false};
  std::atomic<bool> released{false};
  std::atomic<bool> entered_after_release{false};
  std::optional<SessionLockGuard> held;
  {
    auto first = cloud().lock_session();
    ASSERT_OK(first);
    held.emplace(*std::move(first));
  }
  std::thread contender([&] {
    started = true;
    auto guard = other.lock_session();
    EXPECT_OK(guard);
    entered_after_release = released.load();
  });
  ASSERT_TRUE(eventually([&] { return started.load(); }));
  released = true;
  held.reset();
  contender.join();
  EXPECT_TRUE(entered_after_release.load());

  const fs::path lock = dir_.path() / "cloud-session.lock";
  fs::remove(lock);
  CloudSync pathless(store::AppStore{std::nullopt, store_.connection}, broker_, CloudEndpoint{},
                     nullptr);
  EXPECT_EQ(pathless.session_lock_path(), std::nullopt);
  auto guard = pathless.lock_session();
  ASSERT_OK(guard);
  EXPECT_FALSE(fs::exists(lock));
}

TEST_F(SessionLockTest, TakingTheLocksOutOfOrderEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        SessionHold second = cloud().lock_second();
        SessionHold first = cloud().lock_first();
      },
      "cloud session locks taken out of order");
  EXPECT_DEATH(
      {
        SessionHold first = cloud().lock_first();
        auto coordination = cloud().lock_session();
      },
      "cloud session locks taken out of order");
  // The order itself passes.
  auto coordination = cloud().lock_session();
  ASSERT_OK(coordination);
  SessionHold first = cloud().lock_first();
  SessionHold second = cloud().lock_second();
}

}  // namespace
}  // namespace vnt::cloud::testing
