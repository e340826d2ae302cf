// The clone: destination checks, optional Git LFS, the Git clone with its progress, sparse
// paths, and the check that the result opens as a repository. A failed or cancelled clone
// leaves no folder behind.
#include <system_error>

#include "vantorel/app-core/provisioning.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace fs = std::filesystem;

namespace vnt::core::provisioning {
namespace {

// The text says that the destination was not created, so this may be returned only before
// create_destination_folder runs.
VntError lfs_unavailable_error() {
  return VntError::from_texts(
      "VNT-GIT-RUNTIME-0007", "Git LFS is not available.",
      "The clone requested LFS contents, but `git lfs version` did not succeed.",
      "The destination was not created and no repository data was changed.",
      "Install Git LFS, or turn off Fetch LFS objects and retry the clone.");
}

// A typed name wins; a blank one such as "  " counts as none, and the name then comes from the
// URL. derived carries the error of that second path out and stays as the caller set it when a
// typed name is used. The empty string returned on failure is no usable name, so the caller checks
// derived first.
std::string destination_name(const CloneJobRequest& request, Result<std::string>& derived) {
  if (request.directory_name) {
    const std::string_view trimmed = text::trim_unicode_whitespace(*request.directory_name);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  derived = folder_name_from_url(request.url);
  return derived ? *derived : std::string();
}

using LfsStep = Result<void> (*)(const git::GitContext&, const std::atomic<bool>*,
                                 const git::ProgressCallback&);

// One LFS step: its lines reported under a fixed phase, then a cancel check point.
Result<void> run_lfs_step(const git::GitContext& ctx, LfsStep step, const std::string& phase,
                          std::string_view label, const std::atomic<bool>& cancel,
                          const ProgressReporter& report) {
  VNT_TRY_VOID(step(ctx, &cancel, [&](const std::string& line) {
    report(phase, std::nullopt, line);
  }));
  // A step may finish without an error although cancel was set meanwhile; this check turns that
  // into a cancelled clone.
  if (cancel.load()) return cancelled_error(label);
  return Ok{};
}

}  // namespace

Result<fs::path> prepare_clone_destination(const CloneJobRequest& request) {
  VNT_TRY_VOID(git::validate_clone_url(request.url));
  Result<std::string> derived = std::string();
  const std::string name = destination_name(request, derived);
  if (!derived) return derived.error();
  VNT_TRY(fs::path parent, resolve_parent_folder(request.parent_directory));
  // Checked before it is joined: operator/ drops parent when the right side is absolute, so
  // joining "/x" would give just "/x".
  VNT_TRY_VOID(validate_folder_name(name));
  const fs::path destination = parent / name;
  std::error_code ec;
  // symlink_status looks at the entry itself, so a link whose target is gone still counts as
  // existing. fs::status would follow the link and report not_found.
  const fs::file_status status = fs::symlink_status(destination, ec);
  if (!ec && status.type() != fs::file_type::not_found)
    return invalid_request_error("\"" + destination.string() +
                                 "\" already exists; choose another name or remove it first");
  return destination;
}

Result<fs::path> clone_repository(const fs::path& git_program, const CloneJobRequest& request,
                                  const std::atomic<bool>& cancel,
                                  const ProgressReporter& report) {
  // The folder may have changed since the command looked.
  VNT_TRY(fs::path destination, prepare_clone_destination(request));
  const fs::path parent = destination.parent_path();
  const git::GitContext in_parent{git_program, parent, false};

  // Checked before the folder exists, so a missing LFS leaves nothing behind.
  if (request.lfs) {
    VNT_TRY(const bool answers, git::ops::lfs_answers(in_parent));
    if (!answers) return lfs_unavailable_error();
  }

  VNT_TRY_VOID(create_destination_folder(destination));
  // Declared right after the folder is made, so that an early return from a later step removes it.
  // Only dismiss() at the end lets the folder stay, so a new step that can fail belongs before
  // that call.
  FolderCleanup cleanup(destination);
  report("Starting", 0, std::nullopt);

  git::CloneOptions options;
  options.depth = request.depth;
  options.partial = request.partial;
  options.sparse = request.sparse;
  options.submodules = request.submodules;
  options.lfs = request.lfs;
  // The clone works from the parent and gets only the last part of the path, for example "repo"
  // for "/work/repo". The steps after it run inside the new folder through in_clone.
  VNT_TRY_VOID(git::ops::clone(in_parent, request.url, destination.filename().string(), options,
                               &cancel, [&report](const std::string& line) {
                                 report(clone_phase_label(line), progress_percent(line), line);
                               }));
  if (cancel.load()) return cancelled_error("clone");

  const git::GitContext in_clone{git_program, destination, false};
  // Sparse mode with an empty path list skips this step and keeps what the clone itself set up.
  if (request.sparse && !request.sparse_paths.empty()) {
    report("Applying sparse paths", 95, std::nullopt);
    VNT_TRY_VOID(git::ops::set_sparse_paths(in_clone, request.sparse_paths));
  }
  if (request.lfs) {
    report("Fetching large files", 96, std::nullopt);
    VNT_TRY_VOID(run_lfs_step(in_clone, git::ops::lfs_pull, "Fetching large files", "git lfs pull",
                              cancel, report));
    report("Verifying large files", 98, std::nullopt);
    VNT_TRY_VOID(run_lfs_step(in_clone, git::ops::lfs_verify_objects, "Verifying large files",
                              "git lfs fsck --objects", cancel, report));
  }

  report("Verifying", 99, std::nullopt);
  // Opened while the cleanup is still armed, so a folder that does not open as a repository is
  // removed and the error is returned in place of its path.
  VNT_TRY_VOID(discovery::open::open_repository_folder(git_program, destination));
  report("Done", 100, std::nullopt);
  cleanup.dismiss();
  return destination;
}

}  // namespace vnt::core::provisioning
