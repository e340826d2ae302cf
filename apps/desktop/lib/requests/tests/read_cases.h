// Drives a reader through the IPC path: the case's text is parsed as the value of one
// argument of a call, then read with from_command_arg, as an entry point does.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vantorel/json/json.h"
#include "vantorel/requests/arguments.h"

namespace vnt::requests::testing {

// The reason of a failed read, without the "invalid args ..." frame, or the value.
template <class T>
std::variant<T, std::string> read_argument(std::string_view value_text) {
  auto body = json::parse(std::string(R"({"request":)") + std::string(value_text) + "}");
  if (!body) return "unparsable test text: " + body.error().message;
  auto read = from_command_arg<T>(CommandCall{"cmd", &*body}, "request");
  if (read) return std::move(*read);
  constexpr std::string_view prefix = "invalid args `request` for command `cmd`: ";
  const std::string& text = read.error().text;
  if (text.rfind(prefix, 0) != 0) return "unframed: " + text;
  return text.substr(prefix.size());
}

// A case reads `expected` when it holds a value, else fails with that reason.
template <class T>
struct ReadCase {
  const char* name;
  std::string text;
  std::variant<T, std::string> expected;
};

template <class T>
void run_read_cases(const std::vector<ReadCase<T>>& cases) {
  for (const ReadCase<T>& c : cases) {
    std::variant<T, std::string> got = read_argument<T>(c.text);
    if (const std::string* reason = std::get_if<std::string>(&c.expected)) {
      ASSERT_TRUE(std::holds_alternative<std::string>(got)) << c.name << ": read but should fail";
      EXPECT_EQ(std::get<std::string>(got), *reason) << c.name;
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<T>(got)) << c.name << ": " << std::get<std::string>(got);
    EXPECT_TRUE(std::get<T>(got) == std::get<T>(c.expected)) << c.name;
  }
}

}  // namespace vnt::requests::testing
