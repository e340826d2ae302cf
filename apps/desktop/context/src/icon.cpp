/*
 * Supplies a fallback window icon, computed pixel by pixel on first use and shared afterwards.
 */
#include "icon.h"

#include <array>

namespace vnt::context {
namespace {

// For a table without the rendered icon (tests with hand-made tables): a rounded white tile.
std::array<std::uint8_t, kIconWidth * kIconHeight * 4> draw_tile() {
  std::array<std::uint8_t, kIconWidth * kIconHeight * 4> pixels{};
  constexpr int kRadius = 48;
  for (int y = 0; y < static_cast<int>(kIconHeight); ++y) {
    for (int x = 0; x < static_cast<int>(kIconWidth); ++x) {
      // The nearest corner centre, or the pixel itself between corners: (0, 0) measures from (48,
      // 48), and 4608 > 2304 leaves it transparent.
      const int cx = x < kRadius ? kRadius : (x > 255 - kRadius ? 255 - kRadius : x);
      const int cy = y < kRadius ? kRadius : (y > 255 - kRadius ? 255 - kRadius : y);
      const bool inside = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= kRadius * kRadius;
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * kIconWidth + x) * 4];
      p[0] = p[1] = p[2] = 255;
      p[3] = inside ? 255 : 0;
    }
  }
  return pixels;
}

}  // namespace

std::span<const std::uint8_t> window_icon_rgba() {
  // Static, so the returned span stays valid after the call.
  static const auto pixels = draw_tile();
  return pixels;
}

}  // namespace vnt::context
