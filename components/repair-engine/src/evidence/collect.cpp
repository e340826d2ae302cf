// The order of the collection and its reads of Git. Every step runs even when an earlier one
// failed; only a missing Git directory ends the collection early.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>

#include "collector.h"
#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::repair_engine::evidence {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kProbeTexts[] = {
    "version",      "layout",         "object-format", "head",           "promisor",
    "unmerged-count", "worktree-list", "remotes",       "upstreams",      "shallow",
    "partial-clone", "lfs",           "processes",     "status",         "stash",
    "detached-commits", "untracked-cache", "object-lookup", "fsck",      "commit-count"};
static_assert(std::size(kProbeTexts) == static_cast<std::size_t>(Probe::CommitCount) + 1);

bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  const fs::path ca = fs::weakly_canonical(a, ec);
  if (ec) return a.lexically_normal() == b.lexically_normal();
  const fs::path cb = fs::weakly_canonical(b, ec);
  if (ec) return a.lexically_normal() == b.lexically_normal();
  return ca.lexically_normal() == cb.lexically_normal();
}

fs::path against(const fs::path& base, const std::string& answer) {
  const fs::path p(answer);
  return p.is_absolute() ? p : base / p;
}

void probe_version_layout_format(EvidenceReads& git, const fs::path& working_dir,
                                 const fs::path& git_dir, fs::path& common_dir,
                                 RepositoryEvidence& evidence) {
  if (auto version = git.answer(Probe::Version, git::ops::version_text(git.git()))) {
    std::string text = std::move(*version);
    constexpr std::string_view kPrefix = "git version ";
    while (text.rfind(kPrefix, 0) == 0) text.erase(0, kPrefix.size());
    evidence.git_version = text;
  }

  // The common directory also locates the LFS objects, so it is asked in every layout.
  common_dir = git_dir;
  const auto bare = git.answer(Probe::Layout, git::ops::is_bare_repository(git.git()));
  const std::string answer =
      git.answer(Probe::Layout, git::ops::git_common_dir_text(git.git())).value_or("");
  if (!answer.empty()) common_dir = against(working_dir, answer);
  if (bare.value_or(false))
    evidence.layout = "bare";
  else
    evidence.layout = !answer.empty() && same_folder(common_dir, git_dir) ? "standard" : "worktree-link";

  const auto format =
      git.answer(Probe::ObjectFormat, git::ops::config_get(git.git(), "extensions.objectformat"));
  const std::string text = format ? format->value_or("") : std::string();
  evidence.object_format = text.empty() ? "sha1" : text;
}

void probe_shallow_and_partial(EvidenceReads& git, RepositoryEvidence& evidence) {
  evidence.shallow =
      git.answer(Probe::Shallow, git::ops::is_shallow_repository(git.git())).value_or(false);
  const auto partial =
      git.answer(Probe::PartialClone, git::ops::config_get(git.git(), "extensions.partialClone"));
  evidence.partial_clone = partial && partial->has_value();
}

void probe_write_permission(const fs::path& git_dir, RepositoryEvidence& evidence) {
  std::error_code ec;
  const fs::file_status status = fs::status(git_dir, ec);
  if (ec) return;
  // The platform's read-only flag: no write permission for anyone.
  constexpr fs::perms kWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  evidence.git_dir_writable = (status.permissions() & kWrite) != fs::perms::none;
}

void probe_untracked_cache(EvidenceReads& git, RepositoryEvidence& evidence) {
  const auto value =
      git.answer(Probe::UntrackedCache, git::ops::config_get(git.git(), "core.untrackedCache"));
  if (!value || !*value || (*value)->empty()) return;
  evidence.untracked_cache = **value == "true";
}

}  // namespace

std::string_view probe_text(Probe probe) { return kProbeTexts[static_cast<std::size_t>(probe)]; }

bool RepositoryEvidence::was_read(Probe probe) const {
  return std::find(unread.begin(), unread.end(), probe) == unread.end();
}

EvidenceReads::EvidenceReads(const git::GitContext& ctx, RepositoryEvidence& evidence)
    : bounded_(ctx), fsck_(ctx), evidence_(evidence) {
  for (git::GitContext* bounded : {&bounded_, &fsck_}) {
    bounded->without_optional_locks = true;
    // Every pin of a read-only run, for the subcommands outside that list too (config, stash,
    // fsck, worktree, remote, lfs, --version).
    bounded->safe_mode = true;
  }
  bounded_.read_limit = kLimit;
  fsck_.read_limit = kFsckLimit;
}

