// Capture: one new capsule folder with the repository's Git metadata and working state, and
// its row. The steps run in a fixed order, which is the order of the checksum list and of
// the notes; size and checksum are taken after the last file is written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "files/capsule_io.h"
#include "capture/untracked.h"
#include "vantorel/base/text.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/files/files.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/json/pretty.h"
#include "vantorel/log/log.h"
#include "vantorel/tasks/side_by_side.h"

namespace vnt::checkpoint {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kNoteQuoteChars = 120;
constexpr std::string_view kMarkerFiles[] = {"MERGE_HEAD", "CHERRY_PICK_HEAD", "REVERT_HEAD",
                                             "REBASE_HEAD", "BISECT_LOG",      "ORIG_HEAD",
                                             "FETCH_HEAD",  "MERGE_MSG",       "MERGE_MODE",
                                             "AUTO_MERGE"};
constexpr std::string_view kMarkerFolders[] = {"rebase-merge", "rebase-apply"};

bool is_regular(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(path, ec));
}
bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(path, ec));
}

std::string redacted(std::string_view bytes) { return git::redact_command_text(bytes); }

std::string quoted_error(std::string_view text) {
  return detail::first_chars(git::redact_command_text(text), kNoteQuoteChars);
}

// The capsule being written: its folder, checksum list and notes.
struct Capsule {
  fs::path dir;
  ChecksumList checksums;
  std::vector<std::string> notes;

  Result<void> write(std::string_view name, std::string_view bytes) {
    return write_tracked_file(dir, name, bytes, checksums);
  }
};

// Hashes a patch file written by Git and notes whether it holds a section of an unmerged path
// (a combined diff or an "* Unmerged path" line), read once.
struct PatchScan {
  std::string digest;
  bool unmerged = false;
};
Expected<PatchScan, int> scan_patch(const fs::path& path) {
  files::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return errno;
  crypto::Sha256 digest;
  PatchScan scan;
  std::string buffer(1 << 16, '\0');
  // The start of the line that the previous read ended in, so that a marker split across two
  // reads is still seen.
  std::string carry = "\n";
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    const std::string_view chunk(buffer.data(), static_cast<std::size_t>(n));
    digest.update(chunk);
    if (scan.unmerged) continue;
    const std::string window = carry + std::string(chunk);
    scan.unmerged = window.find("\ndiff --cc ") != std::string::npos ||
                    window.find("\ndiff --combined ") != std::string::npos ||
                    window.find("\n* Unmerged path ") != std::string::npos;
    carry = window.substr(window.size() > 20 ? window.size() - 20 : 0);
  }
  scan.digest = digest.finish_hex();
  return scan;
}

// A diff streamed into `name` as Git writes it; emptied when Git did not exit with 0.
// `computed` says whether the patch was computed, `unmerged` whether it names unmerged
// paths; its checksum is the caller's to add, in the capsule's order.
struct PatchFile {
  bool computed = false;
  bool unmerged = false;
  std::string digest;
  std::string failure_text;
};
Result<PatchFile> capture_patch(const git::GitContext& ctx, const fs::path& dir,
                                std::string_view name, git::PatchOf which) {
  const fs::path path = dir / name;
  files::UniqueFd fd = detail::open_private_file(path);
  if (!fd) return detail::file_error("cannot write " + std::string(name), errno);
  VNT_TRY(git::PatchFileRun run, git::ops::write_patch(ctx, which, fd.get()));
  if (run.write_error != 0)
    return detail::file_error("cannot write " + std::string(name), run.write_error);
  PatchFile patch;
  patch.computed = run.computed;
  if (!run.computed) {
    if (::ftruncate(fd.get(), 0) != 0)
      return detail::file_error("cannot write " + std::string(name), errno);
    patch.failure_text = std::move(run.stderr_text);
  }
  fd.reset();
  auto scanned = scan_patch(path);
  if (!scanned) return detail::file_error("cannot read " + std::string(name), scanned.error());
  patch.digest = std::move(scanned->digest);
  patch.unmerged = scanned->unmerged;
  return patch;
}

