// Probes of the index, the working tree and the Git directory.
#include <filesystem>
#include <map>
#include <system_error>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-orchestrator/gitops.h"

namespace vnt::orchestrator::gitops {

namespace {

// Calls `visit` with each entry field of `status --porcelain=v2 -z` output. The field after a
// rename or copy is the path it started from, never an entry, and is skipped.
template <typename Visit>
void for_each_status_entry(std::string_view porcelain_v2, Visit visit) {
  bool skip_origin = false;
  std::size_t start = 0;
  while (start < porcelain_v2.size()) {
    std::size_t end = porcelain_v2.find('\0', start);
    if (end == std::string_view::npos) end = porcelain_v2.size();
    const std::string_view field = porcelain_v2.substr(start, end - start);
    start = end + 1;
    if (skip_origin) {
      skip_origin = false;
      continue;
    }
    if (field.size() < 3) continue;
    skip_origin = field[0] == '2';
    visit(field);
  }
}

}  // namespace

WorkingTreeCounts count_status_entries(std::string_view porcelain_v2) {
  WorkingTreeCounts counts;
  for_each_status_entry(porcelain_v2, [&](std::string_view field) {
    switch (field[0]) {
      case '1':
      case '2':
        if (field[2] != '.') ++counts.staged;
        if (field.size() > 3 && field[3] != '.') ++counts.unstaged;
        break;
      case '?': ++counts.untracked; break;
      case 'u': ++counts.conflicted; break;
      default: break;
    }
  });
  return counts;
}

std::vector<std::string> unmerged_status_paths(std::string_view porcelain_v2) {
  std::vector<std::string> paths;
  for_each_status_entry(porcelain_v2, [&](std::string_view field) {
    if (field[0] != 'u') return;
    // "u XY sub m1 m2 m3 mW h1 h2 h3 path": the path follows the tenth space.
    std::size_t at = 0;
    int spaces = 0;
    while (spaces < 10 && at < field.size()) {
      if (field[at++] == ' ') ++spaces;
    }
    if (spaces == 10) paths.emplace_back(field.substr(at));
  });
  return paths;
}

Result<std::vector<std::string>> conflicted_paths(const git::GitContext& ctx) {
  // Unmerged entries live in the index alone: no working file needs a look.
  return git::ops::unmerged_paths(ctx);
}

Result<WorkingTreeCounts> working_tree_counts(const git::GitContext& ctx) {
  VNT_TRY(git::GitOutput output, git::ops::status_porcelain_v2(ctx, false));
  return count_status_entries(output.stdout_bytes);
}

Result<std::vector<std::string>> staged_paths(const git::GitContext& ctx) {
  return git::ops::staged_paths(ctx);
}

Result<std::vector<std::string>> unstaged_paths(const git::GitContext& ctx) {
  return git::ops::unstaged_paths(ctx);
}

namespace {

// What Git's letters say a path becomes, gathered over one or more listings.
enum class Touch { Deleted, Overwritten, OverwrittenIfOnDisk };

bool lies_on_disk(const git::GitContext& ctx, const std::string& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(ctx.working_dir / path, ec).type() !=
         std::filesystem::file_type::not_found;
}

FilesTouched sorted_touches(const git::GitContext& ctx, const std::map<std::string, Touch>& touches) {
  FilesTouched files;
  for (const auto& [path, touch] : touches) {
    if (touch == Touch::OverwrittenIfOnDisk && !lies_on_disk(ctx, path)) continue;
    (touch == Touch::Deleted ? files.deleted : files.overwritten).push_back(path_byte_form(path));
  }
  return files;
}

// `gone` is the letter of a path that the tree being reached lacks, `added` of one it brings:
// compared with the tree, the index and working tree say 'A' for a file the tree lacks; from
// one tree to the next, 'D' does.
void gather(std::map<std::string, Touch>& touches, const std::vector<git::ops::TreeChange>& changes,
            char gone, char added) {
  for (const git::ops::TreeChange& change : changes) {
    const Touch touch = change.status == gone    ? Touch::Deleted
                        : change.status == added ? Touch::OverwrittenIfOnDisk
                                                 : Touch::Overwritten;
    auto [at, inserted] = touches.emplace(change.path, touch);
    // Deleted outranks overwritten, which outranks a file only written where none lies.
    if (!inserted && static_cast<int>(touch) < static_cast<int>(at->second)) at->second = touch;
  }
}

}  // namespace

Result<FilesTouched> files_touched_by_reset(const git::GitContext& ctx, std::string_view target) {
  VNT_TRY(const auto in_index, git::ops::index_changes_against(ctx, target));
  VNT_TRY(const auto in_worktree, git::ops::worktree_changes_against(ctx, target));
  std::map<std::string, Touch> touches;
  gather(touches, in_index, 'A', 'D');
  gather(touches, in_worktree, 'A', 'D');
  return sorted_touches(ctx, touches);
}

Result<FilesTouched> files_touched_by_checkout(const git::GitContext& ctx, std::string_view from,
                                               std::string_view to) {
  VNT_TRY(const auto changes, git::ops::tree_changes(ctx, from, to));
  std::map<std::string, Touch> touches;
  gather(touches, changes, 'D', 'A');
  return sorted_touches(ctx, touches);
}

Result<FilesTouched> files_touched_by_merge_reset(const git::GitContext& ctx) {
  VNT_TRY(const auto in_index, git::ops::index_changes_against(ctx, "HEAD"));
  std::map<std::string, Touch> touches;
  gather(touches, in_index, 'A', 'D');
  return sorted_touches(ctx, touches);
}

Result<bool> check_operation_in_progress(const git::GitContext& ctx) {
  VNT_TRY(auto kind, git::ops::read_worktree_status(ctx));
  return kind.has_value();
}

Result<bool> check_operation_in_progress(const git::GitContext& ctx,
                                         const Result<git::GitOutput>& status) {
  if (!status) return check_operation_in_progress(ctx);
  VNT_TRY(std::filesystem::path git_dir, git::resolve_git_dir(ctx));
  if (git::detect_operation_marker(git_dir)) return true;
  return !unmerged_status_paths(status->stdout_bytes).empty();
}

bool operation_in_progress(const git::GitContext& ctx) {
  auto in_progress = check_operation_in_progress(ctx);
  return in_progress && *in_progress;
}

namespace {

// "pre-commit.sample" has one; "pre-commit" and ".hook" have none.
bool has_extension(const std::string& name) {
  return name.size() > 1 && name.find('.', 1) != std::string::npos;
}

VntError hooks_unreadable_error(const std::filesystem::path& path, const std::error_code& ec) {
  return git_operation_error("hook count", "\"" + git::lossy_utf8_string(path.string()) +
                                               "\" could not be read: " + ec.message());
}

}  // namespace

Result<uint64_t> count_repo_hooks(const git::GitContext& ctx) {
  VNT_TRY(const std::filesystem::path git_dir, git::resolve_git_dir(ctx));
  const std::filesystem::path folder = git_dir / "hooks";
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  // No hooks folder holds no hook; one that is there but cannot be listed may hold some.
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return 0;
  if (ec) return hooks_unreadable_error(folder, ec);
  uint64_t count = 0;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (has_extension(it->path().filename().string())) continue;
    std::error_code type_ec;
    if (std::filesystem::is_regular_file(it->path(), type_ec)) ++count;
  }
  // A listing cut short by an error ends the loop as if it were complete.
  if (ec) return hooks_unreadable_error(folder, ec);
  return count;
}

}  // namespace vnt::orchestrator::gitops
