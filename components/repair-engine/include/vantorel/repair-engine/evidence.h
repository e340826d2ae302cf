// The doctor's read-only look at one repository: what Git says about it and what lies in its
// Git directory, gathered into one RepositoryEvidence. Collecting writes nothing and starts
// no program that the repository's own configuration names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"

namespace vnt::git {
struct GitContext;
struct ParsedIndex;
}

namespace vnt::repair_engine::evidence {

struct IndexEntryEvidence {
  std::string path;  // lossy UTF-8 of the entry name
  std::string oid;   // lower-case hexadecimal, 40 or 64 digits by the object format
  std::uint32_t mode = 0;
  std::uint8_t stage = 0;
  friend bool operator==(const IndexEntryEvidence&, const IndexEntryEvidence&) = default;
};

struct IndexEvidence {
  bool present = false;  // the file "index" could be read
  // Set whenever the file was read; 0 when it is too short or lacks the signature.
  std::optional<std::uint32_t> version;
  std::uint32_t entry_count = 0;
  std::vector<IndexEntryEvidence> entries;  // the first 4000
  bool incomplete = false;  // fewer entries than the header announces
  std::optional<bool> signature_ok;
  // Absent where the trailer cannot be checked: an unknown object format, or a trailer of
  // zeros (index.skipHash).
  std::optional<bool> checksum_ok;
  std::uint32_t unmerged_count = 0;
  std::optional<std::string> status_error;  // redacted stderr of a failing `git status`
};

struct RefEvidence {
  std::string name;   // "refs/..."
  std::string value;  // symbolic: "ref: ..."; loose: first 64 characters; packed: the id
  std::string kind;   // "loose", "packed" or "symbolic"
  std::optional<std::string> object_type;
  bool malformed = false;
  std::optional<bool> object_present;  // absent when no lookup ran
  friend bool operator==(const RefEvidence&, const RefEvidence&) = default;
};

struct CheckoutMove {
  std::string branch_ref;
  std::string oid;
  friend bool operator==(const CheckoutMove&, const CheckoutMove&) = default;
};

struct RebaseProgress {
  std::uint32_t msgnum = 0;
  std::uint32_t end = 0;
  friend bool operator==(const RebaseProgress&, const RebaseProgress&) = default;
};

struct DetachedCommit {
  std::string oid;
  std::string subject;
  friend bool operator==(const DetachedCommit&, const DetachedCommit&) = default;
};

struct WorktreeEvidence {
  std::string path;  // redacted
  std::string head;
  bool exists = false;
  bool is_main = false;
  bool locked = false;
  bool prunable = false;
  bool admin_link_broken = false;
  friend bool operator==(const WorktreeEvidence&, const WorktreeEvidence&) = default;
};

struct RemoteEvidence {
  std::string name;
  std::string url;  // redacted
  friend bool operator==(const RemoteEvidence&, const RemoteEvidence&) = default;
};

struct UpstreamEvidence {
  std::string branch_ref;
  std::string upstream_ref;  // redacted
  bool upstream_exists = false;
  friend bool operator==(const UpstreamEvidence&, const UpstreamEvidence&) = default;
};

struct LfsPointerIssue {
  std::string path;     // relative to the working folder, "/" separators
  std::string problem;  // "malformed-pointer" or "missing-object"
  friend bool operator==(const LfsPointerIssue&, const LfsPointerIssue&) = default;
};

struct ConfigCommandEntry {
  std::string key;    // section.variable in lower case; a subsection keeps its case
  std::string value;  // first 120 characters, redacted
  friend bool operator==(const ConfigCommandEntry&, const ConfigCommandEntry&) = default;
};

struct LockFileEvidence {
  std::string path;  // relative to the Git directory
  // Whole seconds since its modification, taken from `modified_ns` and one reading of the
  // clock; absent with it when the file's time cannot be read.
  std::uint64_t age_seconds = 0;
  // The modification time in nanoseconds since the epoch, exactly as the file system keeps it:
  // what a repair compares to know the lock is still the one judged stale.
  std::optional<std::int64_t> modified_ns;
  friend bool operator==(const LockFileEvidence&, const LockFileEvidence&) = default;
};

// A probe whose Git run (or process listing) failed, timed out or was cut. Its fields keep
// their defaults, which therefore say nothing: "could not be checked", never "healthy".
enum class Probe {
  Version,
  Layout,
  ObjectFormat,
  Head,
  Promisor,
  UnmergedCount,
  WorktreeList,
  Remotes,
  Upstreams,
  Shallow,
  PartialClone,
  Lfs,
  Processes,
  Status,
  Stash,
  DetachedCommits,
  UntrackedCache,
  ObjectLookup,
  Fsck,
  CommitCount,
};
// "version", "layout", ... for logs and reports.
std::string_view probe_text(Probe probe);

struct RepositoryEvidence {
  std::string git_version = "unknown";
  std::string layout;
  std::string object_format = "sha1";
  std::optional<std::string> head_text;
  std::optional<std::string> head_oid;
  std::optional<std::string> head_problem;
  bool head_detached = false;
  std::vector<RefEvidence> refs;
  std::uint32_t local_branch_ref_count = 0;
  std::vector<CheckoutMove> checkout_history;
  IndexEvidence index;
  std::vector<std::string> operation_markers;
  std::optional<std::string> rebase_dir;
  std::optional<RebaseProgress> rebase_progress;
  std::vector<WorktreeEvidence> worktrees;
  std::vector<RemoteEvidence> remotes;
  std::vector<UpstreamEvidence> upstreams;
  bool gitmodules_present = false;
  std::vector<std::string> submodule_issues;
  bool lfs_available = false;
  std::vector<LfsPointerIssue> lfs_issues;
  std::vector<ConfigCommandEntry> config_commands;
  std::vector<LockFileEvidence> lock_files;
  bool git_process_running = false;
  // False when no process listing was taken (no ps, or it failed or timed out): then
  // git_process_running is no evidence, and no lock file may be judged stale.
  bool process_listing_taken = false;
  bool git_dir_writable = false;
  std::optional<std::string> status_problem;
  std::vector<std::string> staged_paths;
  std::vector<std::string> unstaged_paths;
  std::vector<std::string> conflicted_paths;
  std::uint32_t untracked_count = 0;
  std::uint32_t stash_count = 0;
  std::vector<DetachedCommit> detached_commits;
  std::uint32_t loose_object_count = 0;  // at most 5000
  bool loose_count_capped = false;
  std::uint32_t pack_count = 0;
  std::uint64_t pack_bytes = 0;
  bool multi_pack_index = false;
  bool commit_graph = false;
  bool alternates = false;
  bool promisor_remote = false;
  bool shallow = false;
  bool partial_clone = false;
  std::optional<bool> untracked_cache;
  std::uint32_t commit_count = 0;
  std::vector<std::string> notes;
  // The probes that could not be read, each once, in the order they ran.
  std::vector<Probe> unread;
  // Set when Git would not read the repository at all because its own configuration could
  // not be read (a file Git would wait on, a value it refuses): nothing else is collected,
  // and no verdict can be given.
  std::optional<VntError> refused;
  bool was_read(Probe probe) const;
};

// One process of the machine: its command name as the listing gives it, and where it works as
// far as the system lets another process read: its current folder, and the folders it names
// as its Git folder or working tree (GIT_DIR and GIT_WORK_TREE, --git-dir and --work-tree),
// resolved against that folder. `uid` is its owner's; `readable` says whether the current
// folder could be read at all.
struct ProcessEntry {
  int pid = 0;
  std::string command;
  std::optional<std::filesystem::path> cwd;
  std::vector<std::filesystem::path> named_folders;
  std::optional<unsigned> uid;
};
// The machine's processes, or none when no listing could be taken.
using ProcessLister = std::function<std::optional<std::vector<ProcessEntry>>()>;
// `ps -eo pid=,comm=` from the fixed locations only, under a 5-second limit, each process then
// read in /proc as far as it is readable.
std::optional<std::vector<ProcessEntry>> list_processes_with_ps();

struct CollectOptions {
  // Tests inject their own; empty means list_processes_with_ps.
  ProcessLister list_processes;
};

// The options' lister, or list_processes_with_ps.
std::optional<std::vector<ProcessEntry>> list_processes(const CollectOptions& options);

// The folders of one repository a Git process may work in.
struct RepositoryFolders {
  std::filesystem::path worktree;
  std::filesystem::path git_dir;
  std::filesystem::path common_dir;
};
// True when a git process of the listing works in this repository: its current folder, or a
// folder it names, lies in the working tree or the Git folders. A git whose folder cannot be
// read (another user's) counts only when it names this repository, or when its owner could
// write the Git folder: a Git run in another user's folders cannot hold this repository's lock.
bool shows_git_process(const std::vector<ProcessEntry>& processes, const RepositoryFolders& folders);

// A lock file's modification time as evidence shows it: UTC with the nanoseconds
// ("2026-12-29T18:01:33.883854025Z"), and that text read back (also the bare count of
// nanoseconds older reports hold); none for anything else.
std::string lock_time_text(std::int64_t modified_ns);
std::optional<std::int64_t> lock_time_from_text(std::string_view text);

// Fills a RepositoryEvidence for the repository of ctx.working_dir. Never fails: a probe
// that cannot run leaves its field at its default and is named in `unread`; problems of the
// repository are evidence. `deep` adds `git fsck --connectivity-only`. Writes nothing, takes
// no lock; safe to call from several threads at once. Every Git run has
// GIT_OPTIONAL_LOCKS=0 and a 5-second limit (fsck 30 seconds).
RepositoryEvidence collect(const git::GitContext& ctx, bool deep, const CollectOptions& options = {});

// The trimmed unsigned decimal (an optional leading "+") in folder/first/second; 0 when the
// file cannot be read or holds no such 32-bit number.
std::uint32_t read_u32_file(const std::filesystem::path& folder, std::string_view first,
                            std::string_view second);

// Every file below `root`, depth first, at most `limit`. Links to folders are not followed,
// so a walk stays inside the tree it was given; unreadable folders and entries are skipped.
std::vector<std::filesystem::path> list_files(const std::filesystem::path& root, std::size_t limit);

// The index file is read by the Git adapter (read_index_file); these give it the id length of
// the repository's object format ("sha256", else SHA-1) and turn its entries into records.
std::size_t object_id_size(std::string_view object_format);
std::vector<IndexEntryEvidence> index_entry_evidence(const git::ParsedIndex& index);

// The branches that checkouts left, from the Git directory's logs/HEAD: each once, with the
// old id of the latest line that left it.
std::vector<CheckoutMove> read_checkout_history(const std::filesystem::path& git_dir);

// Marks registrations of the (common) Git directory's "worktrees" folder whose worktree no longer
// links back to them, adding entries Git did not list.
void scan_worktree_admin(const std::filesystem::path& git_dir, RepositoryEvidence& evidence);

}  // namespace vnt::repair_engine::evidence
