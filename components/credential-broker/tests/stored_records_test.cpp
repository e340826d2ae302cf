/*
 * Pins the JSON text of the two records the broker parses, the stored session and the sidecar
 * manifest. Each table runs texts through a parser and compares either the record or the refusal,
 * including the line and column where parsing stopped. The session is also written back, so its
 * reader and writer are held to the same form, and a separate test fixes the nesting limit.
 */
#include <gtest/gtest.h>

#include <string>

#include "vantorel/credential-broker/credential-broker.h"

namespace vnt::broker {
namespace {

TEST(StoredSession, IsWrittenCompactWithAllFiveKeys) {
  EXPECT_EQ(write_stored_session({"s", "r", "u", "d", "2026-01-01T00:00:00Z"}),
            R"({"sessionToken":"s","refreshToken":"r","userId":"u","deviceId":"d",)"
            R"("refreshExpiresAt":"2026-01-01T00:00:00Z"})");
  // Absent optional values are written as null, not left out, and quotes and newlines are escaped.
  // In the raw string the backslashes are literal characters of the JSON.
  EXPECT_EQ(write_stored_session({"a\"b\n", "r", "u", std::nullopt, std::nullopt}),
            R"({"sessionToken":"a\"b\n","refreshToken":"r","userId":"u","deviceId":null,)"
            R"("refreshExpiresAt":null})");
}

// Objects match by key and arrays by position. An array may leave out only the last element: four
// are enough, three are refused although the device id may be null. The column is that of the
// character where the error was noticed: a repeated key is refused at its closing quote, column
// 34, before its value is read.
TEST(StoredSession, ReadsObjectsAndArraysByTheRecordRules) {
  const StoredSession full{"s", "r", "u", "d", "x"};
  const StoredSession bare{"s", "r", "u", std::nullopt, std::nullopt};
  struct Case {
    std::string name, text;
    std::optional<StoredSession> record;
    std::string refusal;
  } cases[] = {
      {"written form", write_stored_session(full), full, ""},
      {"keys in any order, others skipped",
       R"( {"userId":"u","x":{"deep":[1,{"a":null}]},"refreshExpiresAt":"x","deviceId":"d",)"
       R"("refreshToken":"r","sessionToken":"s"} )",
       full, ""},
      {"older build: no optional keys", R"({"sessionToken":"s","refreshToken":"r","userId":"u"})",
       bare, ""},
      {"optional keys null",
       R"({"sessionToken":"s","refreshToken":"r","userId":"u","deviceId":null,)"
       R"("refreshExpiresAt":null})",
       bare, ""},
      {"array of four", R"(["s","r","u",null])", bare, ""},
      {"array of five", R"(["s","r","u","d","x"])", full, ""},
      {"array of three", R"(["s","r","u"])", std::nullopt,
       "invalid length 3, expected struct StoredSession with 5 elements at line 1 column 13"},
      {"array of six", R"(["s","r","u","d","x","y"])", std::nullopt, "!"},
      {"session token null", R"({"sessionToken":null,"refreshToken":"r","userId":"u"})",
       std::nullopt, "invalid type: null, expected a string at line 1 column 20"},
      {"missing user", R"({"sessionToken":"s","refreshToken":"r"})", std::nullopt,
       "missing field `userId` at line 1 column 39"},
      {"same key twice", R"({"sessionToken":"s","sessionToken":"s"})", std::nullopt,
       "duplicate field `sessionToken` at line 1 column 34"},
      {"text after the record", R"(["s","r","u",null] x)", std::nullopt,
       "trailing characters at line 1 column 20"},
      {"a number", "5", std::nullopt, "!"},
  };
  for (const Case& c : cases) {
    auto read = parse_stored_session(c.text);
    if (c.record) {
      // gtest evaluates the streamed message only when the assertion fails, so `error()` is not
      // called on a successful read.
      ASSERT_TRUE(read.has_value()) << c.name << ": " << read.error();
      EXPECT_EQ(*read, *c.record) << c.name;
      EXPECT_EQ(write_stored_session(*read), write_stored_session(*c.record)) << c.name;
      continue;
    }
    ASSERT_FALSE(read.has_value()) << c.name;
    // "!" stands for a refusal whose wording is left open; the position is still required below.
    if (c.refusal != "!") {
      EXPECT_EQ(read.error(), c.refusal) << c.name;
    }
    EXPECT_NE(read.error().find(" at line 1 column "), std::string::npos) << c.name;
  }
}

// The record counts as the first level; 128 levels are refused wherever they are.
TEST(StoredSession, RefusesNestingOf128Levels) {
  // For 128 levels the text before the brackets is 56 characters long and 127 opening brackets
  // follow, so the last of them is at column 56 + 127 = 183. That is where the refusal must point,
  // before any closing bracket is read.
  auto nested = [](int levels) {
    // The record itself plus levels - 1 arrays inside an unknown key.
    return R"({"sessionToken":"s","refreshToken":"r","userId":"u","x":)" +
           std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
  };
  EXPECT_TRUE(parse_stored_session(nested(127)).has_value());
  auto refused = parse_stored_session(nested(128));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "recursion limit exceeded at line 1 column 183");
}

