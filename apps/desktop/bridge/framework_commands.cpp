/*
 * Answers the window's framework commands without a window, by handing them to the shared command
 * handler with this object as its host. Folder pickers draw on a queue that the test route fills
 * from server threads, so a mutex guards it.
 */
#include "framework_commands.h"

#include <httplib.h>

#include "vantorel/context/context.h"
#include "vantorel/json/json.h"

namespace vnt::bridge {

BridgeFramework::BridgeFramework() {
  // Static, so the empty table outlives this constructor and is shared by later instances.
  static const context::AssetTable no_assets({}, {}, {}, {});
  const context::ApplicationContext app = context::generated_context(no_assets);
  commands_ = std::make_unique<window::FrameworkCommands>(*this, app.capability, app.identity.version);
}

bool BridgeFramework::take(std::string_view label, shell::CommandInvocation& call) {
  // The test comes before the move, so a caller that gets false can still pass the same call on.
  if (!window::FrameworkCommands::is_framework_command(call.command)) return false;
  commands_->handle(label, std::move(call));
  return true;
}

void BridgeFramework::queue_folder(std::optional<std::string> folder) {
  std::lock_guard lock(mutex_);
  folders_.push_back(std::move(folder));
}

void BridgeFramework::add_routes(httplib::Server& server) {
  server.Post("/__vantorel/test/dialog", [this](const httplib::Request& req, httplib::Response& res) {
    auto parsed = json::parse(req.body);
    if (!parsed || !(parsed->is_string() || parsed->is_null())) {
      res.status = 400;
      res.set_content(json::quote("the body must be a JSON string (a folder) or null (cancel)"),
                      "application/json");
      return;
    }
    // A JSON null is queued as an entry of its own, so a cancel can be placed between two folders.
    queue_folder(parsed->is_string() ? std::optional<std::string>(parsed->as_string()) : std::nullopt);
    res.set_content("null", "application/json");
  });
}

void BridgeFramework::pick_folder(std::string_view, std::optional<std::string>,
                                  std::function<void(std::optional<std::string>)> done) {
  std::optional<std::string> folder;
  {
    // The lock ends with this block, before done runs: a callback that opened another picker or
    // queued a folder would otherwise lock the same mutex twice. After "/a" and null are queued,
    // the first picker gets "/a", the second takes the queued cancel, and a third finds the queue
    // empty and is cancelled too.
    std::lock_guard lock(mutex_);
    if (!folders_.empty()) {
      folder = std::move(folders_.front());
      folders_.pop_front();
    }
  }
  done(std::move(folder));
}

// No window to move: the calls succeed as they would on a window that is already in place.
std::optional<std::string> BridgeFramework::start_dragging(std::string_view) { return std::nullopt; }
std::optional<std::string> BridgeFramework::toggle_maximize(std::string_view) { return std::nullopt; }

}  // namespace vnt::bridge