// References and reflogs. In a linked worktree the shared ones live in the common folder
// and the worktree's own (HEAD's reflog, per-worktree refs) in its own Git folder, copied
// over them.
Result<bool> copy_references(const git::RepositoryLayout& layout, Capsule& capsule) {
  const bool linked = layout.git_dir != layout.common_dir;
  const std::size_t before = capsule.checksums.size();
  VNT_TRY_VOID(copy_tree_tracked(layout.common_dir / "refs", capsule.dir / "refs", capsule.checksums));
  if (linked)
    VNT_TRY_VOID(copy_tree_tracked(layout.git_dir / "refs", capsule.dir / "refs", capsule.checksums));
  bool any_ref = capsule.checksums.size() > before;

  const fs::path packed = layout.common_dir / "packed-refs";
  if (is_regular(packed)) {
    auto bytes = detail::read_whole_file(packed);
    if (!bytes) return detail::file_error("cannot read packed-refs", bytes.error());
    VNT_TRY_VOID(capsule.write("packed-refs", *bytes));
    any_ref = true;
  }

  // Reflog messages may carry a remote URL with its credentials; nothing restores them.
  const detail::ByteTransform redact = redacted;
  if (linked) {
    VNT_TRY_VOID(detail::copy_tree_tracked_with(layout.common_dir / "logs" / "refs",
                                                capsule.dir / "reflogs" / "refs", capsule.dir,
                                                capsule.checksums, redact));
  }
  if (is_folder(layout.git_dir / "logs")) {
    VNT_TRY_VOID(detail::copy_tree_tracked_with(layout.git_dir / "logs", capsule.dir / "reflogs",
                                                capsule.dir, capsule.checksums, redact));
  }
  return any_ref;
}

Result<void> copy_operation_state(const fs::path& git_dir, Capsule& capsule) {
  bool any = false;
  for (std::string_view marker : kMarkerFiles) {
    const fs::path path = git_dir / marker;
    if (!is_regular(path)) continue;
    auto bytes = detail::read_whole_file(path);
    if (!bytes) continue;
    // FETCH_HEAD names the remote's URL, credentials included.
    const std::string kept = marker == "FETCH_HEAD" ? redacted(*bytes) : std::move(*bytes);
    VNT_TRY_VOID(capsule.write("operation-state/" + std::string(marker), kept));
    any = true;
  }
  for (std::string_view folder : kMarkerFolders) {
    if (!is_folder(git_dir / folder)) continue;
    VNT_TRY_VOID(capsule.write("operation-state/" + std::string(folder) + ".dir", "present\n"));
    any = true;
  }
  if (!any) VNT_TRY_VOID(capsule.write("operation-state/none", "no operation in progress\n"));
  return Ok{};
}

// The working-tree files of conflicted paths as they are (bytes, executable bit, link
// target): a combined diff of them cannot be applied back, and they hold the resolutions made
// so far. Written only while the index holds unmerged entries; a file over the per-file limit
// is named in a note, an absent or special file is left to the index's stages.
Result<void> archive_conflicted(const git::GitContext& ctx, Capsule& capsule) {
  VNT_TRY(const std::vector<std::string> paths, git::ops::unmerged_paths(ctx));
  if (paths.empty()) return Ok{};
  std::vector<tar::Entry> entries;
  std::vector<std::string> left_out;
  std::uint64_t total = 0;
  for (const std::string& path : paths) {
    const fs::path absolute = ctx.working_dir / path;
    struct stat st {};
    if (::lstat(absolute.c_str(), &st) != 0) continue;
    tar::Entry entry;
    entry.path = path;
    if (S_ISLNK(st.st_mode)) {
      auto target = detail::read_link(absolute);
      if (!target || target->size() > tar::kUstarLinkTargetLimit) {
        left_out.push_back(text::lossy_utf8(path));
        continue;
      }
      entry.kind = tar::EntryKind::SymbolicLink;
      entry.link_target = std::move(*target);
    } else if (S_ISREG(st.st_mode)) {
      const auto size = static_cast<std::uint64_t>(st.st_size);
      if (size > kUntrackedFileLimit || size + total > kUntrackedTotalLimit) {
        left_out.push_back(text::lossy_utf8(path));
        continue;
      }
      auto bytes = detail::read_whole_file(absolute);
      if (!bytes) return detail::file_error("cannot read " + text::lossy_utf8(path), bytes.error());
      entry.bytes = std::move(*bytes);
      entry.executable = (st.st_mode & S_IXUSR) != 0;
      total += entry.bytes.size();
    } else {
      continue;
    }
    entries.push_back(std::move(entry));
  }
  VNT_TRY(std::string archive, tar::write_ustar(entries));
  VNT_TRY_VOID(capsule.write(kConflictedFilesName, archive));
  if (!left_out.empty())
    capsule.notes.push_back(std::to_string(left_out.size()) +
                            " conflicted files exceeded archive caps and were kept as index "
                            "stages only");
  return Ok{};
}

