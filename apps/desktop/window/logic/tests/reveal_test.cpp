/*
 * Tests the sizing and showing of the main window without a real one. fit_to_monitor is called
 * directly with a table of monitors and sizes, while reveal_main_window and reveal_if_splash_open
 * run against a fake surface whose answers each test sets and whose call list shows the order of
 * the steps. The last test races threads for the refresh gate.
 */
#include "vantorel/window/reveal.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "vantorel/log/log.h"

namespace vnt::window {
namespace {

struct FitCase {
  const char* name;
  Monitor monitor;
  PhysicalSize inner;
  std::optional<PhysicalSize> outer;
  FitPlan want;
};

TEST(WindowFitTest, FitsToTheMonitorByTheBounds) {
  // The bounds leave 16 of the width and 112 of the height: 1366x768 gives 1350x656, while 600 -
  // 112 = 488 is raised to the minimum height of 560. The window is centred across, (1366 - 1350)
  // / 2 = 8, and a frame 1400 wide would give -17, which becomes 0. Scale 2 halves monitor, origin
  // and window first, so 2732,200 counts as 1366,100. An empty plan means neither resize nor move.
  const FitCase cases[] = {
      {"too large on 1366x768", {0, 0, 1366, 768, 1}, {1440, 900}, std::nullopt,
       {LogicalSize{1350, 656}, LogicalPosition{8, 8}}},
      {"outer frame centres", {0, 0, 1366, 768, 1}, {1440, 900}, PhysicalSize{1350, 690},
       {LogicalSize{1350, 656}, LogicalPosition{8, 8}}},
      {"outer wider than the monitor", {0, 0, 1366, 768, 1}, {1440, 900}, PhysicalSize{1400, 690},
       {LogicalSize{1350, 656}, LogicalPosition{0, 8}}},
      {"fits on 1920x1080", {0, 0, 1920, 1080, 1}, {1440, 900}, std::nullopt, {}},
      {"bounds never below the minimum", {0, 0, 1024, 600, 1}, {1440, 900}, std::nullopt,
       {LogicalSize{1008, 560}, LogicalPosition{8, 8}}},
      {"too wide only: narrowed, not moved", {0, 0, 1366, 768, 1}, {1440, 600}, std::nullopt,
       {LogicalSize{1350, 600}, std::nullopt}},
      {"scale 2 and a second monitor", {2732, 200, 2732, 1536, 2}, {2880, 1800}, std::nullopt,
       {LogicalSize{1350, 656}, LogicalPosition{1366 + 8, 100 + 8}}},
      {"smaller than the monitor", {0, 0, 1366, 768, 1}, {800, 600}, std::nullopt, {}},
  };
  for (const FitCase& c : cases)
    EXPECT_EQ(fit_to_monitor(c.monitor, c.inner, c.outer), c.want) << c.name;
}

// Records the reveal's calls in order; each answer is set by the test.
class WindowRevealSurface final : public RevealSurface {
 public:
  bool main = true;
  bool splash = true;
  std::optional<std::uint32_t> scale = 150;
  // Unset by default, so the first reveal test also proves that the primary monitor stands in for
  // an unknown current one.
  std::optional<Monitor> current;
  std::optional<Monitor> primary = Monitor{0, 0, 1366, 768, 1};
  std::optional<PhysicalSize> inner = PhysicalSize{1440, 900};
  std::optional<std::string> show_error, focus_error, close_error;
  std::vector<std::string> calls;

