// The indented JSON form that files meant to be read by people (and compared byte for byte)
// are written in.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "vantorel/base/expected.h"
#include "vantorel/json/json.h"
#include "vantorel/json/value.h"

namespace vnt::json {

// The JSON text re-indented, members and elements kept in their order: each member or
// element on a line of its own, indented by two spaces per level, "key": value, an empty
// object or array as {} or [], the closing bracket on a line of its own, and no line break
// after the last one. Strings are copied as they are escaped in the input. Fails with the
// reader's error when the text is not one JSON value.
Expected<std::string, ReadError> pretty_print(std::string_view json_text);

// The same for a text that is known to be one JSON value, such as the writer's output:
// nothing is checked (and no value tree built), so other text gives a meaningless result.
std::string indent_json(std::string_view valid_json_text);

// A value in that form, as indent_json(value.dump()) would give it, made in one pass; each
// string value is written as `map_string` turns it (member names never are), so that a
// caller that rewrites every text of a document needs no copy of it.
using StringMap = std::function<std::string(std::string_view)>;
std::string pretty_dump(const Value& value, const StringMap& map_string = {});

// A record (or any codec type) in that form.
template <class T>
std::string to_pretty_json(const T& value) {
  return indent_json(to_json(value));
}

}  // namespace vnt::json
