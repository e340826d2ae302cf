/*
 * Tests FrameworkCommands against a fake host that records calls and gives prepared answers, with
 * the capability and version taken from the generated context. The call() helper parses JSON
 * arguments, sends one invocation and returns the reply, which works because the fake answers
 * before handle() returns. One test covers the replies and refusals per window, the other the
 * listener table and refused arguments.
 */
#include "vantorel/window/framework_commands.h"

#include <gtest/gtest.h>

#include <deque>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/json/json.h"

namespace vnt::window {
namespace {

class WindowFrameworkHost final : public FrameworkHost {
 public:
  // Answers for pick_folder(), used from the front. A test must queue one for each dialog it
  // opens, as front() on an empty deque is undefined.
  std::deque<std::optional<std::string>> folders;
  std::vector<std::string> calls;

  void pick_folder(std::string_view label, std::optional<std::string> title,
                   std::function<void(std::optional<std::string>)> done) override {
    calls.push_back("pick " + std::string(label) + " " + title.value_or("(none)"));
    auto answer = folders.front();
    folders.pop_front();
    // Answering inside the call means the reply is there as soon as handle() returns.
    done(answer);
  }
  std::optional<std::string> start_dragging(std::string_view label) override {
    calls.push_back("drag " + std::string(label));
    return std::nullopt;
  }
  std::optional<std::string> toggle_maximize(std::string_view label) override {
    calls.push_back("maximize " + std::string(label));
    // Always fails, so the failure reply is covered here and the success reply by
    // start_dragging().
    return std::string("no window");
  }
};

shell::CommandReply call(FrameworkCommands& commands, std::string_view label,
                         std::string_view command, std::string_view arguments = "{}") {
  shell::CommandInvocation invocation;
  invocation.command = std::string(command);
  auto parsed = json::parse(arguments);
  EXPECT_TRUE(parsed.has_value()) << arguments;
  invocation.arguments = std::move(parsed).value();
  // Shared with the reply callback. If no answer came, the helper would return a default reply.
  auto out = std::make_shared<shell::CommandReply>();
  invocation.reply = shell::ReplyChannel(invocation.command, [out](shell::CommandReply r) { *out = r; });
  commands.handle(label, std::move(invocation));
  return *out;
}

FrameworkCommands commands_of(FrameworkHost& host) {
  // Static, so the empty table outlives the contexts built on it.
  static const context::AssetTable no_assets({}, {}, {}, {});
  const context::ApplicationContext app = context::generated_context(no_assets);
  return FrameworkCommands(host, app.capability, app.identity.version);
}

TEST(WindowFrameworkCommandsTest, SixCommandsAnswerInMainOnly) {
  WindowFrameworkHost host;
  // One answer for each of the two dialogs below: a chosen folder, then none, as when the user
  // cancels.
  host.folders = {std::string("/home/me/work"), std::nullopt};
  FrameworkCommands commands = commands_of(host);

  // Replies carry JSON text, which is why the version is expected with its quotes.
  EXPECT_EQ(call(commands, "main", "plugin:app|version"), shell::CommandReply::success("\"0.1.18\""));
  EXPECT_EQ(call(commands, "main", "plugin:dialog|open", R"({"options":{"title":"Add","directory":true}})"),
            shell::CommandReply::success("\"/home/me/work\""));
  // The default arguments {} have no `options`, so the host records "(none)" as the title, and the
  // missing folder becomes null.
  EXPECT_EQ(call(commands, "main", "plugin:dialog|open"), shell::CommandReply::success("null"));
  EXPECT_EQ(call(commands, "main", "plugin:window|start_dragging"), shell::CommandReply::success("null"));
  EXPECT_EQ(call(commands, "main", "plugin:window|toggle_maximize"),
            shell::CommandReply::failure_text("no window"));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"pick main Add", "pick main (none)", "drag main",
                                                  "maximize main"}));

  // The first two are commands that main may use, asked for by the splash window. The last two
  // come from main itself, and "versions" shows that a name must match in full and not just at its
  // start.
  const char* refused[][2] = {{"splashscreen", "plugin:app|version"},
                              {"splashscreen", "plugin:event|listen"},
                              {"main", "plugin:window|set_title"},
                              {"main", "plugin:app|versions"}};
  for (auto& [label, command] : refused)
    EXPECT_EQ(call(commands, label, command, R"({"event":"x"})"),
              shell::CommandReply::failure_text(std::string("Command ") + command + " not allowed by ACL"))
        << label << " " << command;
  // Still the four calls from above, so no refused command reached the host.
  EXPECT_EQ(host.calls.size(), 4u);
}

TEST(WindowFrameworkCommandsTest, ListenAndUnlistenTrackTheWindowsListeners) {
  WindowFrameworkHost host;
  FrameworkCommands commands = commands_of(host);
  auto first = call(commands, "main", "plugin:event|listen", R"({"event":"app-menu","handler":3})");
  auto second = call(commands, "main", "plugin:event|listen", R"({"event":"app-menu","handler":4})");
  ASSERT_TRUE(first.ok && second.ok);
  // The same window and event still get a separate id for each listen call.
  EXPECT_NE(first.json, second.json);
  EXPECT_TRUE(commands.listens("main", "app-menu"));
  // The table key joins label and event, so neither another window nor another event counts as
  // listening.
  EXPECT_FALSE(commands.listens("splashscreen", "app-menu"));
  EXPECT_FALSE(commands.listens("main", "notification"));

  // The reply to listen is a bare number, so pasted into the arguments it parses as the unsigned
  // id that unlisten requires.
  EXPECT_EQ(call(commands, "main", "plugin:event|unlisten", R"({"event":"app-menu","eventId":)" + first.json + "}"),
            shell::CommandReply::success("null"));
  // One of two ids is gone and the other keeps the event listened to; only the second removal ends
  // it.
  EXPECT_TRUE(commands.listens("main", "app-menu"));
  (void)call(commands, "main", "plugin:event|unlisten", R"({"event":"app-menu","eventId":)" + second.json + "}");
  EXPECT_FALSE(commands.listens("main", "app-menu"));

  // A number is no event name, so the call is refused, and the message must name the argument at
  // fault.
  auto bad = call(commands, "main", "plugin:event|listen", R"({"event":5})");
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.json.find("`event`"), std::string::npos) << bad.json;
  // The quoted "1" is a string and not an unsigned number. Nobody listens to "a", yet the result
  // is an error and not null, because the id is checked before the table is searched.
  auto bad_id = call(commands, "main", "plugin:event|unlisten", R"({"event":"a","eventId":"1"})");
  EXPECT_FALSE(bad_id.ok);
  // A refused argument is a rejected input's envelope, as every command answers one.
  EXPECT_EQ(bad_id.json,
            shell::CommandErrorEnvelope::to_value(
                invalid_request_error("invalid args `eventId` for command `plugin:event|unlisten`: "
                                      "expected an unsigned integer"))
                .dump());
}

}  // namespace
}  // namespace vnt::window
