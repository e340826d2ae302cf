/*
 * Answers the framework's own commands for a window. handle() first puts the window label and
 * command name through the capability check, then picks a branch by comparing the name. Version
 * and event commands are answered from the object's own state, while dialog and window commands go
 * to the host. Listener ids sit in a table keyed by label and event name, and a mutex guards it
 * because listens() reads what handle() writes. Replies are given before handle() returns, except
 * for the folder dialog, whose callback replies when the choice arrives.
 */
#include "vantorel/window/framework_commands.h"

#include <memory>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/json/json.h"

namespace vnt::window {
namespace {

// A refused argument, as every command answers one: the error envelope of a rejected input
// whose what-happened names the command and the argument.
shell::CommandReply invalid_argument(std::string_view command, std::string_view key,
                                     std::string_view want) {
  const VntError refused = invalid_request_error("invalid args `" + std::string(key) +
                                                 "` for command `" + std::string(command) +
                                                 "`: expected " + std::string(want));
  return shell::CommandReply::failure(shell::CommandErrorEnvelope::to_value(refused).dump());
}

// Null stands for missing arguments, arguments that are not an object and an absent key alike. The
// result points into the invocation, so it must not be used once `call` is moved.
const json::Value* argument(const shell::CommandInvocation& call, std::string_view key) {
  if (!call.arguments || !call.arguments->is_object()) return nullptr;
  return call.arguments->find(key);
}

// Only the presence of a text is tested, so even an empty one counts as a failure.
void answer_null_or(shell::CommandInvocation& call, std::optional<std::string> failed) {
  if (failed) return call.reply.answer(shell::CommandReply::failure_text(*failed));
  call.reply.answer(shell::CommandReply::success("null"));
}

}  // namespace

FrameworkCommands::FrameworkCommands(FrameworkHost& host, context::Capability capability,
                                     std::string version)
    : host_(host), capability_(std::move(capability)), version_(std::move(version)) {}

void FrameworkCommands::handle(std::string_view label, shell::CommandInvocation call) {
  const std::string command = call.command;
  // Runs before the branches, so a refused window reaches neither the host nor the listener table.
  if (auto allowed = capability_.allows(label, command); !allowed)
    return call.reply.answer(shell::CommandReply::failure_text(allowed.error()));

  if (command == "plugin:app|version")
    return call.reply.answer(shell::CommandReply::success(json::quote(version_)));

  if (command == "plugin:dialog|open") {
    std::optional<std::string> title;
    // Absent or null `options`, and an absent or null `title`, leave the title unset. Another type
    // is refused before a dialog opens: {"title":5} gets the error envelope.
    if (const json::Value* options = argument(call, "options"); options && !options->is_null()) {
      const json::Value* given = options->is_object() ? options->find("title") : nullptr;
      if (!options->is_object() || (given && !given->is_null() && !given->is_string()))
        return call.reply.answer(
            invalid_argument(command, "options", "an object with an optional string `title`"));
      if (given && given->is_string()) title = given->as_string();
    }
    // std::function needs a copyable callable, so the lambda holds the invocation through a shared
    // pointer. That also keeps the reply channel alive after handle() has returned.
    auto owned = std::make_shared<shell::CommandInvocation>(std::move(call));
    host_.pick_folder(label, std::move(title), [owned](std::optional<std::string> folder) {
      owned->reply.answer(shell::CommandReply::success(folder ? json::quote(*folder) : "null"));
    });
    return;
  }

  if (command == "plugin:event|listen" || command == "plugin:event|unlisten") {
    const json::Value* event = argument(call, "event");
    if (!event || !event->is_string() || event->as_string().empty())
      return call.reply.answer(invalid_argument(command, "event", "a non-empty string"));
    // Covers both the id counter and the table, and stays held while the reply is delivered.
    std::lock_guard lock(mutex_);
    auto key = std::make_pair(std::string(label), event->as_string());
    if (command == "plugin:event|listen") {
      // One counter serves all labels and events, so two listeners for the same event get
      // different ids and can be removed one by one.
      const std::uint64_t id = next_event_id_++;
      listeners_[key].insert(id);
      return call.reply.answer(shell::CommandReply::success(std::to_string(id)));
    }
    const json::Value* id = argument(call, "eventId");
    if (!id || id->kind() != json::Value::Kind::Unsigned)
      return call.reply.answer(invalid_argument(command, "eventId", "an unsigned integer"));
    // An unknown event or id still answers null. The emptied set must go because listens() looks
    // only for the key: with ids {0, 1}, removing 0 keeps the key and removing 1 drops it.
    if (auto found = listeners_.find(key); found != listeners_.end()) {
      found->second.erase(id->as_unsigned());
      if (found->second.empty()) listeners_.erase(found);
    }
    return call.reply.answer(shell::CommandReply::success("null"));
  }

  if (command == "plugin:window|start_dragging") return answer_null_or(call, host_.start_dragging(label));
  if (command == "plugin:window|toggle_maximize")
    return answer_null_or(call, host_.toggle_maximize(label));
  // A capability wider than the commands built here still refuses what it cannot run.
  call.reply.answer(shell::CommandReply::failure_text("Command " + command + " not allowed by ACL"));
}

bool FrameworkCommands::listens(std::string_view label, std::string_view event) const {
  std::lock_guard lock(mutex_);
  return listeners_.contains(std::make_pair(std::string(label), std::string(event)));
}

}  // namespace vnt::window
