// The indented form, byte for byte, as files that other runs compare are written.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

#include "vantorel/json/pretty.h"
#include "vantorel/json/value.h"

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

// The one-pass form of a value matches the compact text re-indented, also where the compact
// writer decides (escapes, ill-formed bytes, numbers, nesting past the limit), and writes each
// string value, never a member name, as the map turns it.
TEST(JsonPretty, AValueIsIndentedAsItsCompactTextWouldBe) {
  Value deep = Value::array();
  for (int i = 0; i < kMaxNesting + 3; ++i) {
    Value outer = Value::array();
    outer.push_back(std::move(deep));
    deep = std::move(outer);
  }
  Value document = Value::object();
  document.set("numbers", Value(Value::Array{Value(-5), Value(7u), Value(1.5), Value(1e300), Value(nullptr), Value(true)}));
  document.set("texts", Value(Value::Array{Value("plain"), Value("quote \" back \\ tab \t bell \x07"),
                                           Value(std::string("caf\xe9", 4)), Value("\xc3\xa9")}));
  document.set("empty", Value(Value::Array{Value::array(), Value::object()}));
  document.set("deep", std::move(deep));
  document.set("needs \"escaping\"", "in its name");

  const struct {
    const char* name;
    Value value;
  } cases[] = {{"scalar", Value("x")}, {"empty object", Value::object()}, {"document", document}};
  for (const auto& c : cases) EXPECT_EQ(pretty_dump(c.value), indent_json(c.value.dump())) << c.name;

  const auto upper = [](std::string_view text) {
    std::string out(text);
    for (char& ch : out) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return out;
  };
  Value object = Value::object();
  object.set("key", "value");
  object.set("list", Value(Value::Array{Value("a"), Value(1)}));
  EXPECT_EQ(pretty_dump(object, upper), "{\n  \"key\": \"VALUE\",\n  \"list\": [\n    \"A\",\n    1\n  ]\n}");
}

TEST(JsonPretty, RefusesWhatIsNotOneValue) {
  for (const char* bad : {"", "{", "[1,]", "{} {}", "\"open"})
    EXPECT_FALSE(pretty_print(bad)) << bad;
}

}  // namespace
}  // namespace vnt::json
