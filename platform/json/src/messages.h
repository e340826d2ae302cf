// The texts with which readers describe what they found and what they expected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vantorel/json/value.h"

namespace vnt::json::detail {

// Shortest decimal that reads back to the same double: 1.5, 3.0, 1e20, 1.5e-7, 0.001.
std::string format_float(double value);

// Appends one scalar value as UTF-8.
void append_utf8(std::string& out, char32_t cp);

// The bytes that a JSON string cannot hold as they are: the quote, the backslash and the
// control characters.
constexpr bool needs_escape(unsigned char byte) {
  return byte < 0x20 || byte == '"' || byte == '\\';
}

// Appends `text` as a JSON string (with its quotes), escaped as every writer escapes.
void append_quoted(std::string& out, std::string_view text);

// What a failure says it found.
std::string found_string(std::string_view text);  // string "a\"b"
std::string found_unsigned(uint64_t n);           // integer `5`
std::string found_signed(int64_t n);              // integer `-5`
std::string found_float(double d);                // floating point `1.5`
std::string found_value(const Value& value);      // null, map, sequence, ...

std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string unknown_variant(std::string_view text, const std::string_view* texts,
                            std::size_t count);

}  // namespace vnt::json::detail
