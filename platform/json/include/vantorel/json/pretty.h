// The indented JSON form that files meant to be read by people (and compared byte for byte)
// are written in.
#pragma once

#include <string>
#include <string_view>

#include "vantorel/base/expected.h"
#include "vantorel/json/json.h"

namespace vnt::json {

// The JSON text re-indented, members and elements kept in their order: each member or
// element on a line of its own, indented by two spaces per level, "key": value, an empty
// object or array as {} or [], the closing bracket on a line of its own, and no line break
// after the last one. Strings are copied as they are escaped in the input. Fails with the
// reader's error when the text is not one JSON value.
Expected<std::string, ReadError> pretty_print(std::string_view json_text);

// A record (or any codec type) in that form.
template <class T>
std::string to_pretty_json(const T& value) {
  // The writer only produces valid JSON, so re-indenting it cannot fail.
  return pretty_print(to_json(value)).value_or(std::string());
}

}  // namespace vnt::json
