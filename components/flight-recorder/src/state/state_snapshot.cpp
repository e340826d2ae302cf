#include "vantorel/flight-recorder/state_snapshot.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "vantorel/crypto/crypto.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::flight {
namespace {

// Each read below degrades to its fallback when Git cannot give it: the snapshot is a picture
// for comparison, and only an unresolvable Git directory fails it.
std::map<std::string, std::string> read_refs(const git::GitContext& ctx) {
  std::map<std::string, std::string> refs;
  auto listed = git::ops::list_ref_targets(ctx);
  if (!listed) return refs;
  for (git::RefTarget& ref : *listed)
    refs.insert_or_assign(std::move(ref.name), std::move(ref.object_id));
  return refs;
}

std::vector<std::string> read_stash(const git::GitContext& ctx) {
  // A listing cut short by a broken entry still names the others.
  auto listed = git::ops::list_stash_ids(ctx);
  if (!listed) return {};
  return std::move(listed->ids);
}

std::vector<std::string> read_worktrees(const git::GitContext& ctx) {
  return git::ops::list_worktree_paths(ctx).value_or(std::vector<std::string>());
}

std::vector<std::string> read_markers(const std::filesystem::path& git_dir) {
  constexpr std::array<std::string_view, 3> kFiles = {"MERGE_HEAD", "CHERRY_PICK_HEAD",
                                                      "REVERT_HEAD"};
  constexpr std::array<std::string_view, 2> kFolders = {"rebase-merge", "rebase-apply"};
  std::vector<std::string> markers;
  std::error_code ec;
  for (std::string_view name : kFiles)
    if (std::filesystem::is_regular_file(git_dir / name, ec)) markers.emplace_back(name);
  for (std::string_view name : kFolders)
    if (std::filesystem::is_directory(git_dir / name, ec)) markers.emplace_back(name);
  std::sort(markers.begin(), markers.end());
  return markers;
}

void append_joined(std::string& out, std::string_view label,
                   const std::vector<std::string>& items) {
  out += label;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += items[i];
  }
  out += '\n';
}

}  // namespace

Result<RepositoryStateSnapshot> RepositoryStateSnapshot::capture(const git::GitContext& ctx) {
  RepositoryStateSnapshot snapshot;
  snapshot.head_oid = git::ops::resolve_head(ctx).value_or(std::nullopt);
  snapshot.head_ref = git::ops::head_symbolic_ref(ctx).value_or(std::nullopt);
  snapshot.refs = read_refs(ctx);

  VNT_TRY(const std::filesystem::path git_dir, git::resolve_git_dir(ctx));

  auto index = crypto::sha256_file_hex(git_dir / "index");
  snapshot.index = index ? *index : "none";
  auto status = git::ops::status_porcelain_v2(ctx, false);
  snapshot.status = status ? crypto::sha256_hex(status->stdout_bytes) : "unknown";
  snapshot.stash = read_stash(ctx);
  snapshot.worktrees = read_worktrees(ctx);
  snapshot.markers = read_markers(git_dir);
  return snapshot;
}

std::string RepositoryStateSnapshot::canonical_text() const {
  std::string out = "v1\n";
  out += head_oid.value_or("none");
  out += '\n';
  out += head_ref.value_or("detached");
  out += '\n';
  for (const auto& [name, oid] : refs) {
    out += name;
    out += '=';
    out += oid;
    out += '\n';
  }
  out += "index=" + index + '\n';
  out += "status=" + status + '\n';
  append_joined(out, "stash=", stash);
  append_joined(out, "worktrees=", worktrees);
  append_joined(out, "markers=", markers);
  return out;
}

std::string RepositoryStateSnapshot::state_hash() const {
  return crypto::sha256_hex(canonical_text());
}

}  // namespace vnt::flight
