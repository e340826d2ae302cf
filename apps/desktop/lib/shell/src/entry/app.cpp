#include "app.h"

#include <chrono>
#include <cstdint>
#include <string>

#include "vantorel/json/json.h"
#include "vantorel/requests/requests.h"
#include "vantorel/shell/envelope.h"
#include "vantorel/shell/openers.h"
#include "support.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::shell::entry {

void launch_ready(const ShellState& state, CommandInvocation& call) {
  auto started = state.launch_clock();
  if (!started) {
    call.reply.answer(CommandReply::failure_text(state_not_managed("clock", call.command)));
    return;
  }
  // No window to reveal here: the answer is the time since start, as the page keeps it.
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      ShellState::Clock::now() - *started);
  call.reply.answer(CommandReply::success(std::to_string(elapsed.count())));
}

void cloud_device_name(const ShellState&, CommandInvocation& call) {
  call.reply.answer(CommandReply::success(json::quote(device_label())));
}

void core_ping(const ShellState& state, CommandInvocation& call) {
  if (!state.core()) {
    call.reply.answer(CommandReply::failure_text(state_not_managed("core", call.command)));
    return;
  }
  call.reply.answer(CommandReply::success("null"));
}

void settings_get(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto settings = core->settings_get();
  if (!settings) return answer_error(call, settings.error());
  call.reply.answer(CommandReply::success(settings->dump()));
}

void settings_write(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  const requests::CommandCall args = call_of(call);
  auto found = requests::lookup_argument(args, "patch", true);
  if (!found) return call.reply.answer(CommandReply::failure(found.error().to_json()));
  auto read = requests::settings_write_patch_list_from_value(**found);
  if (!read) {
    return call.reply.answer(
        CommandReply::failure(requests::argument_error(args, "patch", read.error().message).to_json()));
  }
  std::vector<core::SettingsWritePatch> patch;
  patch.reserve(read->size());
  for (auto& entry : *read)
    patch.push_back({std::move(entry.group_id), std::move(entry.key), std::move(entry.value)});
  auto written = core->settings_write(patch);
  if (!written) return answer_error(call, written.error());
  call.reply.answer(CommandReply::success("null"));
}

void ui_set_zoom(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  std::uint32_t percent = 0;
  if (!read_arg(call, "percent", percent)) return;
  const std::string text = std::to_string(percent);
  if (auto checked = core::parse_ui_scale_percent(text); !checked) return answer_error(call, checked.error());

  std::shared_ptr<MainWindow> window = state.main_window();
  MainWindow::ZoomResult zoomed{MainWindow::Zoom::no_window, {}};
  if (window) zoomed = window->set_zoom(percent / 100.0);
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
  answer_result(call, core->settings_write({{"appearance", "uiScale", text}}));
}

void permission_settings_open(const ShellState&, CommandInvocation& call) {
  call.reply.answer(
      CommandReply::failure_text("macOS permission recovery is only available on macOS"));
}

}  // namespace vnt::shell::entry
