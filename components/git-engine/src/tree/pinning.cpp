// Naming a snapshot by its full object id, and finding a folder inside it.
#include "tree/pinned.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-engine/tree.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::engine {
namespace {

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

using tree::check_pinned;

// An id of a commit is accepted too: the `^{tree}` suffix added by resolve_object makes Git answer
// with the commit's root tree, so the id returned may differ from the one passed in.
Result<std::string> resolve_pinned_tree(const GitRepoContext& ctx, std::string_view object_id) {
  VNT_TRY_VOID(check_pinned(object_id));
  return tree::resolve_object(ctx, object_id, "tree");
}

// A tag's id comes back as the id of the commit it points to; a tree's id cannot be turned into a
// commit and ends in the "does not name a commit" error.
Result<std::string> resolve_pinned_commit(const GitRepoContext& ctx, std::string_view object_id) {
  VNT_TRY_VOID(check_pinned(object_id));
  return tree::resolve_object(ctx, object_id, "commit");
}

namespace tree {

Result<void> check_pinned(std::string_view object_id) {
  if (!git::is_full_object_id(object_id))
    return invalid_request_error(
        "a tree read has to name an object id, so it stays pinned to one reviewed snapshot");
  return Ok{};
}

// Does not check `revision` itself, so callers run check_pinned first. A failure to run Git is
// passed on as it is; only an answer without a full id becomes the invalid request below.
Result<std::string> resolve_object(const GitRepoContext& ctx, std::string_view revision,
                                   std::string_view kind) {
  const std::string spec = std::string(revision) + "^{" + std::string(kind) + "}";
  VNT_TRY(std::optional<std::string> id, git::ops::resolve_revision(ctx, spec));
  if (id && git::is_full_object_id(*id)) return *id;
  return invalid_request_error(quoted(revision) + " does not name a " + std::string(kind) +
                               " in this repository");
}

// An empty path means the root tree here, so it is answered before validate_folder_path, which
// refuses empty paths. For "src/lib" the object asked for is `<tree_id>:src/lib`.
Result<std::string> folder_object(const GitRepoContext& ctx, std::string_view tree_id,
                                  std::string_view folder_path) {
  VNT_TRY_VOID(check_pinned(tree_id));
  if (folder_path.empty()) return resolve_object(ctx, tree_id, "tree");
  VNT_TRY_VOID(validate_folder_path(folder_path));

  const std::string spec = std::string(tree_id) + ":" + std::string(folder_path);
  // A path that names a folder, as it nearly always does, costs one run that gives id and
  // type together; the two runs below only tell a missing path from a file.
  VNT_TRY(std::optional<git::ObjectInfo> folder, git::ops::batch_check_object(ctx, spec));
  if (folder && folder->type == "tree") return folder->object_id;

  VNT_TRY(std::optional<std::string> found, git::ops::resolve_revision(ctx, spec));
  if (!found || !git::is_full_object_id(*found))
    return invalid_request_error(quoted(folder_path) +
                                 " is not in the reviewed snapshot of this repository");
  const std::string id = *found;
  // A gitlink's commit is usually not in this repository at all: that is no folder either.
  VNT_TRY(const std::optional<std::string> type, git::ops::object_type(ctx, id));
  // An absent type differs from "tree" as well, so an object this repository does not hold is
  // refused here rather than returned.
  if (type != "tree")
    return invalid_request_error(quoted(folder_path) +
                                 " is a file in the reviewed snapshot, not a folder");
  return id;
}

// The empty test has to stay first, since front() and back() are undefined on an empty view.
// walk_with_sizes depends on the leading '-' test, because it passes these paths to Git without a
// "--".
Result<void> validate_folder_path(std::string_view path) {
  if (path.empty()) return invalid_request_error("a folder path cannot be empty");
  // Counted in bytes, not characters; exactly 4096 still passes.
  if (path.size() > 4096) return invalid_request_error("that folder path is too long to read");
  if (path.front() == '-' || path.front() == '/' || path.front() == ':')
    return invalid_request_error("a folder path has to be relative to the repository root");
  if (path.back() == '/') return invalid_request_error("name the folder without a trailing slash");
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    // For "src/lib" the first round cuts "src" (slash at 3) and the next starts at 4. There
    // `slash` is npos, and substr clamps the huge length to the rest, "lib". In "a//b" the second
    // segment is empty and is refused.
    const std::string_view segment = path.substr(start, slash - start);
    if (segment.empty() || segment == "." || segment == "..")
      return invalid_request_error(
          "a folder path cannot contain an empty, \".\" or \"..\" segment");
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  for (const char c : path) {
    // Where plain char is signed, the bytes of a UTF-8 name such as "é" are negative and would
    // fall below 0x20; the cast keeps such names valid.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '*' || c == '?' || c == '\\')
      return invalid_request_error(
          "that folder name contains characters a tree read cannot address");
  }
  return Ok{};
}

}  // namespace tree
}  // namespace vnt::engine