void EvidenceReads::unread(Probe probe) {
  if (evidence_.was_read(probe)) evidence_.unread.push_back(probe);
}

std::string trimmed(std::string_view text) { return std::string(text::trim_ascii_whitespace(text)); }

std::string first_chars(std::string_view utf8, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t chars = 0; end < utf8.size() && chars < count; ++chars) {
    ++end;
    while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
  }
  return std::string(utf8.substr(0, end));
}

std::vector<std::string> text_lines(std::string_view text) {
  std::vector<std::string> lines;
  for (std::string_view line : text::split_lines(text)) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
  }
  return lines;
}

namespace {

// Reads `fd` to its end and closes it; none when a read fails.
std::optional<std::string> read_and_close(int fd) {
  struct stat info {};
  // The size is a hint only: a file may grow or shrink while it is read.
  const bool sized = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
  std::string bytes(sized ? static_cast<std::size_t>(info.st_size) + 1 : 4096, '\0');
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  ::close(fd);
  bytes.resize(have);
  return bytes;
}

// Without blocking: a FIFO planted in the Git directory answers at once instead of holding
// the collection until some writer opens it.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;

}  // namespace

std::optional<std::string> read_bytes(const fs::path& path) {
  const int fd = ::open(path.c_str(), kReadFlags);
  if (fd < 0) return std::nullopt;
  return read_and_close(fd);
}

std::optional<std::string> read_bytes_in(int folder_fd, const char* name) {
  const int fd = ::openat(folder_fd, name, kReadFlags);
  if (fd < 0) return std::nullopt;
  return read_and_close(fd);
}

RepositoryEvidence collect(const git::GitContext& ctx, bool deep, const CollectOptions& options) {
  RepositoryEvidence evidence;
  const fs::path working_dir = ctx.working_dir;
  EvidenceReads git(ctx, evidence);

  fs::path git_dir;
  if (auto resolved = git::resolve_git_dir(ctx)) {
    git_dir = *resolved;
  } else if (git::is_configuration_refusal(resolved.error())) {
    // Every other probe would be refused the same way.
    evidence.refused = resolved.error();
    return evidence;
  } else {
    std::error_code ec;
    const fs::path dot_git = working_dir / ".git";
    const std::string reason = resolved.error().fmt_display();
    if (!fs::is_directory(dot_git, ec)) {
      evidence.notes.push_back("git-dir resolution: " + reason);
      evidence.git_version.clear();
      evidence.object_format.clear();
      return evidence;
    }
    evidence.notes.push_back("git-dir resolution degraded (fs fallback): " + reason);
    git_dir = dot_git;
  }

  fs::path common_dir;
  probe_version_layout_format(git, working_dir, git_dir, common_dir, evidence);
  probe_head(git, working_dir, git_dir, evidence);
  probe_refs(git_dir, evidence);
  evidence.checkout_history = read_checkout_history(git_dir);
  probe_object_store(git, git_dir, evidence);
  // One status run serves the index's status error and the working-tree lists.
  auto status_read = git::ops::porcelain_status_answer(git.git());
  // A repository Git refuses to read (a format it does not know, another user's folder) is
  // evidence, not a read that failed: the refusal is what the doctor has to report.
  if (!status_read && is_repository_refused_error(status_read.error()))
    status_read = git::PorcelainStatusAnswer{{}, status_read.error().what_happened + " " +
                                                     status_read.error().recommended_action};
  const auto status = git.answer(Probe::Status, std::move(status_read));
  probe_index(git, git_dir, status, evidence);
  probe_operation_markers(git_dir, evidence);

  // Registrations live in the common directory, also when collecting from a linked worktree.
  probe_worktrees(git, common_dir, evidence);
  probe_remotes_and_upstreams(git, evidence);
  probe_config_file(git_dir, evidence);
  probe_shallow_and_partial(git, evidence);
  probe_submodules_and_lfs(git, working_dir, common_dir, evidence);
  probe_lock_files(git_dir, evidence);
  probe_processes(options, {working_dir, git_dir, common_dir}, evidence);
  probe_write_permission(git_dir, evidence);

  probe_work_state(git, status, evidence);
  probe_untracked_cache(git, evidence);
  probe_ref_objects(git, deep, evidence);
  return evidence;
}

}  // namespace vnt::repair_engine::evidence
