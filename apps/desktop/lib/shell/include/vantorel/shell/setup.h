// Bringing the back end to life without a window: the database path, the resource folder,
// the core and the shell's shared state.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "vantorel/base/expected.h"
#include "vantorel/shell/dispatch.h"
#include "vantorel/shell/events.h"
#include "vantorel/shell/updates.h"

namespace vnt::log {
class FileSink;
}

namespace vnt::cloud {
struct CloudEndpoint;
}

namespace vnt::shell {

// $XDG_DATA_HOME (else $HOME/.local/share) / "dev.vantorel.app"; the error text when neither
// variable gives an absolute folder.
Expected<std::filesystem::path, std::string> application_data_folder();
// <application data folder>/vantorel/app.db
std::filesystem::path database_path(const std::filesystem::path& app_data_folder);
// <executable dir>/../share/vantorel when it is a folder, else none.
std::optional<std::filesystem::path> default_resource_folder();

// One piece of the maintenance that follows start-up (the capsule sweep, the watchers' launch
// pass), run once on the maintenance thread with the managed core.
struct StartupStep {
  std::string name;
  std::function<void(const std::shared_ptr<core::AppCore>&)> run;
  // Run on the constructing thread before the maintenance thread starts, so that what the
  // step will do reads as pending from the first request on; may be empty.
  std::function<void(const std::shared_ptr<core::AppCore>&)> prepare = {};
};

// The thread that runs the start-up steps in the order given, each once; a step that throws
// is logged and the next one still runs. Destruction waits for the steps to finish.
class StartupMaintenance {
 public:
  StartupMaintenance(std::shared_ptr<core::AppCore> core, std::vector<StartupStep> steps);
  ~StartupMaintenance();
  StartupMaintenance(const StartupMaintenance&) = delete;
  StartupMaintenance& operator=(const StartupMaintenance&) = delete;
  // Waits until every step has run.
  void wait();

 private:
  std::thread thread_;
};

// The product's steps: the expired-capsule sweep, then the watchers' launch pass.
std::vector<StartupStep> default_startup_steps();

struct SetupOptions {
  ShellState::Clock::time_point started = ShellState::Clock::now();
  // Where the data folder lies; resolved from the environment when empty.
  std::filesystem::path app_data_folder;
  // The resource folder; default_resource_folder() when not given.
  std::optional<std::optional<std::filesystem::path>> resource_folder;
  // Where a system Git is looked for; the core's defaults when empty.
  std::vector<std::filesystem::path> git_candidates;
  // The self-update service; the product's defaults unless a test replaces them.
  UpdateOptions updates;
  // The cloud's addresses, given only by tests and the test-only bridge; the built-in
  // endpoint when none.
  std::shared_ptr<const cloud::CloudEndpoint> cloud_endpoint{};
  // The provider service's transport, given only by tests and the test-only bridge; the
  // shipped one when none.
  std::shared_ptr<http::HttpTransport> provider_transport{};
  // The program's own arguments, given again when an installed update restarts it.
  std::vector<std::string> program_arguments;
  // Run in this order on the maintenance thread once the state is registered.
  std::vector<StartupStep> startup_steps = default_startup_steps();
};

struct Shell {
  // First, so that it is the last to go: what shuts down after it is still written.
  std::shared_ptr<log::FileSink> log_file;
  std::shared_ptr<ShellState> state;
  std::shared_ptr<ShellEventSink> sink;
  std::shared_ptr<tasks::TaskPool> pool;
  std::shared_ptr<Dispatcher> dispatcher;
  // Last, so that it is joined before anything it may use goes away.
  std::shared_ptr<StartupMaintenance> maintenance;
};

// What a start the core refused tells the user, in four lines: "app core init failed:
// {code}: {summary}", then what happened, what remains safe and what to do.
std::string core_start_error_text(const VntError& error);

// The program's log files from here on: the file sink over "logs" beside app.db, in the file
// named for this moment, once the core holds the data folder. None, after a warning on
// standard error, when the folder or the file cannot be made.
std::shared_ptr<log::FileSink> start_log_files(const std::filesystem::path& database);

// Builds the core over `app` and registers the shared state once, then starts the log files.
// Warns "no resource directory; the bundled Git runtime cannot be used" without a resource
// folder; fails with
// `core_start_error_text` when the core cannot be built, and with the
// update service's text when that cannot be made. Starts the daily update check (unless the
// options turn it off); the start-up steps run on a thread of their own after the state is
// registered.
Expected<Shell, std::string> setup_app(std::shared_ptr<EventEmitter> app, SetupOptions options);

}  // namespace vnt::shell
