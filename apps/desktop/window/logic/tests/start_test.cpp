/*
 * Tests two parts of the start: running a function on a thread with a stack of a chosen size, and
 * queueing the creation of the main window. For the second, dispatch_over supplies hooks that
 * write into a record, and the test plays the event loop by running the posted tasks itself.
 * Failures are forced through the error texts given to the hooks.
 */
#include "vantorel/window/start.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <thread>
#include <vector>

#include "vantorel/log/log.h"

namespace vnt::window {
namespace {

TEST(WindowStartTest, ContextThreadHasAnEightMebibyteStackAndIsJoined) {
  std::size_t stack = 0;
  std::thread::id ran_on;
  auto ran = run_on_own_stack([&] {
    pthread_attr_t attr;
    // A failed assertion here returns from the lambda, not from the test. The stack size then
    // stays 0 and the check below fails as well.
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    ASSERT_EQ(pthread_attr_getstacksize(&attr, &stack), 0);
    pthread_attr_destroy(&attr);
    ran_on = std::this_thread::get_id();
  });
  ASSERT_TRUE(ran.has_value()) << ran.error();
  // At least, not equal, since the system may give more than was asked for. 8 * 1024 * 1024 is
  // 8,388,608.
  EXPECT_GE(stack, kContextThreadStack);
  EXPECT_EQ(kContextThreadStack, 8'388'608u);
  EXPECT_NE(ran_on, std::this_thread::get_id());
}

TEST(WindowStartTest, ThreadThatCannotStartSaysSoAndRunsNothing) {
  bool ran = false;
  // No machine maps a stack this large.
  auto result = run_on_own_stack([&] { ran = true; }, std::size_t{1} << 46);
  // 1 << 46 bytes is 64 TiB. The failure has to come back as an error value, with the function
  // left uncalled.
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().starts_with("unable to create thread with 8MiB stack: ")) << result.error();
  EXPECT_FALSE(ran);
}

// The dispatch thread's hooks, recording what they were asked.
struct WindowDispatchRecord {
  std::vector<std::function<void()>> posted;
  std::vector<int> exits;
  bool created = false;
  bool armed = false;
};

// The hooks hold the record by reference, so it must outlive them and every task posted through
// them. The error texts are copied into the hooks.
MainWindowDispatch dispatch_over(WindowDispatchRecord& record, std::optional<std::string> post_error,
                                 std::optional<std::string> create_error) {
  MainWindowDispatch d;
  d.post = [&record, post_error](std::function<void()> task) -> std::optional<std::string> {
    // A refused post keeps no task, so nothing is left for the test to run.
    if (post_error) return post_error;
    record.posted.push_back(std::move(task));
    return std::nullopt;
  };
  d.create_main = [&record, create_error]() -> std::optional<std::string> {
    if (create_error) return create_error;
    record.created = true;
    return std::nullopt;
  };
  d.after_created = [&record] { record.armed = true; };
  d.exit = [&record](int code) { record.exits.push_back(code); };
  return d;
}

TEST(WindowStartTest, MainWindowCreationIsPostedThenArmsTheFallback) {
  WindowDispatchRecord record;
  dispatch_main_window_creation(dispatch_over(record, std::nullopt, std::nullopt));
  ASSERT_EQ(record.posted.size(), 1u);
  EXPECT_FALSE(record.created);  // only once the loop runs the task
  // The MainWindowDispatch was a temporary and is gone by now, so the posted task must carry the
  // hooks it needs with it.
  record.posted[0]();
  EXPECT_TRUE(record.created);
  EXPECT_TRUE(record.armed);
  EXPECT_TRUE(record.exits.empty());
}

TEST(WindowStartTest, MainWindowFailuresLogAndExitWithOne) {
  struct Case {
    const char* name;
    std::optional<std::string> post_error, create_error;
    const char* logged;
  };
  const Case cases[] = {
      {"not queued", "loop gone", std::nullopt, "the main window creation could not be queued"},
      {"not created", std::nullopt, "no display", "the main window could not be created"},
  };
  for (const Case& c : cases) {
    log::CapturingSink sink;
    WindowDispatchRecord record;
    dispatch_main_window_creation(dispatch_over(record, c.post_error, c.create_error));
    // When the post was refused this loop has no tasks and the exit came from the dispatch itself.
    // In the other case it comes from the task run here.
    for (auto& task : record.posted) task();
    // Comparing the whole list also proves that exit is asked for once and not again.
    EXPECT_EQ(record.exits, std::vector<int>{kExitNoMainWindow}) << c.name;
    EXPECT_FALSE(record.armed) << c.name;
    auto events = sink.events("vantorel_desktop_lib");
    ASSERT_EQ(events.size(), 1u) << c.name;
    EXPECT_EQ(events[0].level, log::Level::error) << c.name;
    EXPECT_TRUE(events[0].text.starts_with(c.logged)) << c.name << ": " << events[0].text;
    const std::string error = c.post_error ? *c.post_error : *c.create_error;
    EXPECT_NE(events[0].text.find(error), std::string::npos) << c.name;
  }
}

}  // namespace
}  // namespace vnt::window
