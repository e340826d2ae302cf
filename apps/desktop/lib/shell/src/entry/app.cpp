/*
 * Answers the page's startup, liveness, device name, settings and zoom commands. Handlers written
 * as functions take the shared state and one invocation, and answer on whichever path they leave
 * by. The two settings rows are instead built by the binder, which takes the core, reads the
 * arguments and answers with the method's result. Zooming goes through both the window and the
 * core's settings, so the order of its steps decides what has changed when it fails.
 */
#include "app.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "binder.h"
#include "vantorel/app-core/settings.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/json/json.h"
#include "vantorel/shell/envelope.h"
#include "vantorel/shell/openers.h"

namespace vnt::shell::entry {

void launch_ready(const ShellState& state, CommandInvocation& call) {
  auto started = state.launch_clock();
  if (!started) {
    answer_failure_text(call, state_not_managed("clock", call.command));
    return;
  }
  // No window to reveal here: the answer is the time since start, as the page keeps it.
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      ShellState::Clock::now() - *started);
  // The count is cut to whole milliseconds, and its bare digits are already a JSON number: 1500.9
  // ms is answered as 1500.
  answer_json(call, std::to_string(elapsed.count()));
}

void cloud_device_name(const ShellState&, CommandInvocation& call) {
  // Quoting makes the label a JSON string, since answer_json is handed finished JSON text.
  answer_json(call, json::quote(device_label()));
}

void core_ping(const ShellState& state, CommandInvocation& call) {
  if (!state.core()) {
    answer_failure_text(call, state_not_managed("core", call.command));
    return;
  }
  answer_null(call);
}

constinit const EntryPoint settings_get =
    command<&core::AppCore::settings, &core::Settings::settings_get>;
constinit const EntryPoint settings_write =
    command<&core::AppCore::settings, &core::Settings::settings_write,
            Arg<std::vector<core::SettingsWritePatch>, "patch">>;

void ui_set_zoom(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto percent = read_argument<std::uint32_t>(call, "percent");
  if (!percent) return;
  const std::string text = std::to_string(*percent);
  // Checked before the window is touched, so a percent that fails here neither zooms nor gets
  // stored.
  if (auto checked = core::parse_ui_scale_percent(text); !checked) return answer_error(call, checked.error());

  std::shared_ptr<MainWindow> window = state.main_window();
  MainWindow::ZoomResult zoomed{MainWindow::Zoom::no_window, {}};
  // The window takes a factor, so 125 becomes 1.25. With no window the preset no_window outcome
  // stands and shares the answer below.
  if (window) zoomed = window->set_zoom(*percent / 100.0);
  if (zoomed.outcome == MainWindow::Zoom::no_window)
    return answer_error(call, invalid_request_error("the main window is unavailable"));
  if (zoomed.outcome == MainWindow::Zoom::refused) {
    return answer_error(call, VntError::from_texts(
        "VNT-OPERATION-0002", "The interface scale could not be changed.",
        "The webview refused the zoom level: " + zoomed.reason,
        "Nothing about your repositories or settings changed.",
        "Try again, or restart Vantorel if the window stops responding to zoom."));
  }
  // The window keeps the new zoom even when the setting cannot be stored.
  answer_result(call, core->settings().settings_write({{"appearance", "uiScale", text}}));
}

void permission_settings_open(const ShellState&, CommandInvocation& call) {
  // The target is read, and so must be a text, but names nothing this platform opens.
  if (!read_argument<std::string>(call, "target")) return;
  answer_failure_text(call, "macOS permission recovery is only available on macOS");
}

}  // namespace vnt::shell::entry
