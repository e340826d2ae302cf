// Records that carry another record's fields at their own level, defaults that only an
// object may leave out, values handed over to the reader, and failures that must not quote
// the strings they found.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "vantorel/json/json.h"

namespace flat {

enum class State { Open, Closed };

struct Sync {
  State state = State::Open;
  std::optional<std::string> note;
  friend bool operator==(const Sync&, const Sync&) = default;
};

struct Summary {
  std::string id;
  State state = State::Open;
  std::vector<Sync> history;
  std::optional<Sync> sync;
  friend bool operator==(const Summary&, const Summary&) = default;
};

// summary is declared between the own fields, yet is written before them, since the order comes
// from the descriptor and not from the struct.
struct Detail {
  std::vector<std::string> tags;
  Summary summary;
  std::string owner;
  friend bool operator==(const Detail&, const Detail&) = default;
};

// The embedded fields written between the own ones.
struct Labelled {
  std::string label;
  Summary summary;
  std::string owner;
  friend bool operator==(const Labelled&, const Labelled&) = default;
};

// A record that may hold a secret, and a change whose null differs from its absence.
struct Invitation {
  std::string token;
  std::optional<std::optional<std::string>> expires;
  friend bool operator==(const Invitation&, const Invitation&) = default;
};

struct Pair {
  std::string first;
  State middle = State::Open;
  std::string last;
  friend bool operator==(const Pair&, const Pair&) = default;
};

}  // namespace flat

template <>
struct vnt::json::Enum<flat::State> {
  // The order must match the enumerators, as read_enum yields an index into this list: closed
  // gives 1, read as State::Closed.
  static constexpr std::string_view texts[] = {"open", "closed"};
};
template <>
struct vnt::json::Record<flat::Sync> {
  static constexpr std::string_view name = "Sync";
  // The order also gives the positions when the record comes as an array: ["closed","n"] fills
  // state, then note.
  static constexpr auto fields =
      std::tuple{json::required("state", &flat::Sync::state), json::optional("note", &flat::Sync::note)};
};
template <>
struct vnt::json::Record<flat::Summary> {
  static constexpr std::string_view name = "Summary";
  // An empty history is still written as [], while an empty sync is left out; the expected texts
  // below rely on both.
  static constexpr auto fields = std::tuple{
      json::required("id", &flat::Summary::id), json::required("state", &flat::Summary::state),
      json::defaulted("history", &flat::Summary::history),
      json::optional("sync", &flat::Summary::sync)};
};
template <>
struct vnt::json::Record<flat::Detail> {
  static constexpr std::string_view name = "Detail";
  static constexpr auto fields = std::tuple{json::required("tags", &flat::Detail::tags),
                                            json::required("owner", &flat::Detail::owner)};
  // No position is given, so the embedded fields are written before tags and owner.
  static constexpr auto flattened = json::flatten(&flat::Detail::summary);
};
template <>
struct vnt::json::Record<flat::Labelled> {
  static constexpr std::string_view name = "Labelled";
  static constexpr auto fields = std::tuple{json::required("label", &flat::Labelled::label),
                                            json::required("owner", &flat::Labelled::owner)};
  // The 1 puts the embedded fields after one own field: label, then id, state and history, then
  // owner.
  static constexpr auto flattened = json::flatten(&flat::Labelled::summary, 1);
};
template <>
struct vnt::json::Record<flat::Invitation> {
  static constexpr std::string_view name = "Invitation";
  // Makes reads of this record redact found strings even when the caller passes no option.
  static constexpr bool redact_strings = true;
  static constexpr auto fields = std::tuple{json::required("token", &flat::Invitation::token),
                                            json::optional("expires", &flat::Invitation::expires)};
};
template <>
struct vnt::json::Record<flat::Pair> {
  static constexpr std::string_view name = "Pair";
  // defaulted_in_object lets an object omit middle, but an array must still hold all three
  // positions.
  static constexpr auto fields = std::tuple{
      json::required("first", &flat::Pair::first),
      json::defaulted_in_object("middle", &flat::Pair::middle),
      json::required("last", &flat::Pair::last)};
};

