// The tree reader: reads of a repository snapshot named by a full object id, so that a
// listing, a search or a walk always describes the one snapshot the user reviewed even while
// branches move. Single-shot reads (search, walk, folder lookup) keep nothing between calls;
// folder listings are served in pages from `git ls-tree` children kept alive in a
// TreeSessionRegistry.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::git {
class GitChild;
}  // namespace vnt::git

namespace vnt::engine {

// A repository as the Git adapter takes it: the Git program and the working directory.
using GitRepoContext = git::GitContext;

// SHA-256 over the parts, each preceded by its byte length as a 64-bit big-endian number,
// cut to the first 16 bytes and written as 32 lowercase hex digits.
std::string truncated_framed_sha256_hex(const std::vector<std::string_view>& parts);

// The tree (or commit) a full object id of 40 or 64 hex digits names; a commit id given for a
// tree yields that commit's tree. Anything else (HEAD, a branch, an abbreviation) is refused
// with VNT-OPERATION-0002 before Git runs.
Result<std::string> resolve_pinned_tree(const GitRepoContext& ctx, std::string_view object_id);
Result<std::string> resolve_pinned_commit(const GitRepoContext& ctx, std::string_view object_id);

}  // namespace vnt::engine

namespace vnt::engine::tree {

// Constants shared by every tree read and the listing registry. Tests shorten the deadline.
struct TreeReadLimits {
  uint32_t default_page_size = 200;
  uint32_t max_page_size = 500;
  uint32_t max_search_results = 200;
  std::size_t sessions_per_repository = 8;
  std::size_t sessions_total = 32;
  std::size_t max_pending_entry = 65'536;
  std::chrono::seconds session_idle{60};
  std::chrono::seconds session_age{600};
  // For whole-tree reads (search and walk), from the start of the child to its end.
  std::chrono::milliseconds whole_tree_deadline{120'000};
};

enum class TreeEntryKind { File, Dir, Symlink, Gitlink };

// One entry of `git ls-tree -z` output.
struct TreeEntry {
  std::string mode;  // as Git printed it, e.g. 100644
  TreeEntryKind kind = TreeEntryKind::File;
  std::string object_id;
  std::optional<uint64_t> size;  // only with --long, and only for blobs
  std::string path;              // raw bytes after the tab; not necessarily UTF-8
  uint64_t position = 0;         // index within a folder listing; 0 in searches and walks

  friend bool operator==(const TreeEntry&, const TreeEntry&) = default;
};

// A search hit or a walk visit.
struct TreeItem {
  std::string path;
  std::string object_id;
  TreeEntryKind kind = TreeEntryKind::File;
  std::optional<uint64_t> size;

  friend bool operator==(const TreeItem&, const TreeItem&) = default;
};

struct TreeSearchResult {
  std::vector<TreeItem> hits;  // in Git's output order
  uint32_t limit = 0;          // the effective limit
  bool truncated = false;      // at least one more path matched beyond the limit
};

// A visitor's answer for one entry; an error aborts the read and is returned unchanged.
enum class Visit { Continue, Stop };
using EntryVisitor = std::function<Result<Visit>(std::string_view entry)>;
using ItemVisitor = std::function<Result<Visit>(const TreeItem& item)>;

struct ProcessAccess;
struct ReadDeadline;
class TreeGitProcess;
Result<std::optional<std::string_view>> read_entry(TreeGitProcess& process,
                                                   std::size_t max_pending,
                                                   const std::optional<ReadDeadline>& deadline);

// A running `git` child with its standard output pipe and the buffer its NUL-separated
// entries are cut from. Destroying it (or close()) closes the pipe, ends the child's process
// group if the child is still there, and reaps it. Not thread-safe; movable.
class TreeGitProcess {
 public:
  TreeGitProcess(TreeGitProcess&& other) noexcept;
  TreeGitProcess& operator=(TreeGitProcess&& other) noexcept;
  TreeGitProcess(const TreeGitProcess&) = delete;
  TreeGitProcess& operator=(const TreeGitProcess&) = delete;
  ~TreeGitProcess();

  // "git " and the arguments joined by spaces.
  const std::string& command_text() const { return command_text_; }
  void close();

 private:
  friend struct ProcessAccess;
  friend Result<std::optional<std::string_view>> read_entry(TreeGitProcess&, std::size_t,
                                                            const std::optional<ReadDeadline>&);
  TreeGitProcess() = default;
  int out_fd() const;

