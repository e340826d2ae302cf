#include "vantorel/updates/updates.h"

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "vantorel/files/files.h"

namespace vnt::updates {
namespace {

constexpr std::string_view kInvalidEncoding = "Invalid encoding in minisign data";
constexpr std::string_view kUnsupported =
    "This signature algorithm is not supported by this implementation";
constexpr std::string_view kOtherKey =
    "The signature was created with a different key than the one provided";
constexpr std::string_view kFailed = "The signature verification failed";

constexpr std::size_t kKeyIdBytes = 8;
constexpr std::size_t kKeyBytes = 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES;
constexpr std::size_t kSigBytes = 2 + kKeyIdBytes + crypto_sign_BYTES;

bool ensure_sodium() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<std::string> base64_decode(std::string_view text) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(length);
  return out;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto at = text.find('\n');
    std::string_view line = text.substr(0, at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return lines;
}

struct PublicKey {
  std::string key_id;
  std::string key;
};

struct Signature {
  bool prehashed = false;
  std::string key_id;
  std::string signature;
  std::string trusted_comment;
  std::string global_signature;
};

Expected<PublicKey, std::string> decode_key(std::string_view file) {
  const auto lines = lines_of(file);
  if (lines.size() < 2 || !lines[0].starts_with("untrusted comment:"))
    return std::string(kInvalidEncoding);
  const auto bytes = base64_decode(lines[1]);
  if (!bytes || bytes->size() != kKeyBytes) return std::string(kInvalidEncoding);
  if (bytes->compare(0, 2, "Ed") != 0) return std::string(kUnsupported);
  return PublicKey{bytes->substr(2, kKeyIdBytes), bytes->substr(2 + kKeyIdBytes)};
}

Expected<Signature, std::string> decode_signature(std::string_view file) {
  constexpr std::string_view kTrusted = "trusted comment: ";
  const auto lines = lines_of(file);
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") ||
      !lines[2].starts_with(kTrusted))
    return std::string(kInvalidEncoding);
  const auto bytes = base64_decode(lines[1]);
  const auto global = base64_decode(lines[3]);
  if (!bytes || bytes->size() != kSigBytes || !global || global->size() != crypto_sign_BYTES)
    return std::string(kInvalidEncoding);
  Signature sig;
  if (bytes->compare(0, 2, "ED") == 0) sig.prehashed = true;
  else if (bytes->compare(0, 2, "Ed") != 0) return std::string(kUnsupported);
  sig.key_id = bytes->substr(2, kKeyIdBytes);
  sig.signature = bytes->substr(2 + kKeyIdBytes);
  sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  sig.global_signature = *global;
  return sig;
}

const unsigned char* u8(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// Feeds the message to `consume` chunk by chunk; the error is the reader's text.
using MessageReader =
    std::function<Expected<void, std::string>(const std::function<void(std::string_view)>&)>;

Expected<void, std::string> verify_with(const MessageReader& read_message,
                                        std::string_view public_key_base64,
                                        std::string_view signature_base64) {
  if (!ensure_sodium()) return std::string("the signature library could not start");
  const auto key_file = base64_decode(public_key_base64);
  if (!key_file) return std::string("the update public key is not a valid base64 text");
  auto key = decode_key(*key_file);
  if (!key) return std::move(key).error();
  const auto sig_file = base64_decode(signature_base64);
  if (!sig_file) return std::string("the update signature is not a valid base64 text");
  auto sig = decode_signature(*sig_file);
  if (!sig) return std::move(sig).error();
  if (sig->key_id != key->key_id) return std::string(kOtherKey);

  std::string legacy_message;
  crypto_generichash_state hash;
  crypto_generichash_init(&hash, nullptr, 0, crypto_generichash_BYTES_MAX);
  auto read = read_message([&](std::string_view chunk) {
    if (sig->prehashed)
      crypto_generichash_update(&hash, reinterpret_cast<const unsigned char*>(chunk.data()),
                                chunk.size());
    else
      legacy_message.append(chunk);
  });
  if (!read) return std::move(read).error();
  std::string digest(crypto_generichash_BYTES_MAX, '\0');
  crypto_generichash_final(&hash, reinterpret_cast<unsigned char*>(digest.data()), digest.size());
  const std::string& message = sig->prehashed ? digest : legacy_message;
  if (crypto_sign_verify_detached(u8(sig->signature), u8(message), message.size(),
                                  u8(key->key)) != 0)
    return std::string(kFailed);
  // The trusted comment is only worth anything when the global signature covers it.
  const std::string global_message = sig->signature + sig->trusted_comment;
  if (crypto_sign_verify_detached(u8(sig->global_signature), u8(global_message),
                                  global_message.size(), u8(key->key)) != 0)
    return std::string(kFailed);
  return {};
}

}  // namespace

Expected<void, std::string> verify_minisign(std::string_view data,
                                            std::string_view public_key_base64,
                                            std::string_view signature_base64) {
  return verify_with(
      [&](const std::function<void(std::string_view)>& consume) -> Expected<void, std::string> {
        consume(data);
        return {};
      },
      public_key_base64, signature_base64);
}

Expected<void, std::string> verify_minisign_file(const std::filesystem::path& path,
                                                 std::string_view public_key_base64,
                                                 std::string_view signature_base64) {
  return verify_with(
      [&](const std::function<void(std::string_view)>& consume) -> Expected<void, std::string> {
        files::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd) return "could not open '" + path.string() + "': " + files::error_text(errno);
        std::string buffer(1 << 16, '\0');
        for (;;) {
          const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) return "could not read '" + path.string() + "': " + files::error_text(errno);
          if (n == 0) return {};
          consume(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        }
      },
      public_key_base64, signature_base64);
}

}  // namespace vnt::updates
