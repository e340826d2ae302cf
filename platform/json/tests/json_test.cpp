// The record mapping against the texts and positions that stored documents and the user
// interface depend on.
#include <gtest/gtest.h>

#include <variant>

#include "vantorel/json/json.h"

namespace demo {

// The three enumerations have two, three and one values, which reaches the three wordings of the
// unknown-variant message: "a or b", "one of a, b, c" and a lone name.
enum class Format { Sha1, Sha256 };
enum class Mode { Show, IgnoreSpaceChange, IgnoreAll };
enum class Level { Only };

struct Remote {
  std::string name;
  bool reachable = false;
  std::optional<std::string> branch;
  friend bool operator==(const Remote&, const Remote&) = default;
};

// Nine fields are mapped for this record, and that number stands in the expected messages ("struct
// Doc with 9 elements"). Adding a field changes those messages, the positions of the array form
// and the written texts compared below.
struct Doc {
  std::string id;
  Format format = Format::Sha1;
  Mode mode = Mode::Show;
  std::optional<std::string> note;
  std::vector<Remote> remotes;
  // The default is not zero, so a test can tell a member that kept its default from one that was
  // set to 0 while reading.
  uint8_t count = 7;
  std::optional<Remote> primary;
  std::optional<Level> level;
  // Holds JSON text, not a plain string: the raw field writes it into the document unquoted, and
  // reading stores the canonical form of whatever value stood there.
  std::optional<std::string> details;
  friend bool operator==(const Doc&, const Doc&) = default;
};

// Puts a generic value one level below a record, which the nesting test needs: the record itself
// takes up level 1.
struct Holder {
  vnt::json::Value value;
  friend bool operator==(const Holder&, const Holder&) = default;
};

struct Counters {
  std::optional<int32_t> delta;  // written as null when absent
  std::map<std::string, std::string> labels;
  std::vector<uint64_t> sizes;
  double ratio = 0;
  friend bool operator==(const Counters&, const Counters&) = default;
};

// The flags stand on both sides of an optional, so the writer must place its commas correctly when
// the first, the middle or the last member is left out.
struct Flagged {
  bool omitted = false;  // written only when true
  std::optional<std::string> note;
  bool stale = false;  // written only when true
  friend bool operator==(const Flagged&, const Flagged&) = default;
};

}  // namespace demo

// A text belongs to the enumerator at the same index, so the order here must follow the order of
// the enumeration: "sha1" is index 0 and reads as Format::Sha1.
template <>
struct vnt::json::Enum<demo::Format> {
  static constexpr std::string_view texts[] = {"sha1", "sha256"};
};
template <>
struct vnt::json::Enum<demo::Mode> {
  static constexpr std::string_view texts[] = {"show", "ignore-space-change", "ignore-all"};
};
template <>
struct vnt::json::Enum<demo::Level> {
  static constexpr std::string_view texts[] = {"only"};
};
template <>
struct vnt::json::Record<demo::Remote> {
  static constexpr std::string_view name = "Remote";
  static constexpr auto fields = std::tuple{
      json::required("name", &demo::Remote::name),
      json::required("reachable", &demo::Remote::reachable),
      json::optional("branch", &demo::Remote::branch)};
};
// The order of this tuple matters in three ways: it is the order in which keys are written, the
// order in which a missing field is looked for, and the position of each element in the array
// form. Keys of an object may come in another order when read.
template <>
struct vnt::json::Record<demo::Doc> {
  static constexpr std::string_view name = "Doc";
  static constexpr auto fields = std::tuple{
      json::required("id", &demo::Doc::id),
      json::required("format", &demo::Doc::format),
      json::required("mode", &demo::Doc::mode),
      json::optional("note", &demo::Doc::note),
      json::required("remotes", &demo::Doc::remotes),
      json::defaulted("count", &demo::Doc::count),
      json::optional("primary", &demo::Doc::primary),
      json::optional("level", &demo::Doc::level),
      json::raw("details", &demo::Doc::details)};
};
template <>
struct vnt::json::Record<demo::Holder> {
  static constexpr std::string_view name = "Holder";
  static constexpr auto fields = std::tuple{json::required("value", &demo::Holder::value)};
};
// The first field is nullable, so it is written as null when absent. The others are defaulted,
// which is why the array form may stop after the first element.
template <>
struct vnt::json::Record<demo::Counters> {
  static constexpr std::string_view name = "Counters";
  static constexpr auto fields = std::tuple{
      json::nullable("delta", &demo::Counters::delta),
      json::defaulted("labels", &demo::Counters::labels),
      json::defaulted("sizes", &demo::Counters::sizes),
      json::defaulted("ratio", &demo::Counters::ratio)};
};

template <>
struct vnt::json::Record<demo::Flagged> {
  static constexpr std::string_view name = "Flagged";
  static constexpr auto fields = std::tuple{json::flag("omitted", &demo::Flagged::omitted),
                                            json::optional("note", &demo::Flagged::note),
                                            json::flag("stale", &demo::Flagged::stale)};
};

