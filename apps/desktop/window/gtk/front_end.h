// The GTK front end: the two windows, their web views, the menu bar, the reveal and the
// framework host. Everything here runs on the GTK thread unless it says otherwise.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "vantorel/context/context.h"
#include "vantorel/shell/shell.h"
#include "vantorel/window/window.h"

namespace vnt::window::gtk {

inline constexpr std::string_view kScheme = "vantorel";
inline constexpr std::string_view kOrigin = "vantorel://localhost";
inline constexpr std::string_view kTarget = "vantorel_desktop_lib";

// A captureless lambda as a GTK signal handler.
template <class Lambda>
GCallback as_callback(Lambda lambda) {
  return reinterpret_cast<GCallback>(+lambda);
}

// Queues `task` to run on the GTK thread, also when called there. Any thread.
void post_to_loop(std::function<void()> task);

// The page shim injected in every top frame, holding this launch's invocation key.
std::string page_shim(std::string_view invocation_key);

struct OpenWindow {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
};

class FrontEnd final : public FrameworkHost, public RevealSurface {
 public:
  explicit FrontEnd(const context::ApplicationContext& app);

  // Asks the event loop to end with `code` (the first code asked for wins). Any thread.
  void exit(int code);
  int exit_code() const { return exit_code_.load(); }

  // The scheme handler and its security registration, once, before any view.
  void register_scheme();
  // Builds a window and its web view from its record; shown unless the record says hidden.
  std::optional<std::string> create_window(const context::WindowRecord& record);
  OpenWindow* find(std::string_view label);

  // After set-up: the shell's state the commands and the reveal use.
  void attach(shell::Shell shell) { shell_ = std::move(shell); }
  shell::EventEmitter& emitter() { return *emitter_; }
  std::shared_ptr<shell::EventEmitter> shared_emitter() { return emitter_; }

  // Focus and handler wiring of "main", then the 10-second fallback.
  void arm_main_window();
  void on_second_instance();
  void on_menu_item(std::string_view id);

  // One IPC call from the page of `label`, already checked for the key and the page's
  // origin. Answers on the GTK thread.
  void handle_call(std::string_view label, shell::CommandInvocation call);
  // Sends an event to the page of `label` when it listens to it.
  void deliver(std::string_view target, std::string_view event, const std::string& payload);

  const std::string& invocation_key() const { return invocation_key_; }
  const context::ApplicationContext& app() const { return app_; }

  // FrameworkHost
  void pick_folder(std::string_view label, std::optional<std::string> title,
                   std::function<void(std::optional<std::string>)> done) override;
  std::optional<std::string> start_dragging(std::string_view label) override;
  std::optional<std::string> toggle_maximize(std::string_view label) override;

  // RevealSurface
  bool main_exists() override;
  std::optional<std::uint32_t> ui_scale_percent() override;
  void set_zoom(double factor) override;
  std::optional<Monitor> current_monitor() override;
  std::optional<Monitor> primary_monitor() override;
  std::optional<PhysicalSize> inner_size() override;
  std::optional<PhysicalSize> outer_size() override;
  void set_size(LogicalSize size) override;
  void set_position(LogicalPosition position) override;
  std::optional<std::string> show() override;
  std::optional<std::string> focus() override;
  bool splash_exists() override;
  std::optional<std::string> close_splash() override;

 private:
  WebKitWebView* make_view(std::string_view label);

  const context::ApplicationContext& app_;
  std::string invocation_key_;
  std::shared_ptr<shell::EventEmitter> emitter_;
  FrameworkCommands framework_;
  std::map<std::string, OpenWindow, std::less<>> windows_;
  std::optional<shell::Shell> shell_;
  FocusRefreshGate focus_gate_;
  std::atomic<int> exit_code_{-1};
};

// The zoom command's way to the main window: the work is posted to the GTK thread and waited
// for, at most `kZoomWait`, so a call during shut-down cannot hang its task.
class MainWindowZoom final : public shell::MainWindow {
 public:
  static constexpr std::chrono::seconds kZoomWait{5};
  explicit MainWindowZoom(FrontEnd& front) : front_(front) {}
  ZoomResult set_zoom(double factor) override;

 private:
  FrontEnd& front_;
};

// The menu bar of the model, calling `on_item` with an entry's id when it is activated.
GtkWidget* menu_bar_view(const Menu& menu, GtkAccelGroup* accelerators,
                         std::function<void(std::string_view)> on_item);

}  // namespace vnt::window::gtk
