// The repositories room (src/repositories, src/watching): the catalogue and each remote's
// learned state, the repository views and status, and watcher control.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/app-core/git_runtime.h"
#include "vantorel/app-core/room.h"
#include "vantorel/git-engine/git-engine.h"
#include "vantorel/operation-journal/operation-journal.h"

namespace vnt::core {

// The start marks the launch pass holds for the repositories it has yet to try.
struct WatcherLaunchMarks;
std::shared_ptr<WatcherLaunchMarks> make_watcher_launch_marks();

class Repositories : Room {
 public:
  explicit Repositories(const AppCore& core);

  // -- Catalogue ----------------------------------------------------------------------------

  // Every entry, most recently opened first; with Git each one's remotes are refreshed, and
  // an entry whose refresh fails is answered as stored.
  Result<std::vector<Repository>> catalogue_list() const;
  // Examines the folder with Git and stores it; VNT-REPO-DISCOVERY-0002 (with the existing
  // entry as details) when it is catalogued already. Starts no watcher.
  Result<Repository> catalogue_add(std::string_view path) const;
  // Stops the watcher and deletes the row (only that row); true when one was deleted.
  Result<bool> catalogue_remove(std::string_view repository_id) const;
  // Adds (or re-types, keeping its id) the entry of an initialised submodule declared at
  // `path` of a catalogued parent; the path is confined before any Git runs and the opened
  // folder must resolve inside the parent's.
  Result<Repository> catalogue_open_submodule(std::string_view path,
                                              std::string_view parent_repository_id) const;
  // The repository's declared submodules.
  Result<std::vector<git::SubmoduleInfo>> submodule_list(std::string_view repository_id) const;

  // -- Remotes and what was learned about them ---------------------------------------------

  // Re-reads the remotes with Git; a remote whose name and URLs are unchanged keeps what was
  // learned about it. Writes only when the list changed; a listing that failed writes
  // nothing and is the error.
  Result<Repository> refresh_catalogue_remotes(std::string_view repository_id) const;
  // Records how a fetch, pull, push or force-push with a "remote" parameter fared with that
  // remote; a failure naming no network or credential problem records nothing.
  Result<void> record_remote_access(std::string_view repository_id,
                                    const OperationRecord& operation) const;
  // Tests the remote, refreshes the list, stores the check into the remote of that name and
  // emits RepositoryChanged.
  Result<RemoteAccessCheck> repository_test_remote(std::string_view repository_id,
                                                   std::string_view remote) const;

  // -- Repository views ---------------------------------------------------------------------

  // Refuses a bare repository before anything runs; refreshes the stored remotes unless no
  // configuration file changed since the last refresh; resolves again, so an entry removed
  // meanwhile is VNT-REPO-DISCOVERY-0001; captures the status; and, when no live watcher
  // watches the repository, reconciles outside changes before answering, unless nothing the
  // reconciliation reads changed since it last ran. The refresh's outcome is dropped; a change
  // the reconciliation records, or its failure, is announced as RepositoryChanged.
  Result<git::RepositoryStatus> repository_status(std::string_view repository_id) const;
  // Checks that Git can still enter the stored folder (VNT-REPO-DISCOVERY-0006 when it was
  // denied, -0005 otherwise, the catalogue untouched), stamps the opening, and starts the
  // watcher of a monitored repository; a watcher that fails to start is only logged.
  Result<void> repository_open(std::string_view repository_id) const;
  // The plain views: resolve, then hand every argument to the engine unchanged; its bounds
  // and refusals are the answer. The log and file history answer an empty list only where
  // Git still reads the repository (else Git's failure); an offset past the end, however
  // large, is an empty page. A path is Git's bytes; a file id is a status entry's id, the
  // path's byte form (path_bytes.h).
  Result<std::vector<git::CommitSummary>> repository_log(std::string_view repository_id,
                                                         std::uint64_t offset,
                                                         std::uint32_t limit) const;
  Result<std::vector<git::GitRef>> repository_refs(std::string_view repository_id) const;
  Result<git::CommitDetail> repository_show(std::string_view repository_id,
                                            std::string_view oid) const;
  Result<git::FileDiff> repository_diff(std::string_view repository_id, std::string_view file_id,
                                        bool staged,
                                        const std::optional<DiffDisplayOptions>& options) const;
  Result<git::CompareSummary> repository_compare(std::string_view repository_id,
                                                 std::string_view base_ref,
                                                 std::string_view head_ref) const;
  Result<git::FileDiff> repository_compare_diff(std::string_view repository_id,
                                                std::string_view path,
                                                const std::optional<DiffDisplayOptions>& options,
                                                std::string_view base_ref,
                                                std::string_view head_ref) const;
  Result<git::FileDiff> repository_commit_file_diff(
      std::string_view repository_id, std::string_view path, std::string_view oid,
      const std::optional<DiffDisplayOptions>& options) const;
  Result<std::vector<git::CommitSummary>> repository_file_history(std::string_view repository_id,
                                                                  std::uint32_t limit,
                                                                  std::string_view path) const;
  Result<std::vector<git::ReflogEntry>> repository_reflog(std::string_view repository_id,
                                                          std::uint32_t limit) const;
  Result<git::ConflictFile> repository_conflict_file(std::string_view repository_id,
                                                     std::string_view path) const;
  Result<engine::MediaDiff> diff_media(std::string_view repository_id, std::string_view file_id,
                                       bool staged) const;
  Result<git::LfsStatus> lfs_status(std::string_view repository_id) const;

  // -- Watcher control (src/watching) --------------------------------------------------------

  // Starts the repository's watcher: a bare repository is VNT-GIT-RUNTIME-0006, a running
  // watcher is success at once. Takes the baseline before the watches start and reconciles
  // after them (a change emits RepositoryChanged "external-change"; a failure is only
  // logged). Any thread may call it, also for the same repository at once.
  Result<void> start_repository_watcher(const Repository& repository) const;
  // Starts the watcher of a monitored repository; a failure (a bare one included) is logged,
  // not returned, so the command that asked still answers. What opening and adding one do.
  void start_watcher_if_monitored(const Repository& repository) const;
  // Marks every monitored entry as starting until the launch pass has tried it, so that a
  // state read before its turn says the watcher is starting, not that it failed. Called
  // before the start-up thread begins; the launch pass releases the marks.
  void expect_watcher_launch() const;
  // The start-up thread's pass: every monitored entry, re-read first, is started; failures
  // are logged and the pass goes on. Never fails.
  void start_watchers_at_launch() const;
  // The focus pass, callable any number of times: reconciles the repositories whose watcher
  // runs (with the window-focus reason) and starts the monitored ones that are neither
  // running nor starting. Never fails.
  void restart_watchers_on_focus() const;
  // Stores the wish and starts or stops the watcher; a start that fails stores false again
  // and is the answer. Turning a bare repository on is VNT-GIT-RUNTIME-0006, flag unchanged.
  Result<void> watch_set(std::string_view repository_id, bool enabled) const;

 private:
  const store::AppStore& store_;
  const std::optional<std::filesystem::path>& git_path_;
  const std::optional<GitRuntimeProblem>& git_runtime_problem_;
  const flight::FlightRecorder& flight_recorder_;
  flight::RepositoryWatchers* watchers_;
  std::shared_ptr<CoreEventSink> event_sink_;
  // What the status command's remote refresh and reconciliation last saw of each
  // repository, so that it runs them again only when their inputs changed.
  std::shared_ptr<StatusRefreshMemo> status_refresh_memo_;
  std::shared_ptr<WatcherLaunchMarks> launch_marks_;
};

}  // namespace vnt::core
