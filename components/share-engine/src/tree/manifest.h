// The state of one manifest walk: entries streamed in Git's recursive order are taken one by
// one, so memory stays bounded by the list caps and the depth of skipped folders.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/share-engine/share-engine.h"

namespace vnt::share {

inline constexpr uint32_t kDefaultManifestSample = 200;
inline constexpr uint32_t kMaxManifestSample = 1000;
inline constexpr std::size_t kMaxListedSymlinks = 200;
inline constexpr std::size_t kMaxListedGitlinks = 200;
inline constexpr std::size_t kMaxBlockingPaths = 100;

class ManifestAccumulator {
 public:
  // `rules` is the compiled set; both it and `tree_id` outlive the walk.
  ManifestAccumulator(std::string_view tree_id, std::span<const vnt::ShareRule> rules,
                      uint32_t sample_limit);

  // The include rules' paths, in the set's order: where the walk starts.
  std::vector<std::string> roots() const;

  // One entry of the walk: problems first, then folders the rules skip, then what the
  // rules include.
  void take(std::string_view path, ShareTreeEntryKind kind, std::optional<uint64_t> size);

  ShareManifestPreview finish(std::string source_oid, std::string canonical_digest) &&;

 private:
  bool under_skipped_folder(std::string_view path);
  void sample(std::string_view path);
  template <class T>
  void list(std::vector<T>& into, std::size_t cap, T value);

  std::string_view tree_id_;
  std::span<const vnt::ShareRule> rules_;
  uint32_t sample_limit_;
  std::vector<std::string> skipped_;  // each "path/", innermost last
  uint64_t total_bytes_ = 0;
  ShareManifestPreview out_;
};

}  // namespace vnt::share
