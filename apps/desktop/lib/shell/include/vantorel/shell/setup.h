// Bringing the back end to life without a window: the database path, the resource folder,
// the core and the shell's shared state.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vantorel/base/expected.h"
#include "vantorel/shell/dispatch.h"
#include "vantorel/shell/events.h"

namespace vnt::shell {

// $XDG_DATA_HOME (else $HOME/.local/share) / "dev.vantorel.app"; the error text when neither
// variable gives an absolute folder.
Expected<std::filesystem::path, std::string> application_data_folder();
// <application data folder>/vantorel/app.db
std::filesystem::path database_path(const std::filesystem::path& app_data_folder);
// <executable dir>/../share/vantorel when it is a folder, else none.
std::optional<std::filesystem::path> default_resource_folder();

struct SetupOptions {
  ShellState::Clock::time_point started = ShellState::Clock::now();
  // Where the data folder lies; resolved from the environment when empty.
  std::filesystem::path app_data_folder;
  // The resource folder; default_resource_folder() when not given.
  std::optional<std::optional<std::filesystem::path>> resource_folder;
  // Where a system Git is looked for; the core's defaults when empty.
  std::vector<std::filesystem::path> git_candidates;
};

struct Shell {
  std::shared_ptr<ShellState> state;
  std::shared_ptr<ShellEventSink> sink;
  std::shared_ptr<tasks::TaskPool> pool;
  std::shared_ptr<Dispatcher> dispatcher;
};

// Builds the core over `app` and registers the shared state once. Warns "no resource
// directory; the bundled Git runtime cannot be used" without a resource folder; fails with
// "app core init failed: {code}: {summary}" when the core cannot be built. The start-up
// maintenance runs on a thread of its own after the state is registered.
Expected<Shell, std::string> setup_app(std::shared_ptr<EventEmitter> app, SetupOptions options);

}  // namespace vnt::shell
