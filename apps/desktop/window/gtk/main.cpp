// vantorel: the desktop program. Start-up order: the launch clock, the single-instance
// claim, the application context on a thread of its own, then GTK with the splash screen,
// the set-up hook and the event loop; "main" is created by its dispatch thread.
#include <pthread.h>
#include <glib-unix.h>

#include <csignal>
#include <iostream>
#include <thread>

#include "front_end.h"
#include "vantorel/log/log.h"
#include "vantorel/ui-assets/ui-assets.h"

namespace vnt::window::gtk {
namespace {

struct Options {
  std::optional<std::filesystem::path> assets;
};

Options parse_options(int argc, char** argv) {
  Options out;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--assets" && i + 1 < argc) {
      out.assets = argv[++i];
      continue;
    }
    std::cerr << "vantorel: unknown option " << arg << "\nusage: vantorel [--assets DIR]\n";
    std::exit(2);
  }
  return out;
}

// The set-up hook: the back end, then the thread that posts the creation of "main".
Expected<void, std::string> setup(FrontEnd& front, shell::ShellState::Clock::time_point started) {
  shell::SetupOptions options;
  options.started = started;
  auto built = shell::setup_app(front.shared_emitter(), std::move(options));
  if (!built) return std::move(built).error();
  built->state->manage_main_window(std::make_shared<MainWindowZoom>(front));
  front.attach(std::move(built).value());

  const context::WindowRecord* main = front.app().window(context::kMainWindow);
  if (!main) return std::string("the main window configuration is missing");
  MainWindowDispatch dispatch;
  dispatch.post = [](std::function<void()> task) -> std::optional<std::string> {
    post_to_loop(std::move(task));
    return std::nullopt;
  };
  dispatch.create_main = [&front, record = *main] { return front.create_window(record); };
  dispatch.after_created = [&front] { front.arm_main_window(); };
  dispatch.exit = [&front](int code) { front.exit(code); };
  try {
    std::thread([dispatch] {
      // Thread names stop at 15 bytes here.
      pthread_setname_np(pthread_self(), "vantorel-main-w");
      dispatch_main_window_creation(dispatch);
    }).detach();
  } catch (const std::system_error& e) {
    return std::string(e.what());
  }
  return {};
}

// A start that failed says why in a window of its own as well as on standard error: a user
// who started the program from a menu sees no standard error. The first line of `text` is the
// headline; the lines after it (the four parts of the core's refusal) are its explanation.
void show_start_error(FrontEnd& front, const std::string& text) {
  (void)front.close_splash();
  const std::size_t end = text.find('\n');
  const std::string headline = text.substr(0, end);
  // The parts read as paragraphs.
  std::string explanation;
  if (end != std::string::npos) {
    for (char c : std::string_view(text).substr(end + 1)) {
      if (c == '\n') explanation += '\n';
      explanation += c;
    }
  }
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_CLOSE, "%s", headline.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Vantorel could not start");
  if (!explanation.empty())
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", explanation.c_str());
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace

int run(int argc, char** argv) {
  const auto started = shell::ShellState::Clock::now();
  Options options = parse_options(argc, argv);
  std::signal(SIGPIPE, SIG_IGN);

  // A later start hands over to the running one and ends here.
  std::unique_ptr<FrontEnd> front;
  auto claim = claim_single_instance(single_instance_folder(), [&front] {
    post_to_loop([&front] {
      if (front) front->on_second_instance();
    });
  });
  if (!claim) {
    std::cerr << "error while running Vantorel: " << claim.error() << "\n";
    return kExitFatal;
  }
  if (!claim->primary) {
    // The running one was told: it brings its window forward.
    std::cout << "Vantorel is already running: its window was brought forward.\n";
    return kExitNormal;
  }

  // The interface built into the program; a folder given with --assets replaces it (tests).
  std::unique_ptr<FolderAssets> folder;
  if (options.assets) {
    auto loaded = FolderAssets::load(*options.assets);
    if (!loaded) {
      std::cerr << "error while running Vantorel: " << loaded.error() << "\n";
      return kExitFatal;
    }
    folder = std::move(*loaded);
  }
  const context::AssetTable& assets = folder ? folder->table() : ui_assets::embedded_assets();
  std::optional<context::ApplicationContext> app;
  auto built = run_on_own_stack([&] {
    try {
      app = context::generated_context(assets);
    } catch (...) {
    }
  });
  if (!built) {
    std::cerr << built.error() << "\n";
    return kExitFatal;
  }
  if (!app) {
    std::cerr << "the generated application context failed during its creation\n";
    return kExitFatal;
  }

  if (!gtk_init_check(&argc, &argv)) {
    std::cerr << "error while running Vantorel: cannot open a display (is DISPLAY or "
                 "WAYLAND_DISPLAY set?)\n";
    return kExitFatal;
  }
  g_set_prgname("vantorel");
  g_set_application_name(app->identity.product_name.c_str());

  front = std::make_unique<FrontEnd>(*app);
  front->register_scheme();
  for (int signal : {SIGTERM, SIGINT})
    g_unix_signal_add(signal, +[](gpointer data) -> gboolean {
      static_cast<FrontEnd*>(data)->exit(kExitNormal);
      return G_SOURCE_REMOVE;
    }, front.get());

  for (const context::WindowRecord& record : app->windows) {
    if (!record.create) continue;
    if (auto failed = front->create_window(record)) {
      std::cerr << "Failed to setup app: " << *failed << "\n";
      return kExitFatal;
    }
  }

  // The hook runs from the loop, once the splash screen exists.
  std::optional<std::string> setup_error;
  post_to_loop([&] {
    if (auto ready = setup(*front, started); !ready) {
      setup_error = ready.error();
      gtk_main_quit();
    }
  });
  gtk_main();
  if (setup_error) {
    std::cerr << "Failed to setup app: " << *setup_error << "\n";
    show_start_error(*front, *setup_error);
    return kExitFatal;
  }
  const int code = front->exit_code();
  return code < 0 ? kExitNormal : code;
}

}  // namespace vnt::window::gtk

int main(int argc, char** argv) { return vnt::window::gtk::run(argc, argv); }
