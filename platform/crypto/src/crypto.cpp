/*
 * Wraps OpenSSL's digest, HMAC and random calls and builds file hashing, UUIDs and secret
 * comparison on top. The one-shot and file forms of SHA-256 both run through the incremental
 * Sha256 class, whose State owns the OpenSSL context. A digest or HMAC call that fails ends the
 * process, so callers get an error value only from hashing a file, where it is an errno.
 */
#include "vantorel/crypto/crypto.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <vector>

namespace vnt::crypto {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

// OpenSSL fails these calls only when it cannot allocate; there is no answer to give then.
void require(int ok) {
  if (ok != 1) std::abort();
}

}  // namespace

std::string hex_lower(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    // The high half of the byte comes first, so 0xa0 gives "a0".
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

std::string hex_lower(std::string_view bytes) {
  return hex_lower(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string hmac_sha256_hex(std::string_view key, std::string_view message) {
  Sha256Digest out{};
  unsigned int length = 0;
  // An empty key is still a key: OpenSSL needs a non-null pointer to take it as one.
  static const unsigned char kNoKey = 0;
  const void* key_bytes = key.empty() ? &kNoKey : static_cast<const void*>(key.data());
  if (!HMAC(EVP_sha256(), key_bytes, static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), out.data(),
            &length) ||
      length != out.size())
    std::abort();
  return hex_lower(out);
}

struct Sha256::State {
  EVP_MD_CTX* ctx = nullptr;
  State() : ctx(EVP_MD_CTX_new()) {
    if (!ctx) std::abort();
    require(EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr));
  }
  ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
// Defaulted here and not in the header, because unique_ptr needs the complete State to delete it.
Sha256::~Sha256() = default;
// A move leaves the source's state_ null, so a moved-from object must be assigned a new Sha256
// before update or finish is called on it.
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes) {
  require(EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size()));
}

Sha256Digest Sha256::finish() {
  Sha256Digest out{};
  unsigned int length = 0;
  require(EVP_DigestFinal_ex(state_->ctx, out.data(), &length));
  if (length != out.size()) std::abort();
  // A finalised context takes no more data until it is initialised again.
  require(EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr));
  return out;
}

std::string Sha256::finish_hex() { return hex_lower(finish()); }

Sha256Digest sha256(std::string_view bytes) {
  Sha256 digest;
  digest.update(bytes);
  return digest.finish();
}

std::string sha256_hex(std::string_view bytes) { return hex_lower(sha256(bytes)); }

Sha1Digest sha1(std::string_view bytes) {
  Sha1Digest out{};
  unsigned int length = 0;
  require(EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, EVP_sha1(), nullptr));
  if (length != out.size()) std::abort();
  return out;
}

Expected<std::string, int> sha256_file_hex(const std::filesystem::path& path) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would wait here and never reach the type
  // check below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  // The returned errno is copied before this destructor runs, so close cannot overwrite it.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // Asks the open descriptor, not the path, so the type checked belongs to the very file that is
  // read.
  if (::fstat(fd, &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  Sha256 digest;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      // A signal came before any data was read, so nothing is lost by reading again.
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    digest.update(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
  return digest.finish_hex();
}

void random_bytes(std::span<std::uint8_t> out) {
  if (out.empty()) return;
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) == 1) return;
  std::random_device device;
  for (auto& byte : out) byte = static_cast<std::uint8_t>(device());
}

std::string uuid_v4() {
  std::array<std::uint8_t, 16> b{};
  random_bytes(b);
  // Sets the version and variant bits: 0xFF becomes 0x4F in byte 6 and 0xBF in byte 8, so the
  // third group starts with 4 and the fourth with 8, 9, a or b.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    // Dashes before these bytes give groups of 8, 4, 4, 4 and 12 digits: 32 digits and 4 dashes
    // make 36.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kDigits[b[i] >> 4];
    text += kDigits[b[i] & 0xF];
  }
  return text;
}

bool equal_in_constant_time(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differences are gathered without leaving the loop early, so the position of the first mismatch
  // does not change the number of steps.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace vnt::crypto
