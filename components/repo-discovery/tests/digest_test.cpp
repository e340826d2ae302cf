/*
 * Checks the SHA-256 and SHA-1 functions against published test values, then SHA-1 against a
 * checksum that Git itself wrote. The second test covers real binary data of a length not chosen
 * by hand.
 */
#include <gtest/gtest.h>

#include "discovery_test_support.h"
#include "vantorel/repo-discovery/repo-discovery.h"

namespace vnt::discovery {
namespace {

// Writes the high half of each byte first: 0xa9 gives "a" (0xa9 >> 4 is 10) and then "9".
std::string hex(const std::array<std::uint8_t, 20>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

TEST(Digests, StandardTestVectors) {
  // FIPS 180-4 examples; the 56-byte message needs a second padding block.
  const std::string two_blocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  EXPECT_EQ(open::sha256_hex(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(open::sha256_hex("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 bytes, one padding byte and the 8-byte length make 65, one more than a 64-byte block holds.
  EXPECT_EQ(open::sha256_hex(two_blocks),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(hex(open::sha1_digest("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(hex(open::sha1_digest(two_blocks)), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
}

// A Git index carries, in its last 20 bytes, the SHA-1 of everything before them.
TEST(Digests, Sha1ChecksAGitIndex) {
  vnt::testing::GitRepo repo;
  repo.commit("first", "a.txt", "a\n");
  const std::string index = vnt::testing::read_file(repo / ".git/index");
  // Guards the subtraction of 20 below, which would wrap around on a shorter file.
  ASSERT_GT(index.size(), 32u);
  ASSERT_EQ(index.substr(0, 4), "DIRC");
  const std::string body = index.substr(0, index.size() - 20);
  const auto sum = open::sha1_digest(body);
  // The index stores the digest as raw bytes, not as hex, so the bytes are compared directly.
  EXPECT_EQ(std::string(sum.begin(), sum.end()), index.substr(index.size() - 20));
}

}  // namespace
}  // namespace vnt::discovery
