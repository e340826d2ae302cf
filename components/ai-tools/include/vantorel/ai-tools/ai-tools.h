// The assistant's read-only Git tools: the small, bounded facts about one commit and its place
// in the history that an AI provider may be shown. They only read (rev-parse, merge-base,
// diff, rev-list, log, show) through the Git adapter's typed queries, so no hook, filter,
// pager, textconv or diff program of the repository runs, and they return counts, names and
// short texts, never file contents. Every revision reaches Git as a revision, never as an
// option.
//
// Where Git itself says there is nothing to read (a revision that names no commit, such as a
// root commit's "<id>^"; histories without a common ancestor) a tool answers the neutral
// value named beside it. A Git run that fails, times out or is cut is the tool's error, never
// a zero count or an empty list.
//
// Nothing here keeps state; any thread may call the tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/json/value.h"

namespace vnt::ai_tools {

// Files listed in a diff summary; the rest are only counted.
inline constexpr std::size_t kTopFilesMax = 10;
// Unicode scalar values of a commit subject that are kept.
inline constexpr std::size_t kSubjectMaxChars = 300;

inline constexpr std::string_view kDiffSummaryTool = "get_diff_summary";
inline constexpr std::string_view kCommitMetadataTool = "get_commit_metadata";
inline constexpr std::string_view kBranchRelationshipTool = "get_branch_relationship";

// What a tool reads: the repository's working folder and the Git that reads it.
struct ToolContext {
  git::GitContext git;
};

struct AiToolResult {
  std::string tool;   // one of the tool names above
  json::Value value;  // an object; members in ascending byte order of their names
  bool truncated = false;  // the value was shortened to its bounds
};

// {additions, base, deletions, filesChanged, head, topFiles}: what `head` changed since its
// common ancestor with `base` (Git's "base...head"; for "<id>^" and "<id>" a commit against
// its first parent, a merge's included). base and head are the texts given; the counts add
// every file, a binary file's as 0; topFiles holds the first ten files in Git's order, each
// {additions, deletions, path}, and truncated is set when more changed. Nothing to compare
// gives zero counts and no files.
Result<AiToolResult> get_diff_summary(const ToolContext& ctx, std::string_view base,
                                      std::string_view head);

// {authorName, authoredAt, changedFiles, committedAt, isMerge, oid, parents, refs, shortOid,
// subject} of one commit as the repository reader gives it: refs are the short names of the
// branches and tags at the commit, changedFiles the number of files its detail lists, and the
// subject is cut to 300 scalar values followed by "…" (then truncated is set). The commit is
// "HEAD" or a hexadecimal id; anything else is VNT-OPERATION-0002 before Git runs, and a
// commit that cannot be read is the reader's error. One Git run (two more for a stash that
// saved untracked files).
Result<AiToolResult> get_commit_metadata(const ToolContext& ctx, std::string_view commit);

// {ahead, base, baseIsAncestor, behind, branch, mergeBase}: the commits `branch` has that
// `base` lacks (ahead) and the reverse (behind), whether base is an ancestor of branch, and
// the first 8 characters of their common ancestor's id, null for unrelated histories. base
// and branch are the texts given. When either names no commit the counts are 0,
// baseIsAncestor false and mergeBase null. Never truncated.
Result<AiToolResult> get_branch_relationship(const ToolContext& ctx, std::string_view base,
                                             std::string_view branch);

// The three facts the explanation of a commit sends, each exactly what its tool answers:
// get_commit_metadata of `commit`, get_diff_summary of "<commit>^" and `commit`, and
// get_branch_relationship of `commit` and `branch`. The commit and its changes are read in
// one Git run, so the explanation's wait is close to Git's own; that read failing is the
// error, as for get_commit_metadata, and so is a relationship Git could not read.
struct CommitFacts {
  AiToolResult commit;
  AiToolResult diff_summary;
  AiToolResult relationship;
};
Result<CommitFacts> get_commit_facts(const ToolContext& ctx, std::string_view commit,
                                     std::string_view branch);

// How many commits `range` holds (`rev-list --count`, the range passed as a revision). A
// range Git cannot read is an error.
Result<uint32_t> count_commits(const ToolContext& ctx, std::string_view range);

}  // namespace vnt::ai_tools
