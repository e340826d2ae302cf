// JSON values for the tables of the reader tests, written as text.
#pragma once

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "vantorel/json/json.h"

namespace vnt::provider_adapters::testing {

inline json::Value json_of(std::string_view text) {
  auto parsed = json::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? *parsed : json::Value();
}

inline std::vector<json::Value> json_list(std::string_view text) {
  json::Value value = json_of(text);
  return value.is_array() ? value.as_array() : std::vector<json::Value>{};
}

}  // namespace vnt::provider_adapters::testing
