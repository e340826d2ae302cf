// The stale-protection token of one path's staged or unstaged diff.
#include "vantorel/git-native-adapter/state_token.h"

#include "ops/status/state_token_fs.h"
#include "vantorel/base/text.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/git-domain/git-domain.h"
#include "cli/cli.h"
#include "vantorel/git-native-adapter/paths.h"
#include "vantorel/git-native-adapter/status.h"

namespace vnt::git::ops {
namespace {

constexpr std::string_view kLabel = "diff";

Result<std::string> head_field(const GitContext& ctx) {
  RunOptions options;
  options.allow_nonzero_exit = true;
  VNT_TRY(GitOutput out, run_git(ctx, {"rev-parse", "--verify", "HEAD"}, options));
  if (out.exit_code != 0) return std::string("unborn");
  std::string id(text::trim_unicode_whitespace(lossy_utf8_string(out.stdout_bytes)));
  if (!is_full_object_id(id))
    return git_operation_error(kLabel, "Git did not return a full HEAD object id.");
  return id;
}

Result<std::string> worktree_state(const GitContext& ctx, std::string_view rel_path) {
  VNT_TRY(std::filesystem::path target, confined_worktree_path(ctx, rel_path, kLabel));
  auto inspected = detail::inspect_entry(target);
  if (const int* error = std::get_if<int>(&inspected))
    return git_operation_error(
        kLabel, "Cannot inspect the working-tree file for stale-selection protection: " +
                    detail::os_error_text(*error));
  const detail::EntryInfo info = std::get<detail::EntryInfo>(inspected);
  switch (info.kind) {
    case detail::EntryKind::Missing: return std::string("missing");
    case detail::EntryKind::Link: {
      auto link = detail::read_link_target(target);
      if (const int* error = std::get_if<int>(&link))
        return git_operation_error(kLabel, "Cannot inspect the working-tree symbolic link: " +
                                               detail::os_error_text(*error));
      return symlink_state_text(std::get<std::string>(link));
    }
    // Sockets, FIFOs and devices are no file content either; hashing a FIFO would block.
    case detail::EntryKind::Directory:
    case detail::EntryKind::Other: return std::string("non-file");
    case detail::EntryKind::Regular: break;
  }
  // Hashed here from a descriptor: the entry may have turned into a FIFO since the check.
  VNT_TRY(std::optional<std::string> id, detail::hash_worktree_blob(ctx, target, kLabel));
  if (!id) return std::string("non-file");
  return "file:" + *id;
}

// Whether a `ls-files -s -z` listing holds an entry of a stage other than 0. Each entry is
// "{mode} {id} {stage}\t{path}" and ends in NUL; the buffer may end inside one.
class UnmergedScan {
 public:
  void feed(std::string_view bytes) {
    for (char c : bytes) {
      if (c == '\0') {
        in_path_ = false;
        last_ = ' ';
        continue;
      }
      if (in_path_) continue;
      if (c == '\t') {
        if (last_ != '0') unmerged_ = true;
        in_path_ = true;
      }
      last_ = c;
    }
  }
  bool unmerged() const { return unmerged_; }

 private:
  bool in_path_ = false;
  char last_ = ' ';
  bool unmerged_ = false;
};

// The index part of a token. Git writes no tree from an index with unmerged entries, so while
// a merge is in conflict the part is the digest of the index's entries as Git lists them
// (mode, object id, stage and path of each), which changes whenever the index does.
Result<std::string> index_field(const GitContext& ctx) {
  auto tree = write_index_snapshot_tree(ctx);
  if (tree) return tree;
  crypto::Sha256 digest;
  UnmergedScan scan;
  RunOptions options;
  options.env = {{"GIT_OPTIONAL_LOCKS", "0"}};
  options.buffered_output = true;
  options.on_stdout = [&](std::string_view bytes) {
    digest.update(bytes);
    scan.feed(bytes);
  };
  VNT_TRY(GitOutput listed, run_git(ctx, {"ls-files", "-s", "-z"}, options));
  (void)listed;
  if (!scan.unmerged()) return tree;  // the tree failed for another reason: that is the error
  return "unmerged-" + digest.finish_hex();
}

}  // namespace

Result<std::string> worktree_state_token(const GitContext& ctx, std::string_view rel_path,
                                         bool staged) {
  VNT_TRY(std::string head, head_field(ctx));
  VNT_TRY(std::string tree, index_field(ctx));
  if (staged) return "v1:staged:" + head + ":" + tree;
  VNT_TRY(std::string state, worktree_state(ctx, rel_path));
  return "v1:unstaged:" + head + ":" + tree + ":" + state;
}

}  // namespace vnt::git::ops
