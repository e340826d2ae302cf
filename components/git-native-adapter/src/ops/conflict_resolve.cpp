// Conflict resolution: the token check, the working-tree change, staging and the check that
// Git agreed.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "ops/state_token_fs.h"
#include "vantorel/git-domain/git_errors.h"
#include "vantorel/git-native-adapter/conflicts.h"
#include "vantorel/git-native-adapter/partial.h"
#include "vantorel/git-native-adapter/paths.h"
#include "vantorel/git-native-adapter/status.h"

namespace vnt::git {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kLabel = "conflict resolution";

// Takes the error number as a parameter so that errno is captured at the failing call, before
// later work can change it.
VntError os_failure(std::string_view what, int error) {
  return git_operation_error(kLabel, std::string(what) + detail::os_error_text(error));
}

// A version 4 UUID in lowercase hyphenated form.
std::string new_uuid() {
  // Zero-filled, so that if the random source stops early the remaining bytes are still defined
  // and the name keeps its form.
  unsigned char b[16] = {};
  std::size_t got = 0;
  while (got < sizeof b) {
    // getrandom may deliver fewer bytes than asked for, so each round requests the rest at the
    // current offset.
    ssize_t n = ::getrandom(b + got, sizeof b - got, 0);
    if (n > 0)
      got += static_cast<std::size_t>(n);
    else if (errno != EINTR)
      break;  // the name only has to be fresh; O_EXCL keeps a clash from overwriting
  }
  // Sets the version in the high half of byte 6 and the variant in the top two bits of byte 8:
  // 0xab becomes 0x4b, and 0xff becomes 0xbf. The other bits stay random.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int k = 0; k < 16; ++k) {
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits, 36 characters
    // in all.
    if (k == 4 || k == 6 || k == 8 || k == 10) out += '-';
    out += kHex[b[k] >> 4];
    out += kHex[b[k] & 0xf];
  }
  return out;
}

// A single write may take part of the data, so the written prefix is dropped and the rest is tried
// again; an interrupted call is repeated. On false, errno still holds the cause for the caller's
// message. Empty data succeeds without a write.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Removes a symbolic link standing at `target` (never what it points to).
Result<void> remove_link_at(const fs::path& target) {
  // The result holds either an entry description or an error number. An error is treated like "no
  // link" here, and the caller's next step on the path reports what it meets.
  auto inspected = detail::inspect_entry(target);
  const auto* info = std::get_if<detail::EntryInfo>(&inspected);
  if (!info || info->kind != detail::EntryKind::Link) return Ok{};
  if (::unlink(target.c_str()) != 0)
    return os_failure("Cannot replace the conflicted symbolic link: ", errno);
  return Ok{};
}

// Maps each kind of resolution to one working-tree change. Staging is left to resolve_conflict, so
// the last case, which changes nothing, is still a complete resolution.
Result<void> apply_resolution(const GitContext& ctx, const std::string& rel,
                              const ConflictResolution& resolution) {
  if (const auto* write = std::get_if<ResolveWrite>(&resolution)) {
    // Content of exactly the limit is accepted; one byte more is refused before the working tree
    // is touched.
    if (write->content.size() > kConflictContentLimit)
      return invalid_request_error(
          "resolved content exceeds the 1 MiB conflict editor limit; use an external editor, "
          "reload, then stage the reviewed file");
    return ops::write_resolved_file(ctx.working_dir, rel, write->content);
  }
  if (std::holds_alternative<ResolveDelete>(resolution))
    return ops::delete_conflicted_file(ctx.working_dir, rel);
  if (std::holds_alternative<ResolveUseOurs>(resolution))
    return ops::checkout_conflict_side(ctx, rel, "--ours");
  if (std::holds_alternative<ResolveUseTheirs>(resolution))
    return ops::checkout_conflict_side(ctx, rel, "--theirs");
  return Ok{};  // stage the working-tree file as it is
}

}  // namespace

