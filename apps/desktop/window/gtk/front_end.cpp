/*
 * Runs the application's windows on GTK and WebKit and carries calls and events between their
 * pages and the shell. A page's call enters through handle_call and goes to the framework commands
 * or to the shell's dispatcher. Events go the other way: the emitter queues them on the loop, and
 * deliver runs a script in each listening page. The window map is the shared state: create_window
 * fills it, the destroy signal empties it, and it has no lock, so other threads must reach it
 * through post_to_loop. Until a shell is attached, commands outside the framework are answered
 * with a failure.
 */
#include "front_end.h"

#include <array>
#include <cmath>
#include <future>
#include <iostream>

#include "vantorel/app-core/repositories.h"
#include "vantorel/app-core/settings.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/json/json.h"
#include "vantorel/log/log.h"

namespace vnt::window::gtk {
namespace {

// Removing the source after one run makes each posted task run once; GLib then calls drop_posted
// to free it.
gboolean run_posted(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}
// As the source's destroy notifier this also runs when the source is removed before its turn, so
// an unrun task is freed too.
void drop_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// Gives 64 lowercase hex digits from 32 random bytes. The constructor calls it once, so the key
// stays the same for the life of the FrontEnd.
std::string fresh_key() {
  std::array<std::uint8_t, 32> bytes{};
  crypto::random_bytes(bytes);
  return crypto::hex_lower(std::span<const std::uint8_t>(bytes));
}

// The GTK views send events from the loop only; the shell may emit from any thread.
class LoopEmitter final : public shell::EventEmitter {
 public:
  explicit LoopEmitter(FrontEnd& front) : front_(front) {}
  std::optional<std::string> emit(std::string_view target, std::string_view event,
                                  std::string payload) override {
    // The views are copied into strings because the task runs after emit has returned and the
    // caller's text may be gone. For the same reason the empty result below means queued, not
    // received by a page.
    post_to_loop([&front = front_, target = std::string(target), event = std::string(event),
                  payload = std::move(payload)] { front.deliver(target, event, payload); });
    return std::nullopt;
  }

 private:
  // Queued deliveries use this reference too, so the front end has to outlive them.
  FrontEnd& front_;
};

// The core's focus pass (restarting stopped watchers), in a build whose core has one.
template <class Core>
void run_focus_pass(Core& core) {
  // Core has to be a template parameter for this test to work: the call is then dropped at compile
  // time when the core lacks the method, where an ordinary function would fail to build.
  if constexpr (requires { core.repositories().restart_watchers_on_focus(); }) core.repositories().restart_watchers_on_focus();
}

// GDK reports geometry in logical pixels, while Monitor holds physical ones. An area of 1920 by
// 1080 at scale 2 becomes 3840 by 2160, and the scale is passed along so callers can convert back.
Monitor monitor_of(GdkMonitor* monitor) {
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const double s = gdk_monitor_get_scale_factor(monitor);
  return Monitor{area.x * s, area.y * s, area.width * s, area.height * s, s};
}

}  // namespace

// The default priority ranks above GTK's redraws, so a busy page does not hold tasks back as an
// idle priority would. The function is moved to the heap, where drop_posted releases it.
void post_to_loop(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, &run_posted, new std::function<void()>(std::move(task)),
                  &drop_posted);
}

// The emitter receives this object while it is still being built, which works because
// LoopEmitter's constructor only stores the reference.
FrontEnd::FrontEnd(const context::ApplicationContext& app)
    : app_(app),
      invocation_key_(fresh_key()),
      emitter_(std::make_shared<LoopEmitter>(*this)),
      framework_(*this, app.capability, app.identity.version) {}

// The code starts at -1, meaning unset, and the exchange succeeds only from that value: after
// exit(1), a later exit(0) leaves 1 in place. Quitting is posted because gtk_main_quit belongs on
// the loop's thread.
void FrontEnd::exit(int code) {
  int unset = -1;
  exit_code_.compare_exchange_strong(unset, code);
  post_to_loop([] { gtk_main_quit(); });
}

// The map's transparent comparator lets a string_view be looked up without building a string. The
// returned pointer survives the opening of other windows, but not the destruction of its own.
OpenWindow* FrontEnd::find(std::string_view label) {
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : &found->second;
}

