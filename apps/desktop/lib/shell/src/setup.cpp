/*
 * Builds the running back end: it resolves the data folder, bootstraps the core on its database,
 * makes the update service, then fills a Shell with the log files, state, dispatcher and start-up
 * maintenance. The order matters, because each part is handed the ones made before it and a
 * failure up to the update service returns text with no Shell. Missing log files or resources only
 * cause a warning. StartupMaintenance runs the prepare part of its steps on the calling thread and
 * the run part on its own thread, which it joins when destroyed.
 */
#include "vantorel/app-core/recovery.h"
#include "vantorel/app-core/repositories.h"
#include "vantorel/app-core/settings.h"
#include "vantorel/shell/setup.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "vantorel/log/file_sink.h"
#include "vantorel/log/log.h"
#include "vantorel/telemetry/telemetry.h"

namespace vnt::shell {
namespace {
constexpr std::string_view kLogTarget = "vantorel_desktop_lib";
constexpr std::string_view kAppIdentifier = "dev.vantorel.app";

// Unset, empty and relative values all count as absent, so a relative XDG_DATA_HOME falls through
// to HOME instead of placing data under the working directory.
std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}
}  // namespace

Expected<std::filesystem::path, std::string> application_data_folder() {
  if (auto data_home = absolute_env("XDG_DATA_HOME")) return *data_home / kAppIdentifier;
  if (auto home = absolute_env("HOME")) return *home / ".local" / "share" / kAppIdentifier;
  return std::string("cannot resolve the application data folder: neither XDG_DATA_HOME nor "
                     "HOME names an absolute folder");
}

std::filesystem::path database_path(const std::filesystem::path& app_data_folder) {
  return app_data_folder / "vantorel" / "app.db";
}

std::optional<std::filesystem::path> default_resource_folder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  // Two levels up from the executable: /opt/app/bin/desktop looks for /opt/app/share/vantorel.
  std::filesystem::path folder = exe.parent_path().parent_path() / "share" / "vantorel";
  if (!std::filesystem::is_directory(folder, ec)) return std::nullopt;
  return folder;
}

// Logging to files is optional: each failure is warned about and answered with null, so the caller
// carries on without a sink.
std::shared_ptr<log::FileSink> start_log_files(const std::filesystem::path& database) {
  auto folder = telemetry::LogDirectory::open(database.parent_path() / "logs");
  if (!folder) {
    log::warn(kLogTarget, "no log files are written: " + folder.error().what_happened);
    return nullptr;
  }
  auto sink = log::FileSink::install(folder->file_sink_options());
  if (!sink) {
    log::warn(kLogTarget, "no log files are written: " + sink.error());
    return nullptr;
  }
  return std::shared_ptr<log::FileSink>(std::move(*sink));
}

// Only the watcher step has a prepare part. The sweep leaves it empty, and each_step skips empty
// parts.
std::vector<StartupStep> default_startup_steps() {
  return {{"capsule retention sweep",
           [](const std::shared_ptr<core::AppCore>& core) {
             core->recovery().capsule_retention_sweep();
           }},
          {"watchers' launch pass",
           [](const std::shared_ptr<core::AppCore>& core) { core->repositories().start_watchers_at_launch(); },
           [](const std::shared_ptr<core::AppCore>& core) { core->repositories().expect_watcher_launch(); }}};
}

StartupMaintenance::StartupMaintenance(std::shared_ptr<core::AppCore> core,
                                       std::vector<StartupStep> steps) {
  // The member pointer picks which half of a step to call, prepare or run. Exceptions are caught
  // per step, so a failing one does not stop those after it, and none leaves the thread below,
  // where it would end the process.
  const auto each_step = [](const std::shared_ptr<core::AppCore>& held,
                            const std::vector<StartupStep>& all, auto part) {
    for (const StartupStep& step : all) {
      if (!(step.*part)) continue;
      try {
        (step.*part)(held);
      } catch (const std::exception& e) {
        log::warn(kLogTarget, "start-up step " + step.name + " failed: " + e.what(),
                  {{"step", step.name}});
      }
    }
  };
  if (!core) return;
  // Finished before the thread exists, so whatever the prepare parts set up is in place when the
  // constructor returns.
  each_step(core, steps, &StartupStep::prepare);
  thread_ = std::thread([core = std::move(core), steps = std::move(steps), each_step] {
    each_step(core, steps, &StartupStep::run);
  });
}

