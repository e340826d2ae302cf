// Who made a commit, when, and what it is called.
#include "vantorel/ai-tools/ai-tools.h"

#include "tools/tool_values.h"
#include "vantorel/base/truncate.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::ai_tools {
namespace {

// Turns a commit record that has already been read into the metadata object.
// commit_metadata_result runs no Git itself, so get_commit_metadata and get_commit_facts can both
// pass it their own read and get the same answer. An empty list of parents or refs becomes an
// empty array, not null.
json::Value text_list(const std::vector<std::string>& texts) {
  json::Value list = json::Value::array();
  for (const std::string& text : texts) list.push_back(text);
  return list;
}

}  // namespace

namespace detail {

AiToolResult commit_metadata_result(const git::CommitSummary& commit, std::size_t changed_files) {
  text::TruncatedText subject = text::truncate_chars(commit.subject, kSubjectMaxChars);
  std::vector<std::string> refs;
  refs.reserve(commit.refs.size());
  for (const git::GitRef& ref : commit.refs) refs.push_back(ref.short_name);

  json::Value value = json::Value::object();
  value.set("authorName", commit.author.name);
  value.set("authoredAt", commit.authored_at);
  value.set("changedFiles", changed_files);
  value.set("committedAt", commit.committed_at);
  // A root commit has no parent and an ordinary one has one, so a merge starts at two.
  value.set("isMerge", commit.parents.size() > 1);
  value.set("oid", commit.oid);
  value.set("parents", text_list(commit.parents));
  value.set("refs", text_list(refs));
  value.set("shortOid", commit.short_oid);
  // Moves the text alone; the truncated flag is still read on the next line.
  value.set("subject", std::move(subject.text));
  return AiToolResult{std::string(kCommitMetadataTool), std::move(value), subject.truncated};
}

}  // namespace detail

Result<AiToolResult> get_commit_metadata(const ToolContext& ctx, std::string_view commit) {
  // Names are enough to count the files: no line counts, one Git run.
  VNT_TRY(const git::CommitWithChanges read, git::ops::commit_with_changes(ctx.git, commit, false));
  // A stash's untracked files are listed apart from its changes, so 2 changes and 1 untracked file
  // count as 3.
  return detail::commit_metadata_result(read.commit, read.changes.size() + read.untracked.size());
}

}  // namespace vnt::ai_tools