// Returns nothing on success and an error text otherwise. The order matters in places: the type
// hint has to be set before the window is shown, and the map entry is made before the page starts
// loading.
std::optional<std::string> FrontEnd::create_window(const context::WindowRecord& record) {
  // Without this check a second window would overwrite the first one's entry, and destroying
  // either would then erase it.
  if (find(record.label)) return "a window labelled `" + record.label + "` already exists";
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, record.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(record.width), static_cast<int>(record.height));
  // One minimum may be given alone; the other becomes 0, which sets no limit in that direction.
  if (record.min_width || record.min_height) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(record.min_width.value_or(0));
    hints.min_height = static_cast<int>(record.min_height.value_or(0));
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(window, record.resizable);
  gtk_window_set_decorated(window, record.decorations);
  gtk_window_set_deletable(window, record.closable);
  gtk_window_set_keep_above(window, record.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, record.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, record.skip_taskbar);
  if (!record.decorations && record.always_on_top)
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_SPLASHSCREEN);
  if (record.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);

  WebKitWebView* view = make_view(record.label);
  // Channels run from 0 to 255 in the record and from 0 to 1 in GDK, so 51 becomes 0.2.
  const GdkRGBA background{record.background_color.red / 255.0, record.background_color.green / 255.0,
                           record.background_color.blue / 255.0, record.background_color.alpha / 255.0};
  webkit_web_view_set_background_color(view, &background);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // Undecorated windows get no menu bar, and so none of its accelerators either.
  if (record.decorations) {
    GtkAccelGroup* accelerators = gtk_accel_group_new();
    gtk_window_add_accel_group(window, accelerators);
    // The window took its own reference when the group was added, so the group stays valid for the
    // menu bar below and goes away with the window.
    g_object_unref(accelerators);
    GtkWidget* bar = menu_bar_view(build_app_menu(default_app_menu()), accelerators,
                                   [this](std::string_view id) { on_menu_item(id); });
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  }
  // The view expands to take all the space that the menu bar leaves.
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);

  const std::string label = record.label;
  const bool closes_app = record.label == context::kMainWindow;
  // Returning TRUE stops GTK from destroying the window. This covers the window manager's close
  // button and gtk_window_close, but not gtk_widget_destroy, which sends no delete-event.
  g_signal_connect(widget, "delete-event",
                   as_callback([](GtkWidget*, GdkEvent*, gpointer closable) -> gboolean {
                     return closable ? FALSE : TRUE;  // a window that may not close stays
                   }),
                   GINT_TO_POINTER(record.closable ? 1 : 0));
  // The handler needs its own copy of the label, since the record may be gone by then. The signal
  // connection owns the pair and deletes it through the closure notifier, after the handler can no
  // longer run.
  auto* forget = new std::pair<FrontEnd*, std::string>(this, label);
  g_signal_connect_data(widget, "destroy", as_callback([](GtkWidget*, gpointer data) {
                          auto* which = static_cast<std::pair<FrontEnd*, std::string>*>(data);
                          // From here on find returns null for this label, so later calls and
                          // events skip the window instead of touching a destroyed widget.
                          which->first->windows_.erase(which->second);
                        }),
                        forget, +[](gpointer data, GClosure*) {
                          delete static_cast<std::pair<FrontEnd*, std::string>*>(data);
                        }, GConnectFlags(0));
  // Handlers run in the order they were connected, so the main window has already left the map
  // when exit is called. Closing another window does not end the application.
  if (closes_app)
    g_signal_connect(widget, "destroy", as_callback([](GtkWidget*, gpointer front) {
                       static_cast<FrontEnd*>(front)->exit(kExitNormal);
                     }),
                     this);

  windows_[label] = OpenWindow{window, view};
  const std::string uri = std::string(kOrigin) + "/" + record.url;
  webkit_web_view_load_uri(view, uri.c_str());
  // Realizing creates the GdkWindow that current_monitor needs without putting it on screen.
  // outer_size still has no answer then, because it also requires the window to be mapped.
  if (record.visible) gtk_widget_show_all(widget);
  else gtk_widget_realize(widget);  // a monitor and a size to fit before it is shown
  return std::nullopt;
}

