// The collector's own pieces: its Git runs and the probes of each area, all writing into the
// record being built.
#pragma once

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/repair-engine/evidence.h"

namespace vnt::repair_engine::evidence {

// Every Git run of one collection: GIT_OPTIONAL_LOCKS=0, a limit, non-zero exits returned,
// and every pin of a read-only run for the subcommands outside that list.
class EvidenceGit {
 public:
  static constexpr std::chrono::seconds kLimit{5};
  static constexpr std::chrono::seconds kFsckLimit{30};

  EvidenceGit(const git::GitContext& ctx, RepositoryEvidence& evidence)
      : ctx_(ctx), evidence_(evidence) {}

  // The run's result whatever its exit, or none when it could not run (start, limit, cap,
  // signal); then `probe` counts as unread.
  std::optional<git::GitOutput> run(Probe probe, const std::vector<std::string>& args,
                                    std::chrono::seconds limit = kLimit);
  // The same, but an exit outside `answers` also leaves the probe unread and gives none.
  std::optional<git::GitOutput> answer(Probe probe, const std::vector<std::string>& args,
                                       std::initializer_list<int> answers = {0});

  void unread(Probe probe);

  // The context for the adapter's typed queries under the collection's own bounds: its
  // limit, no optional locks, and every pin of a read for every subcommand (Safe Mode).
  git::GitContext bounded() const;

 private:
  const git::GitContext& ctx_;
  RepositoryEvidence& evidence_;
};

// Standard output as lossy UTF-8, trimmed at both ends.
std::string output_text(const git::GitOutput& output);
std::string trimmed(std::string_view text);
bool exited_zero(const std::optional<git::GitOutput>& output);
// The first `count` characters of UTF-8 text, never splitting one.
std::string first_chars(std::string_view utf8, std::size_t count);
// Splits at "\n", dropping a "\r" before it.
std::vector<std::string> text_lines(std::string_view text);
// The file's bytes, or none when it cannot be read.
std::optional<std::string> read_bytes(const std::filesystem::path& path);
// `path` relative to `base` when it lies below it, else `path` itself.
std::filesystem::path relative_below(const std::filesystem::path& path, const std::filesystem::path& base,
                                     bool& below);

// Steps of the collection, in the order they run.
void probe_head(EvidenceGit& git, const std::filesystem::path& working_dir,
                const std::filesystem::path& git_dir, RepositoryEvidence& evidence);
void probe_refs(const std::filesystem::path& git_dir, RepositoryEvidence& evidence);
void probe_object_store(EvidenceGit& git, const std::filesystem::path& git_dir,
                        RepositoryEvidence& evidence);
void probe_index(EvidenceGit& git, const std::filesystem::path& git_dir,
                 const std::optional<git::GitOutput>& status, RepositoryEvidence& evidence);
void probe_operation_markers(const std::filesystem::path& git_dir, RepositoryEvidence& evidence);
void probe_worktrees(EvidenceGit& git, const std::filesystem::path& common_dir,
                     RepositoryEvidence& evidence);
void probe_remotes_and_upstreams(EvidenceGit& git, RepositoryEvidence& evidence);
void probe_config_file(const std::filesystem::path& git_dir, RepositoryEvidence& evidence);
void probe_submodules_and_lfs(EvidenceGit& git, const std::filesystem::path& working_dir,
                              const std::filesystem::path& common_dir, RepositoryEvidence& evidence);
void probe_lock_files(const std::filesystem::path& git_dir, RepositoryEvidence& evidence);
// A file's modification time in nanoseconds since the epoch (the entry itself, never what a
// link names); none when it cannot be read.
std::optional<std::int64_t> lock_modified_ns(const std::filesystem::path& file);
void probe_processes(const CollectOptions& options, RepositoryEvidence& evidence);
void probe_work_state(EvidenceGit& git, const std::optional<git::GitOutput>& status,
                      RepositoryEvidence& evidence);
void probe_ref_objects(EvidenceGit& git, bool deep, RepositoryEvidence& evidence);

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
