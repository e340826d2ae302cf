// The explanation's three facts about one commit, with the commit read once.
#include "vantorel/ai-tools/ai-tools.h"

#include <string>
#include <vector>

#include "tools/tool_values.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::ai_tools {

Result<CommitFacts> get_commit_facts(const ToolContext& ctx, std::string_view commit,
                                     std::string_view branch) {
  VNT_TRY(const git::CommitWithChanges read, git::ops::commit_with_changes(ctx.git, commit, true));
  const std::string parent = std::string(commit) + "^";
  // "<commit>^...<commit>" is the commit against its first parent, which is their common
  // ancestor: the listing read with the commit. A root commit's "<commit>^" names no commit,
  // so there is nothing to compare.
  static const std::vector<git::DiffstatEntry> kNothing;
  const std::vector<git::DiffstatEntry>& changes = read.commit.parents.empty() ? kNothing : read.changes;
  CommitFacts facts{
      detail::commit_metadata_result(read.commit, read.changes.size() + read.untracked.size()),
      detail::diff_summary_result(parent, commit, changes), {}};
  VNT_TRY(facts.relationship, get_branch_relationship(ctx, commit, branch));
  return facts;
}

}  // namespace vnt::ai_tools
