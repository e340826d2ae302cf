// The checkpoint store: capsule directories under the folder "capsules" beside app.db, one
// row of the table `capsules` per capsule, and the ustar codec of their untracked-files
// archive. Capture writes a capsule once; the capsule index lists, pins, expires and prunes
// them; integrity verification re-checks their digests; restore reads them back.
//
// Every database statement takes the app.db lock and releases it at once: none is held
// across file work or Git commands, and no function may be called while the caller holds
// that lock. Errors are VntError values: VNT-STORE-0001 for database and capsule file-system
// failures, VNT-OPERATION-0002 for refused input, the Git adapter's own errors unchanged.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantorel/app-store/app-store.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::tar {

enum class EntryKind { File, SymbolicLink };

// One entry of an archive: its relative path ("/" between folders) as bytes, which need not
// be UTF-8 (file names are bytes), and for a regular file its bytes and whether it is
// executable; for a symbolic link its target, never followed.
struct Entry {
  std::string path;
  std::string bytes;
  bool executable = false;
  EntryKind kind = EntryKind::File;
  std::string link_target{};
  friend bool operator==(const Entry&, const Entry&) = default;
};

// The whole ustar archive of the entries, in their order; the same entries always give the
// same bytes. A file is stored with mode 0644, or 0755 when executable; a link as type "2"
// with mode 0777 and its target in the link name. Fails (VNT-OPERATION-0001, "The tar could
// not be completed.") for a path over 255 bytes, one that cannot be split into prefix and
// name, or a link target over 100 bytes; no partial archive is returned.
Result<std::string> write_ustar(const std::vector<Entry>& entries);

// The pieces of write_ustar for a writer that streams its entries: the 512-byte header of
// one regular file or of one link (failing as write_ustar does), the zero bytes that follow
// `size` bytes of data, and the two zero blocks that end the archive.
Result<std::string> ustar_header(std::string_view path, std::uint64_t size, bool executable = false);
Result<std::string> ustar_link_header(std::string_view path, std::string_view target);
std::string_view ustar_padding(std::uint64_t size);
std::string_view ustar_end();

// The longest link target a ustar header holds.
inline constexpr std::size_t kUstarLinkTargetLimit = 100;

// The regular files and symbolic links of an archive in archive order, paths as the bytes
// stored; other entry types are skipped. A file is executable when its mode field has an
// execute bit (a mode field that is not octal counts as 0644, as older archives never read
// it). Fails (VNT-OPERATION-0001, "The untar could not be completed.") for a size field that
// is not an octal number or an entry that runs past the input. Checksums are not checked.
Result<std::vector<Entry>> read_ustar(std::string_view archive);

}  // namespace vnt::tar

