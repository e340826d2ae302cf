// Conflict inspection: the index stages of one path, its working-tree file, and their token.
#include "ops/status/state_token_fs.h"
#include "parsers/diff_text.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "cli/cli.h"
#include "vantorel/git-native-adapter/conflicts.h"
#include "vantorel/git-native-adapter/paths.h"
#include "vantorel/git-native-adapter/state_token.h"

namespace vnt::git {
namespace {

constexpr std::string_view kLabel = "conflict inspection";

// The trimmed view refers to a temporary string, so it is copied into the result within the same
// expression, before that temporary is destroyed.
std::string trimmed_text(const GitOutput& out) {
  return std::string(text::trim_unicode_whitespace(lossy_utf8_string(out.stdout_bytes)));
}

// Content is filled in just for text. The NUL test is needed beside the UTF-8 test because a NUL
// byte is valid UTF-8 yet marks data that an editor should not show as text.
ConflictSide side_from_bytes(std::optional<std::string> oid, std::string bytes) {
  ConflictSide side;
  side.oid = std::move(oid);
  if (contains_nul_byte(bytes) || !text::is_valid_utf8(bytes))
    side.is_binary = true;
  else
    side.content = std::move(bytes);
  return side;
}

}  // namespace

// Joins the three stage ids and the working-tree state in a fixed order. With no base, ours a1,
// theirs b2 and a file c3 the token is "v1:missing:a1:b2:file:c3". A change to any of the four
// gives another token, which is how resolve_conflict notices that its caller's view is stale.
std::string conflict_state_token(const ConflictStages& stages, std::string_view worktree_state) {
  auto id = [](const std::optional<ConflictStage>& s) {
    return s ? s->oid : std::string("missing");
  };
  return "v1:" + id(stages.base) + ":" + id(stages.ours) + ":" + id(stages.theirs) + ":" +
         std::string(worktree_state);
}

VntError conflict_read_error(int os_error) {
  return git_operation_error(kLabel, "Cannot read the conflicted worktree file: " +
                                         detail::os_error_text(os_error));
}

namespace ops {

// "-u" limits the listing to unmerged entries, and "-z" ends records with NUL so that Git does not
// quote unusual file names. A path without a conflict produces no output.
Result<ConflictStages> read_conflict_stages(const GitContext& ctx, std::string_view rel_path) {
  RunOptions options;
  options.literal_pathspecs = true;
  VNT_TRY(GitOutput out, run_git(ctx, {"ls-files", "-u", "--stage", "-z", "--",
                                       std::string(rel_path)},
                                 options));
  return parse_conflict_stages(out.stdout_bytes, rel_path);
}

Result<ConflictSide> read_conflict_side(const GitContext& ctx,
                                        const std::optional<ConflictStage>& member,
                                        std::string_view rel_path) {
  // A stage can be absent, such as the base when both sides added the file; the side then has no
  // id and no content.
  if (!member) return ConflictSide{};
  // Asks for the size first so that a blob over the limit is not loaded into memory just to be
  // discarded.
  VNT_TRY(GitOutput sized, run_git(ctx, {"cat-file", "-s", member->oid}, RunOptions{}));
  std::optional<uint64_t> size = text::parse_unsigned<uint64_t>(trimmed_text(sized));
  if (!size) return git_operation_error(kLabel, "Git did not return a valid conflict blob size.");
  // Built once for both limit checks. It keeps the id, so an oversized side can still be
  // identified.
  ConflictSide too_large;
  too_large.oid = member->oid;
  too_large.too_large = true;
  if (*size > kConflictContentLimit) return too_large;
  // The ":stage:path" form names an index entry directly: stage 2 of src/a.txt is ":2:src/a.txt".
  VNT_TRY(GitOutput shown,
          run_git(ctx,
                  {"show", ":" + std::to_string(member->stage) + ":" + std::string(rel_path)},
                  RunOptions{}));
  // The index may have moved between the two runs; the limit holds either way.
  if (shown.stdout_bytes.size() > kConflictContentLimit) return too_large;
  return side_from_bytes(member->oid, std::move(shown.stdout_bytes));
}

// Besides content, this gives the working-tree part of the state token in oid: "missing", a text
// for a link's target, or "file:" and a blob id. The resolver calls it too, so changing one of
// these forms changes the tokens on both ends.
Result<ConflictSide> inspect_conflict_file(const GitContext& ctx, std::string_view rel_path) {
  VNT_TRY(std::filesystem::path target, confined_worktree_path(ctx, rel_path, kLabel));
  auto inspected = detail::inspect_entry(target);
  if (const int* error = std::get_if<int>(&inspected))
    return git_operation_error(
        kLabel, "Cannot inspect the conflicted worktree file: " + detail::os_error_text(*error));
  const detail::EntryInfo info = std::get<detail::EntryInfo>(inspected);
  ConflictSide side;
  switch (info.kind) {
    case detail::EntryKind::Missing: side.oid = "missing"; return side;
    case detail::EntryKind::Link: {
      auto link = detail::read_link_target(target);
      if (const int* error = std::get_if<int>(&link))
        return git_operation_error(kLabel, "Cannot inspect the conflicted symbolic link: " +
                                               detail::os_error_text(*error));
      // The link's own target is the state, not the file it points to. It is marked binary and
      // carries no content, so it is not offered as text.
      side.oid = symlink_state_text(std::get<std::string>(link));
      side.is_binary = true;
      return side;
    }
    case detail::EntryKind::Directory:
    case detail::EntryKind::Other:  // a FIFO or device would block or mislead the reads below
      return invalid_request_error(
          "the conflicted path is not a regular file; resolve it in Git or an external tool");
    case detail::EntryKind::Regular: break;
  }
  // Hashed before the size check, so a file too large to show still has an id and an edit to it
  // still changes the token.
  VNT_TRY(std::optional<std::string> id, detail::hash_worktree_blob(ctx, target, kLabel));
  if (!id)
    return invalid_request_error(
        "the conflicted path is not a regular file; resolve it in Git or an external tool");
  side.oid = "file:" + *id;
  if (info.size > kConflictContentLimit) {
    side.too_large = true;
    return side;
  }
  // The limit is applied again while reading because the file may have grown since it was
  // inspected, and links are not followed in case one has taken its place.
  auto read = detail::read_regular_file(target, kConflictContentLimit, /*follow_links=*/false);
  if (const int* error = std::get_if<int>(&read)) return conflict_read_error(*error);
  detail::BoundedRead bytes = std::move(std::get<detail::BoundedRead>(read));
  if (bytes.too_large) {
    side.too_large = true;
    return side;
  }
  return side_from_bytes(std::move(side.oid), std::move(bytes.bytes));
}

// Collects the three index sides and the working-tree file, and the token that a later resolution
// has to present. The stages are read once, so the sides and the token are based on the same
// listing.
Result<ConflictFile> conflict_file(const GitContext& ctx, std::string_view path) {
  VNT_TRY(std::string rel, normalize_repo_relative_path(path));
  VNT_TRY(ConflictStages stages, read_conflict_stages(ctx, rel));
  ConflictFile file;
  VNT_TRY(file.base, read_conflict_side(ctx, stages.base, rel));
  VNT_TRY(file.ours, read_conflict_side(ctx, stages.ours, rel));
  VNT_TRY(file.theirs, read_conflict_side(ctx, stages.theirs, rel));
  VNT_TRY(file.worktree, inspect_conflict_file(ctx, rel));
  file.state_token = conflict_state_token(stages, file.worktree.oid.value_or("missing"));
  bool too_large = false;
  // One binary or oversized side marks the whole file, since the sides are meant to be compared
  // with each other.
  for (const ConflictSide* side : {&file.base, &file.ours, &file.theirs, &file.worktree}) {
    file.is_binary = file.is_binary || side->is_binary;
    too_large = too_large || side->too_large;
  }
  if (too_large) file.too_large = true;
  // Derived from rel before the next line moves it away.
  file.raw_path = byte_form_where_needed(rel);
  file.path = std::move(rel);
  return file;
}

}  // namespace ops
}  // namespace vnt::git
