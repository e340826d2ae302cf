// A private copy of a repository's index, so that Git can compute the tree the index would
// write without ever locking or rewriting the repository's own index.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "vantorel/git-domain/git-domain.h"

namespace vnt::git {

// Owns one "vantorel-index-snapshot-*" folder (mode 0700) in the temporary folder; the folder
// and everything in it go when the owner lets the snapshot go, on every path.
class IndexSnapshot {
 public:
  IndexSnapshot(IndexSnapshot&& other) noexcept;
  IndexSnapshot& operator=(IndexSnapshot&&) = delete;
  IndexSnapshot(const IndexSnapshot&) = delete;
  ~IndexSnapshot();

  const std::filesystem::path& folder() const { return folder_; }
  // May not exist: a repository with nothing staged yet has no index file.
  std::filesystem::path index_file() const { return folder_ / "index"; }

 private:
  friend Result<IndexSnapshot> create_index_folder();
  friend void remove_index_snapshot(IndexSnapshot& snapshot);
  explicit IndexSnapshot(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::filesystem::path folder_;
};

// Copies `git_dir`/index into a new snapshot folder. VNT-OPERATION-0001 when the folder cannot
// be made or the index cannot be copied (the folder is then removed again). The copy keeps
// the index's modification time, which Git reads to tell which entries' stat data it cannot
// trust: a diff against the copy examines the same files a diff against the index would.
Result<IndexSnapshot> create_index_snapshot(const std::filesystem::path& git_dir);

// A new snapshot folder with no index in it yet, for an index built from chosen entries.
// VNT-OPERATION-0001 when the folder cannot be made.
Result<IndexSnapshot> create_index_folder();

// Whether two snapshots hold the same index: the same bytes, or no index file in either. A
// file that cannot be read compares as different.
bool same_index_bytes(const IndexSnapshot& a, const IndexSnapshot& b);

// The repository's index as one reading of the status capture: held in memory where it is at
// most `limit` bytes (or absent), so that a tree already known for the same bytes needs no
// copy on disk; copied into a snapshot folder otherwise. The private copy Git computes the
// tree on is written from the bytes that were read, on first use, with the index's
// modification time. Once snapshot() has answered, the reading may be read from several
// threads at once.
class IndexReading {
 public:
  // VNT-OPERATION-0001 as create_index_snapshot when the index cannot be read or copied.
  static Result<IndexReading> take(const std::filesystem::path& git_dir, std::uintmax_t limit);
  // The bytes read, where held in memory (empty for an absent index).
  const std::optional<std::string>& bytes() const { return bytes_; }
  bool absent() const { return absent_; }
  // The snapshot folder holding these bytes as its index (none for an absent index).
  // VNT-OPERATION-0001 when the folder cannot be made or written.
  Result<const IndexSnapshot*> snapshot();
  // The same bytes, or no index in either; an unreadable copy compares as different.
  bool same_as(const IndexReading& other) const;

 private:
  std::optional<std::string> bytes_;
  bool absent_ = false;
  // The held bytes' modification time, given to their copy.
  struct timespec modified_ {};
  std::optional<IndexSnapshot> copy_;
};

// Deletes the snapshot folder now. A failure is only logged.
void remove_index_snapshot(IndexSnapshot& snapshot);

}  // namespace vnt::git
