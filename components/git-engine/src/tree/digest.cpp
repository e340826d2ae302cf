// Framed digests: each part preceded by its length, so "ab"+"c" and "a"+"bc" differ.
#include <array>
#include <cstdint>

#include "vantorel/crypto/crypto.h"
#include "vantorel/git-engine/tree.h"

namespace vnt::engine {

std::string truncated_framed_sha256_hex(const std::vector<std::string_view>& parts) {
  crypto::Sha256 digest;
  for (std::string_view part : parts) {
    std::array<char, 8> frame{};
    uint64_t size = part.size();
    for (int i = 7; i >= 0; --i, size >>= 8)
      frame[static_cast<std::size_t>(i)] = static_cast<char>(size & 0xFF);
    digest.update(std::string_view(frame.data(), frame.size()));
    digest.update(part);
  }
  const crypto::Sha256Digest sum = digest.finish();
  return crypto::hex_lower(std::span<const std::uint8_t>(sum.data(), 16));
}

}  // namespace vnt::engine
