// Whole-index reads for putting a working tree back: every entry, the tracked paths, those
// whose file moved since the index saw it, those added since a tree, the ids of files on
// disk, and the paths a patch names. Each may read another index file than the repository's own (a scratch copy), takes
// paths as Git's bytes, starts no program the repository names, and is bounded for a whole
// tree (1 GiB of output, 10 minutes).
//
// Any non-zero exit, and a run that could not complete, is the error it is; an empty list
// only ever means Git listed nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/context.h"

namespace vnt::git {

// One entry of the index as `ls-files --stage` prints it; the path is Git's bytes.
struct IndexEntry {
  std::string mode;
  std::string object_id;
  std::string stage;
  std::string path;
  friend bool operator==(const IndexEntry&, const IndexEntry&) = default;
};

// Which index a listing reads: the repository's own, or the file named (GIT_INDEX_FILE).
struct IndexFile {
  std::optional<std::filesystem::path> path;
};

// An index file taken apart from its bytes, for a caller that compares whole indexes and
// cannot pay a Git run per listing. `plain` says that no entry is marked assume-unchanged,
// skip-worktree or intent-to-add: only then does a worktree diff against this index speak for
// every file, so a caller that relies on that falls back to Git otherwise.
struct ParsedIndexEntry {
  std::string path;  // Git's bytes
  std::uint32_t mode = 0;
  std::uint8_t stage = 0;
  std::array<unsigned char, 32> id{};  // the object id's bytes, the first `id_size` of them
};
struct ParsedIndex {
  std::vector<ParsedIndexEntry> entries;  // in index order, as `ls-files --stage` lists them
  std::size_t id_size = 20;
  bool plain = true;

  // The entry as `ls-files --stage` prints it.
  IndexEntry listed(const ParsedIndexEntry& entry) const;
  // Whether two entries name the same object with the same mode and stage.
  bool same_content(const ParsedIndexEntry& a, const ParsedIndexEntry& b) const;
};

// Git's listing in the same form; none when an entry's mode, id or stage is not as Git prints
// them.
std::optional<ParsedIndex> parsed_from_listing(const std::vector<IndexEntry>& entries);

// How read_index_file reads: the length of the object ids (20 for SHA-1, 32 for SHA-256), how
// many entries become records (every entry is still read and counted), and whether the
// trailing checksum is compared with the digest of the bytes before it.
struct IndexReadOptions {
  std::size_t id_size = 20;
  std::size_t keep = SIZE_MAX;
  bool check_checksum = false;
  // Only unmerged entries (of a stage other than 0) become records.
  bool only_unmerged = false;
};

// An index file read as far as its bytes allow, for a caller that must say what a damaged
// file still holds. Versions 2 to 4 are read; another version or a file without the
// signature gives no entries and no flags.
struct IndexFileRead {
  ParsedIndex index;           // the first `keep` entries read, in index order
  std::uint32_t version = 0;   // the header's; 0 when 31 bytes or fewer or no "DIRC"
  std::uint32_t announced = 0; // the header's entry count
  std::uint32_t read = 0;      // entries read, kept or not
  std::uint32_t unmerged = 0;  // entries read, kept or not, of a stage other than 0
  bool incomplete = false;     // fewer entries read than the header announces
  // Every entry, the extensions and the checksum's place lie exactly as Git writes them, and
  // none of them is a split or sparse index's: the entries are then the whole index.
  bool whole = false;
  std::optional<bool> checksum_ok;  // when asked; none for a trailer of zeros (index.skipHash)
};

// Reads what it can: an entry cut short, a name past the checksum or an entry count past the
// entries ends the reading and sets `incomplete`; a name that disagrees with its length field
// is taken by the length field, as far as the checksum's place. Never fails.
IndexFileRead read_index_file(std::string_view bytes, const IndexReadOptions& options = {});

// The entries of the index whose bytes are `bytes` (versions 2 to 4, object ids of either
// length) when read_index_file finds it whole. None for what this reader leaves to Git:
// another version, a split or sparse index, or bytes that do not hold together (a cut file,
// an entry count the entries do not match): the caller asks Git, which reads or refuses it.
std::optional<ParsedIndex> parse_index_file(std::string_view bytes);

// The paths of the unmerged entries (of a stage other than 0) of the index whose bytes are
// `bytes`, one per entry in index order as `ls-files --unmerged` lists them, where
// parse_index_file would read it whole. Like Git's own reads (only fsck compares it), the
// closing checksum is not compared. None otherwise: Git reads it, or refuses it.
std::optional<std::vector<std::string>> unmerged_entries_of_index_file(std::string_view bytes);

namespace ops {

// Every entry of the index, every stage, in Git's order (`ls-files --stage -z`).
Result<std::vector<IndexEntry>> list_index_entries(const GitContext& ctx, const IndexFile& index = {});

// The paths the index tracks, each once per stage (`ls-files -z`).
Result<std::vector<std::string>> list_tracked_paths(const GitContext& ctx, const IndexFile& index = {});

// The tracked paths whose file differs from its entry (`ls-files --modified -z`; Git hashes
// only files whose stat data moved), each once per stage.
Result<std::vector<std::string>> list_modified_paths(const GitContext& ctx,
                                                     const IndexFile& index = {});

// The paths the index holds that `tree` (a tree or commit id) does not
// (`diff-index --cached --name-only --diff-filter=A -z <tree> --`). A tree text that is empty
// or begins with "-" is refused (VNT-OPERATION-0002) before Git runs.
Result<std::vector<std::string>> index_paths_added_since(const GitContext& ctx, std::string_view tree,
                                                         const IndexFile& index = {});

// The blob id each file would have, read from disk as it is, without filters and without
// writing an object (`hash-object --no-filters --stdin-paths`), one per path in order. A path
// holding a line break cannot be named to Git this way and is refused (VNT-OPERATION-0002);
// an empty list runs nothing.
Result<std::vector<std::string>> hash_files_unfiltered(const GitContext& ctx,
                                                       const std::vector<std::string>& paths);

// The paths the patch file `patch` names, each once and in byte order, as Git itself reads
// the patch (`apply --numstat -z <patch>`, which applies nothing; a renamed or copied file is
// named by its new path alone). None where Git cannot read the patch (any non-zero exit), and
// for a record that names no path.
Result<std::optional<std::vector<std::string>>> patched_paths(const GitContext& ctx,
                                                              const std::filesystem::path& patch);

}  // namespace ops
}  // namespace vnt::git
