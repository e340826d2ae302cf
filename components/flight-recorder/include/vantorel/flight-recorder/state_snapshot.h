// A compact, comparable picture of a repository's state (HEAD, every reference, the index,
// the status, the stash, the worktrees and the markers of an interrupted operation),
// reduced to one state hash. Execution hashes a repository before and after an operation;
// reconciliation compares a fresh snapshot with the last one it kept.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-journal/operation-journal.h"

namespace vnt::flight {

// The parts of a snapshot that come from Git, each of which a capture may fail to read.
enum class SnapshotPart { Head, Refs, Status, Stash, Worktrees };

struct RepositoryStateSnapshot {
  std::optional<std::string> head_oid;  // absent: unborn branch (or Head unread)
  std::optional<std::string> head_ref;  // full name; absent: detached (or Head unread)
  std::map<std::string, std::string> refs;  // full name to object id, byte order
  std::string index = "none";     // SHA-256 of the index file, "none" when unreadable
  std::string status = "unknown";  // SHA-256 of the raw status output, "unknown" on failure
  // The status's entries as `status_entries_fingerprint` gives them, "unknown" on failure:
  // what a status read shows is compared with it. Not part of the state hash.
  std::string status_entries = "unknown";
  std::vector<std::string> stash;      // commit ids, newest first
  std::vector<std::string> worktrees;  // paths as Git prints them, main worktree first
  std::vector<std::string> markers;    // sorted by bytes
  // The parts Git could not give, in capture order, each with its fallback value above (no
  // head, no refs, "unknown", empty lists). They are no answer: a reconciliation compares
  // only the parts both snapshots read.
  std::vector<SnapshotPart> unread;

  bool was_read(SnapshotPart part) const;

  // Runs seven read-only Git commands in the context's folder (status with optional locks
  // off) and reads the index and the marker entries of the Git directory. Fails only when
  // the Git directory cannot be resolved, with the adapter's error; every other step that
  // fails leaves its fallback value and is listed in `unread`. Blocks the calling thread;
  // takes no lock.
  // `read`, when given, is what a status read of the same request established in the same
  // folder moments ago (never one of an earlier request): the Git directory and the status
  // are taken from it, and so are the stash list and the worktrees where it knew them.
  // HEAD is taken from its status only where the HEAD file and the references listed now
  // say the same; a stash list it knew empty, only while no stash ref is listed now. What
  // it did not establish is asked of Git as above.
  static Result<RepositoryStateSnapshot> capture(const git::GitContext& ctx,
                                                 const git::StatusReadings* read = nullptr);

  // This snapshot with each part it could not read taken from `baseline` instead (and
  // unread only where the baseline did not read it either): the picture a reconciliation
  // keeps, so that a failed listing never replaces what was last known.
  RepositoryStateSnapshot over(const RepositoryStateSnapshot& baseline) const;

  // The movements as the refs stand in this snapshot: each `after` the value the ref holds now
  // ("HEAD": the commit HEAD resolves to), none where it is gone, and a movement left out where
  // the ref stands where it stood before. A movement whose ref this snapshot did not read
  // (the references, or HEAD) is kept as it was given. What an operation did, after the fact.
  std::vector<RefMovement> movements_reached(const std::vector<RefMovement>& planned) const;

  // The versioned canonical text the hash is taken of: "v1", HEAD's commit and reference,
  // one line per reference, then the index, status, stash, worktrees and markers lines.
  // `unread` is not part of it.
  std::string canonical_text() const;
  // SHA-256 of canonical_text() in 64 lower-case hex digits. Never fails.
  std::string state_hash() const;

  friend bool operator==(const RepositoryStateSnapshot&, const RepositoryStateSnapshot&) = default;
};

// A digest of the entries a status lists (each list's paths, former paths, kinds and conflict
// kinds, in a fixed order), and of nothing a status read adds to them (line counts, LFS and
// submodule details, HEAD and upstream): equal for a status read and a snapshot of the same
// working tree and index.
std::string status_entries_fingerprint(const git::RepositoryStatus& status);

}  // namespace vnt::flight
