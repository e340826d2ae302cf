// The six framework commands in the bridge, answered as the window answers them; folder
// pickers take their answers from a queue that tests fill through
// POST /__vantorel/test/dialog.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "vantorel/window/window.h"

namespace httplib {
class Server;
}

namespace vnt::bridge {

class BridgeFramework final : public window::FrameworkHost {
 public:
  BridgeFramework();

  // True when `call` was a framework command and is now answered (or will be); false leaves
  // it, untouched, to the dispatcher.
  bool take(std::string_view label, shell::CommandInvocation& call);

  // The next folder picker answers `folder`; none: the user cancelled. With nothing
  // queued a picker is cancelled.
  void queue_folder(std::optional<std::string> folder);

  // POST /__vantorel/test/dialog with a JSON string (the folder) or null (cancel).
  void add_routes(httplib::Server& server);

  void pick_folder(std::string_view label, std::optional<std::string> title,
                   std::function<void(std::optional<std::string>)> done) override;
  std::optional<std::string> start_dragging(std::string_view label) override;
  std::optional<std::string> toggle_maximize(std::string_view label) override;

 private:
  std::mutex mutex_;
  std::deque<std::optional<std::string>> folders_;
  std::unique_ptr<window::FrameworkCommands> commands_;
};

}  // namespace vnt::bridge