namespace vnt::json {
namespace {

// Reduces a read to one string, so a table can list successes and failures alike. The parsed value
// is handed over as an rvalue, and the messages carry no position.
template <class T>
std::string outcome(std::string_view text) {
  auto value = parse(text);
  if (!value) return "unparsable: " + value.error().message;
  auto read = from_value<T>(std::move(value).value());
  return read ? "read" : read.error().message;
}

// The input mixes embedded keys with own ones, adds a key neither record knows, and gives one
// history entry as an object and the other as an array.
TEST(JsonFlattened, ReadsOwnKeysThenTheEmbeddedRecordFromWhatWasSetAside) {
  auto detail = from_value<flat::Detail>(*parse(
      R"({"id":"d1","owner":"o","state":"closed","tags":["a","b"],"unknown":{"x":[1]},)"
      R"("history":[{"state":"open"},["closed","n"]]})"));
  ASSERT_TRUE(detail) << detail.error().message;
  EXPECT_EQ(detail->tags, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(detail->owner, "o");
  EXPECT_EQ(detail->summary.id, "d1");
  EXPECT_EQ(detail->summary.state, flat::State::Closed);
  EXPECT_EQ(detail->summary.history,
            (std::vector<flat::Sync>{{flat::State::Open, {}}, {flat::State::Closed, "n"}}));

  // The same from a text and from a value that is only lent.
  const Value lent = *parse(to_json(*detail));
  // lent is const, so the reader has to copy from it; the next line reads the same record straight
  // from text.
  EXPECT_EQ(from_value<flat::Detail>(lent).value(), *detail);
  EXPECT_EQ(from_json<flat::Detail>(to_json(*detail)).value(), *detail);
}

TEST(JsonFlattened, EmbeddedFieldsAreWrittenWhereTheDescriptorPutsThem) {
  flat::Labelled labelled{"l", {"d1", flat::State::Closed, {}, std::nullopt}, "o"};
  const std::string text = to_json(labelled);
  EXPECT_EQ(text, R"({"label":"l","id":"d1","state":"closed","history":[],"owner":"o"})");
  EXPECT_EQ(from_json<flat::Labelled>(text).value(), labelled);
  EXPECT_EQ(to_json(flat::Detail{{"t"}, {"d1", flat::State::Open, {}, std::nullopt}, "o"}),
            R"({"id":"d1","state":"open","history":[],"tags":["t"],"owner":"o"})");
}

// A flattened record is read in two rounds: own keys at once, the rest set aside until the own
// fields are complete. So {"id":5,"tags":[]} complains of the missing owner, not of the bad id,
// and a tags of 7 is reported before an id of 5, though id comes first in key order.
TEST(JsonFlattened, FaultsComeOwnValuesFirstThenOwnMissingThenEmbedded) {
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  } cases[] = {
      {"own keys only", R"({"owner":"o","tags":[]})", "missing field `id`"},
      {"own missing hides embedded faults", R"({"id":5,"tags":[]})", "missing field `owner`"},
      {"own value before an embedded one sorting first", R"({"id":5,"owner":"o","tags":7})",
       "invalid type: integer `7`, expected a sequence"},
      {"embedded value before embedded missing", R"({"owner":"o","tags":[],"state":"x"})",
       "unknown variant `x`, expected `open` or `closed`"},
      {"an array", R"([[],"o"])", "invalid type: sequence, expected struct Detail"},
      {"null", "null", "invalid type: null, expected struct Detail"},
      {"a key in another case is set aside", R"({"ID":"d","owner":"o","state":"open","tags":[]})",
       "missing field `id`"},
      // Set-aside values: an empty object stands for the unit, and an over-long array is
      // reported by its number of positions.
      {"set-aside unit as an empty object", R"({"id":"d","owner":"o","state":{"closed":{}},"tags":[]})",
       "read"},
      {"set-aside nested unit as an empty object",
       R"({"id":"d","owner":"o","state":"open","sync":{"state":{"open":{}}},"tags":[]})", "read"},
      {"set-aside unit a number", R"({"id":"d","owner":"o","state":{"closed":1},"tags":[]})",
       "invalid type: integer `1`, expected unit"},
      {"set-aside array too long",
       R"({"id":"d","owner":"o","state":"open","sync":["open",null,3],"tags":[]})",
       "invalid length 3, expected 2 elements in sequence"},
      {"set-aside list element too long",
       R"({"id":"d","owner":"o","state":"open","history":[["open",null,1,2]],"tags":[]})",
       "invalid length 4, expected 2 elements in sequence"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome<flat::Detail>(c.text), c.message) << c.name;

  // Read directly, the same values keep the plain rules.
  EXPECT_EQ(outcome<flat::Summary>(R"({"id":"d","state":{"closed":{}}})"),
            "invalid type: map, expected unit");
  // The same three-element sync was refused above with "2 elements in sequence"; the wording
  // changes because nothing here was set aside.
  EXPECT_EQ(outcome<flat::Summary>(R"({"id":"d","state":"open","sync":["open",null,3]})"),
            "invalid length 3, expected fewer elements in array");
  // From a text, the failure is located where the record ends.
  EXPECT_EQ(from_json<flat::Detail>(R"({"owner":"o","tags":[]})").error().message,
            "missing field `id` at line 1 column 23");
}

TEST(JsonFlattened, ADefaultBeforeRequiredFieldsHoldsItsPlaceInAnArray) {
  EXPECT_EQ(outcome<flat::Pair>(R"({"first":"a","last":"z"})"), "read");
  EXPECT_EQ(outcome<flat::Pair>(R"(["a","closed","z"])"), "read");
  // One element reaches neither middle nor last; the default does not fill in, and the message
  // counts all three fields.
  EXPECT_EQ(outcome<flat::Pair>(R"(["a"])"), "invalid length 1, expected struct Pair with 3 elements");
  EXPECT_EQ(outcome<flat::Pair>(R"(["a","closed"])"),
            "invalid length 2, expected struct Pair with 3 elements");
  // Reads again to see the value itself, since outcome tells only that the read worked.
  EXPECT_EQ(from_value<flat::Pair>(*parse(R"({"first":"a","last":"z"})"))->middle, flat::State::Open);
}

TEST(JsonReadOptions, RedactionNeverQuotesAFoundString) {
  const ReadOptions redact{.redact_strings = true};
  // Has no character that needs escaping, so it can be joined into the JSON texts as it is.
  const std::string secret = "s3cr3t-token";
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  } cases[] = {
      {"a record given as the string", quote(secret),
       "invalid type: string \"<redacted>\", expected struct Pair"},
      {"a string where an enumeration's unit was", R"({"first":"a","middle":{"open":")" + secret + R"("},"last":"z"})",
       "invalid type: string \"<redacted>\", expected unit"},
      {"an unknown variant", R"({"first":"a","middle":")" + secret + R"(","last":"z"})",
       "unknown variant `<redacted>`, expected `open` or `closed`"},
      {"a number is named", R"({"first":5,"last":"z"})", "invalid type: integer `5`, expected a string"},
  };
  // Every row must fail, both through a parsed value and straight from text. The first message is
  // compared whole; the second may end with a position, so its start is compared.
  for (const Case& c : cases) {
    auto from_value_read = from_value<flat::Pair>(*parse(c.text), redact);
    ASSERT_FALSE(from_value_read) << c.name;
    EXPECT_EQ(from_value_read.error().message, c.message) << c.name;
    auto from_text = from_json<flat::Pair>(c.text, redact);
    ASSERT_FALSE(from_text) << c.name;
    EXPECT_EQ(from_text.error().message.find(secret), std::string::npos) << c.name;
    // With a start position of 0, rfind can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(from_text.error().message.rfind(c.message, 0), 0u)
        << c.name << ": " << from_text.error().message;
  }
  // Without the option the string is quoted whole.
  EXPECT_EQ(from_value<flat::Pair>(Value(secret)).error().message,
            "invalid type: string \"s3cr3t-token\", expected struct Pair");
  // Set-aside values keep the option.
  EXPECT_EQ(from_value<flat::Detail>(*parse(R"({"id":"d","owner":"o","state":")" + secret +
                                            R"(","tags":[]})"),
                                     redact)
                .error()
                .message,
            "unknown variant `<redacted>`, expected `open` or `closed`");
}

