#include "parsers/commit_text.h"
#include "ops/history/commit_runs.h"
#include "vantorel/git-domain/git-domain.h"
#include "cli/answers.h"
#include "cli/cli.h"
#include "vantorel/git-native-adapter/compare.h"
#include "vantorel/git-native-adapter/state_token.h"

namespace vnt::git::ops {
namespace {

constexpr std::string_view kLabel = "compare";

// The merge base of the two commits: absent where their histories share none (Git's exit 1,
// nothing said); a failure of the run, or an answer that is no commit id, is the comparison's.
Result<std::optional<std::string>> comparison_merge_base(const GitContext& ctx, const std::string& base,
                                                         const std::string& head) {
  RunOptions options;
  options.allow_nonzero_exit = true;
  auto out = run_git(ctx, {"merge-base", "--end-of-options", base, head}, options);
  if (!out) return git_operation_error(kLabel, "Git could not calculate a merge base for these refs.");
  if (out->exit_code == 1 && out->stdout_bytes.empty() && detail::stderr_said(*out).empty())
    return std::optional<std::string>();
  if (out->exit_code != 0)
    return git_operation_error(kLabel, "Git could not calculate a merge base for these refs.");
  const std::string all = lossy_utf8_string(out->stdout_bytes);
  const std::string first(text::trim_unicode_whitespace(std::string_view(all).substr(0, all.find('\n'))));
  if (!is_full_object_id(first)) return git_operation_error(kLabel, "Git did not return a valid merge base.");
  return std::optional<std::string>(first);
}

// The tree with nothing in it, in both object formats.
std::string empty_tree_for(std::string_view oid) {
  return oid.size() == 64 ? "6ef19b41225c5369f1c104d45d8d85efa9b057b53b14b4b9b939dd74decc5321"
                          : "4b825dc642cb6eb9a060e54bf8d69288fbee4904";
}

}  // namespace

Result<CompareSummary> compare_refs(const GitContext& ctx, std::string_view base_ref,
                                    std::string_view head_ref) {
  CompareSummary summary;
  summary.base_ref = std::string(base_ref);
  summary.head_ref = std::string(head_ref);
  // Resolved once: every later run names these ids, so the counts, commits and files all
  // describe the same two commits even if a branch moves meanwhile.
  VNT_TRY(summary.base_oid, resolve_comparison_ref(ctx, base_ref));
  VNT_TRY(summary.head_oid, resolve_comparison_ref(ctx, head_ref));
  const std::string& base = summary.base_oid;
  const std::string& head = summary.head_oid;
  VNT_TRY(summary.merge_base_oid, comparison_merge_base(ctx, base, head));

  const std::string range = base + ".." + head;
  VNT_TRY(GitOutput count_out, run_git(ctx, {"rev-list", "--count", range, "--"}, {}));
  const std::string count_text = lossy_utf8_string(count_out.stdout_bytes);
  auto count = text::parse_unsigned<uint32_t>(text::trim_unicode_whitespace(count_text));
  if (!count) return git_operation_error(kLabel, "Git did not return a valid commit count.");
  summary.commit_count = *count;
  summary.commits_truncated = *count > kCompareMaxCommits;

  VNT_TRY(summary.commits,
          detail::run_commit_listing(ctx, {"log", "--topo-order", "--decorate=full",
                                           detail::commit_format_argument(), "-n",
                                           std::to_string(kCompareMaxCommits), range, "--"}));

  // Without a common ancestor everything head holds is its own: diff from the empty tree
  // (a three-dot diff would fail with "no merge base").
  // Renames by the rule the commit detail and every file diff of a comparison use.
  std::vector<std::string> files_args = {"diff", "--no-ext-diff", std::string(kCommitRenameRule),
                                         "--numstat", "-z"};
  if (summary.merge_base_oid) {
    files_args.push_back(base + "..." + head);
  } else {
    files_args.push_back(empty_tree_for(head));
    files_args.push_back(head);
  }
  files_args.push_back("--");
  VNT_TRY(GitOutput files_out, run_git(ctx, files_args, {}));
  for (auto& entry : parse_numstat_z(files_out.stdout_bytes)) {
    summary.additions += entry.additions.value_or(0);
    summary.deletions += entry.deletions.value_or(0);
    summary.changed_files.push_back(detail::to_changed_file(std::move(entry), true));
  }
  return summary;
}

}  // namespace vnt::git::ops
