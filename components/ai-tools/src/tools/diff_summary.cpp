// The size and the first files of a change.
#include "vantorel/ai-tools/ai-tools.h"

#include <optional>
#include <vector>

#include "tools/tool_values.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::ai_tools {

namespace detail {

// Adds up the line counts of a list of changed files and describes the first few. The builder runs
// no Git, so get_diff_summary and get_commit_facts share it and differ just in where the list
// comes from. An empty list gives zero counts and an empty topFiles.
AiToolResult diff_summary_result(std::string_view base, std::string_view head,
                                 const std::vector<git::DiffstatEntry>& changes) {
  uint64_t additions = 0;
  uint64_t deletions = 0;
  json::Value top_files = json::Value::array();
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const git::DiffstatEntry& entry = changes[i];
    // A binary file has no line counts: it adds nothing.
    additions += entry.additions.value_or(0);
    deletions += entry.deletions.value_or(0);
    // Must not end the loop: with eleven files the one at index 10 is left out of the list, but
    // its lines are already in the totals.
    if (i >= kTopFilesMax) continue;
    json::Value file = json::Value::object();
    file.set("additions", entry.additions.value_or(0));
    file.set("deletions", entry.deletions.value_or(0));
    file.set("path", entry.path);
    top_files.push_back(std::move(file));
  }
  json::Value value = json::Value::object();
  value.set("additions", additions);
  value.set("base", base);
  value.set("deletions", deletions);
  value.set("filesChanged", changes.size());
  value.set("head", head);
  value.set("topFiles", std::move(top_files));
  // Ten files are not truncated; eleven are.
  return AiToolResult{std::string(kDiffSummaryTool), std::move(value),
                      changes.size() > kTopFilesMax};
}

}  // namespace detail

Result<AiToolResult> get_diff_summary(const ToolContext& ctx, std::string_view base,
                                      std::string_view head) {
  VNT_TRY(const std::optional<std::vector<git::DiffstatEntry>> changes,
          git::ops::changes_since_merge_base(ctx.git, base, head));
  // No common ancestor or no such commit is an empty optional, summarised as an empty list; a
  // failed run has already returned above.
  return detail::diff_summary_result(base, head, changes ? *changes : std::vector<git::DiffstatEntry>());
}

}  // namespace vnt::ai_tools