// None of these reads passes an option; the redaction comes from the Invitation descriptor.
TEST(JsonReadOptions, ARecordThatHoldsASecretIsAlwaysReadRedacted) {
  EXPECT_EQ(outcome<flat::Invitation>(R"("tok-123")"),
            "invalid type: string \"<redacted>\", expected struct Invitation");
  EXPECT_EQ(from_json<flat::Invitation>(R"("tok-123")").error().message.find("tok-123"),
            std::string::npos);
  // Pair has no such setting, so its message quotes the string: redaction follows the record's
  // type and is not on by default.
  EXPECT_EQ(outcome<std::vector<flat::Pair>>(R"(["tok-123"])"),
            "invalid type: string \"tok-123\", expected struct Pair");
}

// The outer optional tells whether the key was there, the inner one whether it held a string or
// null.
TEST(JsonOptionalOfOptional, AbsentNullAndAValueStayApart) {
  struct Case {
    const char* text;
    // std::nullopt leaves the outer level empty, for an absent key; an empty optional string fills
    // it with an empty inner one, for null.
    std::optional<std::optional<std::string>> expires;
    const char* written;
  } cases[] = {
      {R"({"token":"t"})", std::nullopt, R"({"token":"t"})"},
      {R"({"token":"t","expires":null})", std::optional<std::string>(), R"({"token":"t","expires":null})"},
      {R"({"token":"t","expires":"x"})", std::optional<std::string>("x"),
       R"({"token":"t","expires":"x"})"},
  };
  // Each row is read and written back, so a mix-up of absent and null would show in either
  // direction.
  for (const Case& c : cases) {
    auto read = from_value<flat::Invitation>(*parse(c.text));
    ASSERT_TRUE(read) << c.text;
    EXPECT_EQ(read->expires, c.expires) << c.text;
    EXPECT_EQ(to_json(*read), c.written);
  }
  // A value of the wrong type is reported against the innermost type, a string, with no word of
  // the optionals.
  EXPECT_EQ(outcome<flat::Invitation>(R"({"token":"t","expires":5})"),
            "invalid type: integer `5`, expected a string");
}

TEST(JsonReadOptions, AValueHandedOverReadsAsALentOne) {
  // With long strings a move takes over the heap buffer, so a wrong move out of the lent value
  // would show in the last comparison.
  const std::string text =
      R"({"id":"a long identifier that no small-string buffer holds","owner":"o",)"
      R"("state":"open","tags":["a tag long enough to live on the heap, not inline"]})";
  const Value lent = *parse(text);
  // A const value can only be copied from, while the temporary on the next line may be taken
  // apart.
  auto from_lent = from_value<flat::Detail>(lent);
  auto from_owned = from_value<flat::Detail>(*parse(text));
  ASSERT_TRUE(from_lent && from_owned);
  EXPECT_EQ(*from_lent, *from_owned);
  // The lent value is left as it was.
  EXPECT_EQ(lent, *parse(text));
}

}  // namespace
}  // namespace vnt::json
