// The framed digest and the listing cursor's text form.
#include <gmock/gmock.h>

#include "vantorel/git-engine/tree.h"

namespace vnt::engine::tree {
namespace {

TEST(TruncatedFramedSha256, MatchesKnownVectorsAndFramesEachPart) {
  EXPECT_EQ(truncated_framed_sha256_hex({"dir", "src"}), "d38855fa6dc228fd5dade83db982e1b5");
  EXPECT_EQ(truncated_framed_sha256_hex({"dir", ""}), "bce8de703f8bb159418f6eb4f39e8980");
  // Both lists join to "abc", so the digests differ only because each part is framed before
  // hashing.
  EXPECT_NE(truncated_framed_sha256_hex({"ab", "c"}), truncated_framed_sha256_hex({"a", "bc"}));
}

TEST(Cursor, EncodesAsHexOfTheFourFieldsAndDecodesBack) {
  // After the "vrt1" prefix, the hex spells "a:b:c:5": 61, 3a, 62, 3a, 63, 3a, 35, with 3a as the
  // colon between fields.
  EXPECT_EQ(encode_cursor("a", "b", "c", 5), "vrt1613a623a633a35");
  const std::string session = "0f8fad5b-d9cb-469f-a165-70867728950e";
  const std::string tree(64, 'f');
  const std::string digest = truncated_framed_sha256_hex({"dir", "src"});
  const std::string longest = encode_cursor(session, tree, digest, UINT64_MAX);
  // The fields take 36 + 64 + 32 + 20 characters and three colons, 155 bytes in all. Hex doubles
  // that to 310, and the prefix makes 314.
  EXPECT_EQ(longest.size(), 314u);
  auto back = decode_cursor(longest);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, (DecodedCursor{session, tree, digest, UINT64_MAX}));
}

TEST(Cursor, AcceptsEveryFormEncodeCouldHaveMadeOrThatReadsTheSame) {
  // The second text is ":::0" in hex: the three text fields may be empty, but the count still
  // needs a digit.
  const std::vector<std::pair<std::string, DecodedCursor>> accepted = {
      {"vrt1613A623A633A35", {"a", "b", "c", 5}},          // capital hex digits
      {"vrt13a3a3a30", {"", "", "", 0}},                   // empty fields
      {"vrt1613a623a633a2b35", {"a", "b", "c", 5}},        // "+5"
  };
  for (const auto& [text, expected] : accepted) {
    auto decoded = decode_cursor(text);
    ASSERT_TRUE(decoded) << text;
    EXPECT_EQ(*decoded, expected) << text;
  }
}

TEST(Cursor, RefusesTextsThisApplicationDidNotIssue) {
  const std::string good = encode_cursor("a", "b", "c", 5);
  // Cutting the last character leaves 13 hex digits, which is no whole number of bytes. The "g"
  // replaces the first digit of the first colon. The wrong field counts come from leaving out or
  // adding a colon and its field.
  const std::vector<std::pair<const char*, std::string>> refused = {
      {"empty", ""},
      {"prefix only", "vrt"},
      {"no prefix", good.substr(4)},
      {"other prefix", "vrt2" + good.substr(4)},
      {"last character cut", good.substr(0, good.size() - 1)},
      {"hex digit made a g", good.substr(0, 6) + "g" + good.substr(7)},
      {"too long", "vrt1" + std::string(510, '3')},
      {"invalid UTF-8", "vrt1ff3a623a633a35"},
      {"three fields", "vrt1613a623a35"},
      {"five fields", "vrt1613a623a633a643a35"},
      {"count not a number", "vrt1613a623a633a78"},
      {"count empty", "vrt1613a623a633a"},
      {"count a plus alone", "vrt1613a623a633a2b"},
      {"count negative", "vrt1613a623a633a2d35"},
      {"count beyond 64 bits",
       "vrt1613a623a633a" + [] {
         // A decimal digit d is the byte 0x3d, so its hex is "3" followed by d. The number spelled
         // is 2^64, one more than UINT64_MAX.
         std::string hex;
         for (char c : std::string("18446744073709551616")) hex += "3" + std::string(1, c);
         return hex;
       }()},
  };
  // The code and the message are the same for each cause, so a caller learns only that the folder
  // must be reopened.
  for (const auto& [name, text] : refused) {
    auto decoded = decode_cursor(text);
    ASSERT_FALSE(decoded) << name;
    EXPECT_EQ(decoded.error().code, "VNT-OPERATION-0002") << name;
    EXPECT_EQ(decoded.error().what_happened,
              "this folder listing cursor is not one this application issued; reopen the folder "
              "to start a new listing")
        << name;
  }
}

}  // namespace
}  // namespace vnt::engine::tree
