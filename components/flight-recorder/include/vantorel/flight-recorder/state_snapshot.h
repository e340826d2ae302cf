// A compact, comparable picture of a repository's state (HEAD, every reference, the index,
// the status, the stash, the worktrees and the markers of an interrupted operation),
// reduced to one state hash. Execution hashes a repository before and after an operation;
// reconciliation compares a fresh snapshot with the last one it kept.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vantorel/git-domain/error.h"
#include "vantorel/git-native-adapter/context.h"

namespace vnt::flight {

struct RepositoryStateSnapshot {
  std::optional<std::string> head_oid;  // absent: unborn branch, or the query failed
  std::optional<std::string> head_ref;  // full name; absent: detached, or the query failed
  std::map<std::string, std::string> refs;  // full name to object id, byte order
  std::string index = "none";     // SHA-256 of the index file, "none" when unreadable
  std::string status = "unknown";  // SHA-256 of the raw status output, "unknown" on failure
  std::vector<std::string> stash;      // commit ids, newest first
  std::vector<std::string> worktrees;  // paths as Git prints them, main worktree first
  std::vector<std::string> markers;    // sorted by bytes

  // Runs seven read-only Git commands in the context's folder (status with optional locks
  // off) and reads the index and the marker entries of the Git directory. Fails only when
  // the Git directory cannot be resolved, with the adapter's error; every other step that
  // fails leaves its fallback value. Blocks the calling thread; takes no lock.
  static Result<RepositoryStateSnapshot> capture(const git::GitContext& ctx);

  // The versioned canonical text the hash is taken of: "v1", HEAD's commit and reference,
  // one line per reference, then the index, status, stash, worktrees and markers lines.
  std::string canonical_text() const;
  // SHA-256 of canonical_text() in 64 lower-case hex digits. Never fails.
  std::string state_hash() const;

  friend bool operator==(const RepositoryStateSnapshot&, const RepositoryStateSnapshot&) = default;
};

}  // namespace vnt::flight
