// The dispatcher over a real core: exact names, in-place and task rows, the failure texts of
// a call, and one answer for every accepted call.
#include <gtest/gtest.h>

#include <iostream>
#include <atomic>
#include <future>
#include <latch>
#include <set>

#include "shell_fixture.h"
#include "vantorel/log/log.h"
#include "vantorel/testing/scoped_env.h"

namespace vnt::shell {
namespace {

using testing::call;
using testing::parsed;
using testing::RecordingEmitter;
using testing::ReplyBox;

using DispatchTest = testing::ShellTest;

TEST(CommandTable, NamesEveryCommandOnceInItsShape) {
  const auto& table = command_table();
  EXPECT_EQ(table.size(), 177u);
  std::set<std::string_view> names;
  std::size_t in_place = 0;
  for (const CommandRow& row : table) {
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    EXPECT_GE(row.name.size(), 9u) << row.name;
    EXPECT_LE(row.name.size(), 35u) << row.name;
    for (char c : row.name) EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '_') << row.name;
    if (row.runs == RunsIn::place) ++in_place;
  }
  EXPECT_EQ(in_place, 4u);
  // Informational: which entry points still join with their components.
  auto missing = commands_without_entry_point();
  std::cout << missing.size() << " commands without an entry point yet:";
  for (auto name : missing) std::cout << ' ' << name;
  std::cout << '\n';
}

TEST(Dispatch, FailuresBeforeTheStateIsManaged) {
  auto state = std::make_shared<ShellState>();
  auto pool = std::make_shared<tasks::TaskPool>();
  Dispatcher dispatcher(state, pool);
  struct Case {
    const char* command;
    std::string text;
  };
  const Case cases[] = {
      {"core_ping", state_not_managed("core", "core_ping")},
      {"launch_ready", state_not_managed("clock", "launch_ready")},
      {"update_status", state_not_managed("state", "update_status")},
      {"settings_get", state_not_managed("state", "settings_get")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(dispatcher, c.command), CommandReply::failure_text(c.text)) << c.command;
  }
  EXPECT_EQ(state_not_managed("core", "core_ping"),
            "state not managed for field `core` on command `core_ping`. You must call "
            "`.manage()` before using this command");
  EXPECT_EQ(call(dispatcher, "cloud_device_name").ok, true);
}

TEST_F(DispatchTest, UnknownNamesAreLeftToTheFramework) {
  const char* names[] = {"Repository_fetch", "repository_fetch ", "agent_session_list",
                         "telemetry_set_enabled", "core", "plugin:dialog|open"};
  for (const char* name : names) {
    ReplyBox box;
    CommandInvocation invocation = testing::invocation(name, box);
    EXPECT_FALSE(shell_.dispatcher->dispatch_command(invocation)) << name;
    EXPECT_EQ(box.count(), 0u) << name;
    shell_.dispatcher->invoke(std::move(invocation));
    EXPECT_EQ(box.wait(), CommandReply::failure_text(std::string("Command ") + name + " not found"))
        << name;
    EXPECT_EQ(box.count(), 1u) << name;
  }
}

TEST_F(DispatchTest, ShellCommandsAnswerInPlace) {
  EXPECT_EQ(call(*shell_.dispatcher, "core_ping"), CommandReply::success("null"));
  EXPECT_EQ(call(*shell_.dispatcher, "update_status"), CommandReply::success("null"));
  CommandReply launched = call(*shell_.dispatcher, "launch_ready");
  ASSERT_TRUE(launched.ok) << launched.json;
  EXPECT_TRUE(parsed(launched.json).is_number()) << launched.json;
  CommandReply device = call(*shell_.dispatcher, "cloud_device_name");
  ASSERT_TRUE(device.ok);
  EXPECT_TRUE(parsed(device.json).is_string()) << device.json;

  // In place means answered before dispatch_command returns.
  ReplyBox box;
  CommandInvocation ping = testing::invocation("core_ping", box);
  EXPECT_TRUE(shell_.dispatcher->dispatch_command(ping));
  EXPECT_EQ(box.count(), 1u);
}

TEST_F(DispatchTest, TaskCommandsAnswerValuesEnvelopesAndArgumentErrors) {
  CommandReply settings = call(*shell_.dispatcher, "settings_get");
  ASSERT_TRUE(settings.ok) << settings.json;
  EXPECT_TRUE(parsed(settings.json).is_array());

  struct Case {
    const char* name;
    std::string arguments;
    CommandReply reply;
  };
  const Case cases[] = {
      {"missing key", "{}",
       testing::argument_refused("invalid args `patch` for command `settings_write`: command "
                                 "settings_write missing required key patch")},
      {"wrong kind", R"({"patch":5})",
       testing::argument_refused("invalid args `patch` for command `settings_write`: invalid "
                                 "type: integer `5`, expected a sequence")},
      {"stored", R"({"patch":[{"groupId":"appearance","key":"uiScale","value":"120"}]})",
       CommandReply::success("null")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(*shell_.dispatcher, "settings_write", parsed(c.arguments)), c.reply) << c.name;
  }

  // A refusal of the core comes back as the envelope, keys in byte order.
  CommandReply refused = call(*shell_.dispatcher, "settings_write",
                              parsed(R"({"patch":[{"groupId":"appearance","key":"uiScale",)"
                                     R"("value":"7"}]})"));
  ASSERT_FALSE(refused.ok);
  EXPECT_TRUE(refused.json.starts_with(R"({"code":"VNT-OPERATION-0002","recommendedAction":)"))
      << refused.json;

  ReplyBox raw;
  shell_.dispatcher->invoke(testing::invocation("settings_write", raw, std::nullopt));
  EXPECT_EQ(raw.wait(),
            testing::argument_refused("invalid args `patch` for command `settings_write`: "
                                      "command settings_write expected a value for key patch "
                                      "but the IPC call used a bytes payload"));

  EXPECT_EQ(call(*shell_.dispatcher, "permission_settings_open", parsed(R"({"target":"x"})")),
            CommandReply::failure_text("macOS permission recovery is only available on macOS"));
}

TEST_F(DispatchTest, EveryAcceptedCallIsAnsweredOnce) {
  // A channel that is dropped unanswered still answers, naming the command.
  ReplyBox dropped;
  { ReplyChannel channel = dropped.channel("settings_get"); }
  EXPECT_EQ(dropped.wait(),
            CommandReply::failure_text("the command `settings_get` ended without answering"));

  // Answering twice keeps the first answer.
  ReplyBox twice;
  ReplyChannel channel = twice.channel("core_ping");
  channel.answer(CommandReply::success("null"));
  channel.answer(CommandReply::success("1"));
  EXPECT_EQ(twice.count(), 1u);

  // A pool that refuses the task still answers the call.
  shell_.pool->shutdown();
  ReplyBox refused;
  CommandInvocation late = testing::invocation("settings_get", refused);
  EXPECT_TRUE(shell_.dispatcher->dispatch_command(late));
  EXPECT_EQ(refused.wait(),
            CommandReply::failure_text("the command `settings_get` ended without answering"));
  EXPECT_EQ(refused.count(), 1u);
}

TEST_F(DispatchTest, BlockedTasksDoNotDelayAQuickOne) {
  // Sixteen tasks stand in for slow Git children; a settings_get must still be answered
  // while all of them hold their workers.
  // Shared with the tasks, which may outlive this body when the pool is slow to start them.
  // The count is an atomic rather than latch::try_wait, which this C++ library gets wrong.
  struct Gate {
    std::latch release{1};
    std::atomic<int> started{0};
  };
  auto gate = std::make_shared<Gate>();
  for (int i = 0; i < 16; ++i) {
    ASSERT_TRUE(shell_.pool->spawn(tasks::Task([gate] {
      ++gate->started;
      gate->release.wait();
    })));
  }
  // Bounded, so a pool that queues a blocker behind the others fails instead of hanging.
  const bool all_started = ::vnt::testing::eventually([&] { return gate->started == 16; },
                                                      std::chrono::seconds(60));
  // The answer is awaited with a bound too: a settings_get queued behind the blockers would
  // otherwise wait for the release that only comes after it.
  auto settings = std::async(std::launch::async,
                             [&] { return call(*shell_.dispatcher, "settings_get"); });
  const bool answered = settings.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
  gate->release.count_down();
  EXPECT_TRUE(all_started);
  EXPECT_TRUE(answered);
  const CommandReply reply = settings.get();
  EXPECT_TRUE(reply.ok) << reply.json;
}

TEST(Setup, ReportsTheCoreFailureAndTheMissingResourceFolder) {
  ::vnt::testing::TempDir dir;
  // A folder where app.db should be: the core cannot open it.
  std::filesystem::create_directories(database_path(dir / "data"));
  log::CapturingSink logs;
  SetupOptions options;
  options.app_data_folder = dir / "data";
  options.resource_folder = std::optional<std::filesystem::path>();
  options.updates.start_loop = false;
  auto built = setup_app(std::make_shared<RecordingEmitter>(), options);
  ASSERT_FALSE(built);
  EXPECT_TRUE(built.error().starts_with("app core init failed: VNT-STORE-0001: The local app "
                                        "database failed.\ncannot ")) << built.error();
  // The rest of the error's four parts follow, a line each, for the window and the log.
  EXPECT_TRUE(built.error().ends_with(
      "\nRepositories on disk are unaffected; only app bookkeeping is involved.\nRestart the "
      "app; if it persists, report the message above.")) << built.error();
  bool warned = false;
  for (const auto& event : logs.events("vantorel_desktop_lib"))
    warned |= event.text == "no resource directory; the bundled Git runtime cannot be used";
  EXPECT_TRUE(warned);
}

TEST(Setup, DataFolderFollowsTheEnvironment) {
  {
    ::vnt::testing::ScopedEnv data("XDG_DATA_HOME", "/srv/data");
    auto folder = application_data_folder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(database_path(*folder), "/srv/data/dev.vantorel.app/vantorel/app.db");
  }
  ::vnt::testing::ScopedEnv data("XDG_DATA_HOME", "relative");
  ::vnt::testing::ScopedEnv home("HOME", "/home/u");
  auto folder = application_data_folder();
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, "/home/u/.local/share/dev.vantorel.app");
}

}  // namespace
}  // namespace vnt::shell
