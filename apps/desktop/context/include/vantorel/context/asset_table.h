// The embedded user-interface assets: keys (absolute paths) over Brotli streams, with the script
// hashes that complete each page's content security policy. Made when the program is built.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vnt::context {

struct AssetEntry {
  std::string_view key;  // "/index.html", "/fonts/…"
  std::uint32_t stream;  // index into the streams; identical contents share one
};

struct PageScriptHashes {
  std::string_view key;                      // the page's key
  std::span<const std::string_view> hashes;  // its inline scripts, in document order
};

class AssetTable {
 public:
  // `entries` sorted by key in byte order; every view points at static storage.
  AssetTable(std::span<const AssetEntry> entries, std::span<const std::string_view> streams,
             std::span<const std::string_view> global_script_hashes,
             std::span<const PageScriptHashes> page_script_hashes,
             std::span<const std::uint8_t> window_icon_rgba = {},
             std::span<const std::uint32_t> stream_sizes = {});

  std::span<const AssetEntry> entries() const { return entries_; }
  std::span<const std::string_view> streams() const { return streams_; }
  std::span<const std::string_view> global_script_hashes() const { return global_; }
  std::span<const PageScriptHashes> page_script_hashes() const { return pages_; }
  // The default window icon rendered with the pages (256 x 256 RGBA), or empty.
  std::span<const std::uint8_t> window_icon_rgba() const { return icon_; }

  // The decompressed size of each stream, when the table records it (the build does).
  std::span<const std::uint32_t> stream_sizes() const { return sizes_; }

  // The compressed stream stored under exactly that key, and its index.
  std::optional<std::string_view> stream(std::string_view key) const;
  std::optional<std::uint32_t> stream_index(std::string_view key) const;
  // The page's own inline-script hashes, or none when the key is not a page.
  std::optional<std::span<const std::string_view>> page_hashes(std::string_view key) const;

 private:
  std::span<const AssetEntry> entries_;
  std::span<const std::string_view> streams_;
  std::span<const std::string_view> global_;
  std::span<const PageScriptHashes> pages_;
  std::span<const std::uint8_t> icon_;
  std::span<const std::uint32_t> sizes_;
};

}  // namespace vnt::context
