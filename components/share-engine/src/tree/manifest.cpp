/*
 * Adds up what a share would publish from one tree, entry by entry, under a set of rules. Each
 * entry passed to take() is either dropped, listed as blocking or excluded, or counted and
 * sampled; folders only decide whether their contents are looked at. That relies on entries
 * arriving in Git's order, each folder before its contents. finish() adds the source id and
 * digests and hands the result out.
 */
#include "tree/manifest.h"

#include <algorithm>

namespace vnt::share {

ManifestAccumulator::ManifestAccumulator(std::string_view tree_id,
                                         std::span<const vnt::ShareRule> rules,
                                         uint32_t sample_limit)
    : tree_id_(tree_id), rules_(rules), sample_limit_(std::min(sample_limit, kMaxManifestSample)) {
  out_.tree_oid = std::string(tree_id);
}

// Only the include rules' paths, in rule order, with repeated or nested ones kept.
std::vector<std::string> ManifestAccumulator::roots() const {
  std::vector<std::string> roots;
  for (const vnt::ShareRule& rule : rules_)
    if (rule.kind == vnt::ShareRuleKind::Include) roots.push_back(rule.path);
  return roots;
}

// Folders are stored with their final slash: "docs/" holds "docs/a" but not "docs2/b", which pops
// it.
bool ManifestAccumulator::under_skipped_folder(std::string_view path) {
  // Git lists a folder's contents right after it, so a folder that does not hold this entry
  // holds none of the entries after it either.
  while (!skipped_.empty()) {
    const std::string& folder = skipped_.back();
    if (path.size() > folder.size() && path.starts_with(folder)) return true;
    skipped_.pop_back();
  }
  return false;
}

// A full list drops the value and sets the one truncated flag that all lists share.
template <class T>
void ManifestAccumulator::list(std::vector<T>& into, std::size_t cap, T value) {
  if (into.size() < cap)
    into.push_back(std::move(value));
  else
    out_.truncated = true;
}

void ManifestAccumulator::sample(std::string_view path) {
  list(out_.sampled_paths, sample_limit_, std::string(path));
}

void ManifestAccumulator::take(std::string_view path, ShareTreeEntryKind kind,
                               std::optional<uint64_t> size) {
  if (under_skipped_folder(path)) return;
  const bool folder = kind == ShareTreeEntryKind::Dir;
  auto text = share_path_problem(path);
  if (!text) {
    list(out_.blocking_paths, kMaxBlockingPaths,
         ShareBlockingPath{share_tree_entry_id(tree_id_, path), share_display_name(path),
                           text.error()});
    // The folder is reported once, and its contents then pass without reports of their own.
    if (folder) skipped_.push_back(std::string(path) + "/");
    return;
  }
  if (folder) {
    ShareRuleState state = share_rules::classify_path(rules_, path, true);
    // Any other state means something below may be shared, so the contents are still visited.
    if (state == ShareRuleState::NotShared || state == ShareRuleState::Excluded)
      skipped_.push_back(std::string(path) + "/");
    return;
  }
  if (!share_rules::is_path_shared(rules_, path)) return;
  switch (kind) {
    case ShareTreeEntryKind::Gitlink:
      list(out_.excluded_gitlinks, kMaxListedGitlinks, std::string(path));
      return;
    case ShareTreeEntryKind::Symlink:
      list(out_.included_symlinks, kMaxListedSymlinks, std::string(path));
      // Unlike a gitlink, a symlink is also counted and sampled as a file.
      break;
    case ShareTreeEntryKind::File:
    case ShareTreeEntryKind::Dir: break;
  }
  ++out_.file_count;
  // An unknown size adds 0, and the totals keep growing after the sample is full.
  total_bytes_ += size.value_or(0);
  sample(path);
}

// Moves the result out, so the accumulator is spent afterwards.
ShareManifestPreview ManifestAccumulator::finish(std::string source_oid,
                                                 std::string canonical_digest) && {
  out_.source_oid = std::move(source_oid);
  out_.canonical_digest = std::move(canonical_digest);
  out_.total_bytes_approx = total_bytes_;
  // The walk reads no file contents, so it has no findings of its own.
  out_.findings_digest = share_findings_digest({});
  return std::move(out_);
}

}  // namespace vnt::share
