/*
 * Answers page requests from the application context and can build an asset table from a folder on
 * disk. FolderAssets::load() reads the regular files into a map, compresses them with Brotli and
 * spreads keys, streams and sizes over parallel vectors in key order. The table is built over
 * views into those vectors, so the FolderAssets object must outlive its use.
 */
#include "vantorel/window/scheme.h"

#include <brotli/encode.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>

namespace vnt::window {
namespace {

// None when the encoder fails.
std::optional<std::string> compress(std::string_view bytes) {
  // Sized for the worst case. `size` goes in as the capacity and comes out as the length written,
  // to which the string is then cut.
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t size = out.size();
  // A low quality: these are test pages, compressed once at start.
  if (!BrotliEncoderCompress(1, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    return std::nullopt;
  out.resize(size);
  return out;
}

}  // namespace

// An empty path is served as "/", and an error from serve() is passed on unchanged.
Expected<SchemeAnswer, std::string> answer_scheme_request(const context::ApplicationContext& app,
                                                          std::string_view path) {
  auto served = context::serve(app, path.empty() ? std::string_view("/") : path);
  if (!served) return unexpected(std::move(served).error());
  SchemeAnswer answer{std::move(served->key), std::move(served->content_type), {},
                      std::move(served->body)};
  // Tells the web view not to keep the response, so a reload asks here again.
  answer.headers.emplace_back("Cache-Control", "no-store");
  if (served->content_security_policy)
    answer.headers.emplace_back("Content-Security-Policy", std::move(*served->content_security_policy));
  return answer;
}

Expected<std::unique_ptr<FolderAssets>, std::string> FolderAssets::load(
    const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;  // byte order of keys, as the table wants
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(folder, error), end;
  if (error) return unexpected("cannot read the assets folder " + folder.string() + ": " + error.message());
  for (; it != end; it.increment(error)) {
    if (error) return unexpected("cannot read the assets folder " + folder.string() + ": " + error.message());
    // Folders are walked but get no entry of their own. A symbolic link to a regular file passes,
    // since the test follows links.
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // A file that could not be opened has its fail bit set and ends the load, while an empty file
    // stays good and is kept with zero bytes.
    if (!in.good() && !in.eof()) return unexpected("cannot read " + it->path().string());
    // Keys are rooted at the folder: with /srv/ui as the folder, /srv/ui/js/app.js becomes
    // "/js/app.js".
    files.emplace("/" + it->path().lexically_relative(folder).generic_string(), bytes.str());
  }
  std::unique_ptr<FolderAssets> assets(new FolderAssets());
  assets->keys_.reserve(files.size());
  assets->stored_.reserve(files.size());
  for (const auto& [key, bytes] : files) {
    auto stream = compress(bytes);
    if (!stream) return unexpected("cannot compress " + key);
    assets->keys_.push_back(key);
    assets->stored_.push_back(std::move(*stream));
    // The length before compression, unlike that of the stored stream.
    assets->sizes_.push_back(static_cast<std::uint32_t>(bytes.size()));
  }
  // Views only once the vectors no longer move.
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Index i means the same file in keys, streams and sizes, and the entry carries it from a key
    // to its stream.
    assets->streams_.push_back(assets->stored_[i]);
    assets->entries_.push_back({assets->keys_[i], static_cast<std::uint32_t>(i)});
  }
  assets->table_ = std::make_unique<context::AssetTable>(
      assets->entries_, assets->streams_, std::span<const std::string_view>{},
      std::span<const context::PageScriptHashes>{}, std::span<const std::uint8_t>{}, assets->sizes_);
  return assets;
}

}  // namespace vnt::window
