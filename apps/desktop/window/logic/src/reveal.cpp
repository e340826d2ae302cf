/*
 * Puts the main window on screen in place of the splash: zoom, size and position are set while it
 * is prepared, then it is shown and focused, and the splash closes last. The window work goes
 * through RevealSurface, while fit_to_monitor() only calculates. The fallback takes an open splash
 * as the sign that a reveal is still due.
 */
#include "vantorel/window/reveal.h"

#include <algorithm>

#include "vantorel/log/log.h"

namespace vnt::window {

FitPlan fit_to_monitor(const Monitor& monitor, PhysicalSize inner,
                       std::optional<PhysicalSize> outer) {
  // A scale of zero or less would spoil the divisions, so it counts as 1. At scale 2, 3840
  // physical pixels become 1920 logical ones.
  const double s = monitor.scale > 0 ? monitor.scale : 1;
  const double mw = monitor.width / s;
  const double mh = monitor.height / s;
  // The minimum size wins over the margin, so on a small monitor these bounds can exceed the
  // monitor.
  const double bw = std::max(mw - kFitHorizontalMargin, kMainMinWidth);
  const double bh = std::max(mh - kFitVerticalMargin, kMainMinHeight);
  const double iw = inner.width / s;
  const double ih = inner.height / s;

  FitPlan plan;
  if (iw > bw || ih > bh) plan.resize = LogicalSize{std::min(iw, bw), std::min(ih, bh)};
  // Only a window that is too tall moves; one that is merely too wide just shrinks. With mw 1920
  // and ow 1400 it starts 260 from the monitor's left edge, and a negative offset is raised to 0.
  if (ih > bh) {
    const double ow = outer ? outer->width / s : std::min(iw, bw);
    plan.move = LogicalPosition{monitor.x / s + std::max((mw - ow) / 2, 0.0),
                                monitor.y / s + kFitTopOffset};
  }
  return plan;
}

Expected<void, std::string> reveal_main_window(RevealSurface& surface) {
  if (!surface.main_exists()) return std::string(kMainUnavailable);

  if (auto percent = surface.ui_scale_percent()) surface.set_zoom(*percent / 100.0);

  std::optional<Monitor> monitor = surface.current_monitor();
  if (!monitor) monitor = surface.primary_monitor();
  if (monitor) {
    if (auto inner = surface.inner_size()) {
      FitPlan plan = fit_to_monitor(*monitor, *inner, std::nullopt);
      if (plan.resize) surface.set_size(*plan.resize);
      // The second plan has a move again, because that depends on the unchanged inner height. The
      // outer size is read after set_size, so centring uses the resized window.
      if (plan.move) {
        // The outer size is read only when the window has to move.
        plan = fit_to_monitor(*monitor, *inner, surface.outer_size());
        surface.set_position(*plan.move);
      }
    }
  }

  // A failure here returns early and leaves the splash open.
  if (auto failed = surface.show()) return std::move(*failed);
  if (auto failed = surface.focus()) return std::move(*failed);
  if (surface.splash_exists()) {
    if (auto failed = surface.close_splash()) return std::move(*failed);
  }
  return {};
}

void reveal_if_splash_open(RevealSurface& surface) {
  if (!surface.splash_exists()) return;
  // Nobody waits for this reveal, so the log is its only trace.
  constexpr std::string_view target = "vantorel_desktop_lib";
  if (auto revealed = reveal_main_window(surface))
    log::info(target, "the main window is revealed", {{"by", "fallback"}});
  else
    log::warn(target, "the fallback could not reveal the main window",
              {{"reason", revealed.error()}});
}

}  // namespace vnt::window