// Create the main window first: without one, neither the focus handler nor the fallback timer is
// set up.
void FrontEnd::arm_main_window() {
  OpenWindow* main = find(context::kMainWindow);
  if (!main) return;
  g_signal_connect(main->window, "focus-in-event",
                   as_callback([](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* front = static_cast<FrontEnd*>(data);
                     // Each accepted begin is paired with the end at the close of the thread
                     // below. When the gate declines, no thread is started for this focus event.
                     // FALSE lets GTK carry on with its own focus handling.
                     if (!front->focus_gate_.begin()) return FALSE;
                     // The thread holds a shared pointer, so the core cannot vanish during the
                     // pass. Before a shell is attached it is null, and the thread then only
                     // reopens the gate.
                     std::shared_ptr<core::AppCore> core =
                         front->shell_ ? front->shell_->state->core() : nullptr;
                     // The gate is a member of the front end and is passed as a bare pointer, so
                     // the front end has to outlive the thread.
                     FocusRefreshGate* gate = &front->focus_gate_;
                     auto spawned = spawn_detached([core, gate] {
                       if (core) run_focus_pass(*core);
                       gate->end();
                     });
                     // A value here is the error text, meaning no thread was started. _Exit ends
                     // the process at once, without running destructors or exit handlers.
                     if (spawned) {
                       std::cerr << "failed to spawn thread: " << *spawned << "\n";
                       std::_Exit(kExitFatal);
                     }
                     return FALSE;
                   }),
                   this);
  // The timer's id is not kept, so an earlier reveal does not cancel it. It fires once, and
  // reveal_if_splash_open decides whether anything is left to do.
  g_timeout_add_seconds(static_cast<guint>(kSplashFallbackDelay.count()),
                        +[](gpointer data) -> gboolean {
                          reveal_if_splash_open(*static_cast<FrontEnd*>(data));
                          return G_SOURCE_REMOVE;
                        },
                        this);
}

// The main window takes precedence, and the splash is raised only when there is no main window.
// Showing before presenting also covers a main window that is minimized or was created hidden.
void FrontEnd::on_second_instance() {
  if (OpenWindow* main = find(context::kMainWindow)) {
    gtk_window_deiconify(main->window);
    gtk_widget_show_all(GTK_WIDGET(main->window));
    gtk_window_present(main->window);
    return;
  }
  if (OpenWindow* splash = find(context::kSplashWindow)) gtk_window_present(splash->window);
}

// The event goes out for every id, including those handled natively below; an id that matches
// nothing here has no effect beyond that event.
void FrontEnd::on_menu_item(std::string_view id) {
  on_app_menu_event(*emitter_, id);
  GtkWindow* focused = nullptr;
  WebKitWebView* view = nullptr;
  for (auto& [label, open] : windows_) {
    // The first window in label order is taken as a fallback, and an active one replaces it. With
    // windows a and b, b is chosen only when b is active, otherwise a.
    if (gtk_window_is_active(open.window) || !focused) {
      focused = open.window;
      view = open.view;
    }
  }
  // Quit is handled before the check for a window, so it works with none open.
  if (id == "menu:quit") return exit(kExitNormal);
  if (!focused) return;
  // This goes through delete-event, so a window whose record says it may not close stays open.
  if (id == "menu:close-window") return gtk_window_close(focused);
  if (id == "menu:minimize") return gtk_window_iconify(focused);
  if (id == "menu:maximize") {
    if (gtk_window_is_maximized(focused)) gtk_window_unmaximize(focused);
    else gtk_window_maximize(focused);
    return;
  }
  static constexpr std::pair<std::string_view, const char*> kEditing[] = {
      {"menu:undo", WEBKIT_EDITING_COMMAND_UNDO},   {"menu:redo", WEBKIT_EDITING_COMMAND_REDO},
      {"menu:cut", WEBKIT_EDITING_COMMAND_CUT},     {"menu:copy", WEBKIT_EDITING_COMMAND_COPY},
      {"menu:paste", WEBKIT_EDITING_COMMAND_PASTE}, {"menu:select-all", WEBKIT_EDITING_COMMAND_SELECT_ALL}};
  for (const auto& [name, command] : kEditing)
    if (id == name) return webkit_web_view_execute_editing_command(view, command);
}

// Framework commands are tried first because they need no shell and so work before attach. Every
// path either answers the reply or moves the call on to whoever will.
void FrontEnd::handle_call(std::string_view label, shell::CommandInvocation call) {
  if (FrameworkCommands::is_framework_command(call.command))
    return framework_.handle(label, std::move(call));
  if (!shell_) {
    return call.reply.answer(shell::CommandReply::failure_text(
        shell::state_not_managed("core", call.command)));
  }
  // The reveal happens before the command is dispatched. If it fails, the early notifications are
  // released and the page gets the error, and the dispatcher never sees the call; on success the
  // command continues like any other.
  if (call.command == "launch_ready") {
    auto revealed = reveal_main_window(*this);
    if (!revealed) {
      shell_->sink->release_early_notifications();
      return call.reply.answer(shell::CommandReply::failure_text(revealed.error()));
    }
    log::info(kTarget, "the main window is revealed", {{"by", "launch_ready"}});
  }
  shell_->dispatcher->invoke(std::move(call));
}

