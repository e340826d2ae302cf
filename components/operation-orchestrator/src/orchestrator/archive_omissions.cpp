#include "vantorel/checkpoint-store/checkpoint-store.h"
#include "vantorel/operation-orchestrator/orchestrator.h"

namespace vnt::orchestrator {
namespace {

// A selected path names a file, or a folder when it ends with "/" or a file lies below it.
bool lies_under(const std::string& file, const std::string& selected) {
  if (file == selected) return true;
  if (!selected.empty() && selected.back() == '/') return file.starts_with(selected);
  return file.size() > selected.size() && file.starts_with(selected) &&
         file[selected.size()] == '/';
}

}  // namespace

Result<std::vector<std::string>> capsule_archive_omissions(
    const git::GitContext& ctx, const std::vector<std::string>& untracked_paths,
    checkpoint::UntrackedScope scope) {
  VNT_TRY(checkpoint::UntrackedSelection selection,
          checkpoint::select_untracked_for_archive(ctx, scope));
  std::vector<std::string> omitted;
  // As Git's bytes, as the paths asked about are.
  std::vector<std::string> left_out = std::move(selection.skipped_bytes);
  left_out.insert(left_out.end(), selection.unkept_bytes.begin(), selection.unkept_bytes.end());
  for (const std::string& file : left_out) {
    for (const std::string& selected : untracked_paths) {
      if (lies_under(file, selected)) {
        omitted.push_back(file);
        break;
      }
    }
  }
  return omitted;
}

}  // namespace vnt::orchestrator
