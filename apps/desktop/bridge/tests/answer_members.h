// Reads of a parsed answer's members that the bridge's tests share: one definition each, so
// that the test files compile together.
#pragma once

#include <string>
#include <string_view>

#include "vantorel/json/json.h"

namespace vnt::bridge::testing {

// A member of a parsed answer, or null when the object has none.
inline const json::Value& member(const json::Value& object, std::string_view key) {
  static const json::Value absent;
  const json::Value* found = object.find(key);
  return found ? *found : absent;
}

// A text member, or a marker naming the key when it is absent or not a text.
inline std::string text_member(const json::Value& object, std::string_view key) {
  const json::Value& found = member(object, key);
  return found.is_string() ? found.as_string() : "<" + std::string(key) + " not a text>";
}

// A text member, or the empty text when it is absent or not a text.
inline std::string text_or_empty(const json::Value& object, std::string_view key) {
  const json::Value& found = member(object, key);
  return found.is_string() ? found.as_string() : std::string();
}

}  // namespace vnt::bridge::testing
