// Partial staging: a patch that carries exactly the hunks and lines a user selected in a
// reviewed diff, checked by Git before the executor applies it. Nothing here changes the
// repository except `ops::stage_paths` and `ops::restore_index_entries`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/context.h"
#include "vantorel/git-native-adapter/diff.h"
#include "vantorel/git-native-adapter/index_listing.h"

namespace vnt::git {

struct PartialDiffSelection {
  std::string hunk_id;
  // Positions in the hunk's `lines`, from 0; empty selects every added and deleted line.
  std::vector<uint32_t> line_indexes;

  friend bool operator==(const PartialDiffSelection&, const PartialDiffSelection&) = default;
};

struct PartialDiffMutationRequest {
  std::string path;  // a text taken as it is; "" when the byte form names the file
  bool staged = false;  // the reviewed diff was HEAD to index
  std::string expected_state_token;
  std::vector<PartialDiffSelection> selections;
  std::optional<std::string> raw_path;  // the byte form (path_bytes.h), in place of `path`

  friend bool operator==(const PartialDiffMutationRequest&,
                         const PartialDiffMutationRequest&) = default;
};

enum class PartialChangeMode { Stage, Unstage, Discard };

struct PartialPatch {
  std::string path;  // Git's bytes; the JSON form writes them as display text
  std::string patch;
  uint64_t hunk_count = 0;
  uint64_t line_count = 0;
  std::optional<std::string> raw_path;  // the byte form where the display text is not it

  friend bool operator==(const PartialPatch&, const PartialPatch&) = default;
};

inline constexpr std::size_t kMaxPartialPatchBytes = 1'048'576;

// The "git apply" arguments of a mode: with `check`, the dry run ("--check" right after
// "apply"); without, the arguments the executor's step applies the same patch with.
std::vector<std::string> partial_apply_args(PartialChangeMode mode, bool check);

// The patch of the selected lines. Stage renders the change forward against the index; the
// two reverse modes render a patch whose new side is what the index (unstage) or the working
// tree (discard) holds now, so that applying it in reverse removes exactly the selected
// changes. Lines are written from their raw bytes. Refusals are VNT-OPERATION-0002; Git
// output that cannot be turned into ranges is VNT-OPERATION-0001 ("partial diff").
Result<PartialPatch> build_partial_patch(const FileDiff& diff,
                                         const PartialDiffMutationRequest& request,
                                         PartialChangeMode mode);

// prefix + path as Git writes a name in a patch header: unchanged when every byte is
// printable ASCII other than '"' and '\', else C-quoted with octal escapes.
std::string quote_patch_path(std::string_view prefix, std::string_view path);

// "start" when count is 1, else "start,count".
std::string format_hunk_range(uint64_t start, uint64_t count);

// The request's file as Git's bytes, normalised: its byte form when given, else its text.
Result<std::string> requested_path(const PartialDiffMutationRequest& request);

namespace ops {

// True when the token of the request's path and side differs from `expectedStateToken`.
Result<bool> partial_selection_is_stale(const GitContext& ctx,
                                        const PartialDiffMutationRequest& request);

// Re-reads the file's diff, refuses when its token is not the reviewed one (VNT-OPERATION-0413)
// or the file or selection is unsupported, builds the patch and has Git check it against the
// index or working tree. Changes nothing.
Result<PartialPatch> prepare_partial_change(const GitContext& ctx,
                                            const PartialDiffMutationRequest& request,
                                            PartialChangeMode mode);

// "git add -- paths..." with every path normalised first; an empty list runs nothing.
Result<void> stage_paths(const GitContext& ctx, const std::vector<std::string>& paths);

// The index entries of exactly these paths (`ls-files --stage -z` with the paths taken
// literally), every stage; a path the index does not hold gives none. A failed run is its
// error.
Result<std::vector<IndexEntry>> index_entries(const GitContext& ctx,
                                              const std::vector<std::string>& paths);

// Puts these paths back in the index as `entries` held them: each path's entries are removed
// (`update-index --force-remove`), then `entries` are written back (`update-index -z
// --index-info`). The working tree is not touched. An empty path list runs nothing.
Result<void> restore_index_entries(const GitContext& ctx, const std::vector<std::string>& paths,
                                   const std::vector<IndexEntry>& entries);

}  // namespace ops
}  // namespace vnt::git