  // Null once the child has been reaped.
  std::unique_ptr<git::GitChild> child_;
  std::vector<char> buffer_;
  std::size_t filled_ = 0;
  std::size_t position_ = 0;
  bool end_of_output_ = false;
  std::string command_text_;
};

// A read that must end by `at`; `seconds` is what the time-out error reports.
struct ReadDeadline {
  std::chrono::steady_clock::time_point at;
  uint64_t seconds = 0;
};

// Starts the context's Git program with `args` in its working directory, standard input and
// standard error on the null device, in a process group of its own, with only the pass-through
// variables, LC_ALL=C, GIT_TERMINAL_PROMPT=0 and four configuration overrides (hooks always
// off) in its environment, and GIT_LITERAL_PATHSPECS=1 with `literal_pathspecs`.
// VNT-GIT-RUNTIME-0003 "could not start git: …" when it cannot start.
Result<TreeGitProcess> spawn_git(const GitRepoContext& ctx, const std::vector<std::string>& args,
                                 bool literal_pathspecs = false);

// The next NUL-terminated entry (without its NUL), or none at the end of the output. The
// view points into the process's buffer and holds until the next read of the process.
// VNT-GIT-RUNTIME-0005 when more than `max_pending` bytes wait without a NUL; -0003 for a
// listing cut in the middle of an entry or a failed read; with a deadline, -0004 once it
// passes while waiting on the pipe, the child then having been ended.
Result<std::optional<std::string_view>> read_entry(TreeGitProcess& process,
                                                   std::size_t max_pending,
                                                   const std::optional<ReadDeadline>& deadline);

// One entry of `ls-tree -z` output (with `with_size`, of `ls-tree -z --long`);
// VNT-GIT-RUNTIME-0003 "a tree entry was not in the format Git documents" when it does not fit.
Result<TreeEntry> parse_entry(std::string_view entry, uint64_t position, bool with_size);

// Runs Git with `args` and hands each raw entry to the visitor until the output ends, the
// visitor stops, or the whole-tree deadline passes. The child has been ended and reaped when
// this returns. A non-zero exit after the whole output was read is VNT-GIT-RUNTIME-0003.
Result<void> stream_listing(const GitRepoContext& ctx, const std::vector<std::string>& args,
                            const TreeReadLimits& limits, const EntryVisitor& visitor);

// `git rev-parse --verify` of "{revision}^{kind}" (kind "tree" or "commit"): the full id, or
// VNT-OPERATION-0002 '"{}" does not name a {} in this repository'. Runner failures unchanged.
Result<std::string> resolve_object(const GitRepoContext& ctx, std::string_view revision,
                                   std::string_view kind);

// The tree id of the folder at `folder_path` inside the pinned tree; the root for an empty
// path. A missing path or one naming a file is VNT-OPERATION-0002.
Result<std::string> folder_object(const GitRepoContext& ctx, std::string_view tree_id,
                                  std::string_view folder_path);

// A folder path a tree read can address: relative, no trailing slash, no empty, "." or ".."
// segment, no control characters, "*", "?" or backslash, at most 4,096 bytes.
Result<void> validate_folder_path(std::string_view folder_path);

// Paths of the whole tree (folders and gitlinks included) that contain `query`, compared with
// ASCII letters folded to small ones. Git is stopped as soon as one match more than the limit
// (1..200) has been seen.
Result<TreeSearchResult> search(const GitRepoContext& ctx, const TreeReadLimits& limits,
                                std::string_view tree_id, std::string_view query,
                                uint32_t requested_limit);

// Every entry of the tree under the pathspecs (all of it when there are none), with blob
// sizes, handed to the visitor in Git's order.
Result<void> walk_with_sizes(const GitRepoContext& ctx, const TreeReadLimits& limits,
                             std::string_view tree_id, const std::vector<std::string>& pathspecs,
                             const ItemVisitor& visitor);

// ---- Folder listing windows ----

struct FolderListingRequest {
  std::optional<uint32_t> limit;
  std::string request_id;   // the caller's id of this call, for cancel_request
  std::string account_id;   // empty when no account is signed in
  std::string tree_id;      // the pinned root tree
  std::string folder_path;  // empty for the root
  std::optional<std::string> cursor;  // absent on the first page
  // The id the caller named the snapshot by when it resolved it to `tree_id` itself (a
  // commit); its cursors then continue only under the same id, so a later page needs no
  // resolving again. Empty when `tree_id` is what the caller named.
  std::string pinned_id;
};

struct FolderPage {
  std::string tree_id;
  std::vector<TreeEntry> entries;  // sizes absent; positions run on across pages
  std::optional<std::string> next_cursor;  // absent once the folder is listed to its end
};

struct DecodedCursor {
  std::string session_id;
  std::string tree_id;
  std::string folder_digest;
  uint64_t delivered = 0;

  friend bool operator==(const DecodedCursor&, const DecodedCursor&) = default;
};

// "vrt1" followed by the lowercase hex of "{session}:{tree}:{digest}:{delivered}".
std::string encode_cursor(std::string_view session_id, std::string_view tree_id,
                          std::string_view folder_digest, uint64_t delivered);
// VNT-OPERATION-0002 "this folder listing cursor is not one this application issued; …" for
// any text encode_cursor cannot have made (its fields themselves are not checked).
Result<DecodedCursor> decode_cursor(std::string_view cursor);

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

// The open folder listings of the process. One mutex guards it for the whole of each call,
// so listings are served one at a time and cancel_request/close_all wait for a page in
// progress. An internal fault while it is locked poisons it for good: listings then fail and
// cancel/close do nothing. Ending a session always ends and reaps its child.
class TreeSessionRegistry {
 public:
  explicit TreeSessionRegistry(TreeReadLimits limits = {}, MonotonicClock clock = {});
  ~TreeSessionRegistry();
  TreeSessionRegistry(const TreeSessionRegistry&) = delete;
  TreeSessionRegistry& operator=(const TreeSessionRegistry&) = delete;

  // Ends every session whose last page was served for `request_id`; returns how many.
  std::size_t cancel_request(std::string_view request_id);
  // Ends every session (teardown of the application core).
  void close_all();
  std::size_t session_count() const;

  const TreeReadLimits& limits() const;

 private:
  friend Result<FolderPage> list_folder(const GitRepoContext& ctx, TreeSessionRegistry& registry,
                                        const FolderListingRequest& request);
  struct State;
  std::unique_ptr<State> state_;
};

// One page of a folder of the pinned tree: the first page opens a session, each cursor
// continues it once. Refusals are VNT-OPERATION-0002 with the texts the caller shows. A Git
// child that exits other than with 0 once its output ended fails the page that reached the
// end (VNT-GIT-RUNTIME-0003), so a listing is never cut short unnoticed.
Result<FolderPage> list_folder(const GitRepoContext& ctx, TreeSessionRegistry& registry,
                               const FolderListingRequest& request);

}  // namespace vnt::engine::tree
