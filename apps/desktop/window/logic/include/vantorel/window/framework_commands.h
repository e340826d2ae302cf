// The six framework commands a page may invoke beside the program's own: reading the version,
// picking a folder, listening to events and dragging or maximising its window. The window and
// the test bridge answer them alike; only the host behind them differs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "vantorel/context/context.h"
#include "vantorel/shell/shell.h"

namespace vnt::window {

// What the window layer does for the commands. Any thread may call.
class FrameworkHost {
 public:
  virtual ~FrameworkHost() = default;
  // Asks the user for one folder; `done` runs once, later or at once, with the folder or
  // none when the user cancelled.
  virtual void pick_folder(std::string_view label, std::optional<std::string> title,
                           std::function<void(std::optional<std::string>)> done) = 0;
  // None on success, else the window system's error.
  virtual std::optional<std::string> start_dragging(std::string_view label) = 0;
  virtual std::optional<std::string> toggle_maximize(std::string_view label) = 0;
};

class FrameworkCommands {
 public:
  // `capability` decides where each command may run; `version` is the application's.
  FrameworkCommands(FrameworkHost& host, context::Capability capability, std::string version);

  // Framework commands are addressed to a plug-in: "plugin:<module>|<command>".
  static bool is_framework_command(std::string_view name) { return name.starts_with("plugin:"); }

  // Answers `call` from the window `label` exactly once: refused with "Command {name} not
  // allowed by ACL" when the capability does not allow it there (every unknown plug-in
  // command too), else as the command does:
  //   "plugin:app|version"            -> the version
  //   "plugin:dialog|open"            {options:{title?}} -> the folder, or null when cancelled
  //   "plugin:event|listen"           {event, handler?}  -> a new event id
  //   "plugin:event|unlisten"         {event, eventId}   -> null
  //   "plugin:window|start_dragging"  -> null
  //   "plugin:window|toggle_maximize" -> null
  // A malformed argument answers a JSON string naming it.
  void handle(std::string_view label, shell::CommandInvocation call);

  // Whether the window `label` has a listener for `event`. Thread-safe.
  bool listens(std::string_view label, std::string_view event) const;

 private:
  FrameworkHost& host_;
  context::Capability capability_;
  std::string version_;
  mutable std::mutex mutex_;
  std::uint64_t next_event_id_ = 1;
  // (label, event) -> its event ids
  std::map<std::pair<std::string, std::string>, std::set<std::uint64_t>, std::less<>> listeners_;
};

}  // namespace vnt::window
