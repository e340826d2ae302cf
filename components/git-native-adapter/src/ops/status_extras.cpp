#include <charconv>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ops/worktree_counts.h"
#include "status_support.h"
#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/probe.h"
#include "vantorel/git-native-adapter/stashes.h"
#include "vantorel/git-native-adapter/status.h"
#include "vantorel/git-native-adapter/submodules.h"
#include "vantorel/git-native-adapter/worktrees.h"

namespace vnt::git::ops {
namespace {

namespace fs = std::filesystem;
using status_support::is_marker_file;

// The answer of a fact query; nothing when Git could not be run at all.
std::optional<GitOutput> query(const GitContext& ctx, std::vector<std::string> args) {
  RunOptions options;
  options.allow_nonzero_exit = true;
  auto out = run_git(ctx, args, options);
  if (!out) return std::nullopt;
  return std::move(*out);
}

std::string trimmed_text(const GitOutput& out) {
  return std::string(text::trim_unicode_whitespace(text::lossy_utf8(out.stdout_bytes)));
}

// Git's own reading of a boolean configuration value ("yes", "on" and non-zero numbers are
// true as well).
bool config_true(std::string_view value) {
  const std::string lower = text::ascii_lowercase(value);
  if (lower == "true" || lower == "yes" || lower == "on") return true;
  long long number = 0;
  auto [end, ec] = std::from_chars(lower.data(), lower.data() + lower.size(), number);
  return ec == std::errc() && end == lower.data() + lower.size() && number != 0;
}

bool read_is_shallow(const GitContext& ctx, const fs::path& git_dir) {
  if (auto out = query(ctx, {"rev-parse", "--is-shallow-repository"})) {
    return trimmed_text(*out) == "true";
  }
  return is_marker_file(git_dir / "shallow");
}

fs::path canonical_or_same(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  return ec ? path : canonical;
}

struct Layout {
  RepositoryLayout paths;
  bool is_shallow = false;
};

// The Git directories, the top level and the shallow flag from one Git run; where that run
// cannot answer, the Git directory alone and the shallow query with its marker fallback.
Result<Layout> read_layout(const GitContext& ctx) {
  Layout layout;
  if (auto out = query(ctx, {"rev-parse", "--absolute-git-dir", "--git-common-dir",
                             "--show-toplevel", "--is-shallow-repository"});
      out && out->exit_code == 0) {
    std::vector<std::string> lines;
    const std::string text = text::lossy_utf8(out->stdout_bytes);
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      lines.emplace_back(text.substr(pos, end - pos));
      pos = end + 1;
    }
    if (lines.size() == 4 && fs::path(lines[0]).is_absolute()) {
      fs::path common(lines[1]);
      if (common.is_relative()) common = ctx.working_dir / common;
      layout.paths.git_dir = canonical_or_same(lines[0]);
      layout.paths.common_dir = canonical_or_same(common);
      layout.paths.top_level = canonical_or_same(lines[2]);
      layout.is_shallow = lines[3] == "true";
      return layout;
    }
  }
  // The common directory and the top level stay unknown, so every listing runs.
  VNT_TRY(layout.paths.git_dir, resolve_git_dir(ctx));
  layout.is_shallow = read_is_shallow(ctx, layout.paths.git_dir);
  return layout;
}

bool may_exist(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// Without a stash ref, loose, packed or in a reftable, the stash list is known to be empty.
bool may_have_stashes(const fs::path& common_dir) {
  if (common_dir.empty()) return true;
  if (may_exist(common_dir / "refs" / "stash") ||
      may_exist(common_dir / "logs" / "refs" / "stash") || may_exist(common_dir / "reftable")) {
    return true;
  }
  const fs::path packed = common_dir / "packed-refs";
  if (!may_exist(packed)) return false;
  std::ifstream in(packed, std::ios::binary);
  if (!in) return true;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return in.bad() || text.find(" refs/stash\n") != std::string::npos;
}

// Git reads submodules from ".gitmodules" in the worktree, else from the index or HEAD; with
// no such file anywhere (absent, and not a staged or unstaged deletion) there are none.
bool may_have_submodules(const Layout& layout, const RepositoryStatus& status) {
  if (!layout.paths.top_level || may_exist(*layout.paths.top_level / ".gitmodules")) return true;
  for (const auto* list : {&status.staged, &status.unstaged, &status.conflicted}) {
    for (const StatusEntry& entry : *list) {
      if (entry.path == ".gitmodules") return true;
    }
  }
  return false;
}

// Starts `fn` on a thread of its own, or runs it when it is waited for where no thread can
// be had.
template <class Fn>
auto side_by_side(Fn&& fn) {
  return std::async(std::launch::async | std::launch::deferred, std::forward<Fn>(fn));
}

bool read_is_partial_clone(const GitContext& ctx) {
  if (auto out = query(ctx, {"config", "--get", "extensions.partialClone"});
      out && out->exit_code == 0) {
    return true;
  }
  auto promisor = query(ctx, {"config", "--get", "remote.origin.promisor"});
  return promisor && promisor->exit_code == 0 && config_true(trimmed_text(*promisor));
}

// core.sparseCheckout decides whenever it is set: `git sparse-checkout disable` turns it off
// but leaves the patterns file behind.
bool read_sparse_checkout(const GitContext& ctx, const fs::path& git_dir) {
  if (auto out = query(ctx, {"config", "--get", "core.sparseCheckout"});
      out && out->exit_code == 0) {
    return config_true(trimmed_text(*out));
  }
  return is_marker_file(git_dir / "info" / "sparse-checkout");
}

}  // namespace

Result<void> sparse_shallow_info(const GitContext& ctx, RepositoryStatus& status) {
  VNT_TRY(Layout layout, read_layout(ctx));
  const fs::path& git_dir = layout.paths.git_dir;
  // The listings and queries do not depend on each other: their Git children run side by
  // side, and a listing known to be empty is not run at all.
  const RepositoryStatus& captured = status;
  auto stashes = side_by_side([&]() -> Result<std::vector<StashEntry>> {
    if (!may_have_stashes(layout.paths.common_dir)) return std::vector<StashEntry>();
    return list_stashes(ctx);
  });
  auto submodules = side_by_side([&]() -> Result<std::vector<SubmoduleInfo>> {
    if (!may_have_submodules(layout, captured)) return std::vector<SubmoduleInfo>();
    return list_submodules(ctx);
  });
  auto partial_clone = side_by_side([&] { return read_is_partial_clone(ctx); });
  auto sparse = side_by_side([&] { return read_sparse_checkout(ctx, git_dir); });
  // The worktree whose status was just captured is counted from it.
  const RepositoryLayout* known = layout.paths.top_level ? &layout.paths : nullptr;
  auto worktrees = detail::list_worktrees_counting(ctx, {known, &captured});
  auto stash_list = stashes.get();
  auto submodule_list = submodules.get();
  const bool is_partial_clone = partial_clone.get();
  const bool sparse_checkout = sparse.get();

  VNT_TRY(status.stashes, std::move(stash_list));
  VNT_TRY(status.worktrees, std::move(worktrees));
  VNT_TRY(status.submodules, std::move(submodule_list));
  status.in_progress = build_operation_in_progress(detect_operation_marker(git_dir),
                                                   status.conflicted);
  status.is_shallow = layout.is_shallow;
  status.is_partial_clone = is_partial_clone;
  status.sparse_checkout = sparse_checkout;
  return Ok{};
}

}  // namespace vnt::git::ops
