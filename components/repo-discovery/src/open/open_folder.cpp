#include "vantorel/repo-discovery/open.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <system_error>

#include "open/posix_files.h"
#include "open/system_folders.h"
#include "vantorel/base/text.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/git-domain/area_errors.h"
#include "vantorel/git-domain/git_errors.h"
#include "vantorel/git-domain/time.h"
#include "vantorel/git-native-adapter/config.h"
#include "vantorel/git-native-adapter/probe.h"

namespace vnt::discovery::open {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kNotAFolder = "it is not a folder";

std::string path_text(const fs::path& path) { return git::lossy_utf8_string(path.native()); }

// True when the home folder, as the environment names it, is `canonical`. An unset or
// unresolvable HOME cannot be compared and so refuses nothing.
bool is_home_folder(const fs::path& canonical) {
  const char* home = std::getenv("HOME");
  if (!home || !text::is_valid_utf8(home)) return false;
  int error = 0;
  const fs::path canonical_home = canonical_path(home, error);
  return error == 0 && canonical_home == canonical;
}

// Whether the configuration value `key` reads exactly `expected` once trimmed; a missing key
// (exit code 1) reads as not. A run that failed otherwise is an error, not an answer.
Result<bool> config_equals(const git::GitContext& ctx, const char* key, std::string_view expected) {
  VNT_TRY(std::optional<std::string> value, git::read_config_value(ctx, key));
  return value == expected;
}

// Only Git's own answer says that there is no repository; any other failure (a time-out, a
// configuration Git cannot read) is reported as itself.
bool is_not_a_repository_answer(const VntError& error) {
  return error.code == "VNT-GIT-RUNTIME-0003" &&
         error.what_happened.find("not a git repository") != std::string::npos;
}

// True when `inner` is `outer` or lies below it, both canonical.
bool is_within(const fs::path& inner, const fs::path& outer) {
  return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first ==
         outer.end();
}

// A repository whose core.worktree puts its files somewhere the opened folder is not in:
// catalogued as that other folder, every later Git run there would find no repository.
VntError work_tree_elsewhere_error(std::string_view folder, std::string_view work_tree) {
  return VntError::from_texts(
      "VNT-REPO-DISCOVERY-0004", "This folder cannot be added as a repository.",
      "\"" + std::string(folder) + "\" was rejected: its Git configuration (core.worktree) "
          "puts the working tree outside it, in \"" + std::string(work_tree) + "\".",
      "Nothing on disk was touched.",
      "Remove core.worktree from the repository's configuration, or keep the repository in "
      "its working tree, then add it again.");
}

std::string display_name_of(const fs::path& workdir) {
  const fs::path name = workdir.filename();
  return name.empty() ? std::string("repository") : path_text(name);
}

}  // namespace

Result<OpenedRepository> open_repository_folder(const fs::path& git_program,
                                                const fs::path& folder) {
  const std::string display = path_text(folder);
  // The system would read the path only up to its first NUL and open another folder.
  if (folder.native().find('\0') != std::string::npos) {
    std::string shown;
    for (char c : display) shown += c == '\0' ? std::string("\xEF\xBF\xBD") : std::string(1, c);
    return folder_refused_error(shown, kNotAFolder);
  }

  if (const int error = directory_status(folder); error != 0) {
    if (is_permission_error(error)) return folder_access_refused_error(display);
    return folder_refused_error(display, kNotAFolder);
  }

  int error = 0;
  const fs::path canonical = canonical_path(folder, error);
  if (error != 0) {
    if (is_permission_error(error)) return folder_access_refused_error(display);
    return folder_refused_error(display,
                                "cannot resolve it: " + std::generic_category().message(error));
  }
  const std::string canonical_text = path_text(canonical);

  if (is_system_folder(canonical_text))
    return folder_refused_error(canonical_text, "system and root folders cannot be repositories");
  if (is_home_folder(canonical))
    return folder_refused_error(
        canonical_text, "your home folder itself cannot be a repository; pick a project folder");

  const git::GitContext ctx{git_program, canonical};
  auto layout = git::probe_repository_layout(ctx);
  if (!layout) {
    if (is_permission_error(listing_status(canonical))) return folder_access_refused_error(display);
    if (is_not_a_repository_answer(layout.error())) return not_a_repository_error(canonical_text);
    return std::move(layout).error();
  }

  if (layout->top_level && !is_within(canonical, *layout->top_level))
    return work_tree_elsewhere_error(canonical_text, path_text(*layout->top_level));

  OpenedRepository opened;
  opened.git_dir = layout->git_dir;
  opened.workdir = layout->top_level.value_or(canonical);
  // The path's bytes: two folders whose names differ only in invalid UTF-8 stay apart.
  opened.canonical_hash = crypto::sha256_hex(layout->git_dir.native()).substr(0, 16);

  Repository& repo = opened.repository;
  repo.type = layout->is_bare                         ? RepositoryType::Bare
              : layout->git_dir == layout->common_dir ? RepositoryType::Standard
                                                      : RepositoryType::WorktreeLink;
  VNT_TRY(bool sha256, config_equals(ctx, "extensions.objectformat", "sha256"));
  repo.object_format = sha256 ? ObjectFormat::Sha256 : ObjectFormat::Sha1;
  VNT_TRY(bool reftable, config_equals(ctx, "extensions.refstorage", "reftable"));
  repo.ref_format = reftable ? RefFormat::Reftable : RefFormat::Files;
  repo.remotes = read_remotes(ctx);
  repo.display_name = display_name_of(opened.workdir);
  repo.path_alias = path_text(opened.workdir);
  repo.id = crypto::uuid_v4();
  repo.default_backend = GitBackend::Native;
  repo.workspace_id = "default";
  repo.monitoring_enabled = !layout->is_bare;
  repo.last_activity_at = now_utc_text();
  return opened;
}

}  // namespace vnt::discovery::open
