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
  digest.update("");
  digest.update("bc");
  EXPECT_EQ(digest.finish_hex(), sha256_hex("abc"));
  // A finished digest starts again empty.
  EXPECT_EQ(digest.finish_hex(), sha256_hex(""));
}

TEST(Sha1, KnownVectorsAndAGitIndexTrailer) {
  const std::string two_blocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  EXPECT_EQ(hex_lower(sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(hex_lower(sha1(two_blocks)), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");

  // A Git index carries, in its last 20 bytes, the SHA-1 of everything before them.
  testing::GitRepo repo;
  repo.commit("first", "a.txt", "a\n");
  const std::string index = testing::read_file(repo / ".git/index");
  ASSERT_GT(index.size(), 32u);
  const auto sum = sha1(std::string_view(index).substr(0, index.size() - 20));
  EXPECT_EQ(std::string(sum.begin(), sum.end()), index.substr(index.size() - 20));
}

TEST(Sha256, FilesAreReadWholeAndNonRegularEntriesRefused) {
  testing::TempDir dir;
  const std::string content(200000, 'x');
  std::ofstream(dir.path() / "big", std::ios::binary) << content;
  auto hashed = sha256_file_hex(dir.path() / "big");
  ASSERT_TRUE(hashed);
  EXPECT_EQ(*hashed, sha256_hex(content));

  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  auto fifo = sha256_file_hex(dir.path() / "fifo");
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error(), EINVAL);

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
  EXPECT_EQ(seen.size(), 100u);
}

TEST(Hex, LowerCaseTwoDigitsPerByte) {
  EXPECT_EQ(hex_lower(std::string_view("\x00\x0f\xa0\xff", 4)), "000fa0ff");
  EXPECT_EQ(hex_lower(std::string_view()), "");
}

TEST(ConstantTimeEquality, EqualOnlyForTheSameBytesAndLength) {
  EXPECT_TRUE(equal_in_constant_time("token", "token"));
  EXPECT_TRUE(equal_in_constant_time("", ""));
  EXPECT_FALSE(equal_in_constant_time("token", "tokeN"));
  EXPECT_FALSE(equal_in_constant_time("token", "token2"));
  EXPECT_FALSE(equal_in_constant_time(std::string_view("a\0b", 3), std::string_view("a\0c", 3)));
}

}  // namespace
}  // namespace vnt::crypto