// The folders of an operation under way, copied whole: a rebase stopped at a conflict lives
// in them (its todo list, the commit being applied, where it started).
Result<void> copy_operation_folders(const fs::path& git_dir, Capsule& capsule) {
  for (std::string_view folder : kMarkerFolders) {
    const fs::path source = git_dir / folder;
    if (!is_folder(source)) continue;
    VNT_TRY(const std::vector<fs::path> files, list_files_recursive(source));
    for (const fs::path& file : files) {
      auto bytes = detail::read_whole_file(file);
      if (!bytes) return detail::file_error("cannot read " + file.string(), bytes.error());
      VNT_TRY_VOID(capsule.write("operation-state/" + std::string(folder) + "/" +
                                     file.lexically_relative(source).generic_string(),
                                 *bytes));
    }
  }
  return Ok{};
}

// The untracked-files archive; returns the paths left out for size. Each file is read whole
// into one reused buffer and its entry written and hashed at once, so that the archive's
// bytes are the writer's without a second copy of up to 128 MiB in memory.
constexpr std::string_view kUntrackedName = "untracked-files.tar";

struct UntrackedArchive {
  UntrackedSelection selection;
  std::string digest;
};

// Its checksum is the caller's to add, in the capsule's order.
Result<UntrackedArchive> archive_untracked(const git::GitContext& ctx,
                                           const std::vector<std::string>& listed,
                                           const fs::path& dir) {
  constexpr std::string_view kName = kUntrackedName;
  const fs::path path = dir / kName;
  files::UniqueFd fd = detail::open_private_file(path);
  if (!fd) return detail::file_error("cannot write " + std::string(kName), errno);
  crypto::Sha256 digest;
  int write_error = 0;
  auto emit = [&](std::string_view bytes) {
    if (write_error != 0) return;
    digest.update(bytes);
    if (auto written = files::write_all(fd.get(), bytes); !written) write_error = written.error();
  };

  std::string buffer;
  std::optional<VntError> failure;
  auto take = [&](const UntrackedFile& file) -> std::optional<std::uint64_t> {
    if (failure) return std::nullopt;
    if (file.symbolic_link) {
      auto header = tar::ustar_link_header(file.raw_path, file.link_target);
      if (!header) {
        failure = std::move(header).error();
        return std::nullopt;
      }
      emit(*header);
      return 0;
    }
    if (!detail::read_whole_file_into(file.absolute, buffer)) return std::nullopt;
    auto header = tar::ustar_header(file.raw_path, buffer.size(), file.executable);
    if (!header) {
      failure = std::move(header).error();
      return std::nullopt;
    }
    emit(*header);
    emit(buffer);
    emit(tar::ustar_padding(buffer.size()));
    return buffer.size();
  };
  UntrackedSelection selection = detail::select_listed(ctx, listed, take);
  if (failure) return *failure;
  emit(tar::ustar_end());
  if (write_error != 0) return detail::file_error("cannot write " + std::string(kName), write_error);
  return UntrackedArchive{std::move(selection), digest.finish_hex()};
}

// The exact names of skipped paths, for a manifest whose texts had to replace bytes.
std::optional<std::vector<std::string>> skipped_name_bytes(const UntrackedSelection& selection) {
  bool any_lossy = false;
  std::vector<std::string> hex;
  for (std::size_t i = 0; i < selection.skipped_bytes.size(); ++i) {
    hex.push_back(crypto::hex_lower(selection.skipped_bytes[i]));
    any_lossy = any_lossy || selection.skipped[i] != selection.skipped_bytes[i];
  }
  if (!any_lossy) return std::nullopt;
  return hex;
}

// The bundle of every ref, written by Git into the capsule; a failure only adds a note.
Result<void> capture_bundle(const git::GitContext& ctx, Capsule& capsule, bool any_ref) {
  const fs::path path = capsule.dir / "repository.bundle";
  auto run = git::ops::bundle_all_refs(ctx, path);
  if (run && run->written) {
    ::chmod(path.c_str(), 0600);
    auto digest = crypto::sha256_file_hex(path);
    if (!digest) return detail::file_error("cannot read bundle", digest.error());
    capsule.checksums.emplace_back("repository.bundle", std::move(*digest));
    return Ok{};
  }
  // Only a repository without any reference has nothing to bundle; any other failure is
  // named, so that a missing bundle is not mistaken for an empty history.
  if (!any_ref) {
    capsule.notes.emplace_back("repository.bundle skipped (no commits yet)");
    return Ok{};
  }
  const std::string why = run ? run->stderr_text : run.error().what_happened;
  capsule.notes.push_back("repository.bundle skipped (" + quoted_error(why) + ")");
  return Ok{};
}

