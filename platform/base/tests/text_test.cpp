#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vantorel/base/decimal.h"
#include "vantorel/base/text.h"
#include "vantorel/base/truncate.h"

namespace vnt::text {
namespace {

TEST(LossyUtf8, ReplacesEachIllFormedSequence) {
  EXPECT_EQ(lossy_utf8("caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(lossy_utf8("a\xE9z"), "a\xEF\xBF\xBDz");
  // A truncated three-byte sequence is one replacement, not two.
  EXPECT_EQ(lossy_utf8("\xE2\x82z"), "\xEF\xBF\xBDz");
  // Surrogates and overlong forms are ill-formed.
  EXPECT_EQ(lossy_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(lossy_utf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));
  EXPECT_TRUE(is_valid_utf8("\xF0\x9F\x98\x80"));
}

// Long ASCII runs are checked a word at a time: a sequence is judged alike wherever it
// falls against the words, also when it is cut by the end of the text.
TEST(IsValidUtf8, JudgesASequenceAlikeAtEveryOffsetInLongAsciiText) {
  const struct {
    std::string_view sequence;
    bool valid;
  } cases[] = {
      {"\xC3\xA9", true},          {"\xE2\x82\xAC", true}, {"\xF0\x9F\x98\x80", true},
      {"\xC0\xAF", false},         {"\xE9", false},        {"\xED\xA0\x80", false},
      {"\xF0\x9F\x98", false},     {"\x80", false},
  };
  for (const auto& c : cases) {
    for (std::size_t before = 0; before <= 17; ++before) {
      for (const std::size_t after : {std::size_t{0}, std::size_t{3}, std::size_t{20}}) {
        const std::string text = std::string(before, 'a') + std::string(c.sequence) + std::string(after, 'z');
        EXPECT_EQ(is_valid_utf8(text), c.valid) << "before " << before << " after " << after;
      }
    }
  }
  EXPECT_TRUE(is_valid_utf8(std::string(1000, 'x')));
}

// The one test of a hexadecimal id for every caller (object ids, their prefixes, reflog and
// bisect records, blame headers, LFS pointers): both cases, nothing else, and never empty.
TEST(Hex, AcceptsOnlyHexadecimalDigitsOfEitherCase) {
  const struct {
    std::string_view text;
    bool hex;
  } cases[] = {
      {"0123456789abcdef", true}, {"ABCDEF", true},  {"deadBEEF", true}, {"7", true},
      {"", false},                {"g", false},      {"12 34", false},  {"-abc", false},
      {"abc\n", false},           {"0x1f", false},   {std::string_view("ab\0cd", 5), false},
      {"\xC3\xA9", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_hex(c.text), c.hex) << '"' << c.text << '"';
  static_assert(is_hex_digit('f') && is_hex_digit('F') && is_hex_digit('0'));
  static_assert(!is_hex_digit('g') && !is_hex_digit('/') && !is_hex_digit(':') && !is_hex_digit('`'));
}

TEST(Whitespace, TrimsUnicodeSpaces) {
  EXPECT_EQ(trim_unicode_whitespace("\xE3\x80\x80 x \xC2\xA0"), "x");
  EXPECT_EQ(trim_unicode_whitespace(" \t "), "");
}

// Cutting to a bound: only a text longer than the bound is cut, counted in scalar values, and
// the kept part is exactly the first ones, a space at the cut included.
TEST(TruncateChars, CutsOnlyPastTheBoundAndKeepsWhatItKeepsWhole) {
  const std::string e = "\xC3\xA9";
  const std::string ellipsis = "\xE2\x80\xA6";
  struct Case {
    const char* name;
    std::string text;
    TruncatedText expected;
  };
  const Case cases[] = {
      {"shorter", "abc", {"abc", false}},
      {"exactly the bound", "abcd", {"abcd", false}},
      {"one past", "abcde", {"abcd" + ellipsis, true}},
      {"space at the cut stays", "abc de", {"abc " + ellipsis, true}},
      {"multibyte counted once", e + e + e + e + e, {e + e + e + e + ellipsis, true}},
      {"empty", "", {"", false}},
  };
  for (const Case& c : cases) EXPECT_EQ(truncate_chars(c.text, 4), c.expected) << c.name;
  // The display helper drops the space the plain cut keeps.
  EXPECT_EQ(truncate_chars_with_ellipsis("abc de", 4), "abc" + ellipsis);
}

TEST(ControlCharacters, FindsC0DelAndC1) {
  EXPECT_FALSE(contains_control_character(""));
  EXPECT_FALSE(contains_control_character("caf\xC3\xA9 \xC2\xA0"));
  EXPECT_TRUE(contains_control_character("a\tb"));
  EXPECT_TRUE(contains_control_character(std::string_view("a\0b", 3)));
  EXPECT_TRUE(contains_control_character("\x7F"));
  EXPECT_TRUE(contains_control_character("next\xC2\x85line"));
  EXPECT_TRUE(contains_control_character("\xC2\x9F"));
  EXPECT_FALSE(contains_control_character("\xC2"));
}

TEST(SplitLines, CrBelongsToTheEnding) {
  EXPECT_EQ(split_lines("a\r\nb\nc"), (std::vector<std::string_view>{"a", "b", "c"}));
  EXPECT_EQ(split_lines("a\n"), (std::vector<std::string_view>{"a"}));
  EXPECT_TRUE(split_lines("").empty());
}

// What every reader of counts, sizes, line numbers, selectors and cursors relies on: exactly
// these texts are numbers, in every width.
struct DecimalCase {
  const char* name;
  std::string_view text;
  std::optional<uint64_t> as_u64;
  std::optional<uint32_t> as_u32;
  std::optional<uint8_t> as_u8;
};

const DecimalCase kCases[] = {
    {"digits", "42", 42, 42, 42},
    {"zero", "0", 0, 0, 0},
    {"leading zeros", "007", 7, 7, 7},
    {"one plus", "+5", 5, 5, 5},
    {"plus before zeros", "+000", 0, 0, 0},
    {"empty", "", std::nullopt, std::nullopt, std::nullopt},
    {"plus alone", "+", std::nullopt, std::nullopt, std::nullopt},
    {"two plus", "++5", std::nullopt, std::nullopt, std::nullopt},
    {"minus", "-5", std::nullopt, std::nullopt, std::nullopt},
    {"minus zero", "-0", std::nullopt, std::nullopt, std::nullopt},
    {"plus minus", "+-5", std::nullopt, std::nullopt, std::nullopt},
    {"leading space", " 5", std::nullopt, std::nullopt, std::nullopt},
    {"trailing space", "5 ", std::nullopt, std::nullopt, std::nullopt},
    {"trailing newline", "5\n", std::nullopt, std::nullopt, std::nullopt},
    {"trailing letter", "12a", std::nullopt, std::nullopt, std::nullopt},
    {"hex prefix", "0x1f", std::nullopt, std::nullopt, std::nullopt},
    {"decimal point", "1.0", std::nullopt, std::nullopt, std::nullopt},
    {"inner nul", std::string_view("1\0" "2", 3), std::nullopt, std::nullopt, std::nullopt},
    {"u8 limit", "255", 255, 255, 255},
    {"past u8", "256", 256, 256, std::nullopt},
    {"u32 limit", "4294967295", 4294967295u, 4294967295u, std::nullopt},
    {"past u32", "4294967296", 4294967296u, std::nullopt, std::nullopt},
    {"u64 limit", "18446744073709551615", UINT64_MAX, std::nullopt, std::nullopt},
    {"past u64", "18446744073709551616", std::nullopt, std::nullopt, std::nullopt},
    {"zeros before the limit", "000018446744073709551615", UINT64_MAX, std::nullopt,
     std::nullopt},
};

TEST(ParseUnsigned, AcceptsWholeDecimalTextsThatFit) {
  for (const DecimalCase& c : kCases) {
    EXPECT_EQ(parse_unsigned<uint64_t>(c.text), c.as_u64) << c.name;
    EXPECT_EQ(parse_unsigned<uint32_t>(c.text), c.as_u32) << c.name;
    EXPECT_EQ(parse_unsigned<uint8_t>(c.text), c.as_u8) << c.name;
  }
}

// Every position of a short and of a long text, against a plain scan, with a NUL and a byte
// above 0x7F among them.
TEST(FindByte, AgreesWithAPlainScanAtEveryPositionAndWidth) {
  for (std::size_t size : {0u, 1u, 7u, 15u, 16u, 17u, 31u, 64u, 67u}) {
    for (std::size_t at = 0; at <= size; ++at) {
      // Bytes just below '#', whose differences from it are small enough to borrow.
      std::string bytes(size, ' ');
      for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('"' - (i % 3));
      if (at < size) bytes[at] = '#';
      const std::optional<std::size_t> expected =
          at < size ? std::optional<std::size_t>(at) : std::nullopt;
      EXPECT_EQ(find_byte('#', bytes), expected) << "size " << size << " at " << at;
    }
  }
  EXPECT_EQ(find_byte('\0', std::string_view("abcdefghijklmnop\0q", 18)), 16u);
  EXPECT_EQ(find_byte('\xFF', std::string(40, '\x7F') + "\xFF"), 40u);
}

TEST(ContainsUnicodeWhitespace, FindsEveryWhiteSpaceScalar) {
  EXPECT_FALSE(contains_unicode_whitespace("/v1/devices"));
  EXPECT_TRUE(contains_unicode_whitespace("/a b"));
  EXPECT_TRUE(contains_unicode_whitespace("/a\u00A0b"));   // no-break space
  EXPECT_TRUE(contains_unicode_whitespace("/a\u2028"));     // line separator
  EXPECT_TRUE(contains_unicode_whitespace("\xFF/a\u3000"));  // after an ill-formed byte
  EXPECT_FALSE(contains_unicode_whitespace("/caf\u00E9"));
}

}  // namespace
}  // namespace vnt::text
