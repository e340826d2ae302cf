// The harness itself: the real program starts on its own data folder, answers a call, refuses
// an unknown command as the page would see it, lists the commands it serves, and logs events
// in order, and raises an event for a scenario only behind the token.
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

TEST(BridgeSessionTest, AnEventIsRaisedForTheMainWindowOnlyBehindTheToken) {
  BridgeSession bridge;
  ASSERT_TRUE(bridge.started()) << bridge.failure();
  httplib::Client client(bridge.origin());
  const std::string body = R"({"event":"app-menu","payload":"about"})";
  auto menu_events = [&] {
    std::vector<LoggedEvent> out;
    for (auto& event : bridge.events())
      if (event.event == "app-menu") out.push_back(event);
    return out;
  };
  auto refused = client.Post("/__vantorel/test/emit", body, "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  EXPECT_TRUE(menu_events().empty());

  const httplib::Headers token{{"Authorization", "Bearer " + bridge.token()}};
  auto malformed = client.Post("/__vantorel/test/emit", token, R"({"payload":1})", "application/json");
  ASSERT_TRUE(malformed);
  EXPECT_EQ(malformed->status, 400);
  auto sent = client.Post("/__vantorel/test/emit", token, body, "application/json");
  ASSERT_TRUE(sent);
  ASSERT_EQ(sent->status, 200) << sent->body;
  auto events = menu_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "app-menu");
  EXPECT_EQ(events[0].target, "main");
  EXPECT_EQ(events[0].payload.as_string(), "about");
}

}  // namespace
}  // namespace vnt::bridge::testing