namespace vnt::checkpoint {

// ---------------------------------------------------------------------------------------
// Records

enum class CapsuleDomain {
  Refs,
  Index,
  StagedChanges,
  WorkingChanges,
  UntrackedFiles,
  OperationState,
  Config,
  Complete
};
enum class CapsuleType { LightCheckpoint, Standard, Full, RepairEvidence, TeamSupport };
enum class CapsuleCreator { User, Operation, Doctor, Agent };
enum class CapsuleIntegrity { Verified, Unverified, Corrupt };

// The stored texts ("light-checkpoint", "staged-changes", …).
std::string_view domain_text(CapsuleDomain domain);
std::string_view type_text(CapsuleType type);
std::string_view creator_text(CapsuleCreator creator);
std::string_view integrity_text(CapsuleIntegrity integrity);
// The form inside messages: "LightCheckpoint", "Standard", "Full", …
std::string_view type_message_name(CapsuleType type);

struct CapsuleRecord {
  std::string id;
  std::string repository_id;
  CapsuleType type = CapsuleType::LightCheckpoint;
  std::string label;
  std::string created_at;
  CapsuleCreator created_by = CapsuleCreator::User;
  std::optional<std::string> operation_id;
  std::uint64_t size_bytes = 0;
  std::string checksum;
  std::vector<CapsuleDomain> domains;
  bool pinned = false;
  std::optional<std::string> retention_expires_at;
  CapsuleIntegrity integrity = CapsuleIntegrity::Unverified;
  bool cloud_synced = false;
  std::optional<std::string> head_ref;
  std::optional<std::string> head_oid;
  friend bool operator==(const CapsuleRecord&, const CapsuleRecord&) = default;
};

// One light checkpoint as the checkpoint list shows it.
struct CheckpointSummary {
  std::string id;
  std::string repository_id;
  std::string label;
  std::string created_at;
  std::uint64_t size_bytes = 0;
  bool pinned = false;
  std::optional<std::string> retention_expires_at;
  // The domain texts joined by ", ".
  std::string scope;
  friend bool operator==(const CheckpointSummary&, const CheckpointSummary&) = default;
};

// Compact JSON of the records as the user interface receives them; absent optional members
// are left out.
std::string capsule_record_json(const CapsuleRecord& record);
std::string checkpoint_summary_json(const CheckpointSummary& summary);

// "manifest.json" of a capsule.
struct CapsuleManifest {
  std::uint32_t version = 1;
  std::string id;
  std::string repository_id;
  CapsuleType type = CapsuleType::LightCheckpoint;
  std::string label;
  std::string created_at;
  CapsuleCreator created_by = CapsuleCreator::User;
  std::optional<std::string> operation_id;
  std::optional<std::string> head_ref;
  std::optional<std::string> head_oid;
  std::vector<CapsuleDomain> domains;
  std::string git_version;
  std::vector<std::string> skipped_untracked;
  // The exact bytes of each skipped path as hexadecimal, in the same order; written only
  // when a name is not UTF-8 (the texts above then show U+FFFD), absent in older capsules.
  std::optional<std::vector<std::string>> skipped_untracked_bytes;
  std::vector<std::string> notes;
};

// (name relative to the capsule folder, SHA-256 hex) in the order files were written.
using ChecksumList = std::vector<std::pair<std::string, std::string>>;

// A captured reference: its name and what the capsule's copy holds, trimmed.
using CapturedRef = std::pair<std::string, std::string>;

// ---------------------------------------------------------------------------------------
// Untracked files of a standard capsule

inline constexpr std::uint64_t kUntrackedFileLimit = 33'554'432;    // 32 MiB a file
inline constexpr std::uint64_t kUntrackedTotalLimit = 134'217'728;  // 128 MiB in all

struct UntrackedFile {
  std::string path;                // as Git listed it, lossy UTF-8 (for display)
  std::string raw_path;            // the exact bytes Git listed
  std::filesystem::path absolute;  // joined to the working folder
  std::uint64_t size = 0;          // 0 for a link
  bool executable = false;
  bool symbolic_link = false;
  std::string link_target;
};

// Which untracked files a standard capsule's archive would keep and which it would leave
// out: Git's untracked, not ignored files in Git's order. Regular files are kept with their
// executable bit and symbolic links as links (never followed, so nothing outside the working
// tree enters a capsule); folders (nested repositories) are not entries of their own; a file
// above 32 MiB, or one that would take the total past 128 MiB, goes into `skipped`, and a
// later, smaller file may still be taken; special files (pipes, sockets, devices) and links
// whose target a ustar header cannot hold go into `unkept`. Sizes are the files' sizes now;
// capture applies the same rule to the bytes it reads. Fails with the adapter's error when
// the listing does. Reads no file contents.
// Which files outside the index a capsule archives: the untracked ones, or (for an operation
// that deletes ignored files too) the ignored ones after them, under the same limits.
enum class UntrackedScope { WithoutIgnored, WithIgnored };

struct UntrackedSelection {
  std::vector<UntrackedFile> archived;
  std::vector<std::string> skipped;        // lossy UTF-8, for display
  std::vector<std::string> skipped_bytes;  // the same paths as Git listed them
  std::vector<std::string> unkept;
  std::vector<std::string> unkept_bytes;   // the same paths as Git listed them
};
Result<UntrackedSelection> select_untracked_for_archive(
    const git::GitContext& ctx, UntrackedScope scope = UntrackedScope::WithoutIgnored);

// What a capture read that a caller acting on the repository next can take over instead of
// reading it again.
struct CaptureReadings {
  // Whether Git computed "unstaged.patch": only then do it and "index.original" together say
  // what every tracked file on disk held.
  bool unstaged_patch_computed = false;
};

// What a capture keeps beyond its type's fixed set.
struct CaptureOptions {
  UntrackedScope untracked = UntrackedScope::WithoutIgnored;
  // A standard capsule's bundle of every ref; left out (with a note) only by a caller that
  // knows no commit a ref names now can become unreachable, such as a restore that only moves
  // refs forward.
  bool bundle = true;
  // Filled, when given, with what the capture learnt that its caller goes on to use.
  CaptureReadings* readings = nullptr;
  // When given, a standard capsule archives these files outside the index (paths as Git
  // writes them, relative to the working folder) in place of Git's listing of every untracked
  // file, and its manifest says so: for a caller whose writes can replace no other file
  // outside the index, such as a restore that names those its tracked files would land on.
  const std::vector<std::string>* untracked_only = nullptr;
};

// The capsule file holding the working-tree files of conflicted paths as an ustar archive
// (bytes, executable bit, link target), present only when the index held unmerged entries.
inline constexpr std::string_view kConflictedFilesName = "conflicted-files.tar";

// ---------------------------------------------------------------------------------------
// Store helpers shared by capture, the capsule index and integrity checks

// Every regular file below `folder`, sorted component by component by bytes. Symbolic links
// are neither followed nor listed; a folder that is not there holds nothing, and one that
// cannot be listed (or an entry whose kind cannot be read) is an error.
Result<std::vector<std::filesystem::path>> list_files_recursive(
    const std::filesystem::path& folder);

// Sum of the sizes of list_files_recursive's files; an unreadable size counts 0, and a
// folder that cannot be listed counts 0 as a whole.
std::uint64_t directory_size(const std::filesystem::path& folder);

// The timestamp's six fields read at their fixed positions, plus `days` days, as
// YYYY-MM-DDTHH:MM:SSZ; a text that cannot be read that way comes back unchanged.
std::string add_days_to_utc_text(std::string_view timestamp, std::uint32_t days);

// "config --local --list" output without lines whose key names a credential, helper,
// extra header, password or token, each kept line redacted, joined by "\n".
std::string sanitize_local_config(std::string_view config_list_output);

// Writes `bytes` as `name` (which may hold "/") inside `capsule_dir`, creating folders as
// needed (0700; the file 0600), and appends (name, SHA-256) to `checksums`.
Result<void> write_tracked_file(const std::filesystem::path& capsule_dir, std::string_view name,
                                std::string_view bytes, ChecksumList& checksums);

// Copies every regular file below `source` to the same relative path below `destination`
// and records each under its name relative to destination's parent. Nothing happens when
// `source` is not a folder.
Result<void> copy_tree_tracked(const std::filesystem::path& source,
                               const std::filesystem::path& destination,
                               ChecksumList& checksums);

// "index-metadata.json". Git trusts an index entry's file times only for entries older than
// the index file itself; an index put back from a capsule must keep the age the captured file
// had, or a file changed in the capture's second after it would look unchanged.
struct IndexMetadata {
  bool present = false;
  // When the captured index file was last written, to the second; absent in capsules made
  // before it was kept.
  std::optional<std::int64_t> written_at_seconds;
};
std::string index_metadata_json(const IndexMetadata& metadata);
Result<IndexMetadata> parse_index_metadata(std::string_view text);

// The bytes of "manifest.json" and "checksums.json": pretty-printed JSON, no final line break.
// The checksum list is sorted by name, a later pair for a name replacing an earlier one.
Result<std::string> write_manifest(const CapsuleManifest& manifest);
Result<std::string> write_checksums(const ChecksumList& checksums);

// ---------------------------------------------------------------------------------------
// The store

class CheckpointStore {
 public:
  // `root` is the folder that holds one folder per repository (see root_beside).
  CheckpointStore(std::filesystem::path root, store::AppStore app_store);

