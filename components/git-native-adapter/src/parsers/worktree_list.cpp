/*
 * Reads NUL-separated worktree listings in which an empty piece closes a record. One parser
 * gathers a record's lines and flushes them into an entry; another picks out the paths alone,
 * straight from the bytes. A comparison of paths by their components stands beside them.
 */
#include <string>
#include <string_view>
#include <vector>

#include "status_support.h"
#include "cli/cli.h"
#include "vantorel/git-domain/path_bytes.h"
#include "vantorel/git-native-adapter/worktrees.h"

namespace vnt::git {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

PrunableReason prunable_reason_of(std::string_view reason) {
  // The order decides when a reason fits both tests; an empty or unknown reason counts as missing.
  if (reason.find("stale") != std::string_view::npos) return PrunableReason::Stale;
  if (reason.find("mov") != std::string_view::npos) return PrunableReason::Moved;
  return PrunableReason::Missing;
}

// Appends the record of one worktree's lines, when they named a path; later lines win.
void flush_worktree_record(const std::vector<std::string>& lines,
                           std::vector<WorktreeInfo>& out) {
  WorktreeInfo info;
  for (std::string_view line : lines) {
    // The shortest form read here, "HEAD ", has five characters, so a line such as "bare" is
    // passed over.
    if (line.size() < 5) continue;
    if (starts_with(line, "worktree ")) {
      info.path = std::string(line.substr(9));
    } else if (starts_with(line, "HEAD ")) {
      info.head_oid = std::string(line.substr(5));
    } else if (starts_with(line, "branch ")) {
      info.branch_ref = std::string(line.substr(7));
    } else if (line == "detached") {
      info.branch_ref.reset();
    } else if (starts_with(line, "locked")) {
      info.locked = true;
    } else if (starts_with(line, "prunable")) {
      // The word alone is 8 characters long, so this `substr` is in range even when no reason
      // follows.
      std::string_view reason = line.substr(8);
      reason = starts_with(reason, " ") ? reason.substr(1) : std::string_view{};
      info.prunable_reason = prunable_reason_of(reason);
    }
  }
  // An empty group ends here too, so repeated empty pieces add nothing.
  if (info.path.empty()) return;
  info.id = path_byte_form(info.path);
  info.raw_path = byte_form_where_needed(info.path);
  out.push_back(std::move(info));
}

}  // namespace

std::vector<WorktreeInfo> parse_worktree_list(std::string_view output) {
  std::vector<WorktreeInfo> records;
  std::vector<std::string> group;
  status_support::NulPieces pieces(output);
  // Lines are kept as Git's bytes: a folder's name need not be UTF-8.
  while (auto piece = pieces.next()) {
    if (piece->empty()) {
      flush_worktree_record(group, records);
      group.clear();
    } else {
      group.emplace_back(*piece);
    }
  }
  // Output may stop without a closing empty piece; this keeps its last record.
  flush_worktree_record(group, records);
  // Git lists the main worktree first.
  if (!records.empty()) records.front().is_main = true;
  return records;
}

std::vector<std::string> parse_worktree_paths(std::string_view output) {
  constexpr std::string_view kItem = "worktree ";
  std::vector<std::string> paths;
  std::string_view rest = output;  // Git's bytes: a folder's name need not be UTF-8
  while (!rest.empty()) {
    const std::size_t nul = rest.find('\0');
    const std::string_view item = rest.substr(0, nul);
    if (item.starts_with(kItem)) paths.emplace_back(item.substr(kItem.size()));
    // Going on with npos would remove zero bytes and loop for ever.
    if (nul == std::string_view::npos) break;
    rest.remove_prefix(nul + 1);
  }
  return paths;
}

bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b) {
  auto significant = [](const std::filesystem::path& p) {
    std::vector<std::filesystem::path> parts;
    for (const auto& part : p) {
      // Compares names only, without touching the disk: "/a/./b/" equals "/a/b", but a leading "."
      // counts and ".." is not resolved.
      if (part.empty() || (part == "." && !parts.empty())) continue;
      parts.push_back(part);
    }
    return parts;
  };
  return significant(a) == significant(b);
}

}  // namespace vnt::git
