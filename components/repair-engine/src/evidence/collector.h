// The collector's own pieces: its reads of Git and the probes of each area, all writing into
// the record being built.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/repair-engine/evidence.h"

namespace vnt::repair_engine::evidence {

// The collection's reads of Git: the adapter's typed queries under the collection's own
// bounds (a limit, no optional locks, every pin of a read for every subcommand, as Safe Mode
// gives), and the probes whose reads failed.
class EvidenceReads {
 public:
  static constexpr std::chrono::seconds kLimit{5};
  static constexpr std::chrono::seconds kFsckLimit{30};

  EvidenceReads(const git::GitContext& ctx, RepositoryEvidence& evidence);

  // The context of every query but fsck, and that of fsck with its longer limit.
  const git::GitContext& git() const { return bounded_; }
  const git::GitContext& fsck_git() const { return fsck_; }

  // The answer, or none after marking `probe` unread: a read that failed, timed out or was
  // cut says nothing, and its field keeps its default.
  template <typename T>
  std::optional<T> answer(Probe probe, Result<T> read) {
    if (!read) {
      unread(probe);
      return std::nullopt;
    }
    return std::move(read).value();
  }

  void unread(Probe probe);

 private:
  git::GitContext bounded_;
  git::GitContext fsck_;
  RepositoryEvidence& evidence_;
};

std::string trimmed(std::string_view text);
// The first `count` characters of UTF-8 text, never splitting one.
std::string first_chars(std::string_view utf8, std::size_t count);
// Splits at "\n", dropping a "\r" before it.
std::vector<std::string> text_lines(std::string_view text);
// The file's bytes, or none when it cannot be read.
std::optional<std::string> read_bytes(const std::filesystem::path& path);
// The same for `name` in the open folder `folder_fd`, found without walking the whole path.
std::optional<std::string> read_bytes_in(int folder_fd, const char* name);

// One file that a walk found: its folder open as `folder_fd` (for the *at calls), its name
// there, its full path, and its path below the walk's root with "/" separators.
struct WalkedFile {
  int folder_fd;
  const char* name;
  const std::string& full;
  std::string_view below;
};
// `list_files` without a path object per entry: `visit` gets each file in the same order, at
// most `limit` of them, until it answers false.
void walk_files(const std::filesystem::path& root, std::size_t limit,
                const std::function<bool(const WalkedFile&)>& visit);

// Steps of the collection, in the order they run.
void probe_head(EvidenceReads& git, const std::filesystem::path& working_dir,
                const std::filesystem::path& git_dir, RepositoryEvidence& evidence);
void probe_refs(const std::filesystem::path& git_dir, RepositoryEvidence& evidence);
void probe_object_store(EvidenceReads& git, const std::filesystem::path& git_dir,
                        RepositoryEvidence& evidence);
void probe_index(EvidenceReads& git, const std::filesystem::path& git_dir,
                 const std::optional<git::PorcelainStatusAnswer>& status, RepositoryEvidence& evidence);
void probe_operation_markers(const std::filesystem::path& git_dir, RepositoryEvidence& evidence);
void probe_worktrees(EvidenceReads& git, const std::filesystem::path& common_dir,
                     RepositoryEvidence& evidence);
void probe_remotes_and_upstreams(EvidenceReads& git, RepositoryEvidence& evidence);
void probe_config_file(const std::filesystem::path& git_dir, RepositoryEvidence& evidence);
void probe_submodules_and_lfs(EvidenceReads& git, const std::filesystem::path& working_dir,
                              const std::filesystem::path& common_dir, RepositoryEvidence& evidence);
void probe_lock_files(const std::filesystem::path& git_dir, RepositoryEvidence& evidence);
// A file's modification time in nanoseconds since the epoch (the entry itself, never what a
// link names); none when it cannot be read.
std::optional<std::int64_t> lock_modified_ns(const std::filesystem::path& file);
void probe_processes(const CollectOptions& options, const RepositoryFolders& folders,
                     RepositoryEvidence& evidence);
void probe_work_state(EvidenceReads& git, const std::optional<git::PorcelainStatusAnswer>& status,
                      RepositoryEvidence& evidence);
void probe_ref_objects(EvidenceReads& git, bool deep, RepositoryEvidence& evidence);

// The porcelain v2 records of `git status -z` into the path lists and the untracked count.
void read_porcelain_status(std::string_view bytes, RepositoryEvidence& evidence);
// The configuration file's entries that run outside programs.
void read_config_commands(const std::string& text, RepositoryEvidence& evidence);
// The problems of a ".gitmodules" text.
void read_gitmodules(const std::string& text, RepositoryEvidence& evidence);
// `remote_url_is_valid`: no white space or control character, and scheme "://" rest with a
// scheme of ASCII letters, digits, "+", "-" and ".".
bool remote_url_is_valid(std::string_view url);

}  // namespace vnt::repair_engine::evidence