namespace ops {

// Replaces the file by writing a temporary one and renaming it over the target, so a reader sees
// the old or the new content and not a half-written mix.
Result<void> write_resolved_file(const fs::path& worktree, std::string_view rel_path,
                                 std::string_view content) {
  VNT_TRY(fs::path target, confined_conflict_path(worktree, rel_path));
  // Recorded before the rename discards the old file. It stays empty for a missing path or a link,
  // and the new file then keeps the mode that open gave it, 0666 less the umask.
  std::optional<mode_t> permissions;
  auto inspected = detail::inspect_entry(target);
  if (const auto* info = std::get_if<detail::EntryInfo>(&inspected);
      info && info->kind == detail::EntryKind::Regular)
    permissions = info->mode & 07777;
  VNT_TRY_VOID(remove_link_at(target));

  // Placed in the target's own directory because rename cannot move a file across file systems.
  const fs::path temp = target.parent_path() / (".vantorel-conflict-" + new_uuid() + ".tmp");
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return os_failure("Cannot create the temporary resolved file: ", errno);
  // The error number is passed by value and so is read before close and unlink run, either of
  // which could overwrite errno.
  auto fail = [&](std::string_view what, int error) {
    ::close(fd);
    ::unlink(temp.c_str());
    return os_failure(what, error);
  };
  // The data is flushed before the rename; otherwise a crash could leave the final name pointing
  // at content that had not reached the disk.
  if (!write_all(fd, content) || ::fsync(fd) != 0)
    return fail("Cannot write the resolved file: ", errno);
  // fchmod is not subject to the umask, so a script with mode 0755 gets its executable bits back
  // exactly.
  if (permissions && ::fchmod(fd, *permissions) != 0)
    return fail("Cannot preserve the resolved file permissions: ", errno);
  if (::rename(temp.c_str(), target.c_str()) != 0)
    return fail("Cannot replace the conflicted file atomically: ", errno);
  ::close(fd);
  // Make the rename itself durable; the file is already in place if this fails.
  int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return Ok{};
}

// Deleting a path that is already gone succeeds, so a file removed by hand can still be resolved
// as deleted.
Result<void> delete_conflicted_file(const fs::path& worktree, std::string_view rel_path) {
  VNT_TRY(fs::path target, confined_conflict_path(worktree, rel_path));
  auto inspected = detail::inspect_entry(target);
  if (const int* error = std::get_if<int>(&inspected))
    return os_failure("Cannot inspect the conflicted file before deleting it: ", *error);
  const detail::EntryInfo info = std::get<detail::EntryInfo>(inspected);
  if (info.kind == detail::EntryKind::Missing) return Ok{};
  if (info.kind == detail::EntryKind::Directory)
    return invalid_request_error("the conflicted path is not a file that can be deleted");
  // unlink acts on the entry itself, so a symbolic link is removed and its destination stays.
  if (::unlink(target.c_str()) != 0) return os_failure("Cannot delete the conflicted file: ", errno);
  return Ok{};
}

Result<void> checkout_conflict_side(const GitContext& ctx, std::string_view rel_path,
                                    std::string_view side_option) {
  VNT_TRY(fs::path target, confined_conflict_path(ctx.working_dir, rel_path));
  VNT_TRY_VOID(remove_link_at(target));
  RunOptions options;
  // Makes Git take the path as plain text: "a[1].txt" names that one file and is not a pattern
  // that would also match "a1.txt".
  options.literal_pathspecs = true;
  VNT_TRY(GitOutput out, run_git(ctx, {"checkout", std::string(side_option), "--",
                                       std::string(rel_path)},
                                 options));
  (void)out;
  return Ok{};
}

// The order matters: the stages and the working-tree file are read and compared with the token
// first, then the change is made, staged, and checked against a fresh status. A failure after the
// change returns an error without undoing it.
Result<ConflictResolutionResult> resolve_conflict(const GitContext& ctx,
                                                  const ConflictResolutionRequest& request) {
  VNT_TRY(std::string rel, normalize_repo_relative_path(request.path));
  VNT_TRY(ConflictStages stages, read_conflict_stages(ctx, rel));
  VNT_TRY(ConflictSide worktree, inspect_conflict_file(ctx, rel));
  // The token has to be built as conflict_file builds it, including the "missing" fallback, or an
  // unchanged conflict would be reported as changed.
  if (conflict_state_token(stages, worktree.oid.value_or("missing")) !=
      request.expected_state_token)
    return conflict_changed_error();

  VNT_TRY_VOID(apply_resolution(ctx, rel, request.resolution));
  VNT_TRY_VOID(stage_paths(ctx, {rel}));
  VNT_TRY(RepositoryStatus status, capture_status(ctx));

  ConflictResolutionResult result;
  // A successful staging run is not taken as proof. If the path is still listed as conflicted the
  // result is dropped for an error; the other conflicted paths are collected for the caller.
  for (const StatusEntry& entry : status.conflicted) {
    if (entry.path == rel)
      return git_operation_error(
          kLabel,
          "Git did not remove this path's unmerged index entries. The worktree may have "
          "changed, but the path was not reported as resolved; inspect it and retry only "
          "after reviewing the current state.");
    result.remaining_conflicts.push_back(entry.path);
  }
  // Moved after the loop, which still compares entries with rel.
  result.path = std::move(rel);
  result.staged = true;
  return result;
}

}  // namespace ops
}  // namespace vnt::git