// A capture that stops removes what it wrote: a partial folder has no row through which
// anything could find or prune it, and on a full disk it holds the very room the rest of the
// program needs.
class PartialCapsule {
 public:
  explicit PartialCapsule(fs::path dir) : dir_(std::move(dir)) {}
  PartialCapsule(const PartialCapsule&) = delete;
  PartialCapsule& operator=(const PartialCapsule&) = delete;
  ~PartialCapsule() {
    if (kept_) return;
    std::error_code ec;
    fs::remove_all(dir_, ec);
    if (ec) {
      log::warn("checkpoint_store", "cannot remove a partial capsule",
                {log::Field("path", text::lossy_utf8(dir_.native())), log::Field("error", ec.message())});
    }
  }
  void keep() { kept_ = true; }

 private:
  fs::path dir_;
  bool kept_ = false;
};

// The answer of a read whose failure leaves the value out, as Git's "no such thing" does.
std::optional<std::string> answer_or_absent(Result<std::optional<std::string>> read) {
  if (!read) return std::nullopt;
  return std::move(read).value();
}

}  // namespace

Result<CapsuleRecord> CheckpointStore::capture(const git::GitContext& ctx,
                                               std::string_view repository_id, CapsuleType type,
                                               std::string_view label, CapsuleCreator created_by,
                                               const std::optional<std::string>& operation_id,
                                               std::optional<std::uint32_t> retention_days,
                                               const CaptureOptions& options) const {
  if (type != CapsuleType::LightCheckpoint && type != CapsuleType::Standard)
    return invalid_request_error("capsule type " + std::string(type_message_name(type)) +
                                 " is reserved for a later phase");
  VNT_TRY_VOID(detail::check_folder_id("repository", repository_id));
  const bool standard = type == CapsuleType::Standard;
  const std::string id = std::string(standard ? "cap" : "chk") + "-" + crypto::uuid_v4();

  Capsule capsule{capsule_dir(repository_id, id), {}, {}};
  PartialCapsule partial(capsule.dir);
  if (auto made = detail::make_private_dirs(capsule.dir); !made)
    return detail::file_error("cannot create capsule dir", made.error());

  VNT_TRY(git::RepositoryLayout layout, git::probe_repository_layout(ctx));
  const std::string git_version = git::detect_git_version(ctx.git_executable).value_or("unknown");

  auto head = detail::read_whole_file(layout.git_dir / "HEAD");
  if (!head) return git_operation_error("checkpoint", "cannot read HEAD: " + files::error_text(head.error()));
  VNT_TRY_VOID(capsule.write("HEAD", *head));
  VNT_TRY(bool any_ref, copy_references(layout, capsule));

  const fs::path index = layout.git_dir / "index";
  IndexMetadata index_metadata;
  struct stat index_info {};
  // The time is taken before the bytes: should Git rewrite the index in between, the older
  // time only makes more entries count as possibly changed.
  index_metadata.present = ::lstat(index.c_str(), &index_info) == 0 && S_ISREG(index_info.st_mode);
  if (index_metadata.present) {
    index_metadata.written_at_seconds = static_cast<std::int64_t>(index_info.st_mtim.tv_sec);
    auto bytes = detail::read_whole_file(index);
    if (!bytes) return detail::file_error("cannot read index", bytes.error());
    VNT_TRY_VOID(capsule.write("index.original", *bytes));
  }
  VNT_TRY_VOID(capsule.write("index-metadata.json", index_metadata_json(index_metadata)));

  // The two patches, the local configuration and the untracked listing are reads that write
  // only their own files: Git works on them side by side, and their checksums and notes are
  // taken below in the capsule's fixed order. The archive itself is written after the
  // configuration, as before, so that a full disk names the file it stopped at.
  const fs::path& dir = capsule.dir;
  auto staged_run = tasks::side_by_side(
      [&ctx, &dir] { return capture_patch(ctx, dir, "staged.patch", git::PatchOf::Staged); });
  auto unstaged_run = tasks::side_by_side(
      [&ctx, &dir] { return capture_patch(ctx, dir, "unstaged.patch", git::PatchOf::Unstaged); });
  // What Git printed is kept even when it stopped early: the capsule names what it could read.
  auto config_run = tasks::side_by_side([&ctx] {
    git::ConfigAccess local;
    local.scope = "--local";
    return git::ops::config_list(ctx, local);
  });
  tasks::Part<Result<std::vector<std::string>>> untracked_listing;
  if (standard && !options.untracked_only)
    untracked_listing = tasks::side_by_side(
        [&ctx, scope = options.untracked] { return detail::list_untracked(ctx, scope); });

  VNT_TRY(PatchFile staged, staged_run.get());
  capsule.checksums.emplace_back("staged.patch", std::move(staged.digest));
  if (!staged.computed)
    capsule.notes.push_back("staged.patch could not be computed (" +
                            quoted_error(staged.failure_text) +
                            "); staged state is preserved via index.original only");
  VNT_TRY(PatchFile unstaged, unstaged_run.get());
  capsule.checksums.emplace_back("unstaged.patch", std::move(unstaged.digest));
  if (options.readings) options.readings->unstaged_patch_computed = unstaged.computed;
  if (!unstaged.computed)
    capsule.notes.emplace_back(
        "unstaged.patch could not be computed; worktree files are preserved via "
        "untracked-files.tar only");

  // Git names every unmerged path in the working-tree diff; only then is the index listed.
  if (unstaged.unmerged || !unstaged.computed) VNT_TRY_VOID(archive_conflicted(ctx, capsule));
  VNT_TRY_VOID(copy_operation_state(layout.git_dir, capsule));
  VNT_TRY_VOID(copy_operation_folders(layout.git_dir, capsule));

  VNT_TRY(git::ConfigListing config, config_run.get());
  VNT_TRY_VOID(capsule.write("config.sanitized", sanitize_local_config(config.text)));

  UntrackedSelection untracked;
  if (standard) {
    std::vector<std::string> listed;
    if (options.untracked_only) {
      listed = *options.untracked_only;
    } else {
      VNT_TRY(listed, untracked_listing.get());
    }
    VNT_TRY(UntrackedArchive archived, archive_untracked(ctx, listed, capsule.dir));
    capsule.checksums.emplace_back(std::string(kUntrackedName), std::move(archived.digest));
    untracked = std::move(archived.selection);
    if (options.untracked_only)
      capsule.notes.push_back("untracked-files.tar holds only the " +
                              std::to_string(untracked.archived.size()) +
                              " file(s) outside the index that the capturing operation could "
                              "replace; every other untracked file was left as it is");
    if (!untracked.skipped.empty())
      capsule.notes.push_back(std::to_string(untracked.skipped.size()) +
                              " untracked files exceeded archive caps and were skipped");
    if (!untracked.unkept.empty())
      capsule.notes.push_back(std::to_string(untracked.unkept.size()) +
                              " untracked special files or long links were not archived");
    if (options.bundle) {
      VNT_TRY_VOID(capture_bundle(ctx, capsule, any_ref));
    } else {
      capsule.notes.emplace_back("repository.bundle skipped (no ref loses a commit)");
    }
  }

  CapsuleRecord record;
  record.id = id;
  record.repository_id = std::string(repository_id);
  record.type = type;
  record.label = std::string(label);
  record.created_by = created_by;
  record.operation_id = operation_id;
  record.head_ref = answer_or_absent(git::ops::symbolic_ref_target(ctx, "HEAD"));
  record.head_oid = answer_or_absent(git::ops::rev_parse_head(ctx));
  record.domains = {CapsuleDomain::Refs, CapsuleDomain::Index, CapsuleDomain::StagedChanges,
                    CapsuleDomain::WorkingChanges, CapsuleDomain::OperationState};
  if (standard) record.domains.push_back(CapsuleDomain::UntrackedFiles);
  record.created_at = now_utc_text();

  CapsuleManifest manifest;
  manifest.id = id;
  manifest.repository_id = record.repository_id;
  manifest.type = type;
  manifest.label = record.label;
  manifest.created_at = record.created_at;
  manifest.created_by = created_by;
  manifest.operation_id = operation_id;
  manifest.head_ref = record.head_ref;
  manifest.head_oid = record.head_oid;
  manifest.domains = record.domains;
  manifest.git_version = git_version;
  manifest.skipped_untracked_bytes = skipped_name_bytes(untracked);
  manifest.skipped_untracked = std::move(untracked.skipped);
  manifest.notes = std::move(capsule.notes);
  VNT_TRY(std::string manifest_bytes, write_manifest(manifest));
  VNT_TRY_VOID(capsule.write("manifest.json", manifest_bytes));

  VNT_TRY(std::string checksums, write_checksums(capsule.checksums));
  if (auto written = detail::write_private_file(capsule.dir / "checksums.json", checksums); !written)
    return detail::file_error("cannot write checksums", written.error());

  record.size_bytes = directory_size(capsule.dir);
  record.checksum = crypto::sha256_hex(checksums);
  if (retention_days) record.retention_expires_at = add_days_to_utc_text(record.created_at, *retention_days);
  record.pinned = false;
  record.integrity = CapsuleIntegrity::Unverified;
  record.cloud_synced = false;
  VNT_TRY_VOID(insert_capsule(record));
  partial.keep();
  return record;
}

}  // namespace vnt::checkpoint
