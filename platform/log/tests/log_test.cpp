/*
 * Checks logging from the public calls through to what captures and standard error receive, plus
 * the rendering of fields on its own. The captures, the standard-error level and the loggers live
 * in one process-wide registry, so a test that changes the level has to put it back for those that
 * follow.
 */
#include "vantorel/log/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "render.h"
#include "vantorel/testing/testing.h"

namespace vnt::log {
namespace {

TEST(Log, CapturingSinkSeesLevelTargetAndText) {
  CapturingSink capture;
  warn("operation_orchestrator::exec", "flight recorder insert failed: disk I/O error");
  info("app_store", "applied app.db migration", {{"version", 3}, {"name", "flight_events"}});

  // A capture stores the rendered line, so the fields appear inside the text rather than as
  // separate members.
  const std::vector<Event> expected = {
      {Level::warn, "operation_orchestrator::exec",
       "flight recorder insert failed: disk I/O error"},
      {Level::info, "app_store", "applied app.db migration version=3 name=flight_events"},
  };
  EXPECT_EQ(capture.events(), expected);
  EXPECT_EQ(capture.events("app_store"), std::vector<Event>{expected[1]});
}

TEST(Log, CaptureSeesEveryLevelWhateverStandardErrorShows) {
  set_stderr_level(Level::error);
  {
    CapturingSink capture;
    EXPECT_TRUE(enabled(Level::trace));
    trace("app_core", "t");
    debug("app_core", "d");
    error("app_core", "e");
    ASSERT_EQ(capture.events().size(), 3u);
    EXPECT_EQ(capture.events()[0].level, Level::trace);
    EXPECT_EQ(capture.events()[1].level, Level::debug);
  }
  // The capture's destructor has just run, so the threshold rises from trace back to the error
  // level set above.
  EXPECT_FALSE(enabled(Level::warn));
  EXPECT_TRUE(enabled(Level::error));
  // The level is process-wide; left at error, it would hide the warning that the standard-error
  // test expects.
  set_stderr_level(Level::info);
}

TEST(Log, RemovedSinkSeesNothingMoreAndTwoSinksSeeTheSame) {
  // Held by pointer so that it can be destroyed partway through, before the last capture is
  // installed.
  auto outer = std::make_unique<CapturingSink>();
  {
    CapturingSink inner;
    info("app_core", "both");
    EXPECT_EQ(inner.events().size(), 1u);
  }
  info("app_core", "outer only");
  ASSERT_EQ(outer->events().size(), 2u);
  EXPECT_EQ(outer->events()[1].text, "outer only");
  outer->clear();
  EXPECT_TRUE(outer->events().empty());
  outer.reset();

  // Each capture has a buffer of its own, so events logged before it was installed do not show up.
  CapturingSink later;
  EXPECT_TRUE(later.events().empty());
}

TEST(Log, TextIsNeverReadAsAFormatString) {
  CapturingSink capture;
  warn("app_core", "braces {} and {:>5} and %s stay as they are");
  ASSERT_EQ(capture.events().size(), 1u);
  EXPECT_EQ(capture.events()[0].text, "braces {} and {:>5} and %s stay as they are");
}

TEST(Log, FieldsRenderAsKeyEqualsValue) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Field> fields;
    std::string expected;
  };
  // These go straight to render_event_text, with no logger or sink involved. A value such as a=b
  // is quoted because a bare "=" would read as a second key.
  const std::vector<Case> cases = {
      {"no fields", "message", {}, "message"},
      {"plain values", "m", {{"repo", "r-1"}, {"count", 42}}, "m repo=r-1 count=42"},
      {"negative and bool", "m", {{"delta", -3}, {"ok", true}}, "m delta=-3 ok=true"},
      {"blank quotes", "m", {{"path", "/tmp/a b"}}, "m path=\"/tmp/a b\""},
      {"empty quotes", "m", {{"name", ""}}, "m name=\"\""},
      {"quote and backslash escaped", "m", {{"v", "say \"hi\"\\"}}, "m v=\"say \\\"hi\\\"\\\\\""},
      {"equals sign quotes", "m", {{"v", "a=b"}}, "m v=\"a=b\""},
      {"newline cannot forge a line", "m", {{"v", "x\nINFO app: forged"}},
       "m v=\"x\\nINFO app: forged\""},
      {"other controls as hex", "m", {{"v", std::string("a\x01\x7f", 3)}}, "m v=\"a\\x01\\x7f\""},
      {"utf-8 stays bare", "m", {{"who", "Zoë"}}, "m who=Zoë"},
      {"newline in the text escaped", "one\ntwo\tthree", {}, "one\\ntwo\\tthree"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render_event_text(c.text, c.fields), c.expected) << c.name;
  }
}