// Declares the fuzz target so that the tests can run it on their own inputs. The linkage must
// match the definition, and the test binary has to link that definition. A broken rule there
// aborts the whole test process.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace vnt::json {
namespace {

using demo::Doc;

// Holds the four required fields and nothing else, so the remaining members keep their defaults
// after a read.
constexpr std::string_view kMinimal = R"({"id":"r","format":"sha1","mode":"show","remotes":[]})";

// A column counts the bytes taken from the current line, which is why empty text fails at column
// 0. A scalar of the wrong type is reported at its last byte: in {"id":-5} the 5 is byte 8. A list
// or object of the wrong type is reported before its bracket is taken, so {"id":[1]} gives column
// 6, the colon. "expected value" points at the first byte of the offending value. A missing field
// is noticed at the closing brace, after the members present have been read, so their type errors
// come first.
TEST(JsonReader, FailsWithExactTextAndPosition) {
  // In the array form a defaulted element may be left off but an optional one may not. With five
  // elements given, the reader passes over count, the sixth, and stops at primary, so the message
  // says length 6 and not 5. The duplicate after null shows that a key counts as seen even when
  // its value left the member empty. In the nesting case the record is level 1 and the first
  // bracket, at column 12, is level 2, so level 128 falls on column 138.
  struct Case {
    const char* name;
    std::string_view text;
    const char* expected;
  } cases[] = {
      {"empty object", "{}", "missing field `id` at line 1 column 2"},
      {"missing later key", "{\"id\":\"r\",\"format\":\"sha1\",\"mode\":\"show\"}", "missing field `remotes` at line 1 column 40"},
      {"first missing in declaration order", "{\"remotes\":[]}", "missing field `id` at line 1 column 14"},
      {"missing inner key", "{\"primary\":{\"name\":\"o\"}}", "missing field `reachable` at line 1 column 23"},
      {"type before missing", "{\"mode\":\"show\",\"format\":5}", "expected value at line 1 column 25"},
      {"integer for text", "{\"id\":5}", "invalid type: integer `5`, expected a string at line 1 column 7"},
      {"negative for text", "{\"id\":-5}", "invalid type: integer `-5`, expected a string at line 1 column 8"},
      {"float for text", "{\"id\":1.5}", "invalid type: floating point `1.5`, expected a string at line 1 column 9"},
      {"null for text", "{\"id\":null}", "invalid type: null, expected a string at line 1 column 10"},
      {"boolean for text", "{\"id\":true}", "invalid type: boolean `true`, expected a string at line 1 column 10"},
      {"array for text", "{\"id\":[1]}", "invalid type: sequence, expected a string at line 1 column 6"},
      {"object for text", "{\"id\":{}}", "invalid type: map, expected a string at line 1 column 6"},
      {"string for boolean", "{\"remotes\":[{\"name\":\"o\",\"reachable\":\"true\"}]}", "invalid type: string \"true\", expected a boolean at line 1 column 42"},
      {"integer for boolean", "{\"remotes\":[{\"name\":\"o\",\"reachable\":1}]}", "invalid type: integer `1`, expected a boolean at line 1 column 37"},
      {"null for list", "{\"remotes\":null}", "invalid type: null, expected a sequence at line 1 column 15"},
      {"string for record", "\"x\"", "invalid type: string \"x\", expected struct Doc at line 1 column 3"},
      {"number for record", "5", "invalid type: integer `5`, expected struct Doc at line 1 column 1"},
      {"number for nested record", "{\"remotes\":[1]}", "invalid type: integer `1`, expected struct Remote at line 1 column 13"},
      {"unknown of two", "{\"id\":\"r\",\"format\":\"SHA1\"}", "unknown variant `SHA1`, expected `sha1` or `sha256` at line 1 column 25"},
      {"unknown of three", "{\"mode\":\"Show\"}", "unknown variant `Show`, expected one of `show`, `ignore-space-change`, `ignore-all` at line 1 column 14"},
      {"unknown of one", "{\"level\":\"two\"}", "unknown variant `two`, expected `only` at line 1 column 14"},
      {"blank inside variant", "{\"mode\":\"show \"}", "unknown variant `show `, expected one of `show`, `ignore-space-change`, `ignore-all` at line 1 column 15"},
      {"null for enumeration", "{\"format\":null}", "expected value at line 1 column 11"},
      {"array for enumeration", "{\"format\":[\"sha1\"]}", "expected value at line 1 column 11"},
      {"enumeration object with value", "{\"format\":{\"sha1\":1}}", "invalid type: integer `1`, expected unit at line 1 column 19"},
      {"enumeration object empty", "{\"format\":{}}", "expected value at line 1 column 12"},
      {"enumeration object with two members", "{\"format\":{\"sha1\":null,\"sha256\":null}}", "expected value at line 1 column 22"},
      {"enumeration object unknown", "{\"format\":{\"md5\":null}}", "unknown variant `md5`, expected `sha1` or `sha256` at line 1 column 16"},
      {"duplicate key", "{\"id\":\"a\",\"id\":\"a\"}", "duplicate field `id` at line 1 column 14"},
      {"duplicate optional after null", "{\"note\":null,\"note\":\"x\"}", "duplicate field `note` at line 1 column 19"},
      {"duplicate before colon space", "{\"id\":\"a\", \"id\" : \"b\"}", "duplicate field `id` at line 1 column 16"},
      {"duplicate inside list element", "{\"remotes\":[{\"name\":\"a\",\"name\":\"b\"}]}", "duplicate field `name` at line 1 column 30"},
      {"trailing characters", "{\"id\":\"r\",\"format\":\"sha1\",\"mode\":\"show\",\"remotes\":[]} x", "trailing characters at line 1 column 55"},
      {"second document", "{\"id\":\"r\",\"format\":\"sha1\",\"mode\":\"show\",\"remotes\":[]}{}", "trailing characters at line 1 column 54"},
      {"position on a later line", "{\n  \"id\": 5\n}", "invalid type: integer `5`, expected a string at line 2 column 9"},
      {"u8 above range", "{\"count\":300}", "invalid value: integer `300`, expected u8 at line 1 column 12"},
      {"u8 negative", "{\"count\":-1}", "invalid value: integer `-1`, expected u8 at line 1 column 11"},
      {"u8 whole float", "{\"count\":3.0}", "invalid type: floating point `3.0`, expected u8 at line 1 column 12"},
      {"u8 exponent", "{\"count\":1e2}", "invalid type: floating point `100.0`, expected u8 at line 1 column 12"},
      {"u8 negative zero", "{\"count\":-0}", "invalid type: floating point `-0.0`, expected u8 at line 1 column 11"},
      {"u8 from text", "{\"count\":\"3\"}", "invalid type: string \"3\", expected u8 at line 1 column 12"},
      {"array form too short", "[\"r\",\"sha1\"]", "invalid length 2, expected struct Doc with 9 elements at line 1 column 12"},
      {"array form stops before optional", "[\"r\",\"sha1\",\"show\",null,[]]", "invalid length 6, expected struct Doc with 9 elements at line 1 column 27"},
      {"array form too long", "[\"r\",\"sha1\",\"show\",null,[],0,null,null,null,1]", "trailing characters at line 1 column 45"},
      {"array form trailing comma", "[\"r\",\"sha1\",\"show\",null,[],0,null,null,null,]", "trailing comma at line 1 column 45"},
      {"list trailing comma", "{\"remotes\":[{\"name\":\"o\",\"reachable\":true},]}", "trailing comma at line 1 column 43"},
      {"list missing comma", "{\"remotes\":[{\"name\":\"o\",\"reachable\":true} 1]}", "expected `,` or `]` at line 1 column 43"},
      {"missing colon", "{\"id\" \"r\"}", "expected `:` at line 1 column 7"},
      {"missing comma", "{\"id\":\"r\" \"mode\":\"show\"}", "expected `,` or `}` at line 1 column 11"},
      {"trailing comma in object", "{\"id\":\"r\",}", "trailing comma at line 1 column 11"},
      {"key not a string", "{5:1}", "key must be a string at line 1 column 2"},
      {"object ends early", "{\"id\":\"r\"", "EOF while parsing an object at line 1 column 9"},
      {"empty text", "", "EOF while parsing a value at line 1 column 0"},
      {"only white space", " \n ", "EOF while parsing a value at line 2 column 1"},
      {"string ends early", "{\"id\":\"r", "EOF while parsing a string at line 1 column 8"},
      {"value ends early", "{\"id\":", "EOF while parsing a value at line 1 column 6"},
      {"list ends early", "{\"remotes\":[", "EOF while parsing a list at line 1 column 12"},
      {"list ends after comma", "{\"remotes\":[{\"name\":\"o\",\"reachable\":true},", "EOF while parsing a value at line 1 column 42"},
      {"integer beyond 64 bits", "{\"count\":18446744073709551616}", "invalid type: floating point `1.8446744073709552e19`, expected u8 at line 1 column 29"},
      {"largest integer", "{\"count\":18446744073709551615}", "invalid value: integer `18446744073709551615`, expected u8 at line 1 column 29"},
      {"list ends after element", "{\"remotes\":[{\"name\":\"o\",\"reachable\":true}", "EOF while parsing a list at line 1 column 41"},
      {"invalid escape", "{\"id\":\"a\\qb\"}", "invalid escape at line 1 column 10"},
      {"invalid hex escape", "{\"id\":\"\\u12G4\"}", "invalid escape at line 1 column 13"},
      {"control character in text", "{\"id\":\"a\tb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 9"},
      {"lone trailing surrogate", "{\"id\":\"\\udc00\"}", "lone leading surrogate in hex escape at line 1 column 13"},
      {"unpaired leading surrogate", "{\"id\":\"\\ud800x\"}", "unexpected end of hex escape at line 1 column 14"},
      {"leading surrogate then other escape", "{\"id\":\"\\ud800\\n\"}", "unexpected end of hex escape at line 1 column 15"},
      {"two leading surrogates", "{\"id\":\"\\ud800\\ud800\"}", "lone leading surrogate in hex escape at line 1 column 19"},
      {"leading zero", "{\"count\":01}", "invalid number at line 1 column 11"},
      {"no digit after point", "{\"count\":1.}", "invalid number at line 1 column 12"},
      {"no digit after minus", "{\"count\":-}", "invalid number at line 1 column 11"},
      {"no digit in exponent", "{\"count\":1e+}", "invalid number at line 1 column 13"},
      {"number out of range", "{\"count\":1e400}", "number out of range at line 1 column 14"},
      {"bad literal", "{\"note\":nul}", "expected ident at line 1 column 12"},
      {"literal ends early", "{\"note\":nu", "EOF while parsing a value at line 1 column 10"},
      {"skipped value is still checked", "{\"extra\":[1,}", "expected value at line 1 column 13"},
      {"skipped object needs string keys", "{\"extra\":{\"a\":1,}}", "key must be a string at line 1 column 17"},
      {"skipped literal is still checked", "{\"extra\":tru}", "expected ident at line 1 column 13"},
      {"skipped object needs colon", "{\"extra\":{\"a\" 1}}", "expected `:` at line 1 column 15"},
      {"skipped string is still checked", "{\"extra\":\"a\\x\"}", "invalid escape at line 1 column 13"},
      {"skipped number is still checked", "{\"extra\":1.e5}", "invalid number at line 1 column 12"},
      {"skipped list ends early", "{\"extra\":[1", "EOF while parsing a list at line 1 column 11"},
      {"ill-formed UTF-8 in text", "{\"id\":\"\xff""\"}", "invalid unicode code point at line 1 column 9"},
      {"nesting too deep", "{\"details\":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[", "recursion limit exceeded at line 1 column 138"},
  };
  for (const Case& c : cases) {
    // The fuzz target's invariants hold for every one of these inputs too.
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size());
    auto read = from_json<Doc>(c.text);
    // A read that succeeds has no error to compare, so it is reported with what it read and the
    // loop goes on to the remaining cases.
    if (read) {
      ADD_FAILURE() << c.name << ": read succeeded: " << to_json(*read);
      continue;
    }
    EXPECT_EQ(read.error().message, c.expected) << c.name;
  }
}

