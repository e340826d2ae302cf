// Reads of single objects: what a revision's path holds, an object's type, and whether the
// index tracks a path.
//
// Each query answers "absent" only where Git itself says there is no such thing (the exit
// named beside it); every other failure, a run that could not complete included, is the error
// it is (VNT-GIT-RUNTIME-0003, -0004 or -0005).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/context.h"

namespace vnt::git {

// An object as `cat-file --batch-check` names it.
struct ObjectInfo {
  std::string object_id;
  std::string type;  // "blob", "tree", "commit" or "tag"

  friend bool operator==(const ObjectInfo&, const ObjectInfo&) = default;
};

// One `cat-file --batch-check` answer line ("<id> <type> <size>"); none for any other line
// ("<spec> missing", "<spec> ambiguous") or an id that is not a full object id.
std::optional<ObjectInfo> parse_batch_check_line(std::string_view line);

namespace ops {

// The bytes `spec` (such as "HEAD:path" or ":path") names, as `show <spec>` prints them;
// absent where Git says there is no such object (exit 128).
Result<std::optional<std::string>> show_object(const GitContext& ctx, std::string spec);

// The size in bytes of the object `spec` names (`cat-file -s <spec>`), read before its bytes
// are asked for; absent where Git says there is no such object (exit 128).
Result<std::optional<std::uint64_t>> object_size(const GitContext& ctx, const std::string& spec);

// Whether the index tracks `path` (`ls-files --error-unmatch -- <path>`, the path taken
// literally); false where Git says it does not (exit 1).
Result<bool> is_tracked_path(const GitContext& ctx, const std::string& path);

// The object `spec` names, read through `cat-file --batch-check` on standard input; absent
// where Git answers that it has none.
Result<std::optional<ObjectInfo>> batch_check_object(const GitContext& ctx, std::string_view spec);

// Whether `spec` (such as "<id>^{commit}") names an object Git has (`cat-file -e <spec>`):
// false where Git says it does not (exit 1, or exit 128 saying the name is no valid object
// name); any other end of the run is an error.
Result<bool> object_exists(const GitContext& ctx, const std::string& spec);

// The type of the object `object_id` names (`cat-file -t <id>`), trimmed; absent where Git
// says it has no such object (exit 128, "could not get object info" or "Not a valid object
// name"), as for the commit of a submodule that was never fetched here.
Result<std::optional<std::string>> object_type(const GitContext& ctx,
                                               const std::string& object_id);

// For each id, whether the object store holds it, in one
// `cat-file --batch-check=%(objectname) %(objecttype)` run fed the ids. Any non-zero exit, or
// fewer answers than ids, is an error.
Result<std::vector<bool>> objects_present(const GitContext& ctx,
                                          const std::vector<std::string>& ids);
// Whether the tree of `revision` holds `path` (`ls-tree <revision> -- <path>`, the path taken
// literally, listing anything). Any non-zero exit is an error.
Result<bool> tree_has_path(const GitContext& ctx, std::string_view revision,
                           const std::string& path);

// The ids of the heads a Git bundle holds (`bundle list-heads <bundle>`): the text before the
// first blank of each line, a trailing carriage return ignored. Any non-zero exit is an error.
Result<std::vector<std::string>> bundle_heads(const GitContext& ctx,
                                              const std::filesystem::path& bundle);
// The commits fsck reports as unreachable or dangling
// (`fsck --unreachable --dangling --no-progress`), in Git's order, at most `limit`. Any
// non-zero exit is an error: fsck then found damage, and its listing may miss commits.
Result<std::vector<std::string>> unreachable_commits(const GitContext& ctx, std::size_t limit);

// What `fsck --connectivity-only` found: absent when it exited 0; otherwise Git's redacted
// standard error, which names what is missing or broken. A run that could not complete
// (start, time-out, signal, cap) is an error.
Result<std::optional<std::string>> connectivity_problems(const GitContext& ctx);

}  // namespace ops
}  // namespace vnt::git
