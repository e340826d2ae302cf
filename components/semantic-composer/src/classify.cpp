// One classified record per status entry, with the hunk ids and first line of its diff.
#include "composer_text.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/semantic-composer/semantic-composer.h"

namespace vnt::semantic_composer {
namespace {

constexpr std::size_t kFirstLineChars = 80;

ChangedFile changed_file(const git::GitContext& ctx, const git::StatusEntry& entry) {
  ChangedFile file;
  file.path = entry.path;
  file.additions = entry.additions;
  file.deletions = entry.deletions;
  file.staged = entry.staged;
  // A diff that cannot be read leaves the file without hunks: the proposal is advice, and
  // the path alone still classifies it.
  if (auto diff = git::ops::file_diff_default(ctx, entry.path, entry.staged)) {
    for (const git::DiffHunk& hunk : diff->hunks) file.hunk_ids.push_back(hunk.id);
    if (!diff->hunks.empty() && !diff->hunks.front().lines.empty())
      file.first_line = first_scalars(diff->hunks.front().lines.front().content, kFirstLineChars);
  }
  file.kind = classify_path(file.path, file.first_line);
  return file;
}

}  // namespace

std::vector<ChangedFile> classify_changes(const git::GitContext& ctx,
                                          const git::RepositoryStatus& status) {
  std::vector<ChangedFile> files;
  files.reserve(status.staged.size() + status.unstaged.size() + status.untracked.size());
  for (const auto* list : {&status.staged, &status.unstaged, &status.untracked})
    for (const git::StatusEntry& entry : *list) files.push_back(changed_file(ctx, entry));
  return files;
}

}  // namespace vnt::semantic_composer
