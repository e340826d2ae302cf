// Git runs whose product is a file: a binary patch streamed into a descriptor the caller
// owns, and a bundle of every reference written where the caller names.
#pragma once

#include <filesystem>
#include <string>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/context.h"

namespace vnt::git {

// Which changes a binary patch holds.
enum class PatchOf {
  Staged,    // `diff --cached --binary --src-prefix=a/ --dst-prefix=b/`
  Unstaged,  // `diff --binary --src-prefix=a/ --dst-prefix=b/`
};

// How a patch run into a file ended.
struct PatchFileRun {
  // Git exited with 0: the file holds the whole patch.
  bool computed = false;
  // Git's redacted standard error (lossy UTF-8).
  std::string stderr_text;
  // The errno of a write into the file that failed (the child was then ended), else 0.
  int write_error = 0;
};

// How a bundle run ended.
struct BundleRun {
  // Git exited with 0 and wrote the bundle.
  bool written = false;
  // Git's redacted standard error (lossy UTF-8).
  std::string stderr_text;
};

namespace ops {

// Streams the patch into `out_fd` (owned by the caller) as Git writes it, without a cap; the
// prefixes are fixed so that it applies whatever the repository's diff settings say. A
// non-zero exit or a failed write is reported in the record (the file may then hold part of
// the patch); only a run that could not complete is an error.
Result<PatchFileRun> write_patch(const GitContext& ctx, PatchOf which, int out_fd);

// `bundle create <path> --all`. A non-zero exit is reported in the record; only a run that
// could not complete is an error.
Result<BundleRun> bundle_all_refs(const GitContext& ctx, const std::filesystem::path& path);

}  // namespace ops
}  // namespace vnt::git
