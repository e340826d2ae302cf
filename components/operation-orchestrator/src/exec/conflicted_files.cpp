// Conflicted files put back as the capture saw them: their working-tree bytes, mode and link
// target come from the capsule's archive, never from the combined diff that Git prints for
// an unmerged path, which "git apply" cannot take.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "exec/restoration.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/files/files.h"

namespace vnt::orchestrator::exec::restoration {
namespace {

bool starts_with(std::string_view line, std::string_view prefix) {
  return line.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string without_unmerged_sections(std::string_view patch) {
  std::string kept;
  kept.reserve(patch.size());
  bool dropping = false;
  while (!patch.empty()) {
    const std::size_t end = patch.find('\n');
    const std::string_view line =
        patch.substr(0, end == std::string_view::npos ? patch.size() : end + 1);
    patch.remove_prefix(line.size());
    // A section ends where the next one begins; no hunk or base85 line starts with these.
    if (starts_with(line, "diff --git ")) {
      dropping = false;
    } else if (starts_with(line, "diff --cc ") || starts_with(line, "diff --combined ") ||
               starts_with(line, "* Unmerged path ")) {
      dropping = true;
    }
    if (!dropping) kept += line;
  }
  return kept;
}

Result<std::vector<tar::Entry>> read_conflicted_files(const checkpoint::CheckpointStore& store,
                                                      std::string_view repository_id,
                                                      std::string_view capsule_id) {
  VNT_TRY(auto archive,
          store.read_capsule_file(repository_id, capsule_id, checkpoint::kConflictedFilesName));
  if (!archive) return std::vector<tar::Entry>{};
  return tar::read_ustar(*archive);
}

Result<ConflictedOutcome> put_back_conflicted_files(const std::filesystem::path& worktree,
                                                    const std::vector<tar::Entry>& entries) {
  ConflictedOutcome outcome;
  for (const tar::Entry& entry : entries) {
    VNT_TRY(std::string relative, confined_archive_path(worktree, entry.path));
    const std::filesystem::path target = worktree / relative;
    if (compare_untracked(target, entry) == UntrackedOnDisk::Same) continue;
    struct stat info {};
    if (::lstat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      outcome.not_written.push_back(relative + " (a folder is in its place now)");
      continue;
    }
    // Written beside and renamed over, so that the path never holds half a file and a link
    // standing there is replaced, not followed.
    const std::string temporary = relative + ".vantorel-" + crypto::uuid_v4();
    if (auto written = write_new_worktree_file(worktree, temporary, entry); !written) {
      outcome.not_written.push_back(relative + " (" + files::error_text(written.error()) + ")");
      continue;
    }
    if (std::rename((worktree / temporary).c_str(), target.c_str()) != 0) {
      const int error = errno;
      std::remove((worktree / temporary).c_str());
      outcome.not_written.push_back(relative + " (" + files::error_text(error) + ")");
      continue;
    }
    ++outcome.written;
  }
  return outcome;
}

}  // namespace vnt::orchestrator::exec::restoration
