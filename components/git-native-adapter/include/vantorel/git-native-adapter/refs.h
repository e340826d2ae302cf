// Read-only views of a repository's references: the list with tracking counts, one text that
// changes whenever a reference or HEAD moves, and the latest movements of HEAD.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/error.h"
#include "vantorel/git-native-adapter/cli.h"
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

// One reflog record (without its 0x1E); nothing when it does not fit.
std::optional<ReflogEntry> parse_reflog_record(std::string_view record);

namespace ops {

// Local branches (with upstream and ahead/behind), remote-tracking branches and tags.
Result<std::vector<GitRef>> list_refs_with_upstream(const GitContext& ctx);

// "HEAD=<id or (unborn)>\n" followed by the raw listing of every branch, remote-tracking
// branch, tag and replace ref: compare it as text to tell whether anything moved.
Result<std::string> ref_state_fingerprint(const GitContext& ctx);

// The latest movements of HEAD, newest first; `limit` is clamped to 1..1000. An unborn HEAD
// or one without a reflog gives an empty list; any other failed read is the error
// (VNT-GIT-RUNTIME-0003 naming the reflog run).
Result<std::vector<ReflogEntry>> reflog(const GitContext& ctx, uint32_t limit);

}  // namespace ops
}  // namespace vnt::git
