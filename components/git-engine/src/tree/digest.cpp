// Framed digests (each part preceded by its length, so "ab"+"c" and "a"+"bc" differ) and the
// random session ids of folder listings.
#include "tree/digest.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <memory>
#include <random>

namespace vnt::engine {

void tree::append_lower_hex(std::string& out, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
  }
}

std::string truncated_framed_sha256_hex(const std::vector<std::string_view>& parts) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::array<uint8_t, EVP_MAX_MD_SIZE> sum{};
  unsigned int length = 0;
  // The digest fails only when the library cannot allocate; all zeros then never matches a
  // digest computed another time, which fails closed.
  bool ok = md && EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr) == 1;
  for (std::string_view part : parts) {
    std::array<uint8_t, 8> frame{};
    uint64_t size = part.size();
    for (int i = 7; i >= 0; --i, size >>= 8) frame[static_cast<std::size_t>(i)] = size & 0xFF;
    ok = ok && EVP_DigestUpdate(md.get(), frame.data(), frame.size()) == 1 &&
         EVP_DigestUpdate(md.get(), part.data(), part.size()) == 1;
  }
  ok = ok && EVP_DigestFinal_ex(md.get(), sum.data(), &length) == 1;
  if (!ok) sum.fill(0);
  std::string hex;
  hex.reserve(32);
  tree::append_lower_hex(hex, std::string_view(reinterpret_cast<const char*>(sum.data()), 16));
  return hex;
}

namespace tree {

std::string new_session_id() {
  std::array<uint8_t, 16> b{};
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) {
    std::random_device device;
    for (auto& byte : b) byte = static_cast<uint8_t>(device());
  }
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    append_lower_hex(text, std::string_view(reinterpret_cast<const char*>(&b[i]), 1));
  }
  return text;
}

}  // namespace tree
}  // namespace vnt::engine
