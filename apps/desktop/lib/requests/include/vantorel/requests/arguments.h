// Reading one command argument by its key from the call's parsed JSON body. The body was
// parsed before any argument is read, so each object holds a key once (a repeated key kept
// its last value) and members come in byte order of their keys; failure texts carry no
// position. A read never calls the core and writes nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "vantorel/base/expected.h"
#include "vantorel/json/json.h"

namespace vnt::requests {

// One IPC call as its entry point reads it; borrowed for the call.
struct CommandCall {
  std::string_view command;
  // The call's parsed JSON body; nullptr when the call carried a raw byte payload, which
  // every argument refuses.
  const json::Value* arguments = nullptr;
};

// A failed read: "invalid args `{key}` for command `{command}`: {reason}". The entry point
// answers the call with it as a JSON string and does not call the core method.
struct ArgumentError {
  std::string text;
  std::string to_json() const { return json::quote(text); }
  friend bool operator==(const ArgumentError&, const ArgumentError&) = default;
};

ArgumentError argument_error(const CommandCall& call, std::string_view key,
                             std::string_view reason);

// The argument's value. A raw byte payload fails; a key without a member (also when the
// body is not an object) fails for a required argument and gives nullptr for an optional
// one, as does null.
Expected<const json::Value*, ArgumentError> lookup_argument(const CommandCall& call,
                                                            std::string_view key,
                                                            bool required);

// The argument read into `T` by T's reader (record, list, enumeration, text, number).
template <class T>
Expected<T, ArgumentError> from_command_arg(const CommandCall& call, std::string_view key) {
  auto found = lookup_argument(call, key, true);
  if (!found) return std::move(found).error();
  auto read = json::from_value<T>(**found);
  if (!read) return argument_error(call, key, read.error().message);
  return std::move(*read);
}

// An optional argument: none when its key is missing or its value is null.
template <class T>
Expected<std::optional<T>, ArgumentError> from_optional_command_arg(const CommandCall& call,
                                                                   std::string_view key) {
  auto found = lookup_argument(call, key, false);
  if (!found) return std::move(found).error();
  if (!*found) return std::optional<T>();
  auto read = json::from_value<T>(**found);
  if (!read) return argument_error(call, key, read.error().message);
  return std::optional<T>(std::move(*read));
}

}  // namespace vnt::requests
