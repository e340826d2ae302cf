// The display-name rules in one table: normalisation first, control and format characters
// refused before trimming, the trim set, the visible-character test and the length in scalar
// values after both.
#include <gtest/gtest.h>

#include <unicode/uversion.h>

#include <string>

#include "vantorel/cloud-sync/cloud-sync.h"

namespace vnt::cloud {
namespace {

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

constexpr std::string_view kControl = "a display name cannot contain control or formatting characters";
constexpr std::string_view kInvisible = "a display name must contain at least one visible character";
constexpr std::string_view kTooLong = "a display name must be at most 64 characters";

TEST(DisplayName, EveryRuleInItsOrder) {
  struct Case {
    const char* name;
    std::string input;
    std::string result;  // the accepted name, or the refusal's text
    bool accepted;
  };
  const std::string e_acute = "\xC3\xA9";         // U+00E9
  const std::string e_combining = "e\xCC\x81";    // e, U+0301
  const std::string grin = "\xF0\x9F\x98\x80";    // U+1F600, four bytes
  // U+2EBF0, first assigned in Unicode 15.1: unassigned for an ICU of Unicode 15.0 (ICU 72,
  // Debian 12's), a letter for ICU 74 and later.
  const std::string later_letter = "\xF0\xAE\xAF\xB0";
  constexpr bool knows_15_1 = U_ICU_VERSION_MAJOR_NUM >= 74;
  const Case cases[] = {
      {"outer spaces trimmed, the inner one kept", "  Ana Lima  ", "Ana Lima", true},
      {"decomposed input composed", "Jos" + e_combining, "Jos" + e_acute, true},
      {"composed input unchanged", "Jos" + e_acute, "Jos" + e_acute, true},
      {"U+2028 inside kept", "Ana\xE2\x80\xA8Lima", "Ana\xE2\x80\xA8Lima", true},
      {"U+2028, U+00A0, U+3000 trimmed at the ends", "\xE2\x80\xA8\xC2\xA0x\xE3\x80\x80", "x",
       true},
      {"a leading tab", "\tAna", std::string(kControl), false},
      {"a line break at the end", "Ana\n", std::string(kControl), false},
      {"U+200B (Cf) inside", "Ana\xE2\x80\x8BLima", std::string(kControl), false},
      {"U+00AD (Cf) inside", "Ana\xC2\xADLima", std::string(kControl), false},
      // U+0085 and U+FEFF are a control and a format character: refused before any trim.
      {"U+0085 at the end", "Ana\xC2\x85", std::string(kControl), false},
      {"U+FEFF at the start", "\xEF\xBB\xBF" "Ana", std::string(kControl), false},
      {"empty", "", std::string(kInvisible), false},
      {"only spaces", "     ", std::string(kInvisible), false},
      {"only combining marks", "\xCC\x81\xCC\x81", std::string(kInvisible), false},
      {"only a private-use character", "\xEE\x80\x80", std::string(kInvisible), false},
      {"a character assigned after Unicode 15.0", later_letter,
       knows_15_1 ? later_letter : std::string(kInvisible), knows_15_1},
      {"64 astral characters", repeat(grin, 64), repeat(grin, 64), true},
      {"65 astral characters", repeat(grin, 65), std::string(kTooLong), false},
      {"64 composed pairs", repeat(e_combining, 64), repeat(e_acute, 64), true},
      {"65 composed pairs", repeat(e_combining, 65), std::string(kTooLong), false},
      {"length counted after trimming", "   " + repeat("a", 64) + "   ", repeat("a", 64), true},
      // The visible-character test comes first.
      {"65 combining marks", repeat("\xCC\x81", 65), std::string(kInvisible), false},
      {"not UTF-8", "Ana\xFF", "a display name must be UTF-8 text", false},
  };
  for (const Case& c : cases) {
    auto validated = validate_display_name(c.input);
    if (c.accepted) {
      ASSERT_TRUE(validated) << c.name << ": " << validated.error().what_happened;
      EXPECT_EQ(*validated, c.result) << c.name;
      continue;
    }
    ASSERT_FALSE(validated) << c.name;
    EXPECT_EQ(validated.error().code, "VNT-OPERATION-0002") << c.name;
    EXPECT_EQ(validated.error().what_happened, c.result) << c.name;
  }
}

}  // namespace
}  // namespace vnt::cloud
