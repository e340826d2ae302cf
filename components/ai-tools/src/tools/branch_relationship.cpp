// Where one revision stands against another: the commits between them and their common
// ancestor.
#include "vantorel/ai-tools/ai-tools.h"

#include <optional>

#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::ai_tools {
namespace {

// Reports how two revisions stand to each other and answers with one JSON object.
// get_branch_relationship asks the Git adapter for the standing, and relationship writes that, or
// the neutral values, in the same shape. A failed query leaves through VNT_TRY before any value is
// built, so an error cannot look like zero counts. count_commits is a separate, direct query for a
// range.
constexpr std::size_t kMergeBaseChars = 8;

json::Value relationship(std::string_view base, std::string_view branch, uint32_t ahead,
                         uint32_t behind, bool base_is_ancestor,
                         const std::optional<std::string>& merge_base) {
  json::Value value = json::Value::object();
  value.set("ahead", ahead);
  value.set("base", base);
  value.set("baseIsAncestor", base_is_ancestor);
  value.set("behind", behind);
  value.set("branch", branch);
  value.set("mergeBase", merge_base ? json::Value(merge_base->substr(0, kMergeBaseChars))
                                    : json::Value(nullptr));
  return value;
}

}  // namespace

Result<uint32_t> count_commits(const ToolContext& ctx, std::string_view range) {
  return git::ops::count_revisions(ctx.git, range);
}

Result<AiToolResult> get_branch_relationship(const ToolContext& ctx, std::string_view base,
                                             std::string_view branch) {
  AiToolResult result{std::string(kBranchRelationshipTool), {}, false};
  VNT_TRY(const std::optional<git::RevisionStanding> standing,
          git::ops::revision_standing(ctx.git, base, branch));
  // An empty standing is a successful answer, that a revision names no commit, so it becomes zeros
  // and a null mergeBase.
  if (!standing) {
    result.value = relationship(base, branch, 0, 0, false, std::nullopt);
    return result;
  }
  // Base is an ancestor of branch exactly when it reaches no commit that branch lacks.
  const bool base_is_ancestor = standing->behind == 0;
  // Unrelated histories also arrive here, with real counts but no merge base.
  result.value = relationship(base, branch, standing->ahead, standing->behind, base_is_ancestor,
                              standing->merge_base);
  return result;
}

}  // namespace vnt::ai_tools