TEST(Log, ThreadsLoggingAtOnceLoseNoEvent) {
  CapturingSink capture;
  constexpr int kThreads = 8;
  constexpr int kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      const std::string target = "worker_" + std::to_string(t);
      for (int i = 0; i < kEach; ++i) debug(target, "tick", {{"i", i}});
    });
  }
  // Joining first means all 8 × 200 events are stored before any count is taken.
  for (auto& thread : threads) thread.join();

  for (int t = 0; t < kThreads; ++t) {
    // Every thread logs under its own target, so filtering by target separates its events from the
    // interleaved rest.
    const std::vector<Event> mine = capture.events("worker_" + std::to_string(t));
    ASSERT_EQ(mine.size(), static_cast<std::size_t>(kEach)) << t;
    // Each thread's own events keep their order.
    for (int i = 0; i < kEach; ++i) EXPECT_EQ(mine[i].text, "tick i=" + std::to_string(i));
  }
}

// Points standard error at a file while it lives.
class StderrToFile {
 public:
  explicit StderrToFile(const std::filesystem::path& file) {
    // Flushes first, so that output already buffered goes to the old destination and not into the
    // file.
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    std::FILE* out = std::fopen(file.c_str(), "w");
    ::dup2(::fileno(out), STDERR_FILENO);
    // Descriptor 2 is now a duplicate of its own, so closing the stream leaves the redirection
    // open.
    std::fclose(out);
  }
  ~StderrToFile() {
    // Must come before the descriptor is restored, or text still buffered would miss the file.
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }

 private:
  int saved_ = -1;
};

TEST(Log, StandardErrorGetsOneUtcLinePerEventAtItsLevel) {
  testing::TempDir dir;
  const auto file = dir.path() / "stderr.txt";
  {
    // The inner block ends the redirection before the file is read, and failure messages go to the
    // real standard error again.
    StderrToFile redirect(file);
    // Dropped because the level is info here and no capture is installed to lower the threshold.
    debug("git_native_adapter::ops", "below the threshold");
    warn("git_native_adapter::ops", "could not remove temporary index snapshot",
         {{"path", "/tmp/x y"}});
  }
  std::ifstream in(file);
  std::stringstream content;
  content << in.rdbuf();
  const std::string text = content.str();

  EXPECT_EQ(text.find("below the threshold"), std::string::npos) << text;
  const std::string tail =
      " WARN git_native_adapter::ops: could not remove temporary index snapshot "
      "path=\"/tmp/x y\"\n";
  // Stops the test on short output; otherwise the subtraction below would wrap around and substr
  // would throw.
  ASSERT_GT(text.size(), tail.size()) << text;
  // Only the end is compared, since the time at the front differs on each run.
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
  // 2026-12-16T01:02:03.123456Z
  ASSERT_GE(text.size(), 27u);
  // The time takes 27 characters: the date fills 0 to 9, "T" is at 10, and six fractional digits
  // end at 25, which puts "Z" at 26.
  EXPECT_EQ(text[10], 'T') << text;
  EXPECT_EQ(text[26], 'Z') << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

}  // namespace
}  // namespace vnt::log
