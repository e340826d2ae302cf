// Read-only views of a repository's references: the list with tracking counts, every reference
// with its object, the revisions a name resolves to, revision counts, one text that changes
// whenever a reference or HEAD moves, and the latest movements of HEAD.
//
// Each query below answers "absent" only where Git itself says there is no such thing (the
// exit named beside it); every other failure, a run that could not complete included, is the
// error it is (VNT-GIT-RUNTIME-0003, -0004 or -0005).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/context.h"
#include "vantorel/git-native-adapter/log.h"

namespace vnt::git {

inline constexpr uint32_t kReflogMaxEntries = 1000;

// The value of "--format=" for reflog reads: 0x1E, then %H, %gD and %gs separated by 0x1F.
inline constexpr std::string_view kReflogRecordFormat = "%x1e%H%x1f%gD%x1f%gs";

struct ReflogEntry {
  std::string oid;          // where HEAD pointed after the movement
  std::string selector;     // "HEAD@{<date>}" as Git printed it
  std::string action;       // the subject up to its first ": " (commit, checkout, ...) or "update"
  std::string message;      // the rest of the subject
  std::string occurred_at;  // the date inside the selector's braces

  friend bool operator==(const ReflogEntry&, const ReflogEntry&) = default;
};

// for-each-ref output with the fields refname, objectname, upstream and upstream:track
// separated by NUL, one ref per line. Never fails; lines that do not fit are skipped.
std::vector<GitRef> parse_ref_list_with_tracking(std::string_view text);

// One reference and the object it names.
struct RefTarget {
  std::string name;       // the full name, such as refs/heads/main
  std::string object_id;  // as Git printed it, not trimmed

  friend bool operator==(const RefTarget&, const RefTarget&) = default;
};

// for-each-ref output with the fields refname and objectname separated by NUL, one ref per
// line (a carriage return before the line feed goes with it). Lines without a NUL are
// skipped. Never fails.
std::vector<RefTarget> parse_ref_targets(std::string_view text);

// The upstream of a branch as for-each-ref names it.
struct UpstreamNames {
  std::string full_name;   // such as refs/remotes/origin/main
  std::string short_name;  // such as origin/main

  friend bool operator==(const UpstreamNames&, const UpstreamNames&) = default;
};

// A local branch and the upstream Git derives for it, both full names.
struct BranchUpstream {
  std::string branch_ref;    // such as refs/heads/main
  std::string upstream_ref;  // such as refs/remotes/origin/main, or refs/heads/base for "."

