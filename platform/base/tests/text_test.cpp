#include <gtest/gtest.h>

#include "vantorel/base/text.h"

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

TEST(Whitespace, TrimsUnicodeSpaces) {
  EXPECT_EQ(trim_unicode_whitespace("\xE3\x80\x80 x \xC2\xA0"), "x");
  EXPECT_EQ(trim_unicode_whitespace(" \t "), "");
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

}  // namespace
}  // namespace vnt::text
