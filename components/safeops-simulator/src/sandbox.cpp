// The sandbox worktree: made for one rehearsal command and removed without touching any
// other worktree's registration.
#include <fstream>
#include <iterator>
#include <system_error>

#include "runs.h"
#include "vantorel/base/text.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/safeops-simulator/safeops-simulator.h"

namespace vnt::safeops_simulator {
namespace {

namespace fs = std::filesystem;

std::string read_trimmed(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return std::string(text::trim_unicode_whitespace(git::lossy_utf8_string(bytes)));
}

// When Git cannot remove it, the sandbox's own admin folder goes by hand: the one entry of
// "<common dir>/worktrees" whose "gitdir" file names the sandbox's ".git".
void drop_registration_by_hand(const SandboxWorktree& sandbox, const git::GitContext& repository) {
  auto layout = git::probe_repository_layout(safe_context(repository));
  if (!layout) return;
  const fs::path admin_root = layout->common_dir / "worktrees";
  const std::string wanted = path_text(sandbox.path / ".git");
  std::error_code ec;
  for (fs::directory_iterator it(admin_root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string named = read_trimmed(it->path() / "gitdir");
    if (named.empty() || !orchestrator::gitops::same_path(named, wanted)) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
    return;
  }
}

}  // namespace

Result<SandboxWorktree> create_sandbox_worktree(const git::GitContext& repository,
                                                const fs::path& scratch_dir,
                                                bool keep_for_debug) {
  std::error_code ec;
  fs::create_directories(scratch_dir, ec);
  if (ec) return store_error("cannot create sandbox root: " + ec.message());
  SandboxWorktree sandbox;
  sandbox.path = scratch_dir / ("sandbox-" + crypto::uuid_v4());
  sandbox.keep_for_debug = keep_for_debug;
  VNT_TRY_VOID(git::ops::run_sandboxed(
      repository, {"worktree", "add", "--detach", path_text(sandbox.path), "HEAD"},
      git::checked_sandbox_run()));
  sandbox.git = safe_context(repository);
  sandbox.git.working_dir = sandbox.path;
  return sandbox;
}

void remove_sandbox_worktree(const SandboxWorktree& sandbox, const git::GitContext& repository) {
  if (sandbox.keep_for_debug) return;
  auto removed = git::ops::run_sandboxed(
      repository, {"worktree", "remove", "--force", path_text(sandbox.path)},
      git::checked_sandbox_run());
  if (!removed) drop_registration_by_hand(sandbox, repository);
  std::error_code ignored;
  fs::remove_all(sandbox.path, ignored);
}

void SandboxGuard::release() {
  if (released_) return;
  released_ = true;
  remove_sandbox_worktree(sandbox_, repository_);
}

std::vector<std::string> parse_conflicted_paths(std::string_view porcelain_v2) {
  std::vector<std::string> paths;
  for (git::StatusEntry& entry : git::parse_porcelain_v2_status(porcelain_v2).conflicted)
    if (!entry.path.empty()) paths.push_back(std::move(entry.path));
  return paths;
}

Result<std::vector<std::string>> conflicted_paths(const git::GitContext& ctx) {
  VNT_TRY(const git::GitOutput status,
          git::ops::run_sandboxed(ctx, {"status", "--porcelain=v2", "-z"},
                                  git::checked_sandbox_run()));
  return parse_conflicted_paths(status.stdout_bytes);
}

}  // namespace vnt::safeops_simulator
