/*
 * Holds the crypto functions to published digest and HMAC vectors, and to values that can be
 * checked another way: a checksum Git wrote itself, or a file's digest against that of the same
 * content in memory. The remaining tests cover the edges callers rely on, such as refused file
 * types, the fixed digits of a UUID, and NUL bytes inside hexadecimal input and compared secrets.
 */
#include "vantorel/crypto/crypto.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <set>

#include "vantorel/testing/testing.h"

namespace vnt::crypto {
namespace {

TEST(Sha256, KnownVectorsOneShotAndInPieces) {
  // FIPS 180-4 examples; the 56-byte message needs a second padding block.
  const std::string two_blocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_hex(two_blocks),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  Sha256 digest;
  digest.update("a");
  // An empty piece must leave the digest as it was, so the three updates together equal "abc".
  digest.update("");
  digest.update("bc");
  EXPECT_EQ(digest.finish_hex(), sha256_hex("abc"));
  // A finished digest starts again empty.
  EXPECT_EQ(digest.finish_hex(), sha256_hex(""));
}

TEST(HmacSha256, TheSevenKnownVectorsWithShortLongAndBlockSizedKeys) {
  // RFC 4231's cases; the fifth is compared on the 128 bits it gives.
  const std::string long_key(131, '\xaa');
  // The 25 bytes 0x01 to 0x19, in rising order.
  std::string counting_key;
  for (char c = 1; c <= 25; ++c) counting_key += c;
  struct Case {
    std::string key, message, hmac;
  };
  const Case cases[] = {
      {std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {counting_key, std::string(50, '\xcd'),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {std::string(20, '\x0c'), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
      {long_key, "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {long_key,
       "This is a test using a larger than block-size key and a larger than block-size data. "
       "The key needs to be hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const Case& c : cases) {
    const std::string hmac = hmac_sha256_hex(c.key, c.message);
    ASSERT_EQ(hmac.size(), 64u);
    // Compares only as many digits as the vector gives: 32 for the truncated case, 64 for the
    // others. The full length is asserted first, so a short result cannot slip through.
    EXPECT_EQ(hmac.substr(0, c.hmac.size()), c.hmac) << c.message;
  }
  // An empty key and message are a valid pair; a key of exactly one block is used as it is,
  // one byte longer is replaced by its digest.
  EXPECT_EQ(hmac_sha256_hex("", ""),
            "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
  EXPECT_EQ(hmac_sha256_hex(std::string(64, 'k'), "m"),
            "3b7a8d453e76edb519238a515105a57508d0f169f480ebeee120a9e7803289fa");
  // The key that replaces the long one is the 32 raw digest bytes, not their hexadecimal text.
  const Sha256Digest digest = sha256(std::string(65, 'k'));
  EXPECT_EQ(hmac_sha256_hex(std::string(65, 'k'), "m"),
            hmac_sha256_hex(std::string(digest.begin(), digest.end()), "m"));
  // The equality above would also hold if both sides were wrong in the same way; a fixed value
  // rules that out.
  EXPECT_EQ(hmac_sha256_hex(std::string(65, 'k'), "m"),
            "c2d7d4c2256ddb097409ec0c67e1d58fa1a007fc6932cac0d892a525d08af7cc");
}

TEST(Sha1, KnownVectorsAndAGitIndexTrailer) {
  // The 56 bytes, the 0x80 marker and the 8-byte length make 65, one more than a block holds, so
  // SHA-1 also has to pad into a second block.
  const std::string two_blocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  EXPECT_EQ(hex_lower(sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(hex_lower(sha1(two_blocks)), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");

  // A Git index carries, in its last 20 bytes, the SHA-1 of everything before them.
  testing::GitRepo repo;
  repo.commit("first", "a.txt", "a\n");
  const std::string index = testing::read_file(repo / ".git/index");
  // An index has a 12-byte header and a 20-byte trailer, so more than 32 bytes means there is
  // content between them. It also keeps the size minus 20 below from wrapping round.
  ASSERT_GT(index.size(), 32u);
  const auto sum = sha1(std::string_view(index).substr(0, index.size() - 20));
  EXPECT_EQ(std::string(sum.begin(), sum.end()), index.substr(index.size() - 20));
}

TEST(Sha256, FilesAreReadWholeAndNonRegularEntriesRefused) {
  testing::TempDir dir;
  // Larger than the 65536-byte read buffer: three full buffers cover 196608 bytes and leave 3392,
  // so the digest has to carry over from one read to the next.
  const std::string content(200000, 'x');
  // The temporary stream closes at the end of this statement, so the content is in the file before
  // it is hashed.
  std::ofstream(dir.path() / "big", std::ios::binary) << content;
  auto hashed = sha256_file_hex(dir.path() / "big");
  ASSERT_TRUE(hashed);
  EXPECT_EQ(*hashed, sha256_hex(content));

  // Nobody opens the other end, so a blocking open would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  auto fifo = sha256_file_hex(dir.path() / "fifo");
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error(), EINVAL);

  // The target is relative to the link's own folder and so names the file hashed above: the
  // refusal is due to the link, not to a missing target.
  std::filesystem::create_symlink("big", dir.path() / "link");
  EXPECT_FALSE(sha256_file_hex(dir.path() / "link"));
  EXPECT_EQ(sha256_file_hex(dir.path() / "missing").error(), ENOENT);
}

TEST(Uuid, VersionFourFormAndDistinct) {
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string id = uuid_v4();
    EXPECT_TRUE(std::regex_match(id, form)) << id;
    seen.insert(id);
  }
  // With 122 random bits in each UUID, a repeat among a hundred points to a broken generator, not
  // to chance.
  EXPECT_EQ(seen.size(), 100u);
}

TEST(Hex, LowerCaseTwoDigitsPerByte) {
  // The explicit length is needed because the first byte is NUL, which would otherwise end the
  // text at once. The bytes also show that leading zero digits are kept.
  EXPECT_EQ(hex_lower(std::string_view("\x00\x0f\xa0\xff", 4)), "000fa0ff");
  EXPECT_EQ(hex_lower(std::string_view()), "");
}

TEST(ConstantTimeEquality, EqualOnlyForTheSameBytesAndLength) {
  EXPECT_TRUE(equal_in_constant_time("token", "token"));
  EXPECT_TRUE(equal_in_constant_time("", ""));
  EXPECT_FALSE(equal_in_constant_time("token", "tokeN"));
  EXPECT_FALSE(equal_in_constant_time("token", "token2"));
  // The strings differ only after the NUL, so a comparison that stopped there would wrongly call
  // them equal.
  EXPECT_FALSE(equal_in_constant_time(std::string_view("a\0b", 3), std::string_view("a\0c", 3)));
}

}  // namespace
}  // namespace vnt::crypto
