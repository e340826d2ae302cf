// The catalogue as the user interface changes it: listing (with remotes refreshed), adding a
// folder, removing an entry and adding a submodule of a catalogued repository.
#include "vantorel/app-core/repositories.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "vantorel/app-core/app-core.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-engine/git-engine.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/repo-discovery/repo-discovery.h"

namespace vnt::core {
namespace {

namespace fs = std::filesystem;

// Relative, and made of normal names and "." steps only; "/" and "\" both separate.
bool stays_inside(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.front() == '\\') return false;
  if (path.size() >= 2 && path[1] == ':') return false;  // a drive prefix
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

Result<std::vector<Repository>> Repositories::catalogue_list() const {
  VNT_TRY(std::vector<Repository> entries,
          discovery::catalogue::list_repositories(store_));
  if (!git_path_) return entries;
  // One entry whose folder is gone or whose Git fails is answered as stored.
  for (Repository& entry : entries) {
    if (auto refreshed = refresh_catalogue_remotes(entry.id)) entry = std::move(*refreshed);
  }
  return entries;
}

Result<Repository> Repositories::catalogue_add(std::string_view path) const {
  VNT_TRY(fs::path git, required_git_path());
  VNT_TRY(auto opened, discovery::open::open_repository_folder(git, fs::path(path)));
  VNT_TRY(Repository stored, discovery::catalogue::insert_repository(store_, opened));
  // Watched from here, as an opened repository is: the page may show a repository added
  // after launch from its stored tabs without opening it again.
  start_watcher_if_monitored(stored);
  return stored;
}

Result<bool> Repositories::catalogue_remove(std::string_view repository_id) const {
  watchers_->unwatch(repository_id);
  return discovery::catalogue::delete_repository(store_, repository_id);
}

Result<std::vector<git::SubmoduleInfo>> Repositories::submodule_list(
    std::string_view repository_id) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  return engine::list_submodules(resolved.context);
}

Result<Repository> Repositories::catalogue_open_submodule(
    std::string_view path, std::string_view parent_repository_id) const {
  VNT_TRY(fs::path git, required_git_path());
  VNT_TRY(auto parent, discovery::catalogue::get_repository(store_, parent_repository_id));
  if (!parent) return repository_not_catalogued_error(parent_repository_id);
  if (!stays_inside(path))
    return invalid_request_error("submodule path must stay inside its parent repository");

  VNT_TRY(std::vector<git::SubmoduleInfo> submodules, submodule_list(parent_repository_id));
  const git::SubmoduleInfo* declared = nullptr;
  for (const git::SubmoduleInfo& submodule : submodules) {
    if (submodule.path == path) {
      declared = &submodule;
      break;
    }
  }
  if (!declared)
    return invalid_request_error("the path is not a declared submodule of this repository");
  if (!declared->initialized)
    return invalid_request_error("initialize the submodule before opening it");

  std::error_code ec;
  const fs::path canonical_parent = fs::canonical(fs::path(parent->path_alias), ec);
  if (ec) return invalid_request_error("cannot resolve the parent repository: " + ec.message());
  VNT_TRY(auto opened,
          discovery::open::open_repository_folder(git, canonical_parent / fs::path(path)));
  // A submodule folder that is a link to somewhere else must not enter the catalogue as
  // part of this repository.
  if (!git::path_lies_inside(opened.workdir, canonical_parent))
    return invalid_request_error("submodule resolved outside its parent repository");

  VNT_TRY(auto existing,
          discovery::catalogue::find_by_canonical_hash(store_, opened.canonical_hash));
  if (!existing) {
    opened.repository.type = RepositoryType::Submodule;
    opened.repository.parent_repository_id = parent->id;
    opened.repository.parent_submodule_path = declared->path;
    return discovery::catalogue::insert_repository(store_, opened);
  }
  Repository entry = std::move(*existing);
  entry.type = RepositoryType::Submodule;
  entry.parent_repository_id = parent->id;
  entry.parent_submodule_path = declared->path;
  VNT_TRY_VOID(discovery::catalogue::update_repository(store_, entry));
  return entry;
}

}  // namespace vnt::core