// A generic value accepts any well-formed JSON, so the failures here are of syntax or of depth.
// Without a record around them the brackets start at level 1, and the one at column 128 is
// refused.
TEST(JsonReader, GenericValueFailsOnlyOnSyntax) {
  struct Case {
    const char* name;
    std::string_view text;
    const char* expected;
  } cases[] = {
      {"trailing", "[1] 2", "trailing characters at line 1 column 5"},
      {"trailing comma", "[1,]", "trailing comma at line 1 column 4"},
      {"bad number", "-x", "invalid number at line 1 column 2"},
      {"open object", "{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"nesting too deep", std::string_view("[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
                                            "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
                                            "[[[[[[[[[[[["),
       "recursion limit exceeded at line 1 column 128"},
  };
  for (const Case& c : cases) {
    auto value = parse(c.text);
    ASSERT_FALSE(value) << c.name;
    EXPECT_EQ(value.error().message, c.expected) << c.name;
  }
  // The deepest text that is allowed: 127 opening brackets and as many closing ones. Together with
  // the case above it pins the limit from both sides.
  std::string deep = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(parse(deep)) << "127 levels are allowed";
}

TEST(JsonReader, SkippedMembersCountTowardsTheNestingLimit) {
  // The record stands at level 1, so an unknown member may add 126 levels.
  auto skipped = [](int levels) {
    // The text before the brackets is 37 bytes long, so the first bracket is at column 38.
    return "{\"name\":\"n\",\"reachable\":true,\"extra\":" + std::string(levels, '[') +
           std::string(levels, ']') + "}";
  };
  auto within = from_json<demo::Remote>(skipped(126));
  EXPECT_TRUE(within) << within.error().message;
  // One level more than allowed: 1 for the record and 127 brackets make 128. The last opening
  // bracket is at column 37 + 127 = 164, where the message places the failure.
  auto beyond = from_json<demo::Remote>(skipped(127));
  ASSERT_FALSE(beyond);
  EXPECT_EQ(beyond.error().message, "recursion limit exceeded at line 1 column 164");
}