  // The folder "capsules" beside the database file.
  static std::filesystem::path root_beside(const std::filesystem::path& app_db_path);

  const std::filesystem::path& root() const { return root_; }
  const store::AppStore& app_store() const { return app_store_; }

  // root / repository id / capsule id; no check, no file-system access (callers also pass
  // names of their own, such as ".exports").
  std::filesystem::path capsule_dir(std::string_view repository_id,
                                    std::string_view capsule_id) const;

  // Captures the repository of `ctx` as a light checkpoint or a standard capsule, inserts
  // its row and returns it. Other types are refused (VNT-OPERATION-0002) before anything is
  // created. A failure after the capsule folder exists leaves the folder as it is and
  // inserts no row; orphan pruning reclaims it. `repository_id` must be one path component.
  // `options` widens the untracked archive or drops the bundle of a standard capsule.
  Result<CapsuleRecord> capture(const git::GitContext& ctx, std::string_view repository_id,
                                CapsuleType type, std::string_view label,
                                CapsuleCreator created_by,
                                const std::optional<std::string>& operation_id,
                                std::optional<std::uint32_t> retention_days,
                                const CaptureOptions& options = {}) const;

  Result<void> insert_capsule(const CapsuleRecord& record) const;

  // Newest first (created_at, then id, both descending). One unreadable row fails the list.
  Result<std::vector<CapsuleRecord>> list_capsules(std::string_view repository_id) const;
  // None when that repository has no row with that id.
  Result<std::optional<CapsuleRecord>> get_capsule(std::string_view repository_id,
                                                   std::string_view capsule_id) const;
  // VNT-OPERATION-0002 "unknown capsule …" when no row of that repository has the id.
  Result<void> set_pinned(std::string_view repository_id, std::string_view capsule_id,
                          bool pinned) const;
  // The light checkpoints of list_capsules, in its order.
  Result<std::vector<CheckpointSummary>> list_checkpoints(std::string_view repository_id) const;

