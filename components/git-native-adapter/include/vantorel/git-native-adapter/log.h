// Commit history: the commit record every history view shows, the one machine-readable format
// it is read in, and the graph lanes laid out beside a list of commits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/context.h"

namespace vnt::git {

// The value of "--format=" for every commit listing: 0x1E before each commit, then 13 fields
// separated by 0x1F (%H %h %s %b %an %ae %cn %ce %aI %cI %P %D %G?).
inline constexpr std::string_view COMMIT_RECORD_FORMAT =
    "%x1e%H%x1f%h%x1f%s%x1f%b%x1f%an%x1f%ae%x1f%cn%x1f%ce%x1f%aI%x1f%cI%x1f%P%x1f%D%x1f%G?";

// The largest page of the commit log.
inline constexpr uint32_t kCommitLogMaxCount = 100000;

enum class SignatureState { SignedValid, SignedInvalid, Unknown, Unsigned };
enum class CommitCiState { Success, Failure, Pending, Neutral, None };
enum class LaneEdgeKind { Parent, Merge };
enum class RefType { LocalBranch, RemoteBranch, Tag, Stash, Note, ProviderPr, VantorelTemp };

// Wire texts: "signed-valid", "success", "parent", "local-branch", ...
std::string_view signature_state_text(SignatureState state);
std::string_view commit_ci_state_text(CommitCiState state);
std::string_view lane_edge_kind_text(LaneEdgeKind kind);
std::string_view ref_type_text(RefType type);

struct Person {
  std::string name;
  std::string email;
  std::optional<std::string> avatar_color;

  friend bool operator==(const Person&, const Person&) = default;
};

struct AheadBehind {
  uint32_t ahead = 0;
  uint32_t behind = 0;
  bool diverged = false;

  friend bool operator==(const AheadBehind&, const AheadBehind&) = default;
};

// A reference with its kind and, for a local branch listed with its upstream, the tracking
// counts. The last four fields belong to other components and are never set here.
struct GitRef {
  std::string name;        // full name, refs/heads/main
  std::string short_name;  // main, origin/main, a tag's own name
  RefType type = RefType::LocalBranch;
  std::string oid;
  std::optional<std::string> upstream;
  std::optional<AheadBehind> ahead_behind;
  std::optional<std::string> checked_out_worktree_id;
  std::optional<bool> is_protected;
  std::optional<bool> is_archived;
  std::optional<std::string> lease_id;

  friend bool operator==(const GitRef&, const GitRef&) = default;
};

// One graph edge from a commit's row to one of its parents; `to_row` is the number of rows of
// the list when the parent is not in it.
struct LaneEdge {
  uint32_t from_lane = 0;
  uint32_t to_lane = 0;
  uint32_t from_row = 0;
  uint32_t to_row = 0;
  LaneEdgeKind kind = LaneEdgeKind::Parent;

  friend bool operator==(const LaneEdge&, const LaneEdge&) = default;
};

struct CommitSummary {
  std::string oid;
  std::string short_oid;
  std::string subject;
  std::optional<std::string> body;
  Person author;
  Person committer;
  std::string authored_at;   // strict ISO 8601 with offset, as Git printed it
  std::string committed_at;
  std::vector<std::string> parents;  // first parent first
  std::vector<GitRef> refs;
  SignatureState signature = SignatureState::Unknown;
  // Filled by other components.
  std::optional<std::string> agent_session_id;
  std::optional<uint32_t> pull_request_number;
  std::optional<CommitCiState> ci_state;
  uint32_t lane = 0;
  std::vector<LaneEdge> lane_edges;
  // In a file history: the file's path in this commit where it differs from the path asked
  // for (the commit predates a rename); the commit's file diff is read with this path.
  std::optional<std::string> path;

