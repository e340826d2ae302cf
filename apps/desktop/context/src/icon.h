// The default window icon: 256 x 256, 8-bit RGBA, raw.
#pragma once

#include <cstdint>
#include <span>

namespace vnt::context {

inline constexpr std::uint32_t kIconWidth = 256;
inline constexpr std::uint32_t kIconHeight = 256;

std::span<const std::uint8_t> window_icon_rgba();

}  // namespace vnt::context
