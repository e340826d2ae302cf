// Where one revision stands against another: the commits between them and their common
// ancestor.
#include "vantorel/ai-tools/ai-tools.h"

#include <optional>

#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::ai_tools {
namespace {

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
  // Resolved once, so that every later run names the same two commits as plain ids.
  VNT_TRY(const std::optional<std::string> base_oid, git::ops::resolve_commit(ctx.git, base));
  VNT_TRY(const std::optional<std::string> branch_oid,
          git::ops::resolve_commit(ctx.git, branch));
  if (!base_oid || !branch_oid) {
    result.value = relationship(base, branch, 0, 0, false, std::nullopt);
    return result;
  }
  VNT_TRY(const std::optional<std::string> common,
          git::ops::merge_base(ctx.git, *base_oid, *branch_oid));
  VNT_TRY(const uint32_t ahead, count_commits(ctx, *base_oid + ".." + *branch_oid));
  VNT_TRY(const uint32_t behind, count_commits(ctx, *branch_oid + ".." + *base_oid));
  // The best common ancestor is base itself exactly when base is an ancestor of branch.
  const bool base_is_ancestor = common == base_oid;
  result.value = relationship(base, branch, ahead, behind, base_is_ancestor, common);
  return result;
}

}  // namespace vnt::ai_tools
