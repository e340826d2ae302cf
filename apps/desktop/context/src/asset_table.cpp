/*
 * Finds assets by key through views of arrays the caller owns, so those arrays must outlive the
 * table. A key leads to a stream index, and that one index selects the compressed bytes here and
 * the decoded size in serve(); script hashes are found apart from it, by page key.
 */
#include "vantorel/context/asset_table.h"

#include <algorithm>

namespace vnt::context {

AssetTable::AssetTable(std::span<const AssetEntry> entries,
                       std::span<const std::string_view> streams,
                       std::span<const std::string_view> global_script_hashes,
                       std::span<const PageScriptHashes> page_script_hashes,
                       std::span<const std::uint8_t> window_icon_rgba,
                       std::span<const std::uint32_t> stream_sizes)
    : entries_(entries), streams_(streams), global_(global_script_hashes),
      pages_(page_script_hashes), icon_(window_icon_rgba), sizes_(stream_sizes) {}

std::optional<std::uint32_t> AssetTable::stream_index(std::string_view key) const {
  // The binary search needs the entries sorted by key in byte order.
  auto found = std::lower_bound(entries_.begin(), entries_.end(), key,
                                [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  // An index past the streams counts as a missing key, so callers may use the result unchecked.
  if (found == entries_.end() || found->key != key || found->stream >= streams_.size())
    return std::nullopt;
  return found->stream;
}

std::optional<std::string_view> AssetTable::stream(std::string_view key) const {
  auto index = stream_index(key);
  if (!index) return std::nullopt;
  return streams_[*index];
}

std::optional<std::span<const std::string_view>> AssetTable::page_hashes(
    std::string_view key) const {
  for (const PageScriptHashes& page : pages_)
    if (page.key == key) return page.hashes;
  return std::nullopt;
}

}  // namespace vnt::context