// One text gathers the forms a reader must accept: white space around tokens, keys in another
// order than declared, null for an optional, an enumeration as an object with a null member, and
// escapes that are not needed. Unknown keys are skipped and, unlike known ones, may repeat. Keys
// match by case, so "Id" is an unknown key and its number does not clash with the text expected
// for id.
TEST(JsonReader, ReadsLenientlyWhatTheWriterNeverWrites) {
  auto read = from_json<Doc>(
      "\r\n{ \"remotes\" : [ {\"reachable\":false,\"name\":\"o\",\"branch\":null} ],\n"
      "  \"extra\": {\"a\": [1, {\"b\": null}, \"\\u00e9\"], \"c\": -1.5e3},\n"
      "  \"extra\": [[], {}, true, false, null, 0, \"x\"],\n"
      "  \"Id\": 5, \"note\": null, \"mode\": {\"ignore-all\": null},\n"
      "  \"format\": \"sha256\", \"id\": \"r\\/\\ud83d\\ude00\" }\t ");
  ASSERT_TRUE(read) << read.error().message;
  Doc expected;
  // The solidus was escaped and the rest was a surrogate pair. D83D gives 0x3D << 10 = 0xF400 and
  // DE00 gives 0x200; with 0x10000 added that is U+1F600, which is these four bytes in UTF-8.
  expected.id = "r/\xF0\x9F\x98\x80";
  expected.format = demo::Format::Sha256;
  expected.mode = demo::Mode::IgnoreAll;
  expected.remotes = {{"o", false, std::nullopt}};
  EXPECT_EQ(*read, expected);
  EXPECT_EQ(read->count, 7) << "an absent defaulted key keeps the member's default";
  // Writing brings the leniently read text back to one form: declared order, no absent optionals,
  // a plain string for the enumeration and count written although the input had no such key.
  EXPECT_EQ(to_json(*read),
            R"({"id":"r/)" "\xF0\x9F\x98\x80"
            R"(","format":"sha256","mode":"ignore-all","remotes":[{"name":"o","reachable":false}],"count":7})");
}

// The nine elements are taken in the declared order, and the record inside the list uses the array
// form too. An absent optional needs a null to hold its place, as primary does here before level.
TEST(JsonReader, ArrayFormReadsByPosition) {
  auto read = from_json<Doc>(R"(["r","sha256","show","n",[["o",true,null]],3,null,"only",{"b":1,"a":2}])");
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(to_json(*read),
            R"({"id":"r","format":"sha256","mode":"show","note":"n","remotes":[{"name":"o","reachable":true}],)"
            R"("count":3,"level":"only","details":{"a":2,"b":1}})");
  // Trailing defaulted fields may be left off.
  auto counters = from_json<demo::Counters>("[5]");
  // The single element fills delta, the first declared field; labels, sizes and ratio keep their
  // defaults.
  ASSERT_TRUE(counters) << counters.error().message;
  EXPECT_EQ(counters->delta, 5);
  EXPECT_TRUE(counters->labels.empty());
}

// Quote, reverse solidus and control characters are escaped, with the short form where JSON has
// one. Delete (0x7F), the solidus and well-formed UTF-8 are copied as they are. A hex escape in a
// C++ literal swallows the hex digits after it, so the literal with FF followed by b is split in
// two.
TEST(JsonWriter, EscapesAsTheSystemDoes) {
  std::string raw = "q\" b\\ \b\f\n\r\t \x01\x1f\x7f / \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";
  EXPECT_EQ(quote(raw),
            "\"q\\\" b\\\\ \\b\\f\\n\\r\\t \\u0001\\u001f\x7f / \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"");
  // Escaping must lose nothing: reading the quoted form gives back the same bytes, control
  // characters included.
  auto back = from_json<std::string>(quote(raw));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, raw);
  // A text that is not UTF-8 is written readable rather than copied.
  EXPECT_EQ(quote("a\xFF" "b"), "\"a\xEF\xBF\xBD" "b\"");
}

// Covers the edges of a text, where a run of plain bytes is empty before or after the escaped one.
// The cut sequence E2 82 shows that two bytes of one unfinished character become a single
// replacement character, EF BF BD, not two.
TEST(JsonWriter, EscapesAtEveryPositionOfAText) {
  struct Case {
    const char* name;
    std::string raw;
    std::string written;
  };
  const Case cases[] = {
      {"empty", "", "\"\""},
      {"plain", "main", "\"main\""},
      {"quote alone", "\"", "\"\\\"\""},
      {"quote last", "a\"", "\"a\\\"\""},
      {"reverse solidus first", "\\a", "\"\\\\a\""},
      {"control last", std::string("a\x1f"), "\"a\\u001f\""},
      {"delete kept", "\x7f", "\"\x7f\""},
      {"two-byte letter alone", "\xC3\xA9", "\"\xC3\xA9\""},
      {"lone continuation byte", "\x80", "\"\xEF\xBF\xBD\""},
      {"cut sequence last", "ab\xE2\x82", "\"ab\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) EXPECT_EQ(quote(c.raw), c.written) << c.name;
}

// The writer looks at texts a word at a time; any byte that needs care, at any place of a
// text short of a word, a word long or longer, is still found.
TEST(JsonWriter, FindsEveryByteThatNeedsCareWhereverItStands) {
  // Works out the expected text a byte at a time, independently of the writer. It is right only
  // for the texts built below, where one chosen byte stands among letters a: a byte of 0x80 or
  // more then has no neighbour to form a character with.
  auto expected = [](std::string_view raw) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : raw) {
      // Plain char may be signed. Without the cast a byte such as 0xC3 would be negative and would
      // pass the test for control characters below 0x20.
      const auto byte = static_cast<unsigned char>(c);
      switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (byte < 0x20) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
          } else if (byte >= 0x80) {
            out += "\xEF\xBF\xBD";  // alone among ASCII, never well-formed
          } else {
            out += c;
          }
      }
    }
    return out + "\"";
  };
  // Length 24 is three words of eight bytes, so the chosen byte stands at every place of a word
  // and also in the rest after the last full word. The lengths give 1 + 2 + ... + 24 = 300 pairs
  // of length and place, and with 256 bytes each that makes 76800 texts.
  for (std::size_t length = 1; length <= 24; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (int byte = 0; byte < 256; ++byte) {
        std::string raw(length, 'a');
        raw[at] = static_cast<char>(byte);
        // Stops the test at the first mismatch, so one fault in the writer does not print
        // thousands of failures.
        ASSERT_EQ(quote(raw), expected(raw)) << "length " << length << ", byte " << byte
                                             << " at " << at;
      }
    }
  }
}

