// The harness itself: the real program starts on its own data folder, answers a call, refuses
// an unknown command as the page would see it, and logs events in order.
#include <gtest/gtest.h>

#include "bridge_session.h"

namespace vnt::bridge::testing {
namespace {

TEST(BridgeSessionTest, CallsReachTheCoreOnItsOwnDataFolder) {
  BridgeSession bridge;
  ASSERT_TRUE(bridge.started()) << bridge.failure();

  IpcAnswer ping = bridge.call("core_ping");
  EXPECT_TRUE(ping.ok) << ping.body;
  EXPECT_TRUE(ping.value.is_null()) << ping.body;
  EXPECT_TRUE(std::filesystem::exists(bridge.database()));

  IpcAnswer unknown = bridge.call("no_such_command");
  EXPECT_FALSE(unknown.ok);
  ASSERT_TRUE(unknown.value.is_string()) << unknown.body;
  EXPECT_EQ(unknown.value.as_string(), "Command no_such_command not found");
}

TEST(BridgeSessionTest, TheEventLogStartsEmptyAndReadsFromANumber) {
  BridgeSession bridge;
  ASSERT_TRUE(bridge.started()) << bridge.failure();
  auto all = bridge.events();
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].seq, i);
  EXPECT_TRUE(bridge.events(all.size()).empty());
}

}  // namespace
}  // namespace vnt::bridge::testing
