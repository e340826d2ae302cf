// Conflicted files: the three index versions, the working-tree file and a token that
// fingerprints all four (inspection), and carrying out the user's choice for one path
// (resolution), refused when anything changed since the file was opened.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/context.h"

namespace vnt::git {

inline constexpr std::size_t kConflictContentLimit = 1'048'576;

struct ConflictStage {
  std::string oid;
  uint8_t stage = 0;
  friend bool operator==(const ConflictStage&, const ConflictStage&) = default;
};

// The unmerged index entries of one path; a member is absent when Git lists no such stage.
struct ConflictStages {
  std::optional<ConflictStage> base;    // stage 1
  std::optional<ConflictStage> ours;    // stage 2
  std::optional<ConflictStage> theirs;  // stage 3
  friend bool operator==(const ConflictStages&, const ConflictStages&) = default;
};

struct ConflictSide {
  // A stage's object id; for the working tree "file:{id}", "symlink:{hash}" or "missing".
  std::optional<std::string> oid;
  // Present only for valid UTF-8 without a zero byte, at most 1 MiB.
  std::optional<std::string> content;
  bool is_binary = false;  // not part of the JSON form
  bool too_large = false;  // not part of the JSON form
  friend bool operator==(const ConflictSide&, const ConflictSide&) = default;
};

struct ConflictFile {
  std::string path;  // Git's bytes; the JSON form writes them as display text
  ConflictSide base;
  ConflictSide ours;
  ConflictSide theirs;
  ConflictSide worktree;
  std::string state_token;
  bool is_binary = false;
  std::optional<bool> too_large;  // true, or absent
  std::optional<std::string> raw_path;  // the byte form where the display text is not it
  friend bool operator==(const ConflictFile&, const ConflictFile&) = default;
};

struct ResolveWrite {
  std::string content;
  friend bool operator==(const ResolveWrite&, const ResolveWrite&) = default;
};
struct ResolveDelete {
  friend bool operator==(const ResolveDelete&, const ResolveDelete&) = default;
};
struct ResolveUseOurs {
  friend bool operator==(const ResolveUseOurs&, const ResolveUseOurs&) = default;
};
struct ResolveUseTheirs {
  friend bool operator==(const ResolveUseTheirs&, const ResolveUseTheirs&) = default;
};
struct ResolveStageExisting {
  friend bool operator==(const ResolveStageExisting&, const ResolveStageExisting&) = default;
};

// In JSON an object whose "kind" is "write" (with "content"), "delete", "use-ours",
// "use-theirs" or "stage-existing".
using ConflictResolution = std::variant<ResolveWrite, ResolveDelete, ResolveUseOurs,
                                        ResolveUseTheirs, ResolveStageExisting>;

struct ConflictResolutionRequest {
  std::string path;  // a text taken as it is; "" when the byte form names the file
  std::string expected_state_token;
  ConflictResolution resolution;
  std::optional<std::string> raw_path;  // the byte form (path_bytes.h), in place of `path`
  friend bool operator==(const ConflictResolutionRequest&,
                         const ConflictResolutionRequest&) = default;
};

struct ConflictResolutionResult {
  std::string path;  // Git's bytes, as are the remaining paths
  bool staged = true;
  std::vector<std::string> remaining_conflicts;  // in the order of a fresh status
  // The byte forms where the display texts are not them.
  std::optional<std::string> raw_path;
  std::optional<std::vector<std::string>> raw_remaining_conflicts;
  friend bool operator==(const ConflictResolutionResult&,
                         const ConflictResolutionResult&) = default;
};

// "v1:{base}:{ours}:{theirs}:{worktree state}", "missing" for an absent stage.
std::string conflict_state_token(const ConflictStages& stages, std::string_view worktree_state);

// VNT-OPERATION-0001 "conflict inspection": "Cannot read the conflicted worktree file: {}".
VntError conflict_read_error(int os_error);

// Reads the records of "ls-files -u --stage -z" that belong to exactly `rel_path`.
// VNT-OPERATION-0001 for malformed records; VNT-OPERATION-0002 for a conflicted submodule or
// a path without conflict stages.
Result<ConflictStages> parse_conflict_stages(std::string_view output, std::string_view rel_path);

// The request's file as Git's bytes, normalised: its byte form when given, else its text.
Result<std::string> requested_path(const ConflictResolutionRequest& request);

namespace ops {

// Everything the conflict editor shows for one path. Only reads.
Result<ConflictFile> conflict_file(const GitContext& ctx, std::string_view path);

Result<ConflictStages> read_conflict_stages(const GitContext& ctx, std::string_view rel_path);
// One index version; no Git runs for an absent stage. Blobs over 1 MiB are not read.
Result<ConflictSide> read_conflict_side(const GitContext& ctx,
                                        const std::optional<ConflictStage>& member,
                                        std::string_view rel_path);
// The working-tree side; the file is hashed whatever its size and read only up to 1 MiB.
Result<ConflictSide> inspect_conflict_file(const GitContext& ctx, std::string_view rel_path);

// Checks the token, applies the choice, stages the path and confirms from a fresh status that
// Git no longer lists it as unmerged. A stale token (VNT-OPERATION-0413) changes nothing.
Result<ConflictResolutionResult> resolve_conflict(const GitContext& ctx,
                                                  const ConflictResolutionRequest& request);

// Replaces the file atomically: an exclusive temporary file beside it, flushed, given the
// replaced file's permission bits, then renamed over it. A link standing at the path is
// removed (not its target) and replaced by a regular file.
Result<void> write_resolved_file(const std::filesystem::path& worktree, std::string_view rel_path,
                                 std::string_view content);
// Removes the file or link (never a link's target); a missing file is success.
Result<void> delete_conflicted_file(const std::filesystem::path& worktree,
                                    std::string_view rel_path);
// "checkout --ours|--theirs -- path", a link at the path removed first.
Result<void> checkout_conflict_side(const GitContext& ctx, std::string_view rel_path,
                                    std::string_view side_option);

}  // namespace ops
}  // namespace vnt::git
