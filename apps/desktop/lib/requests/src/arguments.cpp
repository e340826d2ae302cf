/*
 * Finds one command argument by its exact key and words the refusal when that fails. The pointer
 * that lookup_argument returns leads into the call's parsed body, so the body must outlive it.
 */
#include "vantorel/requests/arguments.h"

namespace vnt::requests {

ArgumentError argument_error(const CommandCall& call, std::string_view key,
                             std::string_view reason) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += call.command;
  text += "`: ";
  text += reason;
  return ArgumentError{std::move(text)};
}

Expected<const json::Value*, ArgumentError> lookup_argument(const CommandCall& call,
                                                            std::string_view key,
                                                            bool required) {
  if (!call.arguments) {
    std::string reason = "command ";
    reason += call.command;
    reason += " expected a value for key ";
    reason += key;
    reason += " but the IPC call used a bytes payload";
    return argument_error(call, key, reason);
  }
  const json::Value* value = call.arguments->find(key);
  // For an optional key null counts as absent. For a required key null is handed on as a found
  // value, so the typed reader refuses it by type, not as a missing key.
  if (value && !(value->is_null() && !required)) return value;
  if (!required) return static_cast<const json::Value*>(nullptr);
  std::string reason = "command ";
  reason += call.command;
  reason += " missing required key ";
  reason += key;
  return argument_error(call, key, reason);
}

}  // namespace vnt::requests