// Three kinds of absence differ in the written text. An absent optional field loses its key, an
// absent nullable one is written as null, and a defaulted one is written even when it holds its
// default or is empty. A double of zero is written 0.0, so it reads back as a floating point
// number.
TEST(JsonWriter, AbsentOptionalsAreLeftOutOrNullAsDeclared) {
  Doc doc;
  doc.id = "r";
  EXPECT_EQ(to_json(doc), R"({"id":"r","format":"sha1","mode":"show","remotes":[],"count":7})");
  EXPECT_EQ(to_json(demo::Counters{}), R"({"delta":null,"labels":{},"sizes":[],"ratio":0.0})");
  // The size is the largest 64-bit unsigned number, 2^64 - 1. A double cannot hold it, so the
  // comparisons below fail if a list element ever passes through one. The labels are given out of
  // order, but std::map sorts them by key before they are written.
  demo::Counters counters{.delta = -2, .labels = {{"b", "2"}, {"a", "1"}}, .sizes = {18446744073709551615u}, .ratio = 0.25};
  std::string text = to_json(counters);
  EXPECT_EQ(text, R"({"delta":-2,"labels":{"a":"1","b":"2"},"sizes":[18446744073709551615],"ratio":0.25})");
  auto back = from_json<demo::Counters>(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, counters);
}

// The comma depends on whether a member was written before, not on the member's index: with the
// first flag false, note opens the object without a comma. The same cases are then read back,
// where an absent flag must come out as false.
TEST(JsonWriter, FlagsAppearOnlyWhenTrue) {
  struct Case {
    const char* name;
    demo::Flagged value;
    std::string_view text;
  };
  const Case cases[] = {
      {"nothing to write", {}, "{}"},
      {"second key first", {false, "n", false}, R"({"note":"n"})"},
      {"last flag after omitted ones", {false, std::nullopt, true}, R"({"stale":true})"},
      {"all", {true, "n", true}, R"({"omitted":true,"note":"n","stale":true})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_json(c.value), c.text) << c.name;
    auto back = from_json<demo::Flagged>(c.text);
    ASSERT_TRUE(back) << c.name << ": " << back.error().message;
    EXPECT_EQ(*back, c.value) << c.name;
  }
  // The writer leaves a false flag out, but the reader still accepts it when it is spelled out.
  auto explicit_false = from_json<demo::Flagged>(R"({"omitted":false,"stale":false})");
  ASSERT_TRUE(explicit_false);
  EXPECT_EQ(*explicit_false, demo::Flagged{});
  // In the array form a trailing flag may be left off like a defaulted field. The null holds the
  // place of note, which is optional and has to be given.
  auto by_position = from_json<demo::Flagged>(R"([true,null])");
  ASSERT_TRUE(by_position) << by_position.error().message;
  EXPECT_TRUE(by_position->omitted);
}

// For an ordinary optional, null and absent both read as empty. A raw field keeps them apart: an
// explicit null is stored as the four-letter text null and written back, while an absent key
// leaves the member without a value and is not written.
TEST(JsonRecords, RawMemberKeepsNullApartFromAbsent) {
  auto with_null = from_json<Doc>(R"({"id":"r","format":"sha1","mode":"show","remotes":[],"details":null})");
  ASSERT_TRUE(with_null);
  ASSERT_TRUE(with_null->details.has_value());
  EXPECT_EQ(*with_null->details, "null");
  EXPECT_TRUE(to_json(*with_null).ends_with(R"("count":7,"details":null})"));

  auto absent = from_json<Doc>(kMinimal);
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->details.has_value());

  auto nested = from_json<Doc>(
      R"({"id":"r","format":"sha1","mode":"show","remotes":[],"details":{"z":{"y":1,"x":[2.50,{"b":0,"a":0}]},"a":"\u0041"}})");
  ASSERT_TRUE(nested);
  EXPECT_EQ(*nested->details, R"({"a":"A","z":{"x":[2.5,{"a":0,"b":0}],"y":1}})");
}

// The values sit at edges: an empty note that must not turn into an absent one, the largest u8,
// and quotes inside a text. The details are given in canonical form already; reading makes them
// canonical, so another spelling would not compare equal to the original.
TEST(JsonRecords, RoundTripsThroughTextAndValue) {
  Doc doc{.id = "id \"1\"",
          .format = demo::Format::Sha256,
          .mode = demo::Mode::IgnoreSpaceChange,
          .note = "",
          .remotes = {{"a", true, "main"}, {"b", false, std::nullopt}},
          .count = 255,
          .primary = demo::Remote{"a", true, std::nullopt},
          .level = demo::Level::Only,
          .details = R"([null,{"k":true}])"};
  std::string text = to_json(doc);
  auto back = from_json<Doc>(text);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, doc);
  EXPECT_EQ(to_json(*back), text);

  // A generic object keeps its keys in byte order, so this dump starts with count, whereas to_json
  // of the record starts with id. Reading from the value therefore sees the members in a different
  // order and must still give the same record.
  Value generic = to_value(doc);
  EXPECT_EQ(generic.dump(),
            R"({"count":255,"details":[null,{"k":true}],"format":"sha256","id":"id \"1\"",)"
            R"("level":"only","mode":"ignore-space-change","note":"","primary":{"name":"a","reachable":true},)"
            R"("remotes":[{"branch":"main","name":"a","reachable":true},{"name":"b","reachable":false}]})");
  auto from_generic = from_value<Doc>(generic);
  ASSERT_TRUE(from_generic) << from_generic.error().message;
  EXPECT_EQ(*from_generic, doc);

  // Lists are read element by element in place, a list of flags included.
  const std::vector<bool> flags{true, false, true};
  // The elements of std::vector<bool> are proxies, not bool objects, so a reader cannot bind a
  // bool reference to one and fill it in place as it can for other lists.
  auto flags_back = from_value<std::vector<bool>>(to_value(flags));
  ASSERT_TRUE(flags_back) << flags_back.error().message;
  EXPECT_EQ(*flags_back, flags);
}

