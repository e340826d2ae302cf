#include "tree/pinned_trees.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace vnt::share {
namespace {

// Enough for the sources a user reviews in one sitting across a few repositories.
constexpr std::size_t kRememberedSources = 256;

class ResolvedTrees {
 public:
  std::optional<std::string> find(const std::string& key) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const Resolved& known : resolved_)
      if (known.key == key) return known.tree_id;
    return std::nullopt;
  }

  void remember(std::string key, std::string tree_id) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const Resolved& known : resolved_)
      if (known.key == key) return;
    if (resolved_.size() == kRememberedSources) resolved_.pop_front();
    resolved_.push_back({std::move(key), std::move(tree_id)});
  }

 private:
  struct Resolved {
    std::string key;
    std::string tree_id;
  };
  mutable std::mutex mutex_;
  std::deque<Resolved> resolved_;
};

ResolvedTrees& resolved_trees() {
  static ResolvedTrees trees;
  return trees;
}

}  // namespace

Result<std::string> pinned_tree(const engine::GitRepoContext& ctx, std::string_view source_oid) {
  // A path holds no NUL byte, so no two repositories and ids make the same key.
  std::string key = ctx.working_dir.lexically_normal().string();
  key += '\0';
  key += source_oid;
  if (auto known = resolved_trees().find(key)) return std::move(*known);
  auto tree_id = engine::resolve_pinned_tree(ctx, source_oid);
  if (tree_id) resolved_trees().remember(std::move(key), *tree_id);
  return tree_id;
}

}  // namespace vnt::share
