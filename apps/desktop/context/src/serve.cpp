/*
 * Turns an address into a finished answer: the address becomes a path, the path a series of
 * candidate keys, and the first key in the table yields a stream that is decompressed and typed by
 * its bytes and name. Only an answer typed exactly "text/html" then passes through page_policy,
 * which edits the body and builds the matching policy together, so the two must be sent as a pair.
 * Nothing is cached between calls: every answer is decoded anew.
 */
#include "vantorel/context/serve.h"

#include <brotli/decode.h>

#include <array>
#include <cstring>

#include "vantorel/base/text.h"
#include "vantorel/context/context.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/log/log.h"

namespace vnt::context {
namespace {

constexpr std::string_view kLogTarget = "assets";

// Returns -1 for a character that is no hex digit; percent_decode relies on it to leave such a "%"
// alone.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" becomes its byte; a "%" without two hex digits stays as it is. Invalid UTF-8 in the
// result is replaced, never passed on.
std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so "%4" at the very end is copied literally.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        // "%73" gives 7 * 16 + 3 = 115, the letter "s".
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  return text::lossy_utf8(bytes);
}

// The request path as the table's lookup sees it: no query or fragment, one trailing "/"
// removed, decoded, and without its leading "/" ("index.html" for the root).
std::string lookup_path(std::string_view address) {
  // With neither mark present, find_first_of returns npos and substr keeps the whole address.
  address = address.substr(0, address.find_first_of("?#"));
  // This runs before decoding, so a trailing "%2F" is not cut here and becomes part of the path.
  if (address.ends_with('/')) address.remove_suffix(1);
  std::string path = percent_decode(address);
  // Both "" and "/" arrive here empty.
  if (path.empty()) return "index.html";
  if (path.front() == '/') path.erase(0, 1);
  return path;
}

// None for a stream that does not decode whole. With the size known, one pass into a buffer of
// exactly that size; otherwise the buffer grows as the stream demands.
std::optional<std::string> decompress(std::string_view stream, std::optional<std::size_t> size) {
  const auto* input = reinterpret_cast<const std::uint8_t*>(stream.data());
  if (size) {
    std::string out(*size, '\0');
    // In and out: the decoder reads it as the buffer's capacity and writes back the count
    // produced. A longer result fails to fit, a shorter one fails the comparison with the expected
    // size.
    std::size_t decoded = out.size();
    if (BrotliDecoderDecompress(stream.size(), input, &decoded,
                                reinterpret_cast<std::uint8_t*>(out.data())) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        decoded != *size)
      return std::nullopt;
    return out;
  }
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  std::string out;
  std::size_t available_in = stream.size();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    const std::size_t before = out.size();
    // The first round offers 65536 bytes; after that the buffer doubles, to 131072, then 262144.
    out.resize(before + std::max<std::size_t>(65536, before));
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data() + before);
    std::size_t available_out = out.size() - before;
    result = BrotliDecoderDecompressStream(state, &available_in, &input, &available_out,
                                           &next_out, nullptr);
    // Drops the tail the decoder left unused, so the size again equals the bytes decoded and the
    // next round continues right behind them.
    out.resize(out.size() - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  // A truncated stream ends the loop asking for more input, and bytes left after a complete stream
  // also count as corruption.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  return out;
}

// Eight random bytes written as one decimal number; being digits only, it fits the HTML attribute
// and the policy source without escaping.
std::string fresh_nonce() {
  std::array<std::uint8_t, 8> bytes{};
  crypto::random_bytes(bytes);
  std::uint64_t number = 0;
  for (std::uint8_t b : bytes) number = number << 8 | b;
  return std::to_string(number);
}

std::string_view extension_of(std::string_view key) {
  // Without a "/" rfind gives npos, and adding 1 wraps to 0, which keeps the whole key.
  const std::string_view name = key.substr(key.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return name.substr(dot + 1);
}

// Completes the stored policy for one HTML answer: "script-src" from the global and the page's
// hashes, and one fresh nonce per style placeholder, filled into the body.
std::string page_policy(const AssetTable& table, const SecurityPolicy& stored,
                        std::string_view key, std::string& body) {
  // A copy, so the hashes and nonces of one answer never reach the next.
  SecurityPolicy policy = stored;
  std::string scripts = "'self'";
  for (std::string_view hash : table.global_script_hashes()) (scripts += ' ') += hash;
  if (auto own = table.page_hashes(key))
    for (std::string_view hash : *own) (scripts += ' ') += hash;
  policy["script-src"] = scripts;

  // Creates an empty entry when the stored policy has no "style-src"; the nonces are then its only
  // sources.
  std::string& styles = policy["style-src"];
  for (std::size_t at = body.find(kStyleNoncePlaceholder); at != std::string::npos;
       at = body.find(kStyleNoncePlaceholder, at)) {
    const std::string nonce = fresh_nonce();
    body.replace(at, kStyleNoncePlaceholder.size(), nonce);
    // The search resumes behind the inserted nonce, so each placeholder is handled once and gets
    // its own number.
    at += nonce.size();
    if (!styles.empty()) styles += ' ';
    styles += "'nonce-" + nonce + "'";
  }
  return policy_text(policy);
}

}  // namespace

std::string content_type_of(std::string_view key, std::string_view bytes) {
  // SVG keys skip the signature checks and are typed by extension, whatever their bytes are.
  if (!key.ends_with(".svg")) {
    if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
    if (bytes.starts_with("wOF2") || bytes.starts_with("wOFF")) return "application/font-woff";
    if (bytes.starts_with("\xff\xd8\xff")) return "image/jpeg";
    if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return "image/gif";
  }
  const std::string_view name = key.substr(key.rfind('/') + 1);
  // Tested on the last path segment only: "/a.b/c" has no extension although its directory
  // contains a dot.
  if (name.find('.') == std::string_view::npos) return "application/octet-stream";
  struct Row {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr Row kTypes[] = {
      {"css", "text/css"},         {"less", "text/css"},
      {"sass", "text/css"},        {"styl", "text/css"},
      {"csv", "text/csv"},         {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},   {"mjs", "text/javascript"},
      {"json", "application/json"}, {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},        {"bin", "application/octet-stream"},
      {"rtf", "application/rtf"},  {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
      // Legal texts are Markdown; as HTML they would be rendered without a policy.
      {"md", "text/markdown; charset=utf-8"},
  };
  const std::string_view extension = extension_of(key);
  for (const Row& row : kTypes)
    if (row.extension == extension) return std::string(row.type);
  // An unlisted extension is answered as HTML, and serve therefore attaches a policy to it. The
  // comparison above is case-sensitive, so "CSS" ends here too.
  return "text/html";
}

Expected<ServedAsset, std::string> serve(const AssetTable& table, const SecurityPolicy& policy,
                                         std::string_view address) {
  const std::string path = lookup_path(address);
  // Every key carries its leading "/"; the candidates keep the lookup's order.
  const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                    "/index.html"};
  // One message per step to a next candidate, hence one fewer than the candidates; a miss on the
  // last is not logged.
  const std::string fallbacks[] = {
      "Asset `" + path + "` not found; fallback to " + path + ".html",
      "Asset `" + path + "` not found; fallback to " + path + "/index.html",
      "Asset `" + path + "` not found; fallback to index.html",
  };
  for (std::size_t step = 0; step < std::size(candidates); ++step) {
    const std::string& key = candidates[step];
    auto index = table.stream_index(key);
    if (!index) {
      if (step < std::size(fallbacks)) log::debug(kLogTarget, fallbacks[step]);
      continue;
    }
    std::optional<std::size_t> size;
    // Sizes share the streams' index. A table without a size for this stream uses the growing
    // buffer.
    if (*index < table.stream_sizes().size()) size = table.stream_sizes()[*index];
    auto body = decompress(table.streams()[*index], size);
    // A corrupt stream ends the request; later candidates are not tried in its place.
    if (!body) return unexpected("cannot serve `" + key + "`: corrupt asset stream");
    ServedAsset served{key, std::move(*body), {}, std::nullopt};
    served.content_type = content_type_of(key, served.body);
    // The type is settled before page_policy rewrites the body, and the body must already be in
    // place for its nonces to be filled.
    if (served.content_type == "text/html")
      served.content_security_policy = page_policy(table, policy, key, served.body);
    return served;
  }
  return unexpected(std::string("the asset table has no index page"));
}

Expected<ServedAsset, std::string> serve(const ApplicationContext& context,
                                         std::string_view address) {
  if (context.assets == nullptr) return unexpected(std::string("the context has no asset table"));
  return serve(*context.assets, context.security_policy, address);
}

}  // namespace vnt::context
