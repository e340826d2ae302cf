// Digests, hexadecimal text, random bytes and UUIDs: the one copy every component uses.
#pragma once

#include "vantorel/base/expected.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace vnt::crypto {

using Sha256Digest = std::array<std::uint8_t, 32>;
using Sha1Digest = std::array<std::uint8_t, 20>;

// Lower-case hexadecimal digits of the bytes, two per byte.
std::string hex_lower(std::span<const std::uint8_t> bytes);
std::string hex_lower(std::string_view bytes);

Sha256Digest sha256(std::string_view bytes);
// The 64 lower-case hexadecimal digits of the SHA-256 of the bytes.
std::string sha256_hex(std::string_view bytes);

// HMAC-SHA-256 of `message` under `key` (any length; a key longer than the 64-byte block is
// first replaced by its digest), as 64 lower-case hexadecimal digits.
std::string hmac_sha256_hex(std::string_view key, std::string_view message);

// SHA-1, for the checksums Git itself writes (the index trailer); never for new identities.
Sha1Digest sha1(std::string_view bytes);

// Incremental SHA-256 for content read in pieces (files, streams).
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);
  // Ends the digest; the object then starts again empty.
  Sha256Digest finish();
  std::string finish_hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// SHA-256 of a regular file's content, read in pieces. The file is opened without following
// a final symbolic link and without blocking, so a FIFO or device is refused (EINVAL) rather
// than waited on. The error is the errno value.
Expected<std::string, int> sha256_file_hex(const std::filesystem::path& path);

// Cryptographically strong random bytes; falls back to the system's own source when the
// library's generator cannot be seeded.
void random_bytes(std::span<std::uint8_t> out);

// A random (version 4) UUID in its 36-character lower-case form.
std::string uuid_v4();

// Compares two secrets in time that depends only on their length, so that a caller guessing
// a token learns nothing from how long a refusal takes.
bool equal_in_constant_time(std::string_view a, std::string_view b);

}  // namespace vnt::crypto