// Some messages differ from those for the same mistake in text. There is no position, an
// enumeration given null reports "expected string or map" instead of "expected value", and a list
// that is too long is measured as a whole: ten elements give "invalid length 10" where the text
// reader reports trailing characters.
TEST(JsonRecords, ReadingAValueWalksKeysInOrderWithoutPositions) {
  struct Case {
    const char* name;
    const char* text;
    const char* expected;
  } cases[] = {
      {"first key in byte order wins", R"({"remotes":null,"id":5})",
       "invalid type: integer `5`, expected a string"},
      {"missing after all members", R"({"id":"r","mode":7})",
       "invalid type: integer `7`, expected string or map"},
      {"missing field", R"({"id":"r","format":"sha1","mode":"show"})", "missing field `remotes`"},
      {"enumeration map with two keys", R"({"format":{"sha1":null,"sha256":null}})",
       "invalid value: map, expected map with a single key"},
      {"enumeration map with value", R"({"format":{"sha1":false}})",
       "invalid type: boolean `false`, expected unit"},
      {"unknown variant", R"({"format":"md5"})", "unknown variant `md5`, expected `sha1` or `sha256`"},
      {"null for enumeration", R"({"format":null})", "invalid type: null, expected string or map"},
      {"u8 range", R"({"count":256})", "invalid value: integer `256`, expected u8"},
      {"u8 float", R"({"count":5.0})", "invalid type: floating point `5.0`, expected u8"},
      {"string found", R"({"id":"r","format":"sha1","mode":"show","remotes":[{"name":"o","reachable":"a\"b\\c\nd\u001b\u00e9"}]})",
       "invalid type: string \"a\\\"b\\\\c\\nd\\u{1b}\xC3\xA9\", expected a boolean"},
      {"record as string", R"("x")", "invalid type: string \"x\", expected struct Doc"},
      {"array form too long", R"(["r","sha1","show",null,[],0,null,null,null,1])",
       "invalid length 10, expected fewer elements in array"},
      {"array form too short", R"(["r"])", "invalid length 1, expected struct Doc with 9 elements"},
  };
  for (const Case& c : cases) {
    // The text itself is well formed in each case, so a failed parse would be a mistake in the
    // table and ends the test before the value is used.
    auto value = parse(c.text);
    ASSERT_TRUE(value) << c.name << ": " << value.error().message;
    auto read = from_value<Doc>(*value);
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error().message, c.expected) << c.name;
  }
  // The parse keeps the last of a repeated key, so a value never holds a duplicate.
  auto value = parse(R"({"id":"a","format":"sha1","mode":"show","remotes":[],"id":"b"})");
  ASSERT_TRUE(value);
  // Reading the same text directly into the record would fail with a duplicate field. Going
  // through a value loses the first id, so the read succeeds with the later one.
  auto read = from_value<Doc>(*value);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->id, "b");
}

// Order is by unsigned byte: the empty key, then B (0x42), a (0x61), aa, b (0x62) and last the
// letter that starts with 0xC3. Compared as signed characters, that last key would sort before the
// others.
TEST(JsonValue, ObjectsKeepKeysInByteOrder) {
  Value object = Value::object();
  // Seven calls leave six members, because setting a key that is already there replaces its value.
  for (const char* key : {"b", "\xC3\xA9", "a", "B", "aa", "", "a"}) object.set(key, Value(key));
  EXPECT_EQ(object.dump(), "{\"\":\"\",\"B\":\"B\",\"a\":\"a\",\"aa\":\"aa\",\"b\":\"b\",\"\xC3\xA9\":\"\xC3\xA9\"}");
  EXPECT_EQ(object.size(), 6u);
  ASSERT_NE(object.find("aa"), nullptr);
  EXPECT_EQ(object.find("aa")->as_string(), "aa");
  EXPECT_TRUE(object.erase("aa"));
  EXPECT_EQ(object.find("aa"), nullptr);

  // A repeated key keeps its last value, and sorting reaches nested objects as well.
  auto parsed = parse(R"({"z":1,"y":{"b":[],"a":null},"z":2})");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->dump(), R"({"y":{"a":null,"b":[]},"z":2})");
  // Goes from text to text: the white space is gone and the keys are sorted, with no record type
  // involved.
  auto canon = canonical(" {\"b\" : 1 , \"a\" : [ true ] } ");
  ASSERT_TRUE(canon);
  EXPECT_EQ(*canon, R"({"a":[true],"b":1})");
}

// Building an object costs n·log n whatever the order of its keys.
TEST(JsonValue, ObjectsOfManyKeysInAnyOrder) {
  // Large enough for the cost to show. If each insertion in descending order had to shift the
  // members already there, this would take about 160000 * 160000 / 2 = 12.8 billion moves.
  constexpr int kKeys = 160000;
  // Pads with zeros to eight digits, so that byte order equals number order: 1234 becomes
  // 00001234, whereas unpadded 10 would sort before 9. The number must not have more than eight
  // digits, or the subtraction wraps around; the largest here, 159999, has six.
  auto key_of = [](int i) {
    std::string key = std::to_string(i);
    return std::string(8 - key.size(), '0') + key;
  };
  Value descending = Value::object();
  // The condition compares first and then lowers i, so the body sees kKeys - 1 down to 0.
  for (int i = kKeys; i-- > 0;) descending.set(key_of(i), Value(i));
  Value ascending = Value::object();
  // Fills the second object through the index operator, which adds a key that is not there yet, so
  // both ways of adding a member are compared below.
  for (int i = 0; i < kKeys; ++i) ascending[key_of(i)] = Value(i);
  EXPECT_EQ(descending, ascending);
  ASSERT_EQ(descending.size(), static_cast<std::size_t>(kKeys));
  // The smallest key was the last one added to this object, so finding it at the front shows that
  // the order does not depend on insertion.
  EXPECT_EQ(descending.as_object().begin()->key, key_of(0));
  ASSERT_NE(descending.find(key_of(1234)), nullptr);
  EXPECT_EQ(descending.find(key_of(1234))->as_unsigned(), 1234u);
}

