/*
 * Turns a list of paths and bytes into a table of compressed pages and answers request paths from
 * it. The constructor compresses each file once, and serve decompresses the match anew for each
 * call, trading time for memory. Since serve only reads the table, several server threads can
 * share it without a lock. Compression and decompression failures are thrown as
 * std::runtime_error, whereas a path without a match gives an empty optional.
 */
#include "assets.h"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "vantorel/context/context.h"

namespace vnt::bridge {
namespace {

std::string compress(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  // The encoder reads size as the room in the buffer and overwrites it with the length written,
  // which the resize below then cuts to.
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("cannot compress an asset");
  out.resize(size);
  return out;
}

std::string decompress(const std::string& stream) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  std::string out;
  const uint8_t* next_in = reinterpret_cast<const uint8_t*>(stream.data());
  std::size_t available_in = stream.size();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // The loop goes on only while the decoder has more output than one chunk holds. The whole stream
  // is given at the start, so a truncated one ends with a request for more input, which is not
  // SUCCESS and throws below.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    uint8_t chunk[16384];
    uint8_t* next_out = chunk;
    std::size_t available_out = sizeof chunk;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) throw std::runtime_error("corrupt asset stream");
  return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> folder_files(const std::filesystem::path& folder) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // With the folder "ui", the file "ui/js/app.js" gets the key "/js/app.js"; generic_string
    // keeps the separators as slashes, to match request paths.
    out.emplace_back("/" + entry.path().lexically_relative(folder).generic_string(), bytes.str());
  }
  return out;
}

AssetTable::AssetTable(const std::vector<std::pair<std::string, std::string>>& files) {
  // emplace keeps the entry already there, so the first of two files with the same key wins.
  for (const auto& [key, bytes] : files) streams_.emplace(key, compress(bytes));
}

std::optional<ServedAsset> AssetTable::serve(std::string_view request_path) const {
  std::string path(request_path);
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty() || path == "/") path = "/index.html";
  if (path.front() != '/') path.insert(path.begin(), '/');
  // The order decides which file wins: "/docs/" has lost its slash by now and tries "/docs",
  // "/docs.html", "/docs/index.html" and last "/index.html", so an unknown path gets the start
  // page.
  for (const std::string& key : {path, path + ".html", path + "/index.html", std::string("/index.html")}) {
    auto found = streams_.find(key);
    if (found == streams_.end()) continue;
    // The asset carries the key that matched, not the requested path, so the content type follows
    // the file actually found. The policy stays unset because it needs the server's origin, which
    // is not known here.
    ServedAsset asset{key, decompress(found->second), {}, std::nullopt};
    // The window's own table, so the bridge answers every page as the window does.
    asset.content_type = context::content_type_of(key, asset.body);
    return asset;
  }
  return std::nullopt;
}

std::string page_content_security_policy(std::string_view own_origin) {
  const std::string origin(own_origin);
  return "base-uri 'self'; connect-src 'self' " + origin +
         "; default-src 'self'; font-src 'self' data:; form-action 'none'; "
         "frame-ancestors 'none'; img-src 'self' blob: data:; media-src 'self' blob:; "
         "object-src 'none'; style-src 'self' 'unsafe-inline'; script-src 'self'";
}

}  // namespace vnt::bridge
