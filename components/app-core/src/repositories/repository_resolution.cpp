/*
 * Turns a repository id into what a Git run needs: its catalogue row, the Git executable and a
 * context carrying the Safe Mode flag. resolve_repository chains these steps, and a missing row or
 * Git path ends it with that step's error. An unreadable flag does not: it is logged and taken as
 * true.
 */
#include "vantorel/app-core/app-core.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/log/log.h"
#include "vantorel/repair-engine/repair-engine.h"
#include "vantorel/repo-discovery/repo-discovery.h"
#include "safe_mode.h"

namespace vnt::core {
namespace {

// A failed lookup passes on the store's error; a lookup that finds no row becomes the
// not-catalogued error.
Result<Repository> catalogued(const store::AppStore& catalogue_store,
                              std::string_view repository_id) {
  VNT_TRY(auto entry, discovery::catalogue::get_repository(catalogue_store, repository_id));
  if (!entry) return repository_not_catalogued_error(repository_id);
  return std::move(entry).value();
}

}  // namespace

Result<bool> newest_scan_safe_mode(const store::AppStore& repair_store,
                                   std::string_view repository_id) {
  return repair_engine::RepairStore(repair_store).safe_mode(repository_id);
}

bool safe_mode_or_assumed(const store::AppStore& repair_store, const Repository& entry) {
  const auto safe_mode = newest_scan_safe_mode(repair_store, entry.id);
  // Tests whether the reading succeeded, not the flag itself: a stored false returns false here,
  // without a warning.
  if (safe_mode) return *safe_mode;
  log::warn("app_core", "the Safe Mode flag of a repository cannot be read; it runs in Safe Mode",
            {log::Field("repository_id", entry.id), log::Field("name", entry.display_name),
             log::Field("error", safe_mode.error().fmt_display())});
  return true;
}

git::GitContext repository_read_context(const std::filesystem::path& git, const Repository& entry,
                                        const store::AppStore& repair_store) {
  return git::GitContext{git, std::filesystem::path(entry.path_alias),
                         safe_mode_or_assumed(repair_store, entry)};
}

Result<std::filesystem::path> AppCore::required_git_path() const {
  // A known path wins even if a runtime problem is also recorded.
  if (git_path_) return *git_path_;
  if (git_runtime_problem_) return git_runtime_unavailable_error(*git_runtime_problem_);
  return git_not_found_error();
}

Result<ResolvedRepository> AppCore::resolve_repository(std::string_view repository_id) const {
  // The catalogue comes first, so an unknown id reads as unknown even without Git.
  VNT_TRY(Repository entry, catalogued(store_, repository_id));
  VNT_TRY(std::filesystem::path git, required_git_path());
  // Built before entry is moved below, since it reads the entry's id, name and path.
  git::GitContext context = repository_read_context(git, entry, store_);
  return ResolvedRepository{std::move(entry), std::move(context)};
}

// Needs neither Git nor the flag, so it answers even when no Git path is known.
Result<std::string> AppCore::repository_workdir(std::string_view repository_id) const {
  VNT_TRY(Repository entry, catalogued(store_, repository_id));
  return std::move(entry.path_alias);
}

}  // namespace vnt::core