// Whatever the writer gives, its reader takes back.
TEST(JsonWriter, NeverWritesNestingItsReaderRefuses) {
  // Each round wraps the value so far in a new array with a single element, which ends in 127
  // nested arrays. Moving avoids a deep copy per round, and deep is assigned again before its next
  // use.
  Value deep;
  for (int i = 0; i < 127; ++i) {
    Value outer = Value::array();
    outer.push_back(std::move(deep));
    deep = std::move(outer);
  }
  ASSERT_TRUE(parse(deep.dump())) << "127 levels alone are readable";
  // Inside Holder the record takes level 1, so the 127 arrays would stand at levels 2 to 128, one
  // more than the reader allows. The writer has to cut the innermost one to keep its text
  // readable.
  const std::string text = to_json(demo::Holder{deep});
  auto back = from_json<demo::Holder>(text);
  ASSERT_TRUE(back) << back.error().message;
  // The innermost array, which would have stood at level 128, is null.
  const Value* v = &back->value;
  int levels = 0;
  // Walks down through the first element. This relies on the arrays not being empty, which holds
  // because each was built with one element. The walk ends at the null that took the place of the
  // array at level 128, after 127 - 1 = 126 arrays.
  while (v->is_array()) {
    ++levels;
    v = &v->as_array()[0];
  }
  EXPECT_EQ(levels, 126);
  EXPECT_TRUE(v->is_null());
}

// A member that is skipped is checked as strictly as one that is read.
TEST(JsonReader, SkippedMembersAreAsStrictAsReadOnes) {
  // The texts include their quotes, so the same string can stand as a member that is read, as the
  // value of an unknown member, or as a key.
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"invalid UTF-8", "\"\xFF\""},
      {"lone leading surrogate", "\"\\ud800\""},
      {"lone trailing surrogate", "\"\\udc00\""},
  };
  for (const Case& c : cases) {
    auto read = from_json<demo::Remote>("{\"name\":" + c.text + ",\"reachable\":true}");
    ASSERT_FALSE(read) << c.name;
    auto skipped =
        from_json<demo::Remote>("{\"name\":\"n\",\"reachable\":true,\"extra\":" + c.text + "}");
    ASSERT_FALSE(skipped) << c.name << " was accepted in a skipped member";
    // The bad string is now a key inside a skipped object. Such a key is matched against no field,
    // yet its escapes and its UTF-8 must still be checked.
    auto skipped_key = from_json<demo::Remote>("{\"name\":\"n\",\"reachable\":true,\"x\":{" +
                                               c.text + ":1}}");
    ASSERT_FALSE(skipped_key) << c.name << " was accepted as a skipped key";
  }
}

// The kind follows from how a number is written and whether it fits. A non-negative integer up to
// 2^64 - 1 is Unsigned, a negative one down to -2^63 is Signed, and integers beyond these ends
// become Float. A fraction or an exponent gives Float even for a whole number, and so does -0,
// since integers have no negative zero.
TEST(JsonValue, NumbersKeepTheirKindAndShortestForm) {
  // A dumped Float carries a point or an exponent, so it keeps its kind when read again. The
  // change to an exponent lies between 0.00001 and 0.000001, which becomes 1e-6. Doubles near
  // 1.2e15 are 0.25 apart, so 1234567890123456.7 is stored as ...456.75 and dumped as ...456.8. A
  // number too small to hold, such as 1e-400, becomes 0.0, while the too large 1e400 is an error.
  struct Case {
    const char* text;
    Value::Kind kind;
    const char* dumped;
  } cases[] = {
      {"0", Value::Kind::Unsigned, "0"},
      {"18446744073709551615", Value::Kind::Unsigned, "18446744073709551615"},
      {"-9223372036854775808", Value::Kind::Signed, "-9223372036854775808"},
      {"-9223372036854775809", Value::Kind::Float, "-9.223372036854776e18"},
      {"18446744073709551616", Value::Kind::Float, "1.8446744073709552e19"},
      {"-0", Value::Kind::Float, "-0.0"},
      {"1.5", Value::Kind::Float, "1.5"},
      {"3.0", Value::Kind::Float, "3.0"},
      {"1e2", Value::Kind::Float, "100.0"},
      {"1E20", Value::Kind::Float, "1e20"},
      {"12345678901234567", Value::Kind::Unsigned, "12345678901234567"},
      {"1234567890123456.7", Value::Kind::Float, "1234567890123456.8"},
      {"0.001", Value::Kind::Float, "0.001"},
      {"0.00001", Value::Kind::Float, "0.00001"},
      {"0.000001", Value::Kind::Float, "1e-6"},
      {"1.5e-7", Value::Kind::Float, "1.5e-7"},
      {"1e-400", Value::Kind::Float, "0.0"},
      {"5e-324", Value::Kind::Float, "5e-324"},
  };
  for (const Case& c : cases) {
    auto value = parse(c.text);
    ASSERT_TRUE(value) << c.text << ": " << value.error().message;
    EXPECT_EQ(value->kind(), c.kind) << c.text;
    EXPECT_EQ(value->dump(), c.dumped) << c.text;
  }
  EXPECT_EQ(Value(-3).dump(), "-3");
  // The sign decides the kind, not the C++ type passed in. Without this, a 3 built from an int
  // would differ from the 3 that parsing gives.
  EXPECT_EQ(Value(3), Value(uint64_t{3})) << "a non-negative integer is one kind";
}

