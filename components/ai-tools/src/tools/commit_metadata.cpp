// Who made a commit, when, and what it is called.
#include "vantorel/ai-tools/ai-tools.h"

#include "vantorel/base/truncate.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::ai_tools {
namespace {

json::Value text_list(const std::vector<std::string>& texts) {
  json::Value list = json::Value::array();
  for (const std::string& text : texts) list.push_back(text);
  return list;
}

}  // namespace

Result<AiToolResult> get_commit_metadata(const ToolContext& ctx, std::string_view commit) {
  VNT_TRY(const git::CommitDetail detail, git::ops::show_commit(ctx.git, commit));
  text::TruncatedText subject = text::truncate_chars(detail.subject, kSubjectMaxChars);
  std::vector<std::string> refs;
  refs.reserve(detail.refs.size());
  for (const git::GitRef& ref : detail.refs) refs.push_back(ref.short_name);

  json::Value value = json::Value::object();
  value.set("authorName", detail.author.name);
  value.set("authoredAt", detail.authored_at);
  value.set("changedFiles", detail.changed_files.size());
  value.set("committedAt", detail.committed_at);
  value.set("isMerge", detail.parents.size() > 1);
  value.set("oid", detail.oid);
  value.set("parents", text_list(detail.parents));
  value.set("refs", text_list(refs));
  value.set("shortOid", detail.short_oid);
  value.set("subject", std::move(subject.text));
  return AiToolResult{std::string(kCommitMetadataTool), std::move(value), subject.truncated};
}

}  // namespace vnt::ai_tools
