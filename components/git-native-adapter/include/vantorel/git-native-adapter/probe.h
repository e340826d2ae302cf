// Probes run before a Git program or a folder is trusted: the Git version and where a
// folder's repository keeps its Git directories.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/context.h"

namespace vnt::git {

struct RepositoryLayout {
  std::filesystem::path git_dir;     // absolute
  std::filesystem::path common_dir;  // equal to git_dir except in a linked worktree
  std::optional<std::filesystem::path> top_level;  // absent when bare
  bool is_bare = false;
};

// The version word of "git version …" output (for example "2.43.0.windows.1"); absent when
// the text does not have that form or the word does not start with a digit.
std::optional<std::string> parse_git_version(std::string_view output);

// Runs `git --version` in the temporary folder. An unparsable answer is VNT-GIT-RUNTIME-0002;
// a failed run gives the runner's error.
Result<std::string> detect_git_version(const std::filesystem::path& git_executable);
Result<std::string> detect_context_git_version(const GitContext& ctx);

// Asks Git about ctx.working_dir. Paths are canonical where the system can resolve them.
// Outside any repository this is VNT-GIT-RUNTIME-0003 (Git exits 128).
Result<RepositoryLayout> probe_repository_layout(const GitContext& ctx);

// The top-level folder of the working tree (`rev-parse --show-toplevel`) as lossy UTF-8,
// trimmed; no canonical resolution. Any non-zero exit, a bare repository's included, is an
// error.
Result<std::string> show_toplevel(const GitContext& ctx);

// The absolute Git directory exactly as Git prints it, trimmed; no canonical resolution.
Result<std::filesystem::path> resolve_git_dir(const GitContext& ctx);

// Whether a run was refused because the repository's own configuration could not be read (a
// file Git would wait on, a value Git refuses): no Git run of the repository can go ahead
// until that is mended. Such an error carries the details {"kind":"configuration-unreadable"}.
bool is_configuration_refusal(const VntError& error);

namespace ops {

// What `git --version` prints, as lossy UTF-8, trimmed (such as "git version 2.39.5"). Any
// non-zero exit is an error.
Result<std::string> version_text(const GitContext& ctx);

// Whether the repository is bare (`rev-parse --is-bare-repository` answers "true"). Any
// non-zero exit is an error.
Result<bool> is_bare_repository(const GitContext& ctx);

// The common Git directory as `rev-parse --git-common-dir` prints it, lossy UTF-8, trimmed:
// relative to the working folder unless absolute. Any non-zero exit is an error.
Result<std::string> git_common_dir_text(const GitContext& ctx);

// Where the Git directory keeps `name` (`rev-parse --git-path <name>`), lossy UTF-8,
// trimmed: relative to the working folder unless absolute. A name that is empty or begins
// with "-" is refused (VNT-OPERATION-0002) before Git runs; any non-zero exit is an error.
Result<std::string> git_path(const GitContext& ctx, std::string_view name);

}  // namespace ops

}  // namespace vnt::git
