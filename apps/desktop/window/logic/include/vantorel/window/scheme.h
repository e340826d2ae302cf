// What the window's "vantorel" scheme answers for one request path: the asset the application
// context serves (its lookup fallbacks, content type and per-answer content security policy), as
// status, headers and body. No display needed, so it is tested as a table.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantorel/base/expected.h"
#include "vantorel/context/context.h"

namespace vnt::window {

struct SchemeAnswer {
  std::string key;  // the asset answered ("/index.html" for an unknown path)
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order they are sent
  std::string body;
};

// `path` as the web view gives it (percent-encoded, maybe with a query). Every answer carries
// "Cache-Control: no-store"; an HTML page also its "Content-Security-Policy": the stored
// directives with "script-src 'self'" and the global and page hashes, and a fresh style nonce.
// Fails only when the table has no index page or a stream is corrupt.
Expected<SchemeAnswer, std::string> answer_scheme_request(const context::ApplicationContext& app,
                                                          std::string_view path);

// The files of a folder as an asset table, for tests that serve pages of their own with
// `--assets DIR`. Its pages carry no inline-script hashes: they load their scripts by address.
class FolderAssets {
 public:
  // Fails with the reason when the folder cannot be read.
  static Expected<std::unique_ptr<FolderAssets>, std::string> load(const std::filesystem::path& folder);

  FolderAssets(const FolderAssets&) = delete;
  FolderAssets& operator=(const FolderAssets&) = delete;

  // Lives as long as this object.
  const context::AssetTable& table() const { return *table_; }

 private:
  FolderAssets() = default;
  std::vector<std::string> keys_;
  std::vector<std::string> stored_;
  std::vector<std::string_view> streams_;
  std::vector<std::uint32_t> sizes_;
  std::vector<context::AssetEntry> entries_;
  std::unique_ptr<context::AssetTable> table_;
};

}  // namespace vnt::window
