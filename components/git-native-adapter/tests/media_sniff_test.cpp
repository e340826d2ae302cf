/*
 * Builds small file headers byte by byte and checks what is read from them: media type, image
 * size, Base64 text and whether the content is an LFS pointer. The helpers put numbers in the byte
 * order of each format, and the header builders join them into the shortest input that a reader
 * needs. Tables then pair each input with its expected result, where nullopt means not recognised
 * or not readable. Many inputs are cut just before a needed byte, so offsets in the builders and
 * in the cut lengths must be changed together.
 */
#include "vantorel/git-native-adapter/media.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>

#include "vantorel/git-native-adapter/lfs.h"

namespace vnt::git {
namespace {

// Takes ints so that values above 0x7F, such as 0x89, can stand in a braced list without a
// narrowing error. Zeros are appended as ordinary bytes.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

std::string be32(uint32_t v) {
  return bytes({int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)});
}
// The high part is not masked here or in le16, so callers keep to values up to 65535.
std::string be16(uint32_t v) { return bytes({int(v >> 8), int(v & 0xFF)}); }
std::string le16(uint32_t v) { return bytes({int(v & 0xFF), int(v >> 8)}); }
// Low byte first: 639 is 0x27F and becomes 7F 02 00.
std::string le24(uint32_t v) {
  return bytes({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)});
}

const std::string kPngSig = bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});

// The signature takes 8 bytes and the chunk length and name another 8, so the width sits at offset
// 16 and the height at 20. A reader needs 24 bytes, which is why the case cut to 23 gives no size.
// No checksum follows.
std::string png(uint32_t w, uint32_t h) {
  return kPngSig + be32(13) + "IHDR" + be32(w) + be32(h) + bytes({8, 6, 0, 0, 0});
}

// Gives 20 bytes, the last four being the chunk size, so the payload of each WebP kind starts at
// offset 20. Both size fields are zero, so the cases hold only while the reader does not depend on
// them.
std::string webp_header(char kind) {
  return std::string("RIFF") + bytes({0, 0, 0, 0}) + "WEBPVP8" + kind + bytes({0, 0, 0, 0});
}

std::string webp_lossy(uint32_t w, uint32_t h) {
  // chunk size (4) then frame tag (3), start code at 23, sizes at 26 and 28
  return webp_header(' ') + bytes({0, 0, 0, 0x9D, 0x01, 0x2A}) + le16(w) + le16(h);
}

std::string webp_lossless(uint32_t w, uint32_t h) {
  // Each side is stored minus one in 14 bits, the width lowest. A 1x16384 image therefore stores 0
  // and 16383, the largest value that fits. The four bytes follow the 0x2F at offset 20 and end at
  // 24, so 25 bytes are needed.
  const uint32_t bits = (w - 1) | ((h - 1) << 14);
  return webp_header('L') + bytes({0x2F}) + bytes({int(bits & 0xFF), int((bits >> 8) & 0xFF),
                                                   int((bits >> 16) & 0xFF), int(bits >> 24)});
}

// The sizes are passed already reduced by one, as the format stores them: 639 and 479 stand for
// 640x480. They follow four bytes after the chunk size, at offsets 24 and 27.
std::string webp_extended(uint32_t w_minus_1, uint32_t h_minus_1) {
  return webp_header('X') + bytes({0, 0, 0, 0}) + le24(w_minus_1) + le24(h_minus_1);
}

