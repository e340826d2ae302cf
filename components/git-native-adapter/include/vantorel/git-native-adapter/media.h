// Byte-level recognition of file versions for side-by-side display: the kind of content, the
// size of an image, Base64 for the JSON reply, and whether the bytes are a Git LFS pointer
// rather than the file itself. Pure functions; none of them fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vnt::git {

// "image/png", "image/jpeg", "image/gif", "image/webp", "image/bmp", "application/pdf", or
// "application/octet-stream" for unknown content with a zero byte in its first 8192 bytes;
// none for text.
std::optional<std::string> sniff_media_type(std::string_view bytes);

struct ImageDimensions {
  uint32_t width = 0;
  uint32_t height = 0;

  friend bool operator==(const ImageDimensions&, const ImageDimensions&) = default;
};

// Width and height from a PNG, GIF, WebP (lossy, lossless or extended) or JPEG header; none
// for every other kind (BMP included) and for headers cut short.
std::optional<ImageDimensions> image_dimensions(std::string_view bytes);

// Standard padded Base64 (RFC 4648), no line breaks.
std::string base64_encode(std::string_view bytes);

// True when the bytes begin with the 42-byte Git LFS pointer version line.
bool is_lfs_pointer(std::string_view bytes);

}  // namespace vnt::git
