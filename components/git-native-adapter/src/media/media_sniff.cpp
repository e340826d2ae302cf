/*
 * Recognises file types by their leading bytes, reads pixel sizes from image headers and encodes
 * bytes as Base64. sniff_media_type and image_dimensions share the same signature tests, so an
 * image can be recognised and still yield no size when its header is cut short. The byte readers
 * do not check bounds; the parsers compare the length before they call them.
 */
#include "vantorel/git-native-adapter/media.h"

#include <algorithm>

#include "vantorel/git-native-adapter/lfs.h"
#include "vantorel/git-native-adapter/paths.h"

namespace vnt::git {
namespace {

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
constexpr std::size_t kBinaryProbeBytes = 8192;

// Where char is signed, 0xFF would widen to 0xFFFFFFFF and spoil the shifts; the cast keeps it at
// 255.
uint8_t byte_at(std::string_view b, std::size_t i) { return static_cast<uint8_t>(b[i]); }

uint32_t be16(std::string_view b, std::size_t i) {
  return (uint32_t{byte_at(b, i)} << 8) | byte_at(b, i + 1);
}
uint32_t le16(std::string_view b, std::size_t i) {
  return uint32_t{byte_at(b, i)} | (uint32_t{byte_at(b, i + 1)} << 8);
}
uint32_t le24(std::string_view b, std::size_t i) {
  return le16(b, i) | (uint32_t{byte_at(b, i + 2)} << 16);
}
uint32_t be32(std::string_view b, std::size_t i) { return (be16(b, i) << 16) | be16(b, i + 2); }

bool is_png(std::string_view b) { return b.starts_with(kPngSignature); }
bool is_jpeg(std::string_view b) { return b.starts_with("\xFF\xD8\xFF"); }
bool is_gif(std::string_view b) { return b.starts_with("GIF87a") || b.starts_with("GIF89a"); }
bool is_webp(std::string_view b) {
  return b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP";
}

std::optional<ImageDimensions> webp_dimensions(std::string_view b) {
  // Sixteen bytes are needed because the fourth character of the chunk name, at offset 15, selects
  // the format.
  if (b.size() < 16 || b.substr(12, 3) != "VP8") return std::nullopt;
  switch (b[15]) {
    case ' ':  // lossy: frame header after the key-frame start code
      if (b.size() < 30 || b.substr(23, 3) != "\x9D\x01\x2A") return std::nullopt;
      // The low 14 bits hold the size and the upper two a scaling hint, which the mask removes.
      return ImageDimensions{le16(b, 26) & 0x3FFF, le16(b, 28) & 0x3FFF};
    case 'L':  // lossless: 14-bit width and height minus one, packed after the signature byte
      if (b.size() < 25) return std::nullopt;
      // For a width of 1920 the stored value is 1919, or 0x77F: byte 21 is 0x7F and the low six
      // bits of byte 22 are 7. The height takes the other two bits of byte 22, all of byte 23 and
      // four bits of byte 24.
      return ImageDimensions{
          (((uint32_t{byte_at(b, 22)} & 0x3F) << 8) | byte_at(b, 21)) + 1,
          ((uint32_t{byte_at(b, 22)} >> 6) + (uint32_t{byte_at(b, 23)} << 2) +
           ((uint32_t{byte_at(b, 24)} & 0x0F) << 10)) +
              1};
    case 'X':  // extended: 24-bit canvas size minus one
      if (b.size() < 30) return std::nullopt;
      return ImageDimensions{le24(b, 24) + 1, le24(b, 27) + 1};
    default:
      return std::nullopt;
  }
}

// Hops from segment to segment until a start-of-frame marker; every hop keeps four bytes
// ahead of the position, so the length and frame reads stay inside the buffer.
std::optional<ImageDimensions> jpeg_dimensions(std::string_view b) {
  if (b.size() < 6) return std::nullopt;
  // Skips the two bytes of the start-of-image marker, which has no length field.
  std::size_t i = 2;
  for (;;) {
    std::size_t next;
    if (byte_at(b, i) != 0xFF) {
      next = i + 1;
    } else {
      const uint8_t m = byte_at(b, i + 1);
      // C0 to CF are start-of-frame markers except C4 (Huffman tables), C8 (reserved) and CC
      // (arithmetic coding conditioning).
      if ((m & 0xF0) == 0xC0 && m != 0xC4 && m != 0xC8 && m != 0xCC) {
        if (i + 8 >= b.size()) return std::nullopt;
        // Height comes before width in a JPEG frame header, after the length and one byte of
        // precision.
        return ImageDimensions{be16(b, i + 7), be16(b, i + 5)};
      }
      const uint32_t length = be16(b, i + 2);
      if (length < 2) return std::nullopt;
      // The length counts its own two bytes but not the marker: a segment at 2 with length 16 ends
      // at 20. A length below 2 cannot be valid and ends the search above.
      next = i + 2 + length;
    }
    if (next + 4 > b.size()) return std::nullopt;
    i = next;
  }
}

}  // namespace

std::optional<std::string> sniff_media_type(std::string_view bytes) {
  if (is_png(bytes)) return "image/png";
  if (is_jpeg(bytes)) return "image/jpeg";
  if (is_gif(bytes)) return "image/gif";
  if (is_webp(bytes)) return "image/webp";
  if (bytes.starts_with("BM")) return "image/bmp";
  if (bytes.starts_with("%PDF")) return "application/pdf";
  // Tested last, because the formats above usually contain NUL bytes too and would lose their
  // specific type.
  if (contains_nul_byte(bytes.substr(0, kBinaryProbeBytes))) return "application/octet-stream";
  return std::nullopt;
}

std::optional<ImageDimensions> image_dimensions(std::string_view bytes) {
  if (is_png(bytes)) {
    if (bytes.size() < 24) return std::nullopt;
    // PNG stores its sizes big-endian, while the GIF sizes below are little-endian.
    return ImageDimensions{be32(bytes, 16), be32(bytes, 20)};
  }
  if (is_gif(bytes)) {
    if (bytes.size() < 10) return std::nullopt;
    return ImageDimensions{le16(bytes, 6), le16(bytes, 8)};
  }
  if (is_webp(bytes)) return webp_dimensions(bytes);
  if (is_jpeg(bytes)) return jpeg_dimensions(bytes);
  return std::nullopt;
}

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole groups of three: 4 bytes take 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (uint32_t{byte_at(bytes, i)} << 16) | (uint32_t{byte_at(bytes, i + 1)} << 8) |
                       byte_at(bytes, i + 2);
    out += kAlphabet[(v >> 18) & 0x3F];
    out += kAlphabet[(v >> 12) & 0x3F];
    out += kAlphabet[(v >> 6) & 0x3F];
    out += kAlphabet[v & 0x3F];
  }
  const std::size_t rest = bytes.size() - i;
  // One byte left gives two characters and two signs of padding, two bytes give three and one: "M"
  // becomes "TQ==" and "Ma" becomes "TWE=".
  if (rest > 0) {
    uint32_t v = uint32_t{byte_at(bytes, i)} << 16;
    if (rest == 2) v |= uint32_t{byte_at(bytes, i + 1)} << 8;
    out += kAlphabet[(v >> 18) & 0x3F];
    out += kAlphabet[(v >> 12) & 0x3F];
    out += rest == 2 ? kAlphabet[(v >> 6) & 0x3F] : '=';
    out += '=';
  }
  return out;
}

// Looks only at the version line; the rest of the pointer is not checked.
bool is_lfs_pointer(std::string_view bytes) { return bytes.starts_with(kLfsPointerVersionLine); }

}  // namespace vnt::git
