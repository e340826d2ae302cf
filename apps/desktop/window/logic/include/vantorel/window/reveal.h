// The hand-over from the splash screen to the main window: fitting "main" to its monitor and
// the ordered reveal steps, over an interface the GTK front end implements, so both hold
// without a display.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "vantorel/base/expected.h"

namespace vnt::window {

inline constexpr double kFitHorizontalMargin = 16;
inline constexpr double kFitVerticalMargin = 112;
inline constexpr double kMainMinWidth = 760;
inline constexpr double kMainMinHeight = 560;
inline constexpr double kFitTopOffset = 8;
inline constexpr std::chrono::seconds kSplashFallbackDelay{10};

inline constexpr std::string_view kMainUnavailable = "the main window is unavailable";

struct PhysicalSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};
struct LogicalSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};
struct LogicalPosition {
  double x = 0;
  double y = 0;
  friend bool operator==(const LogicalPosition&, const LogicalPosition&) = default;
};

// A monitor's position and size in physical pixels, and its scale factor.
struct Monitor {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double scale = 1;
};

// What the fit changes: nothing for a window that fits within the bounds.
struct FitPlan {
  std::optional<LogicalSize> resize;
  std::optional<LogicalPosition> move;
  friend bool operator==(const FitPlan&, const FitPlan&) = default;
};

// Bounds are the monitor less the margins, never below 760 x 560. A window wider or higher
// than them is shrunk to them; one that is too high is also moved to 8 pixels below the
// monitor's top, centred across its width by `outer` (the inner width when unknown).
FitPlan fit_to_monitor(const Monitor& monitor, PhysicalSize inner,
                       std::optional<PhysicalSize> outer);

// What the reveal needs of the window system. Texts returned are the system's error.
class RevealSurface {
 public:
  virtual ~RevealSurface() = default;
  virtual bool main_exists() = 0;
  virtual std::optional<std::uint32_t> ui_scale_percent() = 0;  // none: unreadable
  virtual void set_zoom(double factor) = 0;                     // failures are silent
  virtual std::optional<Monitor> current_monitor() = 0;
  virtual std::optional<Monitor> primary_monitor() = 0;
  virtual std::optional<PhysicalSize> inner_size() = 0;
  virtual std::optional<PhysicalSize> outer_size() = 0;
  virtual void set_size(LogicalSize size) = 0;
  virtual void set_position(LogicalPosition position) = 0;
  virtual std::optional<std::string> show() = 0;
  virtual std::optional<std::string> focus() = 0;
  virtual bool splash_exists() = 0;
  virtual std::optional<std::string> close_splash() = 0;
};

// Zoom by the interface scale, fit, show, focus, close the splash screen; in that order.
// Fails with "the main window is unavailable" when there is no "main" (nothing done), or with
// the text of a failed show, focus or close (what was done stays done).
Expected<void, std::string> reveal_main_window(RevealSurface& surface);

// The reveal run by the splash fallback: only while the splash screen is still up; the
// result goes to no one but the log.
void reveal_if_splash_open(RevealSurface& surface);

// At most one focus refresh at a time: begin() is true only for the caller that found none
// running; the refresh calls end() when done. Thread-safe.
class FocusRefreshGate {
 public:
  bool begin() { return !running_.exchange(true); }
  void end() { running_.store(false); }
  bool running() const { return running_.load(); }

 private:
  std::atomic<bool> running_{false};
};

}  // namespace vnt::window
