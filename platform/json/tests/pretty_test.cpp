// The indented form, byte for byte, as files that other runs compare are written.
#include <gtest/gtest.h>

#include "vantorel/json/pretty.h"

namespace vnt::json {
namespace {

TEST(JsonPretty, IndentsMembersAndElementsInTheirOrder) {
  struct Case {
    const char* name;
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"scalar", "true", "true"},
      {"empty object", "{}", "{}"},
      {"empty array in spaced input", " [ ] ", "[]"},
      {"one member", R"({"present":true})", "{\n  \"present\": true\n}"},
      {"member order kept", R"({"z":1,"a":[]})", "{\n  \"z\": 1,\n  \"a\": []\n}"},
      {"nested", R"({"a":[1,{"b":{}}],"c":"x"})",
       "{\n  \"a\": [\n    1,\n    {\n      \"b\": {}\n    }\n  ],\n  \"c\": \"x\"\n}"},
      {"escapes and brackets inside strings", R"(["{\"[,:]\\","é"])",
       "[\n  \"{\\\"[,:]\\\\\",\n  \"é\"\n]"},
      {"white space of the input dropped", "{ \"a\" :\n 1 }", "{\n  \"a\": 1\n}"},
  };
  for (const Case& c : cases) {
    auto out = pretty_print(c.input);
    ASSERT_TRUE(out) << c.name << ": " << out.error().message;
    EXPECT_EQ(*out, c.expected) << c.name;
    // The unchecked form, for the writer's own text, indents alike.
    EXPECT_EQ(indent_json(c.input), c.expected) << c.name;
  }
}

TEST(JsonPretty, RefusesWhatIsNotOneValue) {
  for (const char* bad : {"", "{", "[1,]", "{} {}", "\"open"})
    EXPECT_FALSE(pretty_print(bad)) << bad;
}

}  // namespace
}  // namespace vnt::json
