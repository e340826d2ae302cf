// The four local reads of a source tree: folder pages, path search, the manifest preview and
// the snapshot a source review is pinned to. Each reads Git only through the tree reader and
// keeps nothing between calls but the tree each source resolved to.
#include <vector>

#include "vantorel/share-engine/share-engine.h"
#include "tree/manifest.h"
#include "tree/pinned_trees.h"

namespace vnt::share {

namespace {

ShareTreeEntryKind kind_of(engine::tree::TreeEntryKind kind) {
  switch (kind) {
    case engine::tree::TreeEntryKind::File: return ShareTreeEntryKind::File;
    case engine::tree::TreeEntryKind::Dir: return ShareTreeEntryKind::Dir;
    case engine::tree::TreeEntryKind::Symlink: return ShareTreeEntryKind::Symlink;
    case engine::tree::TreeEntryKind::Gitlink: break;
  }
  return ShareTreeEntryKind::Gitlink;
}

// The proposed rules of a page or a search: none means no check at all; otherwise the whole
// list, in the request's order, compiled, and the entries judged by the compiled set.
Result<std::vector<vnt::ShareRule>> proposed_rules(const std::vector<vnt::ShareRule>& rules) {
  if (rules.empty()) return std::vector<vnt::ShareRule>{};
  auto compiled = share_rules::compile_rule_set(rules);
  if (!compiled) return std::move(compiled).error();
  return std::move(compiled->rules);
}

}  // namespace

Result<ShareTreePage> list_share_tree_children(const engine::GitRepoContext& ctx,
                                               engine::tree::TreeSessionRegistry& registry,
                                               std::string_view owner_key,
                                               const ShareTreeRequest& request) {
  // A later page continues a listing opened under this very source id, whose tree was
  // resolved then and stands in the cursor; a first page asks Git for it once per source.
  std::string tree_id;
  if (request.cursor) {
    auto cursor = engine::tree::decode_cursor(*request.cursor);
    if (!cursor) return std::move(cursor).error();
    tree_id = std::move(cursor->tree_id);
  } else {
    auto resolved = pinned_tree(ctx, request.source_oid);
    if (!resolved) return std::move(resolved).error();
    tree_id = std::move(resolved).value();
  }
  std::string folder;
  if (request.dir) {
    auto accepted = share_rules::path_rejection(*request.dir);
    if (!accepted)
      return share_path_rejected_error(*request.dir, accepted.error().message());
    folder = std::move(accepted).value();
  }
  auto rules = proposed_rules(request.rules);
  if (!rules) return std::move(rules).error();

  engine::tree::FolderListingRequest listing{request.limit, request.request_id,
                                             std::string(owner_key), std::move(tree_id), folder,
                                             request.cursor, request.source_oid};
  auto page = engine::tree::list_folder(ctx, registry, listing);
  if (!page) return std::move(page).error();

  ShareTreePage out;
  out.tree_oid = std::move(page->tree_id);
  out.next_cursor = std::move(page->next_cursor);
  out.entries.reserve(page->entries.size());
  std::string path;
  for (const engine::tree::TreeEntry& entry : page->entries) {
    path = folder.empty() ? entry.path : folder + "/" + entry.path;
    out.entries.push_back(
        share_tree_entry(out.tree_oid, path, entry.path, kind_of(entry.kind), *rules));
  }
  return out;
}

Result<ShareTreeSearchResult> search_share_tree(const engine::GitRepoContext& ctx,
                                                const engine::tree::TreeSessionRegistry& registry,
                                                const ShareTreeSearchRequest& request) {
  auto tree_id = pinned_tree(ctx, request.source_oid);
  if (!tree_id) return std::move(tree_id).error();
  auto rules = proposed_rules(request.rules);
  if (!rules) return std::move(rules).error();
  const uint32_t limit = request.limit.value_or(registry.limits().max_search_results);
  auto found = engine::tree::search(ctx, registry.limits(), *tree_id, request.query, limit);
  if (!found) return std::move(found).error();

  ShareTreeSearchResult out;
  out.tree_oid = std::move(*tree_id);
  out.limit = found->limit;
  out.truncated = found->truncated;
  out.entries.reserve(found->hits.size());
  for (const engine::tree::TreeItem& hit : found->hits)
    out.entries.push_back(share_tree_entry(out.tree_oid, hit.path, hit.path, kind_of(hit.kind), *rules));
  return out;
}

Result<ShareManifestPreview> preview_share_manifest(
    const engine::GitRepoContext& ctx, const engine::tree::TreeSessionRegistry& registry,
    const ShareManifestRequest& request) {
  auto commit = engine::resolve_pinned_commit(ctx, request.source_oid);
  if (!commit) return std::move(commit).error();
  auto tree_id = pinned_tree(ctx, request.source_oid);
  if (!tree_id) return std::move(tree_id).error();
  auto compiled = share_rules::compile_rule_set(request.rules);
  if (!compiled) return std::move(compiled).error();

  ManifestAccumulator manifest(*tree_id, compiled->rules,
                               request.sample_limit.value_or(kDefaultManifestSample));
  const std::vector<std::string> roots = manifest.roots();
  // A set whose every include was normalised away includes nothing; an empty root list
  // would walk the whole tree.
  if (!roots.empty()) {
    auto walked = engine::tree::walk_with_sizes(
        ctx, registry.limits(), *tree_id, roots,
        [&manifest](const engine::tree::TreeItem& item) -> Result<engine::tree::Visit> {
          manifest.take(item.path, kind_of(item.kind), item.size);
          return engine::tree::Visit::Continue;
        });
    if (!walked) return std::move(walked).error();
  }
  return std::move(manifest).finish(std::move(*commit), std::move(compiled->digest));
}

Result<ShareSourceReviewSnapshot> share_source_review_snapshot(const engine::GitRepoContext& ctx,
                                                               std::string_view remote_name,
                                                               std::string_view source_branch) {
  auto commit = engine::remote_branch_commit(ctx, remote_name, source_branch);
  if (!commit) return std::move(commit).error();
  auto tree_id = pinned_tree(ctx, *commit);
  if (!tree_id) return std::move(tree_id).error();
  constexpr std::string_view kHeads = "refs/heads/";
  std::string_view branch = source_branch;
  if (branch.size() > kHeads.size() && branch.starts_with(kHeads)) branch.remove_prefix(kHeads.size());
  return ShareSourceReviewSnapshot{std::string(remote_name), std::string(kHeads) + std::string(branch),
                                   std::move(*commit), std::move(*tree_id), now_utc_text()};
}

}  // namespace vnt::share
