#include "vantorel/flight-recorder/state_snapshot.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "vantorel/base/text.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/git-native-adapter/probe.h"
#include "vantorel/git-native-adapter/status.h"

namespace vnt::flight {
namespace {

// The trimmed output of a query that answered with exit code 0; none otherwise.
std::optional<std::string> answer_of(const Result<git::GitOutput>& run) {
  if (!run || run->exit_code != 0) return std::nullopt;
  const std::string decoded = git::lossy_utf8_string(run->stdout_bytes);
  return std::string(text::trim_unicode_whitespace(decoded));
}

std::map<std::string, std::string> read_refs(const git::GitContext& ctx) {
  std::map<std::string, std::string> refs;
  auto run = git::run_git_checked(ctx, {"for-each-ref", "--format=%(refname)%00%(objectname)"});
  if (!run) return refs;
  const std::string decoded = git::lossy_utf8_string(run->stdout_bytes);
  for (std::string_view line : text::split_lines(decoded)) {
    const std::size_t nul = line.find('\0');
    if (nul == std::string_view::npos) continue;
    refs.insert_or_assign(std::string(line.substr(0, nul)), std::string(line.substr(nul + 1)));
  }
  return refs;
}

std::vector<std::string> read_stash(const git::GitContext& ctx) {
  std::vector<std::string> stash;
  // Whatever its exit code: a listing cut short by a broken entry still names the others.
  auto run = git::run_git_unchecked(ctx, {"stash", "list", "--format=%H"});
  if (!run) return stash;
  const std::string decoded = git::lossy_utf8_string(run->stdout_bytes);
  for (std::string_view line : text::split_lines(decoded)) {
    const std::string_view trimmed = text::trim_unicode_whitespace(line);
    if (!trimmed.empty()) stash.emplace_back(trimmed);
  }
  return stash;
}

std::vector<std::string> read_worktrees(const git::GitContext& ctx) {
  std::vector<std::string> worktrees;
  auto run = git::run_git_checked(ctx, {"worktree", "list", "--porcelain", "-z"});
  if (!run) return worktrees;
  constexpr std::string_view kItem = "worktree ";
  const std::string decoded = git::lossy_utf8_string(run->stdout_bytes);
  std::string_view rest = decoded;
  while (!rest.empty()) {
    const std::size_t nul = rest.find('\0');
    const std::string_view item = rest.substr(0, nul);
    if (item.starts_with(kItem)) worktrees.emplace_back(item.substr(kItem.size()));
    if (nul == std::string_view::npos) break;
    rest.remove_prefix(nul + 1);
  }
  return worktrees;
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
  snapshot.head_oid = answer_of(git::run_git_unchecked(ctx, {"rev-parse", "--verify", "--quiet", "HEAD"}));
  snapshot.head_ref = answer_of(git::run_git_unchecked(ctx, {"symbolic-ref", "--quiet", "HEAD"}));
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