// An empty target addresses every window, and a page still has to be listening for the event.
void FrontEnd::deliver(std::string_view target, std::string_view event, const std::string& payload) {
  for (auto& [label, open] : windows_) {
    if (!target.empty() && target != label) continue;
    if (!framework_.listens(label, event)) continue;
    // The event is quoted here but the payload is inserted as it is, so it must already be valid
    // JSON. Event a:b with payload 7 ends in the call __VANTOREL_DELIVER__("a:b",7). The test
    // before the call makes the script do nothing in a page without the shim.
    const std::string script = "window.__VANTOREL_DELIVER__ && window.__VANTOREL_DELIVER__(" +
                               json::quote(event) + "," + payload + ")";
    // With no callback given, the script's result and any error are dropped. The -1 tells WebKit
    // that the text ends at its null character.
    webkit_web_view_evaluate_javascript(open.view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }
}

// Returns at once; done is called later, exactly once, with the folder or with nothing when the
// user cancels. An unknown label just leaves the dialog without a parent.
void FrontEnd::pick_folder(std::string_view label, std::optional<std::string> title,
                           std::function<void(std::optional<std::string>)> done) {
  OpenWindow* parent = find(label);
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title ? title->c_str() : "Choose a folder", parent ? parent->window : nullptr,
      GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), FALSE);
  // GTK otherwise opens on "Recent", which lists files only: a folder picker starts there empty,
  // and a folder typed into its location leaves Open insensitive.
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), g_get_home_dir());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  // The signal connection owns this function and frees it in the notifier below, which runs when
  // the dialog goes away.
  auto* answer = new std::function<void(std::optional<std::string>)>(std::move(done));
  g_signal_connect_data(
      chooser, "response", as_callback([](GtkNativeDialog* dialog, gint response, gpointer data) {
        auto* reply = static_cast<std::function<void(std::optional<std::string>)>*>(data);
        std::optional<std::string> folder;
        if (response == GTK_RESPONSE_ACCEPT) {
          if (char* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            folder = chosen;
            g_free(chosen);
          }
        }
        // Emptying the stored function before calling it is what prevents a second answer: the
        // unref below can trigger the notifier, which answers with nothing if it still finds a
        // function.
        auto once = std::exchange(*reply, nullptr);
        if (once) once(std::move(folder));
        // Releases the reference obtained when the chooser was created; a native dialog is not a
        // widget that a parent would destroy.
        g_object_unref(dialog);
      }),
      answer, +[](gpointer data, GClosure*) {
        auto* reply = static_cast<std::function<void(std::optional<std::string>)>*>(data);
        if (*reply) (*reply)(std::nullopt);  // a dialog gone without a response: cancelled
        delete reply;
      }, GConnectFlags(0));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// The window manager takes over the move, so this returns once the drag is requested, not when it
// ends.
std::optional<std::string> FrontEnd::start_dragging(std::string_view label) {
  OpenWindow* open = find(label);
  if (!open) return "the window `" + std::string(label) + "` is unavailable";
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(open->window));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  if (!pointer) return std::string("no pointer to drag the window with");
  gint x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // Button 1 is the primary one, and the position is in root window coordinates, as the call
  // expects. The current time stands for the press, whose own timestamp is not available here.
  gtk_window_begin_move_drag(open->window, 1, x, y, GDK_CURRENT_TIME);
  return std::nullopt;
}

std::optional<std::string> FrontEnd::toggle_maximize(std::string_view label) {
  OpenWindow* open = find(label);
  if (!open) return "the window `" + std::string(label) + "` is unavailable";
  if (gtk_window_is_maximized(open->window)) gtk_window_unmaximize(open->window);
  else gtk_window_maximize(open->window);
  return std::nullopt;
}

bool FrontEnd::main_exists() { return find(context::kMainWindow) != nullptr; }

// Empty when no shell is attached, when its state has no core, or when the settings give no scale.
std::optional<std::uint32_t> FrontEnd::ui_scale_percent() {
  if (!shell_) return std::nullopt;
  auto core = shell_->state->core();
  if (!core) return std::nullopt;
  auto scale = core->settings().initial_ui_scale();
  if (!scale) return std::nullopt;
  return *scale;
}

void FrontEnd::set_zoom(double factor) {
  if (OpenWindow* main = find(context::kMainWindow)) webkit_web_view_set_zoom_level(main->view, factor);
}

