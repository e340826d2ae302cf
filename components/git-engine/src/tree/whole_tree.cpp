// Reads of a whole tree in one run of Git: search by path and the walk with sizes. Git is
// stopped as soon as the visitor has seen enough, and never outlives the deadline.
#include <algorithm>

#include "tree/entry_fields.h"
#include "tree/pinned.h"
#include "tree/process.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::engine::tree {
namespace {

TreeItem item_of(TreeEntry&& entry) {
  return TreeItem{std::move(entry.path), std::move(entry.object_id), entry.kind, entry.size};
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `text` holds `needle` (lower-case already) once its ASCII letters are folded: a
// search looks at every path of the tree and copies none of them to do so.
bool holds_folded(std::string_view text, std::string_view needle) {
  if (needle.size() > text.size()) return false;
  for (std::size_t at = 0; at + needle.size() <= text.size(); ++at) {
    std::size_t k = 0;
    while (k < needle.size() && ascii_lower(text[at + k]) == needle[k]) ++k;
    if (k == needle.size()) return true;
  }
  return false;
}

}  // namespace

Result<void> stream_listing(const GitRepoContext& ctx, const std::vector<std::string>& args,
                            const TreeReadLimits& limits, const EntryVisitor& visitor) {
  VNT_TRY(TreeGitProcess process, spawn_git(ctx, args));
  const auto start = std::chrono::steady_clock::now();
  const ReadDeadline deadline{
      start + limits.whole_tree_deadline,
      static_cast<uint64_t>(std::chrono::ceil<std::chrono::seconds>(limits.whole_tree_deadline)
                                .count())};

  std::optional<VntError> failure;
  bool stopped = false;
  for (;;) {
    if (std::chrono::steady_clock::now() > deadline.at) {
      failure = git_timeout_error(process.command_text(), deadline.seconds);
      break;
    }
    auto entry = read_entry(process, limits.max_pending_entry, deadline);
    if (!entry) {
      failure = std::move(entry).error();
      break;
    }
    if (!*entry) break;
    auto answer = visitor(**entry);
    if (!answer) {
      failure = std::move(answer).error();
      break;
    }
    if (*answer == Visit::Stop) {
      stopped = true;
      break;
    }
  }
  if (failure || stopped) {
    process.close();
    if (failure) return *std::move(failure);
    return Ok{};
  }
  // Git closed its output: let it finish on its own, so its exit status tells whether the
  // listing was whole.
  const ChildEnd end = ProcessAccess::wait_for_exit(process, deadline.at);
  switch (end.kind) {
    case ChildEndKind::TimedOut:
      return git_timeout_error(process.command_text(), deadline.seconds);
    case ChildEndKind::WaitFailed:
      return Ok{};
    case ChildEndKind::Exited:
      break;
  }
  if (end.exit_code == 0) return Ok{};
  return git_command_failed_error(process.command_text(), end.exit_code,
                                  "the tree listing ended before Git finished writing it");
}

Result<TreeSearchResult> search(const GitRepoContext& ctx, const TreeReadLimits& limits,
                                std::string_view tree_id, std::string_view query,
                                uint32_t requested_limit) {
  VNT_TRY_VOID(check_pinned(tree_id));
  if (query.empty()) return invalid_request_error("a search needs something to look for");

  TreeSearchResult result;
  result.limit = std::clamp<uint32_t>(requested_limit, 1, limits.max_search_results);
  const std::string needle = text::ascii_lowercase(query);
  VNT_TRY_VOID(stream_listing(
      ctx, {"ls-tree", "-r", "-t", "-z", "--full-tree", "--end-of-options", std::string(tree_id)},
      limits, [&](std::string_view raw) -> Result<Visit> {
        VNT_TRY(const TreeEntryFields entry, entry_fields(raw));
        if (!holds_folded(entry.path, needle)) return Visit::Continue;
        if (result.hits.size() >= result.limit) {
          result.truncated = true;
          return Visit::Stop;
        }
        result.hits.push_back(
            TreeItem{std::string(entry.path), std::string(entry.object_id), entry.kind, {}});
        return Visit::Continue;
      }));
  return result;
}

Result<void> walk_with_sizes(const GitRepoContext& ctx, const TreeReadLimits& limits,
                             std::string_view tree_id, const std::vector<std::string>& pathspecs,
                             const ItemVisitor& visitor) {
  VNT_TRY_VOID(check_pinned(tree_id));
  for (const std::string& pathspec : pathspecs) VNT_TRY_VOID(validate_folder_path(pathspec));

  // No "--" before the paths: after --end-of-options Git would take it for a path itself and
  // match nothing. The paths cannot be mistaken for options (none begins with "-").
  std::vector<std::string> args = {"ls-tree", "-r",          "-t",
                                   "-z",      "--long",      "--full-tree",
                                   "--end-of-options", std::string(tree_id)};
  args.insert(args.end(), pathspecs.begin(), pathspecs.end());
  return stream_listing(ctx, args, limits, [&](std::string_view raw) -> Result<Visit> {
    VNT_TRY(TreeEntry entry, parse_entry(raw, 0, true));
    return visitor(item_of(std::move(entry)));
  });
}

}  // namespace vnt::engine::tree