  friend bool operator==(const CommitSummary&, const CommitSummary&) = default;
};

// Git's output in COMMIT_RECORD_FORMAT, decorations in full (--decorate=full), as records
// with lanes assigned. Never fails: invalid UTF-8 is replaced, a record with fewer than 13
// fields is dropped, and decorations outside refs/heads, refs/remotes and refs/tags are left
// out.
std::vector<CommitSummary> parse_commit_records(std::string_view text);

// Sets `lane` and `lane_edges` of every record; the list is in display order (children first).
void assign_commit_lanes(std::vector<CommitSummary>& commits);

// A decoration of `oid` as a reference; `type` is LocalBranch, RemoteBranch or Tag.
GitRef decoration_ref(std::string_view short_name, RefType type, std::string_view oid);

// Drops characters below U+0020 except TAB; the multiline form keeps LF too (CR goes).
std::string strip_control_chars(std::string_view text);
std::string strip_control_chars_multiline(std::string_view text);

// One commit of a short listing, both texts exactly as Git printed them (the subject
// untrimmed).
struct CommitLine {
  std::string oid;
  std::string subject;
  friend bool operator==(const CommitLine&, const CommitLine&) = default;
};

// Lines "<id>\x1f<subject>" of a `--format=%H%x1f%s` listing: at most `limit` lines are looked
// at, a line without the separator is skipped. Never fails.
std::vector<CommitLine> parse_commit_lines(std::string_view text, std::size_t limit);

namespace ops {

// The oldest `limit` commits of base..tip, oldest first
// (`log --format=%H%x1f%s --reverse --end-of-options <base>..<tip>`). Git lists the whole
// range, of which only the first `limit` lines are kept, so a long range is no output
// overflow; a line without the separator is skipped but still counts toward the limit.
Result<std::vector<CommitLine>> commits_in_range(const GitContext& ctx, std::string_view base,
                                                 std::string_view tip, std::size_t limit);

// The commits `tip` reaches and none of `excluded` does: how many
// (`rev-list --count <tip> --not <excluded>...`), and the newest `limit` of them
// (`log --format=%H%x1f%s -n <limit> <tip> --not <excluded>...`). Every argument after
// "--end-of-options" would be read as a revision, "--not" too, so these go without it: the
// caller passes only names and ids that come from Git. An answer that is not a decimal count
// is VNT-GIT-RUNTIME-0003.
Result<uint64_t> count_commits_excluding(const GitContext& ctx, std::string_view tip,
                                         const std::vector<std::string>& excluded);
Result<std::vector<CommitLine>> newest_commits_excluding(const GitContext& ctx,
                                                         std::string_view tip,
                                                         const std::vector<std::string>& excluded,
                                                         uint32_t limit);

// The commit `commit` names followed by its parents: the pieces of
// `rev-list --parents -n 1 --end-of-options <commit>` output between runs of Unicode white
// space. The caller checks their form.
Result<std::vector<std::string>> commit_and_parents(const GitContext& ctx, std::string_view commit);

// A commit's author as `show -s --format=%an%x00%ae%x00%aI <commit>` prints it, each field as
// lossy UTF-8 and the date without its line end.
struct CommitAuthor {
  std::string name;
  std::string email;
  std::string date;
  friend bool operator==(const CommitAuthor&, const CommitAuthor&) = default;
};

// The author of `commit`; absent when Git's answer does not hold the three fields. A non-zero
// exit is an error.
Result<std::optional<CommitAuthor>> commit_author(const GitContext& ctx, std::string_view commit);

// Whether the commit object carries a "gpgsig " header line (`cat-file -p --end-of-options
// <commit>`); any non-zero exit is an error.
Result<bool> commit_is_signed(const GitContext& ctx, std::string_view commit);

// One page of the history of every local branch, remote-tracking branch, tag and HEAD, in
// topological order, read as one Git run. `skip` 0 skips nothing; `max_count` 0 means no
// limit and is capped at kCommitLogMaxCount. Records are read as Git prints them, so only a
// single record over the output cap fails a page (VNT-GIT-RUNTIME-0005). A repository without
// commits gives an empty list. Runner errors are returned; nothing is partially returned.
Result<std::vector<CommitSummary>> commit_log(const GitContext& ctx, uint32_t skip,
                                              uint32_t max_count);

// Who wrote a commit, when, and its subject: `show -s --format=%an%x1f%aI%x1f%s <commit>`.
struct CommitByline {
  std::string author;
  std::string author_date;  // strict ISO 8601
  std::string subject;
  friend bool operator==(const CommitByline&, const CommitByline&) = default;
};
// Absent when Git printed fewer than three fields. Any non-zero exit is an error; a commit
// text that begins with "-" is refused (VNT-OPERATION-0002) before Git runs.
Result<std::optional<CommitByline>> commit_byline(const GitContext& ctx, std::string_view commit);

// What a commit changed against its first parent, from `show --numstat -z --format=
// <commit>`: one file per record with a tab, a count other than an optional "+" and decimal
// digits (a binary file's "-") read as 0. Errors as for commit_byline.
struct CommitLineCounts {
  uint32_t changed_files = 0;
  uint64_t additions = 0;
  uint64_t deletions = 0;
  friend bool operator==(const CommitLineCounts&, const CommitLineCounts&) = default;
};
Result<CommitLineCounts> commit_line_counts(const GitContext& ctx, std::string_view commit);

}  // namespace ops
}  // namespace vnt::git
