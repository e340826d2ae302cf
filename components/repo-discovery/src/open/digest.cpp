/*
 * Computes SHA-256 as hex text and SHA-1 as raw bytes, both through one template over OpenSSL's
 * one-shot call.
 */
#include "vantorel/repo-discovery/open.h"

#include <openssl/evp.h>

#include <cassert>

namespace vnt::discovery::open {
namespace {

// One-shot digest; EVP_Digest fails only when the library cannot allocate.
template <std::size_t N>
std::array<std::uint8_t, N> digest(const EVP_MD* md, std::string_view bytes) {
  // N must be the digest size of `md`, since OpenSSL writes that many bytes into the array
  // whatever its length.
  std::array<std::uint8_t, N> out{};
  unsigned int length = 0;
  [[maybe_unused]] const int ok =
      EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, md, nullptr);
  assert(ok == 1 && length == N);
  return out;
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const auto sum = digest<32>(EVP_sha256(), bytes);
  std::string hex;
  hex.reserve(64);
  for (std::uint8_t b : sum) {
    // High half first, with leading zeros kept: 0x0A becomes "0a", so 32 bytes always give 64
    // characters.
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0xF];
  }
  return hex;
}

std::array<std::uint8_t, 20> sha1_digest(std::string_view bytes) {
  return digest<20>(EVP_sha1(), bytes);
}

}  // namespace vnt::discovery::open
