/*
 * Pins down how version texts are read and ordered and how publication dates are read and printed.
 * Most tests walk a table of cases and print the offending text on failure, so a new rule usually
 * needs just one more row. Two version readers are covered: a strict semantic one whose results
 * can be compared, and a looser one that yields three numbers.
 */
#include <gtest/gtest.h>

#include "vantorel/updates/updates.h"

namespace vnt::updates {
namespace {

// Pass only texts that parse; texts that must be refused go straight to parse_semantic_version in
// their own test.
int compare_texts(const std::string& a, const std::string& b) {
  auto va = parse_semantic_version(a);
  auto vb = parse_semantic_version(b);
  EXPECT_TRUE(va && vb) << a << " " << b;
  return compare_versions(*va, *vb);
}

// Numeric identifiers compare as numbers, so beta.2 is below beta.11 although plain text order
// would reverse them. Build metadata also counts here: +build.2 beats +build.1, and having it
// beats having none.
TEST(SemanticVersion, PrecedenceDecidesWhatCountsAsNewer) {
  struct Case {
    std::string release, current;
    int expected;
  } cases[] = {
      {"0.1.18", "0.1.18", 0},
      {"v0.2.0", "0.1.18", 1},
      {"vvv0.2.0", "0.1.18", 1},
      {"0.1.19-beta.1", "0.1.18", 1},
      {"0.1.18-rc.1", "0.1.18", -1},
      {"0.1.10", "0.1.9", 1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-rc.1", "1.0.0", -1},
      {"1.0.0+build.2", "1.0.0+build.1", 1},
      {"1.0.0+build", "1.0.0", 1},
      {"18446744073709551615.0.0", "1.0.0", 1},
  };
  // The result is compared for equality, so compare_versions has to return exactly -1, 0 or 1, not
  // just the right sign.
  for (const auto& c : cases)
    EXPECT_EQ(compare_texts(c.release, c.current), c.expected) << c.release << " vs " << c.current;
}

TEST(SemanticVersion, NormalFormDropsTheLeadingV) {
  auto v = parse_semantic_version("vv1.2.3-rc.1+b.7");
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ(v->text(), "1.2.3-rc.1+b.7");
}

// Only a lowercase v may lead. Leading zeros fail in the core numbers and in numeric pre-release
// parts, and 18446744073709551616 is one more than 64 bits can hold.
TEST(SemanticVersion, RefusesWhatIsNotASemanticVersion) {
  for (const char* text : {"", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01",
                           "1.2.3+", "1.2.3-a..b", "V1.2.3", " 1.2.3", "18446744073709551616.0.0"}) {
    auto v = parse_semantic_version(text);
    EXPECT_FALSE(v) << "'" << text << "' read as " << (v ? v->text() : "");
    if (!v) {
      EXPECT_TRUE(v.error().starts_with("invalid semantic version `")) << v.error();
    }
  }
}

// Trimming covers Unicode spaces such as U+00A0. Anything from a fourth part on is ignored, but
// 0.1.19-beta fails because its third part is not a number. One plus sign per number is accepted.
TEST(PlainVersion, TrimsAndNeedsThreeNumbers) {
  using Triple = std::array<uint64_t, 3>;
  struct Case {
    std::string text;
    std::optional<Triple> expected;
  } cases[] = {
      {"0.1.19", Triple{0, 1, 19}},
      {"  0.1.19\t\n", Triple{0, 1, 19}},
      {"\u00a00.1.19\u2003", Triple{0, 1, 19}},
      {"0.1.19.4", Triple{0, 1, 19}},
      {"0.1.19.anything", Triple{0, 1, 19}},
      {"+1.+2.+3", Triple{1, 2, 3}},
      {"0.2", std::nullopt},
      {"0.1.19-beta", std::nullopt},
      {"0..1", std::nullopt},
      {"++1.2.3", std::nullopt},
      {"-1.2.3", std::nullopt},
      {"18446744073709551616.0.0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_plain_version(c.text), c.expected) << c.text;
}

// The offset is kept, not converted to UTC. The hour loses its padding, and the fraction loses
// trailing zeros but keeps one digit: 09:05:07.250 prints as 9:05:07.25, and no fraction prints as
// .0.
TEST(PublicationDate, ReadsRfc3339AndWritesTheDisplayForm) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"2025-03-01T12:00:00Z", "2025-03-01 12:00:00.0 +00:00:00"},
      {"2025-03-01T09:05:07.250+02:00", "2025-03-01 9:05:07.25 +02:00:00"},
      {"2025-03-01T00:00:00Z", "2025-03-01 0:00:00.0 +00:00:00"},
      {"2025-03-01T23:59:59.123456789-05:30", "2025-03-01 23:59:59.123456789 -05:30:00"},
      {"2024-02-29t10:00:00.5z", "2024-02-29 10:00:00.5 +00:00:00"},
  };
  for (const auto& c : cases) {
    auto when = parse_rfc3339(c.text);
    ASSERT_TRUE(when) << c.text << ": " << when.error();
    EXPECT_EQ(format_publication_date(*when), c.expected) << c.text;
  }
}

TEST(PublicationDate, RefusesMalformedTimes) {
  for (const char* text : {"2025-03-01", "2025-13-01T00:00:00Z", "2023-02-29T00:00:00Z",
                           "2025-03-01T24:00:00Z", "2025-03-01T12:00:00", "2025-03-01T12:00:00.Z",
                           "2025-03-01T12:00:00Z junk", "25-03-01T12:00:00Z"})
    EXPECT_FALSE(parse_rfc3339(text)) << text;
}

// The sign comes before at least four padded digits, so -44 prints as -0044. The offset -3661 is
// one hour, one minute and one second, hence -01:01:01.
TEST(PublicationDate, SignsYearsOutsideFourDigits) {
  DateTime far{.year = 12345, .month = 1, .day = 2};
  DateTime past{.year = -44, .month = 3, .day = 15, .hour = 1, .offset_seconds = -3661};
  EXPECT_EQ(format_publication_date(far), "+12345-01-02 0:00:00.0 +00:00:00");
  EXPECT_EQ(format_publication_date(past), "-0044-03-15 1:00:00.0 -01:01:01");
}

}  // namespace
}  // namespace vnt::updates
