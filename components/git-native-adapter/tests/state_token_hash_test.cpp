#include <string>

#include <gtest/gtest.h>

#include "vantorel/git-native-adapter/state_token.h"

namespace vnt::git {
namespace {

std::string counting_bytes(std::size_t n) {
  std::string s;
  for (std::size_t k = 0; k < n; ++k) s += static_cast<char>(k);
  return s;
}

// The reference vectors of the SipHash paper: key 00 01 .. 0f, message 00 01 .. (n-1).
TEST(SipHash, ReferenceVectorsOfTwoFour) {
  const uint64_t k0 = 0x0706050403020100ULL;
  const uint64_t k1 = 0x0f0e0d0c0b0a0908ULL;
  struct Case {
    std::size_t length;
    uint64_t expected;
  };
  const Case cases[] = {
      {0, 0x726fdb47dd0e0e31ULL},
      {1, 0x74f839c593dc67fdULL},
      {2, 0x0d6c8009d9a94f5aULL},
      {3, 0x85676696d7fb7e2dULL},
      {15, 0xa129ca6149be45e5ULL},
  };
  for (const Case& c : cases)
    EXPECT_EQ(siphash24(counting_bytes(c.length), k0, k1), c.expected) << c.length;
}

// Zero keys, one compression and three finalisation rounds: values of an independent
// implementation (a hash table's string hash with its secret set to zero).
TEST(SipHash, OneThreeWithZeroKeys) {
  struct Case {
    std::string input;
    uint64_t expected;
  };
  const Case cases[] = {
      {"a", 0x407448d2b89b1813ULL},
      {"abc", 0xc03bc3a0042630f2ULL},
      {"target.txt", 0x4e2584769d7ba99bULL},
      {"0123456789abcdef", 0x1d42b30f7e060c24ULL},
      {"../outside/some/longer/path/name", 0xd3adf81a9058ee25ULL},
  };
  for (const Case& c : cases) EXPECT_EQ(siphash13(c.input), c.expected) << c.input;
  EXPECT_EQ(symlink_state_text("a"), "symlink:407448d2b89b1813");
}

TEST(FullObjectId, LengthsAndDigits) {
  const std::string sha1(40, 'a');
  const std::string sha256(64, 'F');
  EXPECT_TRUE(is_full_object_id(sha1));
  EXPECT_TRUE(is_full_object_id(sha256));
  EXPECT_TRUE(is_full_object_id("0123456789abcdefABCDEF0123456789abcdef01"));
  for (std::size_t n : {0u, 39u, 41u, 63u, 65u})
    EXPECT_FALSE(is_full_object_id(std::string(n, '1'))) << n;
  EXPECT_FALSE(is_full_object_id(std::string(39, 'a') + "g"));
  EXPECT_FALSE(is_full_object_id(std::string(39, 'a') + " "));
}

}  // namespace
}  // namespace vnt::git
