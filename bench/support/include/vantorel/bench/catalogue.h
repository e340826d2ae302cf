// The benchmarks of the core's commands start from a catalogued repository.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "vantorel/app-store/app-store.h"
#include "vantorel/repo-discovery/catalogue.h"
#include "vantorel/repo-discovery/open.h"

namespace vnt::bench {

// Opens `folder` as a repository with `git` and adds it to the catalogue of `store`; its id.
inline std::string catalogue_folder(const store::AppStore& store, const std::filesystem::path& git,
                                    const std::filesystem::path& folder) {
  auto opened = discovery::open::open_repository_folder(git, folder);
  if (!opened) throw std::runtime_error(opened.error().fmt_display());
  auto inserted = discovery::catalogue::insert_repository(store, *opened);
  if (!inserted) throw std::runtime_error(inserted.error().fmt_display());
  return opened->repository.id;
}

}  // namespace vnt::bench