  // The retention sweep of one repository: removes each unpinned capsule whose expiry
  // (its own, or creation plus `default_retention_days` when it has none) has passed and
  // that no unfinished operation of `journal` names as its checkpoint; the row goes first,
  // then the folder. Returns the removed ids in removal order; on an error, capsules removed
  // before it stay removed.
  Result<std::vector<std::string>> remove_expired_capsules(
      std::string_view repository_id, const store::AppStore& journal,
      std::optional<std::uint32_t> default_retention_days) const;
  // The same, judged against `now` (YYYY-MM-DDTHH:MM:SSZ) instead of the wall clock.
  Result<std::vector<std::string>> remove_expired_capsules(
      std::string_view repository_id, const store::AppStore& journal,
      std::optional<std::uint32_t> default_retention_days, std::string_view now) const;

  // Called for each row the sweep below deletes, inside the transaction that deletes it,
  // with the connection whose lock is held (it must not lock app.db again). What it writes
  // commits with the deletion; a statement of its own that fails is its own to report.
  using RemovalHook = std::function<void(store::Connection&, const CapsuleRecord&)>;
  // The same sweep, returning the removed capsules as they were listed (sizes included).
  // All of the repository's rows go in one transaction; a failure part-way keeps the rows
  // deleted before it, removes their folders and then returns the error.
  Result<std::vector<CapsuleRecord>> remove_expired_capsules(
      std::string_view repository_id, const store::AppStore& journal,
      std::optional<std::uint32_t> default_retention_days, std::string_view now,
      const RemovalHook& on_removed) const;

  // Indexes again every whole capsule folder (of any repository folder, catalogued or not)
  // that has no row: its manifest and checksum list read, the manifest naming the folder and
  // its repository; the row is made from the manifest, unverified, its retention the default
  // period from `now` (none without a default). Folders that hold no whole capsule are left
  // alone. Returns the ids indexed; an unreadable store root or a failed insert is an error.
  // Runs before `prune_orphan_dirs`, which would otherwise take those folders for orphans.
  Result<std::vector<std::string>> index_found_capsules(std::optional<std::uint32_t> retention_days,
                                                        std::string_view now) const;

  // Removes "chk-…"/"cap-…" folders of the repository that have no row (links to folders,
  // temporary folders and other names are left alone); returns the removed names.
  Result<std::vector<std::string>> prune_orphan_dirs(std::string_view repository_id) const;

  // The capsule's loose references (in path order), then its packed ones; duplicates are
  // kept, loose first. Ids that name no capsule folder, a missing "refs" folder or
  // "packed-refs" file, and a loose file with no text add nothing; a folder or file that is
  // there but cannot be read (or a "refs" that is not a folder) is an error, since the
  // references it holds would read as never captured.
  Result<std::vector<CapturedRef>> read_captured_refs(std::string_view repository_id,
                                                      std::string_view capsule_id) const;

  // The whole file `name` ("/" between folders) of the capsule; absent when there is no such
  // file or the ids or the name do not name a file inside the capsule folder. A file that is
  // there but cannot be read is an error.
  Result<std::optional<std::string>> read_capsule_file(std::string_view repository_id,
                                                       std::string_view capsule_id,
                                                       std::string_view name) const;

  // Checks the digests of checksums.json against the files (and checksums.json against the
  // row's checksum and the files every capsule has), stores the verdict in the row and
  // returns it. Problems with the files give "corrupt", never an error.
  Result<CapsuleIntegrity> verify_integrity(std::string_view repository_id,
                                            std::string_view capsule_id) const;

  // A new, empty folder ".tmp-{uuid}" inside the repository's folder; the caller removes it.
  Result<std::filesystem::path> create_temp_dir(std::string_view repository_id) const;

 private:
  // The ids of every row of the repository, in one query.
  Result<std::set<std::string, std::less<>>> capsule_ids(std::string_view repository_id) const;

  std::filesystem::path root_;
  store::AppStore app_store_;
};

}  // namespace vnt::checkpoint
