// The framework commands through the real bridge: the version, folder answers queued by the
// test, listening, and refusals outside the capability, as the window answers them.
#include <gtest/gtest.h>
#include <httplib.h>

#include "bridge_session.h"

namespace vnt::bridge::testing {
namespace {

int queue_dialog_answer(const BridgeSession& bridge, const std::string& body) {
  httplib::Client client(bridge.origin());
  httplib::Headers headers = {{"Authorization", "Bearer " + bridge.token()}};
  auto result = client.Post("/__vantorel/test/dialog", headers, body, "application/json");
  return result ? result->status : -1;
}

TEST(FrameworkBridgeTest, AnswersTheSixCommandsAsTheWindowDoes) {
  BridgeSession bridge;
  ASSERT_TRUE(bridge.started()) << bridge.failure();

  IpcAnswer version = bridge.call("plugin:app|version");
  ASSERT_TRUE(version.ok) << version.body;
  EXPECT_EQ(version.value, json::Value("0.1.18"));

  ASSERT_EQ(queue_dialog_answer(bridge, R"("/home/me/work")"), 200);
  ASSERT_EQ(queue_dialog_answer(bridge, "null"), 200);
  EXPECT_EQ(queue_dialog_answer(bridge, "5"), 400);
  const std::string open = R"({"options":{"title":"Add a repository","directory":true}})";
  IpcAnswer picked = bridge.call("plugin:dialog|open", open);
  EXPECT_EQ(picked.value, json::Value("/home/me/work")) << picked.body;
  IpcAnswer cancelled = bridge.call("plugin:dialog|open", open);
  EXPECT_TRUE(cancelled.ok && cancelled.value.is_null()) << cancelled.body;
  IpcAnswer nothing_queued = bridge.call("plugin:dialog|open", open);
  EXPECT_TRUE(nothing_queued.ok && nothing_queued.value.is_null()) << nothing_queued.body;

  IpcAnswer listened = bridge.call("plugin:event|listen", R"({"event":"app-menu","handler":1})");
  ASSERT_TRUE(listened.ok && listened.value.kind() == json::Value::Kind::Unsigned) << listened.body;
  EXPECT_TRUE(bridge.call("plugin:event|unlisten",
                          R"({"event":"app-menu","eventId":)" + listened.value.dump() + "}").ok);
  EXPECT_TRUE(bridge.call("plugin:window|start_dragging").ok);
  EXPECT_TRUE(bridge.call("plugin:window|toggle_maximize").ok);

  for (const char* refused : {"plugin:window|set_title", "plugin:shell|open"}) {
    IpcAnswer answer = bridge.call(refused);
    EXPECT_FALSE(answer.ok) << refused;
    EXPECT_EQ(answer.value, json::Value(std::string("Command ") + refused + " not allowed by ACL"));
  }
  IpcAnswer splash = bridge.call("plugin:app|version?label=splashscreen");
  EXPECT_FALSE(splash.ok) << splash.body;
  EXPECT_EQ(splash.value, json::Value("Command plugin:app|version not allowed by ACL"));
}

}  // namespace
}  // namespace vnt::bridge::testing
