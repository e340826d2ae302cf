// The file-system change watcher: watches folder trees recursively and hands every change to
// an event handler as a result carrying absolute paths below the watched root, or as an
// error meaning that changes may have been lost. On Linux it is inotify, one watch per
// folder, with a watch added for each folder as it appears.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/base/expected.h"

namespace vnt::watcher {

// Paths that changed: the watched root as it was given, joined with the names below it.
// What kind of change it was is not kept.
struct ChangeEvent {
  std::vector<std::filesystem::path> paths;
};

// Changes may have been lost: the kernel's queue overflowed, or a new folder could not be
// watched. A fatal error is the last result the watcher delivers.
struct WatchError {
  std::string message;
  bool fatal = false;
};

using WatchResult = Expected<ChangeEvent, WatchError>;
// Called on the watcher's own thread, one result at a time, never after the watcher is gone.
using EventHandler = std::function<void(WatchResult)>;

struct WatchOptions {
  // Folders whose name this accepts are neither watched nor descended into.
  std::function<bool(std::string_view name)> skip_folder;
};

class ChangeWatcher {
 public:
  // Ends all watching; once it returns the handler is not called again.
  virtual ~ChangeWatcher() = default;
  // Watches `root` and every folder below it, including those created later; links are
  // not followed. Fails with the system's error text (for example when the per-user watch
  // limit is reached); a failure leaves no watch of this call behind.
  virtual Expected<void, std::string> watch_recursive(const std::filesystem::path& root,
                                                      const WatchOptions& options = {}) = 0;
};

// The inotify watcher, with its reader thread started. Fails with the system's error text.
Expected<std::unique_ptr<ChangeWatcher>, std::string> make_change_watcher(EventHandler handler);

// Names the calling thread. The kernel keeps 15 bytes of a name; the rest is cut, so log
// the full name where it matters.
void set_current_thread_name(std::string_view name);

}  // namespace vnt::watcher