// The first segment ends at byte 20: two for the start marker, two for its own marker, and 16
// counted by its length field, which includes itself. In the frame the height comes before the
// width, at offsets 25 and 27, so swapping them is an easy mistake.
std::string jpeg_with_sof(uint32_t w, uint32_t h) {
  const std::string app0 = bytes({0xFF, 0xE0}) + be16(16) + "JFIF" + std::string(10, '\0');
  const std::string sof = bytes({0xFF, 0xC0}) + be16(17) + bytes({8}) + be16(h) + be16(w) +
                          bytes({3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
  return bytes({0xFF, 0xD8}) + app0 + sof;
}

// The zero-byte cases fix the probe at 8192 bytes: a zero at index 8191 makes the content binary,
// while one at index 9000 is not seen. Text and cut signatures without a zero byte give nullopt,
// not a fallback type.
TEST(MediaSniff, RecognisesEachKindByItsFirstBytes) {
  struct Case {
    const char* name;
    std::string input;
    std::optional<std::string> expected;
  } cases[] = {
      {"png", png(1, 1), "image/png"},
      {"png signature cut to seven bytes", kPngSig.substr(0, 7), std::nullopt},
      {"jpeg", bytes({0xFF, 0xD8, 0xFF}), "image/jpeg"},
      {"gif87a", "GIF87a", "image/gif"},
      {"gif89a", "GIF89a", "image/gif"},
      {"webp", webp_header(' '), "image/webp"},
      {"riff that is not webp", std::string("RIFF") + bytes({1, 1, 1, 1}) + "WAVEfmt ", std::nullopt},
      {"bmp from two bytes", "BM", "image/bmp"},
      {"single B", "B", std::nullopt},
      {"pdf", "%PDF-1.7", "application/pdf"},
      {"zero byte early", std::string(100, 'a') + '\0', "application/octet-stream"},
      {"zero byte past the probe", std::string(9000, 'a') + '\0', std::nullopt},
      {"zero byte as last probed byte", std::string(8191, 'a') + '\0', "application/octet-stream"},
      {"plain text", "hello\n", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sniff_media_type(c.input), c.expected) << c.name;
}

TEST(MediaSniff, ReadsImageDimensionsFromHeaders) {
  // Used whole and cut twice: at 20 bytes the frame has not begun, and at 28 the low byte of the
  // width is missing.
  const std::string jpeg = jpeg_with_sof(640, 480);
  struct Case {
    const char* name;
    std::string input;
    std::optional<ImageDimensions> expected;
  } cases[] = {
      {"png 1x1", png(1, 1), ImageDimensions{1, 1}},
      {"png large", png(70000, 3), ImageDimensions{70000, 3}},
      {"png cut to 23 bytes", png(1, 1).substr(0, 23), std::nullopt},
      {"gif", std::string("GIF89a") + le16(300) + le16(200), ImageDimensions{300, 200}},
      {"gif of only 8 bytes", "GIF87a" + le16(3), std::nullopt},
      {"webp lossy", webp_lossy(0xC000 | 320, 240), ImageDimensions{320, 240}},
      {"webp lossy without start code", webp_header(' ') + std::string(14, '\0'), std::nullopt},
      {"webp lossless", webp_lossless(640, 480), ImageDimensions{640, 480}},
      {"webp lossless 1x16384", webp_lossless(1, 16384), ImageDimensions{1, 16384}},
      {"webp lossless cut to 24 bytes", webp_lossless(2, 2).substr(0, 24), std::nullopt},
      {"webp extended", webp_extended(639, 479), ImageDimensions{640, 480}},
      {"webp unknown chunk", webp_header('Z') + std::string(20, '\0'), std::nullopt},
      {"webp without vp8 chunk", std::string("RIFF") + bytes({0, 0, 0, 0}) + "WEBPALPH",
       std::nullopt},
      {"jpeg app0 then frame", jpeg, ImageDimensions{640, 480}},
      {"jpeg progressive frame",
       bytes({0xFF, 0xD8, 0xFF, 0xC2}) + be16(17) + bytes({8}) + be16(9) + be16(7) +
           std::string(10, '\0'),
       ImageDimensions{7, 9}},
      {"jpeg huffman table is no frame",
       bytes({0xFF, 0xD8, 0xFF, 0xC4}) + be16(4) + bytes({0, 0}) + bytes({0xFF, 0xC0}) + be16(17) +
           bytes({8}) + be16(2) + be16(3) + std::string(10, '\0'),
       ImageDimensions{3, 2}},
      {"jpeg segment length 1", bytes({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0, 0}), std::nullopt},
      {"jpeg ends before any frame", jpeg.substr(0, 20), std::nullopt},
      {"jpeg frame cut short", jpeg.substr(0, 2 + 18 + 8), std::nullopt},
      {"jpeg segment length runs past the end", bytes({0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xF0, 0, 0}),
       std::nullopt},
      {"jpeg of five bytes", bytes({0xFF, 0xD8, 0xFF, 0xC0, 0}), std::nullopt},
      {"bmp", std::string("BM") + std::string(60, '\x01'), std::nullopt},
      {"text", "width=1 height=2", std::nullopt},
  };
  // In the lossy case 0xC000 sets the two bits above the 14-bit width, and they must be masked off
  // to get 320. A BMP is recognised by the sniffer yet has no size here.
  for (const auto& c : cases) EXPECT_EQ(image_dimensions(c.input), c.expected) << c.name;
}

TEST(MediaSniff, JpegScanSurvivesFillBytesAndEveryTruncation) {
  // Stray non-marker bytes between segments are stepped over one at a time.
  const std::string plain = jpeg_with_sof(5, 6);
  // Byte 20 is where the first segment ends and the frame marker begins, so the two zeros land
  // exactly between segments.
  const std::string padded = plain.substr(0, 20) + bytes({0x00, 0x00}) + plain.substr(20);
  EXPECT_EQ(image_dimensions(padded), (ImageDimensions{5, 6}));
  // Every prefix either finds the frame or gives none; none reads past the end (ASan).
  const std::string jpeg = jpeg_with_sof(5, 6);
  for (std::size_t n = 0; n <= jpeg.size(); ++n) {
    // Each prefix is a string of its own, so reading too far does not quietly land in the rest of
    // the header. Both sizes are complete only from 29 bytes on.
    auto dims = image_dimensions(jpeg.substr(0, n));
    if (dims) {
      EXPECT_EQ(*dims, (ImageDimensions{5, 6})) << n;
    }
  }
}

// The lengths cover all three paddings: one byte left over gives "==", two give "=", none gives no
// padding. FB FF BF splits into 62, 63, 62, 63 and so reaches the last two letters of the
// alphabet.
TEST(MediaSniff, Base64MatchesRfc4648) {
  struct Case {
    std::string input;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"ab", "YWI="},
      {"abc", "YWJj"},
      {"foobar", "Zm9vYmFy"},
      {bytes({0xFB, 0xFF, 0xBF}), "+/+/"},
      {bytes({0, 0, 0, 0}), "AAAAAA=="},
  };
  for (const auto& c : cases) EXPECT_EQ(base64_encode(c.input), c.expected) << c.input;
}

// The version line alone is enough; the oid and size lines are not required. A cut at 41
// characters leaves that line one short, and another spec version is refused.
TEST(MediaSniff, RecognisesLfsPointerByItsVersionLine) {
  const std::string pointer = std::string(kLfsPointerVersionLine) +
                              "\noid sha256:" + std::string(64, 'a') + "\nsize 12\n";
  EXPECT_TRUE(is_lfs_pointer(pointer));
  EXPECT_TRUE(is_lfs_pointer(kLfsPointerVersionLine));
  EXPECT_FALSE(is_lfs_pointer(pointer.substr(0, 41)));
  EXPECT_FALSE(is_lfs_pointer("version https://git-lfs.github.com/spec/v2\n"));
}

}  // namespace
}  // namespace vnt::git
