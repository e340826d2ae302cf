// What the core remembers of each repository between its reads, so that work whose inputs
// have not changed since it last ran is not done again: the remote listing kept in the
// catalogue, and the status read's reconciliation. Each entry says only what a run saw.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"

namespace vnt::core {

// What the last refresh and reconciliation of each repository saw.
struct StatusRefreshMemo {
  struct Entry {
    // The configuration files' identity when the remotes were last listed, and the remote
    // list that listing left in the catalogue.
    std::optional<std::string> config;
    std::vector<RemoteInfo> remotes;
    // The reconciliation's inputs when it last ran, and the baseline it left.
    std::optional<std::string> state_inputs;
    std::optional<std::string> baseline_hash;
    // The same for the reconciliation of the references alone (before a doctor scan).
    std::optional<std::string> reference_inputs;
    std::optional<std::string> reference_baseline_hash;
    // The last reconciliation failed. A failure is announced once per run of failures:
    // each announcement makes the page read the status again, which would reconcile,
    // fail and announce again without end.
    bool reconcile_failed = false;
  };
  std::mutex mutex;
  std::map<std::string, Entry, std::less<>> entries;

  Entry get(std::string_view repository_id) {
    std::lock_guard lock(mutex);
    const auto found = entries.find(repository_id);
    return found == entries.end() ? Entry{} : found->second;
  }
  template <class Change>
  void update(std::string_view repository_id, Change change) {
    std::lock_guard lock(mutex);
    change(entries[std::string(repository_id)]);
  }
};

// The Git folder and common folder of a worktree, found the way Git finds them from its top
// folder (".git" a folder, or a file naming one; "commondir" naming the shared one). None
// for anything else (bare repositories, a top folder that moved), which is then always
// refreshed and reconciled.
struct GitFolders {
  std::filesystem::path git_dir;
  std::filesystem::path common_dir;
};
std::optional<GitFolders> git_folders(const std::filesystem::path& top);

// The identity of every file of the Git folders a snapshot of the references reads (HEAD,
// every reference, the index, the markers of an operation in progress): another write of
// any of them changes it.
std::string reference_inputs(const GitFolders& folders);

// The identity of every file `git remote -v` reads: the repository's own configuration, the
// user's and the system's, and the old remotes folders. None when the repository's
// configuration includes other files, which could change unseen: such a repository is always
// listed again.
std::optional<std::string> config_identity(const GitFolders& folders);

}  // namespace vnt::core