// Call this from a thread other than the loop's: waiting there would block the very task being
// waited for, and the call would end as refused after the full wait. The promise is shared because
// the caller may time out and leave before the task runs.
shell::MainWindow::ZoomResult MainWindowZoom::set_zoom(double factor) {
  auto done = std::make_shared<std::promise<ZoomResult>>();
  std::future<ZoomResult> answer = done->get_future();
  post_to_loop([front = &front_, factor, done] {
    OpenWindow* main = front->find(context::kMainWindow);
    if (!main) return done->set_value({Zoom::no_window, {}});
    webkit_web_view_set_zoom_level(main->view, factor);
    // The view answers nothing; a level it did not take is its refusal.
    const double now = webkit_web_view_get_zoom_level(main->view);
    // The tolerance absorbs rounding in the stored level. Asking for 1.5 and reading back 1.0
    // differs by 0.5, so it is reported as refused.
    if (std::abs(now - factor) > 1e-9) {
      return done->set_value({Zoom::refused, "the zoom level stayed at " + std::to_string(now)});
    }
    done->set_value({Zoom::applied, {}});
  });
  // Giving up does not withdraw the posted task, which may still run later; its answer then goes
  // unread.
  if (answer.wait_for(kZoomWait) != std::future_status::ready)
    return {Zoom::refused, "the window did not answer within 5 seconds"};
  return answer.get();
}

// Needs a realized window, since the GdkWindow does not exist before that. create_window realizes
// even the hidden ones.
std::optional<Monitor> FrontEnd::current_monitor() {
  OpenWindow* main = find(context::kMainWindow);
  GdkWindow* gdk = main ? gtk_widget_get_window(GTK_WIDGET(main->window)) : nullptr;
  if (!gdk) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
  if (!monitor) return std::nullopt;
  return monitor_of(monitor);
}

// GDK may name no primary monitor, so callers have to handle an empty result even when monitors
// are attached.
std::optional<Monitor> FrontEnd::primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor) return std::nullopt;
  return monitor_of(monitor);
}

// GTK gives the size in logical pixels and the result is physical: 800 by 600 at scale 2 gives
// 1600 by 1200.
std::optional<PhysicalSize> FrontEnd::inner_size() {
  OpenWindow* main = find(context::kMainWindow);
  if (!main) return std::nullopt;
  gint width = 0, height = 0;
  gtk_window_get_size(main->window, &width, &height);
  const double s = gtk_widget_get_scale_factor(GTK_WIDGET(main->window));
  return PhysicalSize{width * s, height * s};
}

// The frame extents include the window manager's decorations, which are known only once the window
// is mapped, so a hidden window gives nothing rather than a misleading size.
std::optional<PhysicalSize> FrontEnd::outer_size() {
  OpenWindow* main = find(context::kMainWindow);
  GdkWindow* gdk = main ? gtk_widget_get_window(GTK_WIDGET(main->window)) : nullptr;
  if (!gdk || !gtk_widget_get_mapped(GTK_WIDGET(main->window))) return std::nullopt;
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk, &frame);
  const double s = gtk_widget_get_scale_factor(GTK_WIDGET(main->window));
  return PhysicalSize{frame.width * s, frame.height * s};
}

// Takes logical pixels, unlike the physical sizes returned above, so divide by the scale before
// passing one of those back. Fractions are cut off: 1023.9 becomes 1023.
void FrontEnd::set_size(LogicalSize size) {
  if (OpenWindow* main = find(context::kMainWindow))
    gtk_window_resize(main->window, static_cast<int>(size.width), static_cast<int>(size.height));
}

void FrontEnd::set_position(LogicalPosition position) {
  if (OpenWindow* main = find(context::kMainWindow))
    gtk_window_move(main->window, static_cast<int>(position.x), static_cast<int>(position.y));
}

std::optional<std::string> FrontEnd::show() {
  OpenWindow* main = find(context::kMainWindow);
  if (!main) return std::string(kMainUnavailable);
  gtk_widget_show_all(GTK_WIDGET(main->window));
  return std::nullopt;
}

std::optional<std::string> FrontEnd::focus() {
  OpenWindow* main = find(context::kMainWindow);
  if (!main) return std::string(kMainUnavailable);
  gtk_window_present(main->window);
  return std::nullopt;
}

bool FrontEnd::splash_exists() { return find(context::kSplashWindow) != nullptr; }

// A splash that is already gone counts as success, so repeated calls do no harm. Destroying it
// directly bypasses delete-event, so it closes even when its record says the user may not close
// it.
std::optional<std::string> FrontEnd::close_splash() {
  OpenWindow* splash = find(context::kSplashWindow);
  if (!splash) return std::nullopt;
  gtk_widget_destroy(GTK_WIDGET(splash->window));  // "destroy" forgets it
  return std::nullopt;
}

}  // namespace vnt::window::gtk
