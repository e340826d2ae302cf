// Opening a folder as a repository, reading its remotes, and scanning folder trees for
// repositories.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/error.h"
#include "vantorel/git-domain/records.h"
#include "vantorel/git-native-adapter/context.h"

namespace vnt::discovery::open {

// A folder examined and probed, ready for the catalogue.
struct OpenedRepository {
  // A new entry: fresh id, remotes read, monitoring on unless bare, nothing opened yet.
  Repository repository;
  // The first 16 hexadecimal digits of the SHA-256 (crypto::sha256_hex) of the Git directory's path: every
  // folder of one working tree gives the same value, each linked worktree its own.
  std::string canonical_hash;
  // Git's top level of the working tree; for a bare repository the canonical opened folder.
  std::filesystem::path workdir;
  std::filesystem::path git_dir;
};

// Examines `folder` and probes it with `git_program`; writes nothing.
// Fails with VNT-REPO-DISCOVERY-0004 for a path that is missing or no folder, a system
// folder (also, on Linux, /proc, /sys, /dev, /boot and what lies below them) or the home
// folder itself; VNT-REPO-DISCOVERY-0006 when the system denies reading it; and
// VNT-REPO-DISCOVERY-0003 when Git finds no repository at or above it. Blocks while Git
// runs (up to seven runs of at most 30 s each).
Result<OpenedRepository> open_repository_folder(const std::filesystem::path& git_program,
                                                const std::filesystem::path& folder);

// The repository's remotes from `git remote -v`, in the order Git lists them, URLs redacted,
// each untested. A failed Git run gives an empty list.
std::vector<RemoteInfo> read_remotes(const git::GitContext& ctx);
// As read_remotes, but a Git run that failed is its error: what replaces stored remotes must
// come from a listing that completed.
Result<std::vector<RemoteInfo>> read_remotes_checked(const git::GitContext& ctx);

// ---------------------------------------------------------------------------------------
// Folder scan

struct ScanLimits {
  // The start folder is depth 0; folders at this depth are examined but not entered.
  std::uint64_t max_depth = 6;
  // The walk ends before listing another folder once this many repositories were found.
  std::uint64_t max_results = 500;
};

struct DiscoveredRepository {
  // The start folder as given joined with the names on the way (not canonical).
  std::filesystem::path path;
  std::string name;
  bool is_bare = false;
};

struct ScanOutcome {
  // Folders the system refused to list, in the order met.
  std::vector<std::filesystem::path> skipped_folders;
  std::uint64_t folders_visited = 0;
  std::uint64_t repositories_found = 0;
  // Folders were left unexamined: a limit or the cancel flag ended the walk, or the depth
  // limit kept it out of at least one eligible folder.
  bool stopped_early = false;
  bool cancelled = false;
};

using ScanObserver = std::function<void(const DiscoveredRepository&)>;

// Walks the tree below `start` depth-first without following links, reporting working trees
// (a folder holding a ".git" folder) and bare repositories (HEAD file, objects and refs
// folders) to `observer` on the calling thread, and never entering a repository, a hidden
// folder or a dependency, build or system folder. `cancel` is read once per folder.
// Only the start can fail: VNT-REPO-DISCOVERY-0006 when reading it is denied, otherwise
// VNT-OPERATION-0002 for a start that is no folder (or one at or below /proc, /sys, /dev
// or /boot).
Result<ScanOutcome> scan_for_repositories(const std::filesystem::path& start,
                                          const ScanLimits& limits, const std::atomic<bool>& cancel,
                                          const ScanObserver& observer);

}  // namespace vnt::discovery::open