  friend bool operator==(const BranchUpstream&, const BranchUpstream&) = default;
};

// One reflog record (without its 0x1E); nothing when it does not fit.
std::optional<ReflogEntry> parse_reflog_record(std::string_view record);

// A commit a reflog names: `--format=%H%x1f%gs%x1f%cI` (id, reflog subject, committer date).
struct ReflogSighting {
  std::string oid;
  std::string subject;
  std::string committed_at;
  friend bool operator==(const ReflogSighting&, const ReflogSighting&) = default;
};
inline constexpr std::string_view kReflogSightingFormat = "--format=%H%x1f%gs%x1f%cI";

// The lines of such output; a line without three fields, or whose id is shorter than 7
// characters or not hexadecimal, is skipped. Never fails.
std::vector<ReflogSighting> parse_reflog_sightings(std::string_view text);

// A reference with its object and its creator's date (ISO 8601 as Git writes it).
struct DatedRef {
  std::string name;
  std::string object_id;
  std::string created_at;
  friend bool operator==(const DatedRef&, const DatedRef&) = default;
};

namespace ops {

// The newest `limit` movements of HEAD (`reflog <format> -n <limit>`); an unborn HEAD or one
// without a reflog gives an empty list, any other failed read is the error.
Result<std::vector<ReflogSighting>> head_reflog_sightings(const GitContext& ctx, uint32_t limit);
// Every stash (`stash list <format>`), newest first; any non-zero exit is an error.
Result<std::vector<ReflogSighting>> stash_reflog_sightings(const GitContext& ctx);
// The references below `prefix` (such as "refs/vantorel/") with object and creator date:
// `for-each-ref --format=%(refname)%00%(objectname)%00%(creatordate:iso8601) <prefix>`.
// Lines with fewer than three fields are skipped; any non-zero exit is an error.
Result<std::vector<DatedRef>> list_dated_refs(const GitContext& ctx, std::string_view prefix);
// Whether a local branch (`branch --contains <commit>`) or a tag (`tag --contains <commit>`)
// contains the commit: Git listed at least one. Any non-zero exit is an error, a commit Git
// does not know included (exit 129, "malformed object name"); a commit text that begins with
// "-" is refused (VNT-OPERATION-0002) before Git runs.
Result<bool> branch_contains(const GitContext& ctx, std::string_view commit);
Result<bool> tag_contains(const GitContext& ctx, std::string_view commit);

// Local branches (with upstream and ahead/behind), remote-tracking branches and tags.
Result<std::vector<GitRef>> list_refs_with_upstream(const GitContext& ctx);

// The local branches for which Git derives an upstream, with that upstream's full name, in
// Git's order (`for-each-ref --format=%(refname)%00%(upstream) refs/heads`), without the
// tracking counts; a branch without one is left out. Any non-zero exit is an error.
Result<std::vector<BranchUpstream>> list_branch_upstreams(const GitContext& ctx);

// Whether the repository holds any reference at all (`for-each-ref --count=1
// --format=%(refname)` prints one). Any non-zero exit is an error.
Result<bool> has_any_ref(const GitContext& ctx);

// "HEAD=<id or (unborn)>\n" followed by the raw listing of every branch, remote-tracking
// branch, tag and replace ref: compare it as text to tell whether anything moved.
Result<std::string> ref_state_fingerprint(const GitContext& ctx);

// Every reference of the repository (notes, stash and replace refs included) with its object,
// in Git's order: `for-each-ref --format=%(refname)%00%(objectname)`.
Result<std::vector<RefTarget>> list_ref_targets(const GitContext& ctx);

// The object id `revision` names (`rev-parse --verify --quiet --end-of-options <revision>`);
// absent where Git says it names nothing: exit 1, or exit 128 with nothing said (a reflog
// entry past the end, such as "stash@{5}").
Result<std::optional<std::string>> resolve_revision(const GitContext& ctx,
                                                    std::string_view revision);

// The commit `revision` names: resolve_revision of "<revision>^{commit}", so a tag is peeled
// and a name of no commit (a tree, a blob, a root commit's "<id>^") is absent.
Result<std::optional<std::string>> resolve_commit(const GitContext& ctx,
                                                  std::string_view revision);

// The commit HEAD names (`rev-parse --verify --quiet HEAD`), under resolve_revision's rule:
// absent on an unborn branch.
Result<std::optional<std::string>> resolve_head(const GitContext& ctx);

// The full name of the reference HEAD points to (`symbolic-ref --quiet HEAD`); absent when
// HEAD is detached (exit 1).
Result<std::optional<std::string>> head_symbolic_ref(const GitContext& ctx);

// What resolve_head and head_symbolic_ref would answer, told without a child from the HEAD
// file and `listed`, a listing of every reference (list_ref_targets: name to object id) read
// just before: HEAD is a file that names a branch the listing holds, and that branch is no
// link to another reference (its loose file, when it has one, holds the listed id). None
// where that cannot be told so (a detached or unborn HEAD, a link, a Git directory not known
// without asking Git): Git is asked then.
struct HeadAnswers {
  std::string commit;
  std::string ref;
};
std::optional<HeadAnswers> head_from_listing(const GitContext& ctx,
                                             const std::map<std::string, std::string>& listed);

// What the reference `name` points to (`symbolic-ref --quiet <name>`), trimmed; absent where
// Git says it is missing or no symbolic reference (exit 1).
Result<std::optional<std::string>> read_symbolic_ref(const GitContext& ctx, std::string_view name);

// What the symbolic reference `name` points to (`symbolic-ref <name>`), trimmed; absent where
// Git says `name` is no symbolic reference (exit 128, "fatal: ref <name> is not a symbolic
// ref"), as for a detached HEAD.
Result<std::optional<std::string>> symbolic_ref_target(const GitContext& ctx,
                                                       std::string_view name);

// The commit HEAD names as `rev-parse HEAD` prints it, trimmed; absent where Git says HEAD
// names nothing yet (exit 128, "fatal: ambiguous argument 'HEAD': unknown revision …"), as
// on an unborn branch.
Result<std::optional<std::string>> rev_parse_head(const GitContext& ctx);

// The upstream of the branch `ref` (a full name) as
// `for-each-ref --format=%(upstream) %(upstream:short) <ref>` gives it; absent when the
// branch has none or no such branch exists (Git then prints nothing).
Result<std::optional<UpstreamNames>> ref_upstream(const GitContext& ctx, std::string_view ref);

// The short name of HEAD's branch (`symbolic-ref --quiet --short HEAD`), also for a branch
// without commits; absent when HEAD is detached (exit 1, nothing said).
Result<std::optional<std::string>> current_branch(const GitContext& ctx);

// The short name of the upstream of the branch `branch` (short name), such as "origin/main",
// as `rev-parse --verify --quiet --abbrev-ref --symbolic-full-name <branch>@{upstream}` gives
// it; absent where Git says there is none: exit 1 (no tracking ref), or exit 128 saying the
// branch has no upstream, does not exist, or has an upstream that maps to no tracking ref.
Result<std::optional<std::string>> branch_upstream(const GitContext& ctx, std::string_view branch);

// The full names of the references `for-each-ref --format=%(refname) [<pattern>...]` lists,
// in Git's order, trimmed, empty lines dropped.
Result<std::vector<std::string>> list_ref_names(const GitContext& ctx,
                                                const std::vector<std::string>& patterns = {});

// Whether `ancestor` is an ancestor of `descendant` (`merge-base --is-ancestor`): false where
// Git says it is not (exit 1, nothing said); a revision Git cannot read is an error.
Result<bool> is_ancestor(const GitContext& ctx, std::string_view ancestor,
                         std::string_view descendant);

// Whether `check-ref-format <args>` accepts the name: false where Git refuses it (exit 1, or
// exit 128 for --branch); any other exit is an error.
Result<bool> ref_format_accepted(const GitContext& ctx, const std::vector<std::string>& args);

// Whether the reference `ref` (a full name) exists (`show-ref --verify --quiet`); false where
// Git says it does not (exit 1).
Result<bool> ref_exists(const GitContext& ctx, std::string_view ref);

// The commit HEAD names (`rev-parse --verify HEAD^{commit}`), trimmed; any non-zero exit, an
// unborn branch's included, is an error.
Result<std::string> verify_head_commit(const GitContext& ctx);

// How many commits `range` holds (`rev-list --count --end-of-options <range>`). An answer
// that is not a decimal count of at most 2^32 - 1 is VNT-GIT-RUNTIME-0003.
Result<uint32_t> count_revisions(const GitContext& ctx, std::string_view range);
// How many commits every reference reaches (`rev-list --count --all`), under the same rule.
Result<uint32_t> count_reachable_commits(const GitContext& ctx);

// The latest movements of HEAD, newest first; `limit` is clamped to 1..1000. An unborn HEAD
// or one without a reflog gives an empty list; any other failed read is the error
// (VNT-GIT-RUNTIME-0003 naming the reflog run).
Result<std::vector<ReflogEntry>> reflog(const GitContext& ctx, uint32_t limit);

}  // namespace ops
}  // namespace vnt::git
