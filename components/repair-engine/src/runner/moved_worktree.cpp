// The folder a user names as a moved worktree's new place, judged from the files alone (no
// Git runs there): it is that worktree only when it already holds the worktree's own .git
// file pointing back at one of this repository's registrations, whose recorded folder is
// gone. Git's repair then rewrites that registration and nothing in the folder.
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "evidence/collector.h"
#include "step_context.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"

namespace vnt::repair_engine::runner {
namespace {

namespace fs = std::filesystem;

// What a .git file or a registration's "gitdir" names, relative to `base` unless absolute.
std::optional<fs::path> named_path(const fs::path& file, std::string_view prefix, const fs::path& base) {
  const std::optional<std::string> bytes = evidence::read_bytes(file);
  if (!bytes) return std::nullopt;
  const std::vector<std::string> lines = evidence::text_lines(*bytes);
  if (lines.empty() || !lines.front().starts_with(prefix)) return std::nullopt;
  const std::string named = evidence::trimmed(std::string_view(lines.front()).substr(prefix.size()));
  if (named.empty()) return std::nullopt;
  const fs::path path(named);
  return path.is_absolute() ? path : base / path;
}

}  // namespace

Result<MovedWorktree> moved_worktree_at(const git::GitContext& ctx, const fs::path& folder) {
  const auto refused = [&](const std::string& why) {
    return git_operation_error("repair", "Recipe precondition is not satisfied: " + std::string(kNewLocationHoldsGitFile) +
                                             " (" + why + "). Choose the folder the worktree was moved to.");
  };
  if (!folder.is_absolute()) return refused("\"" + folder.string() + "\" is not an absolute path");
  std::error_code ec;
  const fs::path place = fs::canonical(folder, ec);
  if (ec || !fs::is_directory(place, ec)) return refused("\"" + folder.string() + "\" is not a folder");
  // A file, not a link and not a folder: a repository's own .git folder is never a worktree.
  struct stat info {};
  if (::lstat((place / ".git").c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return refused("\"" + place.string() + "\" holds no .git file of a linked worktree");
  const std::optional<fs::path> named = named_path(place / ".git", "gitdir:", place);
  if (!named) return refused("the .git file of \"" + place.string() + "\" names no Git folder");

  VNT_TRY(const fs::path common_dir, orchestrator::restore::common_git_dir(ctx));
  const fs::path registrations = fs::canonical(common_dir / "worktrees", ec);
  if (ec) return refused("this repository has no worktree registrations");
  const fs::path registration = fs::canonical(*named, ec);
  if (ec || registration.parent_path() != registrations)
    return refused("the .git file of \"" + place.string() + "\" points at no worktree of this repository");

  const std::string name = registration.filename().string();
  const std::optional<fs::path> recorded = named_path(registration / "gitdir", "", registration);
  if (!recorded) return refused("the registration " + name + " records no folder");
  if (::lstat(recorded->c_str(), &info) == 0) {
    const fs::path now = fs::weakly_canonical(*recorded, ec);
    if (!ec && now == place / ".git") return refused("the worktree " + name + " is registered there already");
    return refused("the registration " + name + " still names a folder that exists");
  }
  if (errno != ENOENT) return refused("the folder the registration " + name + " records cannot be looked at");
  return MovedWorktree{name, place, common_dir};
}

}  // namespace vnt::repair_engine::runner
