#include <charconv>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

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
  VNT_TRY(status.stashes, list_stashes(ctx));
  VNT_TRY(status.worktrees, list_worktrees_with_changes(ctx));
  VNT_TRY(status.submodules, list_submodules(ctx));
  VNT_TRY(fs::path git_dir, resolve_git_dir(ctx));
  status.in_progress = build_operation_in_progress(detect_operation_marker(git_dir),
                                                   status.conflicted);
  status.is_shallow = read_is_shallow(ctx, git_dir);
  status.is_partial_clone = read_is_partial_clone(ctx);
  status.sparse_checkout = read_sparse_checkout(ctx, git_dir);
  return Ok{};
}

}  // namespace vnt::git::ops
