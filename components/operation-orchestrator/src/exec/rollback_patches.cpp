// Staged and working-tree patches of a checkpoint put back with "git apply", from a file in
// a private scratch folder of the checkpoint store rather than the shared temporary folder.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "exec/restoration.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/files/files.h"
#include "vantorel/git-native-adapter/write.h"
#include "vantorel/operation-orchestrator/exec.h"

namespace vnt::orchestrator::exec {
namespace restoration {

// An empty patch gives npos as well, so it counts as blank; callers test this first because "git
// apply" refuses input that holds no patch.
bool is_blank_patch(std::string_view patch) {
  return patch.find_first_not_of(" \t\n\f\r") == std::string_view::npos;
}

ScratchPatch::ScratchPatch(std::filesystem::path folder, std::filesystem::path file)
    : folder_(std::move(folder)), file_(std::move(file)) {}

ScratchPatch::ScratchPatch(ScratchPatch&& other) noexcept
    : folder_(std::move(other.folder_)), file_(std::move(other.file_)) {
  // A moved-from path has no guaranteed value, so it is cleared explicitly: the empty folder tells
  // the destructor that another object now owns the directory and must be the one to remove it.
  other.folder_.clear();
}

ScratchPatch::~ScratchPatch() {
  if (folder_.empty()) return;
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing, which would end the process
  // inside a destructor; a folder that cannot be removed simply stays.
  std::filesystem::remove_all(folder_, ignored);
}

Expected<ScratchPatch, ScratchPatch::Failure> ScratchPatch::write(
    const checkpoint::CheckpointStore& store, std::string_view repository_id,
    std::string_view file_name, std::string_view bytes) {
  auto folder = store.create_temp_dir(repository_id);
  if (!folder) return Failure{folder.error(), 0};
  // Built before the file is opened, so that each failure return below also removes the folder
  // just created.
  ScratchPatch patch(*folder, *folder / file_name);
  // O_EXCL with O_NOFOLLOW means the file must be new: an existing file or link of that name fails
  // the open instead of being written through.
  files::UniqueFd fd(::open(patch.file_.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return Failure{std::nullopt, errno};
  if (auto written = files::write_all(fd.get(), bytes); !written)
    return Failure{std::nullopt, written.error()};
  return patch;
}

Expected<std::filesystem::path, int> ScratchPatch::add_file(std::string_view name,
                                                           std::string_view bytes) const {
  // Pass a plain file name: joining an absolute path would discard the folder, and the file would
  // then not be removed with it.
  const std::filesystem::path file = folder_ / name;
  files::UniqueFd fd(
      ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return errno;
  if (auto written = files::write_all(fd.get(), bytes); !written) return written.error();
  return file;
}

Result<git::GitOutput> ScratchPatch::apply(const git::GitContext& ctx,
                                           const std::vector<std::string>& options) const {
  std::vector<std::string> args = {"apply"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(file_.string());
  return git::ops::run_write(ctx, args);
}

std::string rollback_patch_name() { return "vantorel-rollback-" + crypto::uuid_v4() + ".patch"; }

namespace {

bool applies(const ScratchPatch& patch, const git::GitContext& ctx,
             const std::vector<std::string>& options) {
  // A run that could not start and a non-zero exit both count as "does not apply"; callers cannot
  // tell them apart.
  auto run = patch.apply(ctx, options);
  return run && run->exit_code == 0;
}

}  // namespace

bool patch_in_place(const checkpoint::CheckpointStore& store, const git::GitContext& ctx,
                    std::string_view repository_id, std::string_view patch) {
  auto file = ScratchPatch::write(store, repository_id, rollback_patch_name(), patch);
  // With --check nothing is written. For a patch turning "a" into "b", a file holding "b" passes
  // in reverse, while one holding "a" or "c" does not.
  return file && applies(*file, ctx, {"--check", "--reverse"});
}

bool put_back_working_tree(const checkpoint::CheckpointStore& store, const git::GitContext& ctx,
                           std::string_view repository_id,
                           const std::optional<std::string>& patch,
                           const std::vector<tar::Entry>& conflicted) {
  if (!conflicted.empty()) {
    auto written = put_back_conflicted_files(ctx.working_dir, conflicted);
    if (!written || !written->not_written.empty()) return false;
  }
  const std::string rest = patch ? without_unmerged_sections(*patch) : std::string();
  // Also reached when the patch held only unmerged sections, since nothing is left for Git to
  // apply.
  if (is_blank_patch(rest)) return true;
  auto file = ScratchPatch::write(store, repository_id, rollback_patch_name(), rest);
  if (!file) return false;
  if (applies(*file, ctx, {"--check"})) return applies(*file, ctx, {});
  // The changes may be in place already (the failed operation never touched them).
  return applies(*file, ctx, {"--check", "--reverse"});
}

}  // namespace restoration

bool apply_patch_best_effort(const checkpoint::CheckpointStore& store, const git::GitContext& ctx,
                             std::string_view repository_id,
                             const std::optional<std::string>& patch, bool cached) {
  // No patch means nothing to put back, which counts as success.
  if (!patch || restoration::is_blank_patch(*patch)) return true;
  auto file = restoration::ScratchPatch::write(store, repository_id, restoration::rollback_patch_name(),
                                          *patch);
  if (!file) return false;
  std::vector<std::string> options;
  // --cached changes the index alone and leaves the working-tree files as they are.
  if (cached) options.push_back("--cached");
  // No separate --check is needed: without --reject, "git apply" applies either the whole patch or
  // none of it.
  return restoration::applies(*file, ctx, options);
}

}  // namespace vnt::orchestrator::exec
