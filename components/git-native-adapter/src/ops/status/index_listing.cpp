// Whole-index listings and file ids for putting a working tree back.
#include "vantorel/git-native-adapter/index_listing.h"

#include <algorithm>
#include <chrono>

#include "cli/answers.h"
#include "cli/cli.h"
#include "ops/status/stage_records.h"
#include "status_support.h"
#include "vantorel/base/text.h"

namespace vnt::git::ops {
namespace {

// A whole tree's listing of a large repository exceeds a run's usual cap and deadline.
constexpr std::size_t kTreeListingCap = std::size_t{1} << 30;
constexpr Deadline kTreeDeadline = std::chrono::minutes(10);

// Options shared by the listings here. With no path in the index argument, GIT_INDEX_FILE is not
// added and Git picks the index as usual.
RunOptions tree_listing(const IndexFile& index) {
  RunOptions options = pinned_read_options();
  options.literal_pathspecs = true;
  options.cap = kTreeListingCap;
  options.deadline = kTreeDeadline;
  options.buffered_output = true;
  if (index.path) options.env.emplace_back("GIT_INDEX_FILE", index.path->string());
  return options;
}

// Runs a listing whose output is paths ended by NUL, which keeps names with line breaks or quotes
// intact. Order and duplicates stay as Git gave them.
Result<std::vector<std::string>> nul_paths(const GitContext& ctx, const std::vector<std::string>& args,
                                           const IndexFile& index) {
  VNT_TRY(GitOutput out, run_git(ctx, args, tree_listing(index)));
  std::vector<std::string> paths;
  status_support::NulPieces pieces(out.stdout_bytes);
  while (auto piece = pieces.next())
    if (!piece->empty()) paths.emplace_back(*piece);
  return paths;
}

}  // namespace

// Returns one entry per stage, not per path: a conflicted file can appear up to three times, at
// stages 1 to 3, while a merged file appears once at stage 0.
Result<std::vector<IndexEntry>> list_index_entries(const GitContext& ctx, const IndexFile& index) {
  VNT_TRY(GitOutput out, run_git(ctx, {"ls-files", "--stage", "-z"}, tree_listing(index)));
  VNT_TRY(const std::vector<StageRecord> records, parse_stage_records(out.stdout_bytes, "index listing"));
  std::vector<IndexEntry> entries;
  entries.reserve(records.size());
  // Every field is copied into a string of its own, so the entries do not depend on Git's output
  // buffer, which goes when this function returns.
  for (const StageRecord& record : records)
    entries.push_back({std::string(record.mode), std::string(record.object_id),
                       std::string(record.stage), std::string(record.path)});
  return entries;
}

// A path in conflict is repeated once for each of its stages, since ls-files prints index entries
// and nothing here removes duplicates.
Result<std::vector<std::string>> list_tracked_paths(const GitContext& ctx, const IndexFile& index) {
  return nul_paths(ctx, {"ls-files", "-z"}, index);
}

// Git counts a tracked file deleted from the working tree as modified, so a returned path need not
// exist on disk.
Result<std::vector<std::string>> list_modified_paths(const GitContext& ctx, const IndexFile& index) {
  return nul_paths(ctx, {"ls-files", "--modified", "-z"}, index);
}

Result<std::vector<std::string>> index_paths_added_since(const GitContext& ctx, std::string_view tree,
                                                         const IndexFile& index) {
  // The tree stands before "--", where a leading '-' would make Git read it as an option.
  if (tree.empty() || tree.front() == '-')
    return invalid_request_error("\"" + std::string(tree) + "\" is not a tree");
  return nul_paths(ctx,
                   {"diff-index", "--cached", "--name-only", "--diff-filter=A", "-z",
                    std::string(tree), "--"},
                   index);
}

// Gives one id per path, in the order of the paths, so callers can pair them by position. Contents
// are hashed as stored on disk, and nothing is written to the object database.
Result<std::vector<std::string>> hash_files_unfiltered(const GitContext& ctx,
                                                       const std::vector<std::string>& paths) {
  std::vector<std::string> ids;
  if (paths.empty()) return ids;
  std::string input;
  for (const std::string& path : paths) {
    // Git reads one path per line, so "a\nb" would be taken as two files, "a" and "b".
    if (path.find('\n') != std::string::npos)
      return invalid_request_error("a path with a line break cannot be hashed from a list");
    input += path;
    input += '\n';
  }
  const std::vector<std::string> args = {"hash-object", "--no-filters", "--stdin-paths"};
  VNT_TRY(GitOutput out, run_git_with_stdin(ctx, args, input, tree_listing({})));
  if (out.exit_code != 0) return detail::unanswered_exit_error(args, out);
  for (std::string_view line : text::split_lines(out.stdout_bytes)) ids.emplace_back(line);
  // A missing or extra line would pair ids with the wrong files, so a count that differs fails the
  // whole call.
  if (ids.size() != paths.size())
    return git_command_failed_error(command_display_text(args), out.exit_code,
                                    "Git answered for " + std::to_string(ids.size()) + " of " +
                                        std::to_string(paths.size()) + " files");
  return ids;
}

// Asks Git which paths a patch touches without applying it. There are three outcomes: an error if
// Git could not be run, an empty optional if Git rejects the patch or its listing does not parse,
// and otherwise the sorted paths.
Result<std::optional<std::vector<std::string>>> patched_paths(const GitContext& ctx,
                                                              const std::filesystem::path& patch) {
  using Paths = std::optional<std::vector<std::string>>;
  RunOptions options = tree_listing(IndexFile{});
  options.allow_nonzero_exit = true;
  VNT_TRY(GitOutput listed, run_git(ctx, {"apply", "--numstat", "-z", patch.string()}, options));
  if (listed.exit_code != 0) return Paths{};
  std::vector<std::string> paths;
  std::string_view rest = listed.stdout_bytes;
  while (!rest.empty()) {
    // "added<TAB>deleted<TAB>path<NUL>".
    const std::size_t first = rest.find('\t');
    // For "3\t1\tsrc/a.c\0" the tabs are at 1 and 3, so four bytes are dropped, the path ends at
    // 7, and eight more bytes go with its NUL. Only the first two tabs separate fields; a later
    // one belongs to the path.
    const std::size_t second = first == std::string_view::npos ? first : rest.find('\t', first + 1);
    if (second == std::string_view::npos) return Paths{};
    rest.remove_prefix(second + 1);
    const std::size_t end = rest.find('\0');
    if (end == std::string_view::npos || end == 0) return Paths{};
    paths.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  // std::unique removes only neighbouring duplicates, so the sort must come first. A patch that
  // touches a file twice then lists it once.
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return Paths{std::move(paths)};
}

}  // namespace vnt::git::ops