StartupMaintenance::~StartupMaintenance() { wait(); }

// The joinable check allows repeated calls, and covers a null core, for which no thread was
// started. The destructor relies on this, since destroying a joinable std::thread terminates the
// process.
void StartupMaintenance::wait() {
  if (thread_.joinable()) thread_.join();
}

std::string core_start_error_text(const VntError& error) {
  return "app core init failed: " + error.fmt_display() + "\n" + error.what_happened + "\n" +
         error.what_remains_safe + "\n" + error.recommended_action;
}

Expected<Shell, std::string> setup_app(std::shared_ptr<EventEmitter> app, SetupOptions options) {
  std::filesystem::path data_folder = options.app_data_folder;
  if (data_folder.empty()) {
    auto resolved = application_data_folder();
    if (!resolved) return std::move(resolved).error();
    data_folder = *resolved;
  }
  const std::filesystem::path db_path = database_path(data_folder);

  // Copied before the next line moves app away; the update service needs the emitter as well.
  std::shared_ptr<EventEmitter> sink_app = app;
  auto sink = std::make_shared<ShellEventSink>(std::move(app));

  std::optional<std::filesystem::path> resources =
      options.resource_folder ? *options.resource_folder : default_resource_folder();
  if (!resources) log::warn(kLogTarget, "no resource directory; the bundled Git runtime cannot be used");

  core::AppCoreOptions core_options;
  core_options.cloud_endpoint = options.cloud_endpoint;
  core_options.provider_transport = options.provider_transport;
  auto core = core::AppCore::bootstrap(
      db_path, resources, sink,
      options.git_candidates.empty() ? core::default_system_git_locations() : options.git_candidates,
      std::move(core_options));
  if (!core) return core_start_error_text(core.error());

  // Comes before the log files and the maintenance thread, so a refusal here leaves neither of
  // them started.
  auto updates = make_update_service(sink_app, options.updates, options.program_arguments);
  if (!updates) return std::move(updates).error();

  Shell shell;
  // Only now: the core holds the data folder, so no second back end prunes the files of the
  // one that runs.
  shell.log_file = start_log_files(db_path);
  shell.state = std::make_shared<ShellState>();
  shell.state->manage_core(std::move(core).value());
  shell.state->manage_launch_clock(options.started);
  shell.state->manage_update_state(*updates);
  if (options.updates.start_loop) {
    // Held weakly so that the update loop does not keep the core alive. Once the core is gone the
    // check answers true.
    std::weak_ptr<core::AppCore> weak_core = shell.state->core();
    (*updates)->start_loop([weak_core] {
      auto held = weak_core.lock();
      return !held || held->settings().update_auto_check_enabled();
    });
  }
  shell.sink = sink;
  shell.pool = std::make_shared<tasks::TaskPool>();
  // The dispatcher's hook must not own the sink either; if the sink is gone, the hook does
  // nothing.
  std::weak_ptr<ShellEventSink> weak_sink = sink;
  shell.dispatcher = std::make_shared<Dispatcher>(
      shell.state, shell.pool, DispatchHooks{[weak_sink] {
        if (auto held = weak_sink.lock()) held->release_early_notifications();
      }});
  // Last, because the prepare parts run inside this call: they are done before the caller receives
  // a Shell it can dispatch commands through.
  shell.maintenance =
      std::make_shared<StartupMaintenance>(shell.state->core(), std::move(options.startup_steps));
  return shell;
}

}  // namespace vnt::shell