// Texts match exactly, case included, and an unknown text gives an empty optional instead of an
// error. An enumeration can also be a whole document, with white space around it, as a string or
// as an object with one null member.
TEST(JsonEnums, TextsBothWays) {
  EXPECT_EQ(enum_text(demo::Mode::IgnoreSpaceChange), "ignore-space-change");
  EXPECT_EQ(enum_from_text<demo::Mode>("ignore-all"), demo::Mode::IgnoreAll);
  EXPECT_EQ(enum_from_text<demo::Mode>("Ignore-all"), std::nullopt);
  auto read = from_json<demo::Mode>(" \"show\" ");
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, demo::Mode::Show);
  auto object_form = from_json<demo::Mode>(R"({"ignore-all":null})");
  ASSERT_TRUE(object_form);
  EXPECT_EQ(*object_form, demo::Mode::IgnoreAll);
  // The first string is a complete document and ends at column 6; after the blank, the second one
  // starts at column 8, where the failure is placed.
  auto trailing = from_json<demo::Mode>(R"("show" "show")");
  ASSERT_FALSE(trailing);
  EXPECT_EQ(trailing.error().message, "trailing characters at line 1 column 8");
}

}  // namespace
}  // namespace vnt::json

// A record told apart by a tag member, as a codec over the buffered value.
namespace demo {
struct Circle {
  uint32_t radius = 0;
};
struct Square {
  uint32_t side = 0;
};
// The variant records which form is held, so no separate tag member is kept; the codec derives the
// tag when writing and chooses the form from it when reading.
struct Shape {
  std::variant<Circle, Square> form;
};
struct Drawing {
  std::vector<Shape> shapes;
};
}  // namespace demo

template <>
struct vnt::json::Record<demo::Circle> {
  static constexpr std::string_view name = "Circle";
  static constexpr auto fields = std::tuple{json::required("radius", &demo::Circle::radius)};
};
template <>
struct vnt::json::Record<demo::Square> {
  static constexpr std::string_view name = "Square";
  static constexpr auto fields = std::tuple{json::required("side", &demo::Square::side)};
};
// A codec takes the place of a Record here because the fields depend on the value of the tag. It
// leaves the form's own fields to the Record of Circle or Square and handles only the tag itself.
template <>
struct vnt::json::Codec<demo::Shape> {
  // Writes the form as an object of its own and then joins it to the tag by dropping its opening
  // brace: {"radius":2} becomes {"kind":"circle", followed by "radius":2}. The comma is already
  // part of the tag text, so a form must write at least one member, as both do through their
  // required field.
  static void write(Writer& w, const demo::Shape& v) {
    std::string body = std::holds_alternative<demo::Circle>(v.form)
                           ? to_json(std::get<demo::Circle>(v.form))
                           : to_json(std::get<demo::Square>(v.form));
    w.raw(std::holds_alternative<demo::Circle>(v.form) ? R"({"kind":"circle",)"
                                                       : R"({"kind":"square",)");
    w.raw(std::string_view(body).substr(1));
  }
  // The tag may come after the fields it decides, so the object is buffered and read twice: first
  // whole, to find the tag, and then by the codec of the chosen form. To that form the tag is an
  // unknown key and is skipped. The lambda captures nothing and gets the shape through the untyped
  // pointer passed as the last argument.
  static bool read(Reader& r, demo::Shape& v) {
    return r.read_buffered(
        [](Reader& inner, void* out) {
          // The cast must name the same type as the pointer handed over at the end of the call,
          // since a void pointer carries no type to check.
          auto& shape = *static_cast<demo::Shape*>(out);
          Value whole;
          // A failed read has already recorded its error in the reader, so returning false is
          // enough. The checks of the tag below follow the same rule: first record the failure,
          // then return false.
          if (!inner.read_value(whole)) return false;
          const Value* kind = whole.find("kind");
          if (!kind) {
            inner.fail_missing_field("kind");
            return false;
          }
          if (!kind->is_string()) {
            inner.fail_invalid_type(*kind, "variant identifier");
            return false;
          }
          if (kind->as_string() == "circle") {
            // Makes Circle the active alternative first; std::get throws if the variant holds
            // another one. The read then fills the member in place.
            shape.form = demo::Circle{};
            return Codec<demo::Circle>::read(inner, std::get<demo::Circle>(shape.form));
          }
          shape.form = demo::Square{};
          return Codec<demo::Square>::read(inner, std::get<demo::Square>(shape.form));
        },
        &v);
  }
};
template <>
struct vnt::json::Record<demo::Drawing> {
  static constexpr std::string_view name = "Drawing";
  static constexpr auto fields = std::tuple{json::required("shapes", &demo::Drawing::shapes)};
};

namespace vnt::json {
namespace {

// In the first shape the radius comes before the tag, so it cannot be read correctly without
// buffering. The written text puts the tag first for both shapes.
TEST(JsonCodecs, BufferedReadingServesTaggedRecords) {
  auto read = from_json<demo::Drawing>(R"({"shapes":[{"radius":2,"kind":"circle"},{"kind":"square","side":3}]})");
  ASSERT_TRUE(read) << read.error().message;
  ASSERT_EQ(read->shapes.size(), 2u);
  EXPECT_EQ(std::get<demo::Circle>(read->shapes[0].form).radius, 2u);
  EXPECT_EQ(to_json(*read), R"({"shapes":[{"kind":"circle","radius":2},{"kind":"square","side":3}]})");

  // Mistakes found after buffering are placed where the outer reader stands by then, one byte past
  // the object. In the first case the object ends at column 28, so the missing side is reported at
  // 29. A syntax error is met while the object is being buffered and keeps its own place: the
  // brace after the trailing comma is itself at column 29.
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {R"({"shapes":[{"kind":"square"}] })", "missing field `side` at line 1 column 29"},
      {R"({"shapes":[{"side":1}]})", "missing field `kind` at line 1 column 22"},
      {R"({"shapes":[{"kind":5}]})", "invalid type: integer `5`, expected variant identifier at line 1 column 22"},
      {R"({"shapes":[{"kind":"circle","radius":-1}]})", "invalid value: integer `-1`, expected u32 at line 1 column 41"},
      {R"({"shapes":[{"kind":"circle",}]})", "trailing comma at line 1 column 29"},
  };
  for (const Case& c : cases) {
    auto bad = from_json<demo::Drawing>(c.text);
    ASSERT_FALSE(bad) << c.text;
    EXPECT_EQ(bad.error().message, c.expected) << c.text;
  }
}

}  // namespace
}  // namespace vnt::json
