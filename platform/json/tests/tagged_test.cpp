/*
 * Checks the JSON form of a std::variant whose alternatives are told apart by a tag member, and
 * the exact texts of failed reads. The specialisations below describe the demo types, and the
 * tests write and read through them. The two case tables parse the text first and convert the
 * value after, while the Script test reads straight from text, where a failure also carries its
 * position.
 */
#include "vantorel/json/tagged.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>

namespace tagged_demo {
struct Move {
  std::string to;
  // Stays 1 when the input has no speed, as in {"to":"x","op":"move"}.
  uint32_t speed = 1;
};
struct Stop {};
using Command = std::variant<Move, Stop>;
struct Script {
  Command first;
};
}  // namespace tagged_demo

template <>
struct vnt::json::Record<tagged_demo::Move> {
  static constexpr std::string_view name = "Move";
  static constexpr auto fields = std::tuple{json::required("to", &tagged_demo::Move::to),
                                            json::defaulted("speed", &tagged_demo::Move::speed)};
};
template <>
struct vnt::json::Tagged<tagged_demo::Command> {
  static constexpr std::string_view name = "Command";
  static constexpr std::string_view tag = "op";
  // Both arrays follow the order of Command's alternatives: index 0 is Move, with "move" as its
  // tag and "Move" as its name in failures.
  static constexpr std::string_view texts[] = {"move", "stop"};
  static constexpr std::string_view variants[] = {"Move", "Stop"};
};
template <>
struct vnt::json::Record<tagged_demo::Script> {
  static constexpr std::string_view name = "Script";
  static constexpr auto fields = std::tuple{json::required("first", &tagged_demo::Script::first)};
};

namespace vnt::json {
namespace {

using tagged_demo::Command;
using tagged_demo::Move;
using tagged_demo::Stop;

TEST(JsonTagged, WritesTheTagFirstAndReadsBothForms) {
  EXPECT_EQ(to_json(Command{Move{"x", 2}}), R"({"op":"move","to":"x","speed":2})");
  EXPECT_EQ(to_json(Command{Stop{}}), R"({"op":"stop"})");

  // In the array form the tag comes first and the fields follow in their declared order, so
  // ["move","x",4] gives speed 4. Members the chosen alternative does not know are skipped,
  // whatever they hold.
  struct Case {
    const char* text;
    Command expected;
  } cases[] = {
      {R"({"to":"x","op":"move"})", Move{"x", 1}},
      {R"({"op":"move","to":"x","speed":3,"other":[1,{}]})", Move{"x", 3}},
      {R"(["move","x"])", Move{"x", 1}},
      {R"(["move","x",4])", Move{"x", 4}},
      {R"({"op":"stop","to":5})", Stop{}},
      {R"(["stop"])", Stop{}},
  };
  for (const Case& c : cases) {
    auto parsed = parse(c.text);
    ASSERT_TRUE(parsed) << c.text;
    auto read = from_value<Command>(*parsed);
    ASSERT_TRUE(read) << c.text << ": " << read.error().message;
    EXPECT_EQ(read->index(), c.expected.index()) << c.text;
    if (auto* move = std::get_if<Move>(&*read)) {
      EXPECT_EQ(move->to, std::get<Move>(c.expected).to) << c.text;
      EXPECT_EQ(move->speed, std::get<Move>(c.expected).speed) << c.text;
    }
  }
}

TEST(JsonTagged, FailureTexts) {
  // Lengths in the messages leave the tag out: ["move"] counts 0 and ["move","x",1,2] counts 3.
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {R"({"to":"x"})", "missing field `op`"},
      {R"([])", "missing field `op`"},
      {R"({"op":5})", "invalid type: integer `5`, expected variant identifier"},
      {R"([null])", "invalid type: null, expected variant identifier"},
      {R"({"op":"Move"})", "unknown variant `Move`, expected `move` or `stop`"},
      {R"("move")", "invalid type: string \"move\", expected internally tagged enum Command"},
      {R"(7)", "invalid type: integer `7`, expected internally tagged enum Command"},
      {R"({"op":"move"})", "missing field `to`"},
      {R"({"op":"move","to":null})", "invalid type: null, expected a string"},
      {R"(["move"])", "invalid length 0, expected struct variant Command::Move with 2 elements"},
      {R"(["move","x",1,2])", "invalid length 3, expected 2 elements in sequence"},
      {R"(["move",5])", "invalid type: integer `5`, expected a string"},
      {R"(["stop",1])", "invalid length 1, expected 0 elements in sequence"},
  };
  for (const Case& c : cases) {
    auto parsed = parse(c.text);
    ASSERT_TRUE(parsed) << c.text;
    auto read = from_value<Command>(*parsed);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().message, c.expected) << c.text;
  }
}

// Columns count from 1: the inner object closes at column 22 and the outer one at 23, which is the
// one reported.
TEST(JsonTagged, FromTextAFailureIsLocatedWhereTheValueEnds) {
  auto read = from_json<tagged_demo::Script>(R"({"first":{"op":"move"}})");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, "missing field `to` at line 1 column 23");
  auto ok = from_json<tagged_demo::Script>(R"({"first":["stop"]})");
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_TRUE(std::holds_alternative<Stop>(ok->first));
}

TEST(JsonFoundTexts, ControlCharactersOtherThanTheNamedOnesAreBracedEscapes) {
  // The explicit length 4 keeps the NUL and what follows it; from a plain literal the string would
  // end after "a".
  auto read = from_value<bool>(Value(std::string("a\0b\x1b", 4)));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, "invalid type: string \"a\\u{0}b\\u{1b}\", expected a boolean");
}

}  // namespace
}  // namespace vnt::json
