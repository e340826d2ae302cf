// SipHash (Aumasson and Bernstein), parameterised by its round counts.
#include "vantorel/git-native-adapter/state_token.h"

#include <array>

#include "vantorel/crypto/crypto.h"

namespace vnt::git {
namespace {

// `b` must lie between 1 and 63, since a shift by 64 is undefined; the rounds use 13 to 32.
constexpr uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
  uint64_t v0, v1, v2, v3;

  // The order of the steps is part of the algorithm: most of them read a word that an earlier step
  // has just changed.
  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
};

// Byte k lands at bit 8k whatever the host's byte order: 01 02 gives 0x0201. `n` may be 0 but not
// above 8.
uint64_t load_le64(const unsigned char* p, std::size_t n) {
  uint64_t value = 0;
  for (std::size_t k = 0; k < n; ++k) value |= static_cast<uint64_t>(p[k]) << (8 * k);
  return value;
}

template <int C, int D>
uint64_t siphash(std::string_view bytes, uint64_t k0, uint64_t k1) {
  State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
          k1 ^ 0x7465646279746573ULL};
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  // With 19 bytes `whole` is 16: two full blocks, then 3 bytes for the last one. At most 7 bytes
  // remain, which leaves the top byte free for the length.
  const std::size_t whole = n - n % 8;
  for (std::size_t off = 0; off < whole; off += 8) {
    uint64_t m = load_le64(p + off, 8);
    s.v3 ^= m;
    for (int r = 0; r < C; ++r) s.round();
    s.v0 ^= m;
  }
  // The last block: remaining bytes, the length's low byte on top.
  uint64_t last = load_le64(p + whole, n - whole) | (static_cast<uint64_t>(n & 0xff) << 56);
  // This block runs even when nothing remains, so empty input is hashed too.
  s.v3 ^= last;
  for (int r = 0; r < C; ++r) s.round();
  s.v0 ^= last;
  s.v2 ^= 0xff;
  for (int r = 0; r < D; ++r) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace

uint64_t siphash13(std::string_view bytes, uint64_t k0, uint64_t k1) {
  return siphash<1, 3>(bytes, k0, k1);
}

uint64_t siphash24(std::string_view bytes, uint64_t k0, uint64_t k1) {
  return siphash<2, 4>(bytes, k0, k1);
}

std::string symlink_state_text(std::string_view target) {
  const uint64_t h = siphash13(target);
  // The top byte goes first, so the 16 hex digits read as the number is written, on any host.
  std::array<std::uint8_t, 8> big_endian{};
  for (std::size_t i = 0; i < big_endian.size(); ++i)
    big_endian[i] = static_cast<std::uint8_t>(h >> (56 - 8 * i));
  return "symlink:" + crypto::hex_lower(big_endian);
}

bool is_full_object_id(std::string_view text) {
  // Lengths of SHA-1 and SHA-256 ids in hex; abbreviated ids are refused.
  if (text.size() != 40 && text.size() != 64) return false;
  for (char c : text) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

}  // namespace vnt::git
