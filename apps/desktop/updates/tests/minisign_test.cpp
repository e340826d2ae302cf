/*
 * Tests signature checking, first on data that must pass and then on inputs that each break one
 * step. Both the in-memory and the file form are used for the good cases. The failing cases
 * compare exact texts, so a change in the wording or in which step fails first shows up here.
 */
#include <gtest/gtest.h>

#include "fakes/minisign_keys.h"
#include "vantorel/updates/updates.h"

namespace vnt::updates {
namespace {

using testing::MinisignKey;

// The signature file with one line replaced.
std::string with_line(const std::string& signature_b64, std::size_t index, const std::string& line) {
  std::string file = MinisignKey::unbase64(signature_b64);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Collects the text before each newline; anything after the last newline is not kept.
  for (std::size_t at; (at = file.find('\n', start)) != std::string::npos; start = at + 1)
    lines.push_back(file.substr(start, at - start));
  lines.at(index) = line;
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return MinisignKey::base64(out);
}

TEST(Minisign, AcceptsPrehashedAndLegacySignatures) {
  MinisignKey key;
  const std::string data = "package bytes\n";
  // The same key must verify both forms: the signature over a hash of the data and the legacy one
  // over the data itself.
  for (bool legacy : {false, true}) {
    auto ok = verify_minisign(data, key.public_key(), key.sign(data, legacy));
    EXPECT_TRUE(ok) << "legacy=" << legacy << ": " << ok.error();
  }
  vnt::testing::TempDir dir;
  vnt::testing::write_file(dir / "pkg", std::string(200000, 'x'));
  auto file_ok = verify_minisign_file(dir / "pkg", key.public_key(), key.sign(std::string(200000, 'x')));
  EXPECT_TRUE(file_ok) << file_ok.error();
}

TEST(Minisign, FailsWithTheTextOfTheFailingStep) {
  MinisignKey key, other;
  const std::string data = "package bytes\n";
  const std::string good = key.sign(data);
  // This is valid base64 around text of another format, so decoding passes and the format check
  // has to refuse it.
  std::string not_minisign = MinisignKey::base64("just some text\n");
  // The signature line (74 bytes, 100 base64 characters) with an unknown algorithm tag.
  const std::string file = MinisignKey::unbase64(good);
  // The 74 bytes fill 25 groups of three, hence 100 characters. The tag is the first two bytes, so
  // replacing it leaves the key id and the signature as they were.
  std::string raw_sig_line = MinisignKey::unbase64(file.substr(file.find('\n') + 1, 100));
  raw_sig_line.replace(0, 2, "Xx");
  const std::string sig_line = MinisignKey::base64(raw_sig_line);

  // Each case spoils one input and keeps the others good, so the text points at a single step. The
  // trusted comment is covered by a second signature in the minisign format, which is why changing
  // it fails although the package bytes still match.
  struct Case {
    std::string name, data, key, signature, error;
  } cases[] = {
      {"key not base64", data, "%%%", good, "the update public key is not a valid base64 text"},
      {"key not minisign", data, not_minisign, good, "Invalid encoding in minisign data"},
      {"signature not base64", data, key.public_key(), "@@@",
       "the update signature is not a valid base64 text"},
      {"signature not minisign", data, key.public_key(), not_minisign,
       "Invalid encoding in minisign data"},
      {"unknown algorithm", data, key.public_key(), with_line(good, 1, sig_line),
       "This signature algorithm is not supported by this implementation"},
      {"other key", data, other.public_key(), good,
       "The signature was created with a different key than the one provided"},
      {"changed bytes", data + "!", key.public_key(), good, "The signature verification failed"},
      {"changed trusted comment", data, key.public_key(),
       with_line(good, 2, "trusted comment: release 9.9.9"), "The signature verification failed"},
  };
  for (const auto& c : cases) {
    auto result = verify_minisign(c.data, c.key, c.signature);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
  }
}

}  // namespace
}  // namespace vnt::updates
