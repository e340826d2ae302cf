// The harness itself: the real program starts on its own data folder, answers a call, refuses
// an unknown command as the page would see it, lists the commands it serves, and logs events
// in order.
#include <gtest/gtest.h>
#include <httplib.h>

#include <set>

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

TEST(BridgeSessionTest, TheServedCommandsAreListedOnceEachBehindTheToken) {
  BridgeSession bridge;
  ASSERT_TRUE(bridge.started()) << bridge.failure();
  httplib::Client client(bridge.origin());
  auto refused = client.Get("/__vantorel/test/commands");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);

  auto listed = client.Get("/__vantorel/test/commands",
                           httplib::Headers{{"Authorization", "Bearer " + bridge.token()}});
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->status, 200);
  auto names = json::parse(listed->body);
  ASSERT_TRUE(names && names->is_array()) << listed->body;
  std::set<std::string> seen;
  for (const json::Value& name : names->as_array()) {
    ASSERT_TRUE(name.is_string()) << listed->body;
    EXPECT_TRUE(seen.insert(name.as_string()).second) << name.as_string();
  }
  EXPECT_TRUE(seen.contains("core_ping") && seen.contains("operation_plan")) << listed->body;
  EXPECT_FALSE(seen.contains("no_such_command"));
}

}  // namespace
}  // namespace vnt::bridge::testing
