// The index entries of a few paths, kept and put back, so that staging done for a commit
// that then does not happen leaves the user's own staging as it was.
#include "cli/cli.h"
#include "ops/status/stage_records.h"
#include "vantorel/git-native-adapter/partial.h"

namespace vnt::git::ops {
namespace {

RunOptions literal_paths() {
  RunOptions options;
  options.literal_pathspecs = true;
  return options;
}

}  // namespace

// The result does not run parallel to the paths. A path that is not in the index gives no entry,
// and one in conflict gives an entry for each of its stages.
Result<std::vector<IndexEntry>> index_entries(const GitContext& ctx,
                                              const std::vector<std::string>& paths) {
  std::vector<IndexEntry> entries;
  // Without any path, ls-files would list the whole index.
  if (paths.empty()) return entries;
  std::vector<std::string> args = {"ls-files", "--stage", "-z", "--"};
  args.insert(args.end(), paths.begin(), paths.end());
  VNT_TRY(GitOutput out, run_git(ctx, args, literal_paths()));
  VNT_TRY(const std::vector<StageRecord> records, parse_stage_records(out.stdout_bytes, "index read"));
  for (const StageRecord& record : records)
    entries.push_back({std::string(record.mode), std::string(record.object_id),
                       std::string(record.stage), std::string(record.path)});
  return entries;
}

// Works in two steps: drop whatever the index now holds for the paths, then write the kept entries
// back. A path that had no entry before is thereby absent again.
Result<void> restore_index_entries(const GitContext& ctx, const std::vector<std::string>& paths,
                                   const std::vector<IndexEntry>& entries) {
  if (paths.empty()) return Ok{};
  // Removal comes first so that nothing staged since then stays beside the old entries.
  // --force-remove is needed because the files usually still exist in the working tree.
  std::vector<std::string> remove = {"update-index", "--force-remove", "--"};
  remove.insert(remove.end(), paths.begin(), paths.end());
  VNT_TRY(GitOutput removed, run_git(ctx, remove, RunOptions{}));
  (void)removed;
  if (entries.empty()) return Ok{};
  // One record per entry, in the form "100644 <id> 0<tab>a.txt" closed by a NUL. The NUL, matched
  // by -z, lets names with line breaks or quotes pass unchanged.
  std::string input;
  for (const IndexEntry& entry : entries)
    input += entry.mode + " " + entry.object_id + " " + entry.stage + "\t" + entry.path + '\0';
  VNT_TRY(GitOutput written, run_git_with_stdin(ctx, {"update-index", "-z", "--index-info"}, input));
  if (written.exit_code != 0)
    return git_operation_error("index restore", "git update-index --index-info exited with " +
                                                    std::to_string(written.exit_code.value_or(-1)));
  return Ok{};
}

}  // namespace vnt::git::ops