  bool main_exists() override { return main; }
  std::optional<std::uint32_t> ui_scale_percent() override { return scale; }
  // std::to_string prints six decimals, so a scale of 150 percent is recorded as "zoom 1.500000".
  void set_zoom(double factor) override { calls.push_back("zoom " + std::to_string(factor)); }
  std::optional<Monitor> current_monitor() override { return current; }
  std::optional<Monitor> primary_monitor() override { return primary; }
  std::optional<PhysicalSize> inner_size() override { return inner; }
  std::optional<PhysicalSize> outer_size() override {
    // The one question that is recorded, because its place matters: the frame has to be measured
    // after the new size is set and before the move is worked out.
    calls.push_back("outer");
    return std::nullopt;
  }
  void set_size(LogicalSize s) override {
    calls.push_back("size " + std::to_string(int(s.width)) + "x" + std::to_string(int(s.height)));
  }
  void set_position(LogicalPosition p) override {
    calls.push_back("move " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
  }
  std::optional<std::string> show() override { return step("show", show_error); }
  std::optional<std::string> focus() override { return step("focus", focus_error); }
  bool splash_exists() override { return splash; }
  std::optional<std::string> close_splash() override {
    // The flag falls only when closing succeeds, so a second reveal on the same surface finds no
    // splash to close.
    if (!close_error) splash = false;
    return step("close splash", close_error);
  }

 private:
  std::optional<std::string> step(const char* name, const std::optional<std::string>& error) {
    // Recorded before the answer is given, so a failing step still appears as the last call.
    calls.push_back(name);
    return error;
  }
};

TEST(WindowRevealTest, ZoomsFitsShowsFocusesAndClosesTheSplashInOrder) {
  WindowRevealSurface surface;
  ASSERT_TRUE(reveal_main_window(surface).has_value());
  EXPECT_EQ(surface.calls, (std::vector<std::string>{"zoom 1.500000", "size 1350x656", "outer",
                                                     "move 8,8", "show", "focus", "close splash"}));
  // Again, as a late "launch_ready" after the fallback: nothing left to close.
  surface.calls.clear();
  // set_size only records, so the test has to apply the new size itself. At 1350x656 the window
  // fits and the size, outer and move calls drop out.
  surface.inner = PhysicalSize{1350, 656};
  ASSERT_TRUE(reveal_main_window(surface).has_value());
  EXPECT_EQ(surface.calls, (std::vector<std::string>{"zoom 1.500000", "show", "focus"}));
}

TEST(WindowRevealTest, SilentStepsMayFailAndTheRestStillRuns) {
  WindowRevealSurface surface;
  // Without a scale there is no zoom, and with neither monitor known there is nothing to fit to.
  surface.scale.reset();
  surface.primary.reset();
  ASSERT_TRUE(reveal_main_window(surface).has_value());
  EXPECT_EQ(surface.calls, (std::vector<std::string>{"show", "focus", "close splash"}));

  WindowRevealSurface unreadable;
  // Here the monitor is known but the inner size is not, so the fit is skipped before the outer
  // size is asked for.
  unreadable.current = Monitor{0, 0, 1366, 768, 1};
  unreadable.inner.reset();
  ASSERT_TRUE(reveal_main_window(unreadable).has_value());
  EXPECT_EQ(unreadable.calls, (std::vector<std::string>{"zoom 1.500000", "show", "focus", "close splash"}));
}

TEST(WindowRevealTest, FailuresEndTheRevealWithTheirText) {
  WindowRevealSurface missing;
  missing.main = false;
  auto result = reveal_main_window(missing);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "the main window is unavailable");
  EXPECT_TRUE(missing.calls.empty());
  EXPECT_TRUE(missing.splash);

  WindowRevealSurface focus_fails;
  focus_fails.focus_error = "focus refused";
  auto focused = reveal_main_window(focus_fails);
  ASSERT_FALSE(focused.has_value());
  EXPECT_EQ(focused.error(), "focus refused");
  // Focus comes before closing the splash, so a refused focus leaves the splash up.
  EXPECT_EQ(focus_fails.calls.back(), "focus");
  EXPECT_TRUE(focus_fails.splash);
}

TEST(WindowRevealTest, FallbackRevealsOnlyWhileTheSplashIsUpAndLogsWhatHappened) {
  log::CapturingSink sink;
  WindowRevealSurface surface;
  // With the splash gone the fallback must do nothing at all: no call on the surface and no log
  // line.
  surface.splash = false;
  reveal_if_splash_open(surface);
  EXPECT_TRUE(surface.calls.empty());
  EXPECT_TRUE(sink.events("vantorel_desktop_lib").empty());

  surface.splash = true;
  surface.show_error = "cannot show";
  reveal_if_splash_open(surface);
  EXPECT_EQ(surface.calls.back(), "show");
  auto events = sink.events("vantorel_desktop_lib");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, log::Level::warn);
  EXPECT_NE(events[0].text.find("cannot show"), std::string::npos) << events[0];

  // Empties the sink so that the single event expected below belongs to the second fallback alone.
  sink.clear();
  surface.show_error.reset();
  reveal_if_splash_open(surface);
  events = sink.events("vantorel_desktop_lib");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, log::Level::info);
  EXPECT_FALSE(surface.splash);
}

TEST(WindowRevealTest, FocusGateLetsOneRefreshRunAtATime) {
  FocusRefreshGate gate;
  std::atomic<int> began{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      if (gate.begin()) began.fetch_add(1);
    });
  for (auto& t : threads) t.join();
  // No thread calls end(), so the gate stays taken after its first winner and the other seven are
  // turned away, however the threads interleave.
  EXPECT_EQ(began.load(), 1);
  EXPECT_FALSE(gate.begin());
  gate.end();
  EXPECT_TRUE(gate.begin());
}

}  // namespace
}  // namespace vnt::window