TEST(SidecarManifest, TheCompiledInManifestReadsWithItsOtherKeysSkipped) {
  auto manifest = parse_sidecar_manifest(compiled_in_sidecar_manifest_text());
  ASSERT_TRUE(manifest.has_value()) << manifest.error();
  EXPECT_EQ(*manifest, (SidecarManifest{"2.53.0", "2.38.0", "2.53.0", {"arm64", "x86_64"}, ""}));
  // Proves that the text really contains keys and values the record has no member for; without
  // them the read above would not show that unknown keys are skipped.
  for (std::string_view key : {"\"source\"", "\"license\"", "\"licenseFile\"", "\"bundled\"",
                               "\"note\"", "resources/git/LICENSE-git.txt"})
    EXPECT_NE(compiled_in_sidecar_manifest_text().find(key), std::string_view::npos) << key;
}

// The first three members are required and the last two may be absent, so an array of three is
// complete here while two elements are refused. The first case gives its keys in reverse, so a
// reader that went by position would swap "1" and "3". A missing key is noticed only at the
// closing brace, column 34 in "missing minimum".
TEST(SidecarManifest, ReadsTheShortFormsAndRefusesWhatIsMissing) {
  struct Case {
    std::string name, text;
    std::optional<SidecarManifest> record;
    std::string refusal;
  } cases[] = {
      {"no architectures or digest",
       R"({"maxTested":"3","minSupported":"2","gitVersion":"1"})",
       SidecarManifest{"1", "2", "3", {}, ""}, ""},
      {"array of three", R"(["1","2","3"])", SidecarManifest{"1", "2", "3", {}, ""}, ""},
      {"array of five", R"(["1","2","3",["a"],"ff"])", SidecarManifest{"1", "2", "3", {"a"}, "ff"},
       ""},
      {"array of two", R"(["1","2"])", std::nullopt,
       "invalid length 2, expected struct SidecarManifest with 5 elements at line 1 column 9"},
      {"architectures not strings",
       R"({"gitVersion":"1","minSupported":"2","maxTested":"3","architectures":[1]})",
       std::nullopt, "!"},
      {"missing minimum", R"({"gitVersion":"1","maxTested":"3"})", std::nullopt,
       "missing field `minSupported` at line 1 column 34"},
      {"text after", R"({"gitVersion":"1","minSupported":"2","maxTested":"3"}})", std::nullopt,
       "trailing characters at line 1 column 54"},
  };
  for (const Case& c : cases) {
    auto read = parse_sidecar_manifest(c.text);
    if (c.record) {
      ASSERT_TRUE(read.has_value()) << c.name << ": " << read.error();
      EXPECT_EQ(*read, *c.record) << c.name;
      continue;
    }
    ASSERT_FALSE(read.has_value()) << c.name;
    if (c.refusal != "!") {
      EXPECT_EQ(read.error(), c.refusal) << c.name;
    }
    EXPECT_NE(read.error().find(" at line 1 column "), std::string::npos) << c.name;
  }
}

}  // namespace
}  // namespace vnt::broker
