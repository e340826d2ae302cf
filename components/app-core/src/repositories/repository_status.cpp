// The status command: the capture, with the catalogue's remote refresh and the flight
// recorder's reconciliation run only when what they read may have changed since they last
// ran; what the reconciliation finds is announced like the watcher's findings. Both only keep stored facts fresh, so skipping them when their inputs are the same
// changes nothing they answer or write.
#include "vantorel/app-core/repositories.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "log_target.h"
#include "../watching/watch_dispatch.h"
#include "vantorel/app-core/app-core.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/status_json.h"
#include "vantorel/log/log.h"

namespace vnt::core {
namespace fs = std::filesystem;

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

std::shared_ptr<StatusRefreshMemo> make_status_refresh_memo() {
  return std::make_shared<StatusRefreshMemo>();
}

namespace {

// The Git folder and common folder of a worktree, found the way Git finds them from its top
// folder (".git" a folder, or a file naming one; "commondir" naming the shared one). None
// for anything else (bare repositories, a top folder that moved), which is then always
// refreshed and reconciled.
struct GitFolders {
  fs::path git_dir;
  fs::path common_dir;
};

std::optional<std::string> first_line(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

std::optional<GitFolders> git_folders(const fs::path& top) {
  std::error_code ec;
  const fs::path dot_git = top / ".git";
  const fs::file_status status = fs::symlink_status(dot_git, ec);
  GitFolders folders;
  if (fs::is_directory(status)) {
    folders.git_dir = dot_git;
  } else if (fs::is_regular_file(status)) {
    const std::optional<std::string> line = first_line(dot_git);
    constexpr std::string_view kPrefix = "gitdir: ";
    if (!line || !line->starts_with(kPrefix)) return std::nullopt;
    fs::path named(line->substr(kPrefix.size()));
    folders.git_dir = named.is_absolute() ? named : top / named;
  } else {
    return std::nullopt;
  }
  folders.common_dir = folders.git_dir;
  if (const std::optional<std::string> common = first_line(folders.git_dir / "commondir")) {
    const fs::path named(*common);
    folders.common_dir = named.is_absolute() ? named : folders.git_dir / named;
  }
  if (!fs::is_directory(folders.common_dir, ec)) return std::nullopt;
  return folders;
}

// One line per path: its inode, size and change and modification times to the nanosecond,
// or "absent". A file rewritten in place or replaced by a rename changes its line.
void add_identity(std::string& out, const fs::path& path) {
  struct stat info {};
  out += path.native();
  if (::lstat(path.c_str(), &info) != 0) {
    out += " absent\n";
    return;
  }
  out += ' ' + std::to_string(info.st_dev) + ':' + std::to_string(info.st_ino) + ' ' +
         std::to_string(info.st_size) + ' ' + std::to_string(info.st_mtim.tv_sec) + '.' +
         std::to_string(info.st_mtim.tv_nsec) + ' ' + std::to_string(info.st_ctim.tv_sec) +
         '.' + std::to_string(info.st_ctim.tv_nsec) + ' ' + std::to_string(info.st_mode) + '\n';
}

// Every entry below `folder`, folders included (a deleted entry changes its folder's time).
void add_tree_identity(std::string& out, const fs::path& folder) {
  add_identity(out, folder);
  std::error_code ec;
  std::vector<fs::path> paths;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    paths.push_back(it->path());
  std::sort(paths.begin(), paths.end());
  for (const fs::path& path : paths) add_identity(out, path);
}

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

// The identity of every configuration file `git remote -v` reads: the repository's own, the
// user's and the system's. None when the repository's configuration includes other files,
// which could change unseen: such a repository is always refreshed.
std::optional<std::string> config_identity(const GitFolders& folders) {
  const fs::path local = folders.common_dir / "config";
  {
    std::ifstream in(local, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (text.find("include") != std::string::npos) return std::nullopt;
  }
  std::string out;
  add_identity(out, local);
  add_identity(out, folders.git_dir / "config.worktree");
  add_identity(out, "/etc/gitconfig");
  if (const auto global = environment("GIT_CONFIG_GLOBAL")) add_identity(out, *global);
  const std::optional<std::string> home = environment("HOME");
  if (home) add_identity(out, fs::path(*home) / ".gitconfig");
  if (const auto xdg = environment("XDG_CONFIG_HOME"))
    add_identity(out, fs::path(*xdg) / "git" / "config");
  else if (home)
    add_identity(out, fs::path(*home) / ".config" / "git" / "config");
  return out;
}

// What the state snapshot reads (HEAD, every reference, the index, the stash, the worktrees,
// the markers of an operation in progress) by file identity, and the working tree through
// the status just captured, which tells at least what the snapshot's own status run does.
std::string state_inputs(const GitFolders& folders, const git::RepositoryStatus& status) {
  std::string out = "status " + crypto::sha256_hex(json::to_json(status)) + '\n';
  for (const char* name : {"HEAD", "index", "MERGE_HEAD", "CHERRY_PICK_HEAD", "REVERT_HEAD",
                           "BISECT_LOG", "rebase-merge", "rebase-apply", "sequencer"})
    add_identity(out, folders.git_dir / name);
  add_identity(out, folders.common_dir / "packed-refs");
  add_identity(out, folders.common_dir / "logs" / "refs" / "stash");
  add_tree_identity(out, folders.common_dir / "refs");
  add_tree_identity(out, folders.common_dir / "reftable");
  add_tree_identity(out, folders.common_dir / "worktrees");
  if (folders.git_dir != folders.common_dir) add_tree_identity(out, folders.git_dir / "refs");
  return out;
}

}  // namespace

Result<git::RepositoryStatus> Repositories::repository_status(
    std::string_view repository_id) const {
  VNT_TRY(ResolvedRepository first, resolve_repository(repository_id));
  if (first.repository.type == RepositoryType::Bare) return no_working_tree_error();

  const std::optional<GitFolders> folders = git_folders(first.repository.path_alias);
  StatusRefreshMemo::Entry seen = status_refresh_memo_->get(repository_id);

  // The remote list is listed again only when a configuration file changed, or when the
  // catalogue holds another list than the last listing left there. Its outcome is not the
  // status's: a failure is dropped and tried again next time.
  const std::optional<std::string> config = folders ? config_identity(*folders) : std::nullopt;
  if (!config || config != seen.config || first.repository.remotes != seen.remotes) {
    auto refreshed = refresh_catalogue_remotes(repository_id);
    if (!refreshed)
      log::warn(kLogTarget,
                "catalogue remotes not refreshed before a status read: " +
                    refreshed.error().fmt_display(),
                {{"repository", repository_id}});
    status_refresh_memo_->update(repository_id, [&](StatusRefreshMemo::Entry& entry) {
      entry.config = refreshed && config ? config : std::nullopt;
      if (refreshed) entry.remotes = refreshed->remotes;
    });
  }

  // The entry may have gone while the remotes were refreshed.
  VNT_TRY(ResolvedRepository again, resolve_repository(repository_id));
  git::StatusReadings readings;
  Result<git::RepositoryStatus> status = engine::repository_status(again.context, &readings);
  // What the capture established, the reconciliation's snapshot takes instead of asking Git
  // the same again: only from this request, and only for the folder and Git it read with.
  const bool shared_reading = status &&
                              again.context.working_dir == first.context.working_dir &&
                              again.context.git_executable == first.context.git_executable;

  std::optional<std::string> inputs;
  // Outside changes recorded and announced before the answer goes out; nothing of the
  // reconciliation reaches the answer.
  auto reconcile = [&] {
    auto reconciled = flight_recorder_.reconcile_external_changes(
        first.context, repository_id, flight::ReconcileTrigger::ExplicitCheck,
        shared_reading ? &readings : nullptr);
    // What this reconciliation records, the watcher's will not find again: it is announced
    // here, or no view would hear of it but this read's caller.
    if (reconciled || !seen.reconcile_failed)
      announce_reconciliation(*event_sink_, repository_id, reconciled,
                              "outside changes not reconciled before a status read: ");
    // A change that landed after the capture is now in the baseline, so the watcher will not
    // announce it: the answer must not be older than what was just recorded.
    if (reconciled && reconciled->changed && status) {
      status = engine::repository_status(again.context);
      inputs = folders && status ? std::optional<std::string>(state_inputs(*folders, *status))
                                 : std::nullopt;
    }
    std::optional<std::string> baseline =
        reconciled ? flight_recorder_.baseline_hash(repository_id) : std::nullopt;
    status_refresh_memo_->update(repository_id, [&](StatusRefreshMemo::Entry& entry) {
      entry.state_inputs = reconciled ? inputs : std::nullopt;
      entry.baseline_hash = std::move(baseline);
      entry.reconcile_failed = !reconciled;
    });
  };

  if (watchers_ && watchers_->has_live_watcher(repository_id)) {
    // A live watcher reconciles what changed within its quiet period and announces it, so a
    // read that reconciled too would mostly take the same snapshot again. But the watcher
    // compares with its last reconciliation: a change undone within one quiet period (a
    // file written and removed again) leaves it nothing to announce, while a read made in
    // between showed it. A read that shows other entries than the watcher's baseline brings
    // the baseline up to what it shows, so that what comes next is measured against that.
    const std::optional<std::string> kept = flight_recorder_.baseline_status_entries(repository_id);
    if (status && kept && *kept != flight::status_entries_fingerprint(*status)) reconcile();
    return status;
  }

  // Unwatched, the read reconciles itself. It is skipped when none of what its snapshot
  // reads has changed since it last ran and its baseline is still the one it left, since it
  // would then find nothing.
  if (folders && status) inputs = state_inputs(*folders, *status);
  if (!inputs || inputs != seen.state_inputs ||
      flight_recorder_.baseline_hash(repository_id) != seen.baseline_hash)
    reconcile();
  return status;
}

}  // namespace vnt::core
