// Lost work: commits of one repository that no local branch and no tag contains any more,
// gathered from the places that can still name them (the HEAD and stash reflogs, the flight
// recorder's reference movements, refs under refs/vantorel/, capsule bundles, Git's
// unreachable objects and sibling worktrees), described, ranked, and brought back onto a new
// branch. Stateless: each call is given the repository's Git context, and nothing but a
// recovery's new branch is ever written.
//
// The candidate's JSON form is in lost_work_json.h beside this header.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"

namespace vnt::git {
struct GitContext;
}
namespace vnt::flight {
class FlightRecorder;
}
namespace vnt::checkpoint {
class CheckpointStore;
}
namespace vnt::orchestrator {
class OperationOrchestrator;
}

namespace vnt::lost_work {

// Where a candidate was found; a candidate lists its sources in this order.
enum class LostWorkSource {
  FlightRecorder,
  Reflog,
  DanglingObject,
  StashReflog,
  Capsule,
  VantorelTempRef,
  ProviderPr,  // not produced by the scan
  SiblingClone,
  PatchArchive,  // not produced by the scan
};

// What the scan gathers for one commit id while it looks.
struct LostWorkEntry {
  std::string oid;  // exactly as the source printed it
  std::string subject;
  std::string author;
  std::string author_date;  // strict ISO 8601
  std::string lost_at;      // only ever replaced by a byte-wise greater text
  std::vector<std::string> rank_reasons;
  std::vector<std::string> reachable_from;  // ref names, without duplicates
  std::set<LostWorkSource> sources;
  bool only_dangling = false;
  // Set when Git could not say whether a branch or a tag holds the commit, or whether the
  // object store still has it: what failed and Git's error. Such an entry is listed, never
  // dropped, since it may be the only copy of someone's work.
  std::optional<std::string> unverified;
  uint64_t additions = 0;
  uint64_t deletions = 0;
  uint32_t changed_files = 0;
};

// One piece of recoverable work as the scan returns it.
struct LostWorkCandidate {
  std::string id;  // "lw-" and the first 12 characters of the oid
  std::string repository_id;
  std::string oid;
  std::string subject;
  std::string author;
  std::string committed_at;  // the author date
  std::string lost_at;       // or the author date when nothing said when it was lost
  std::vector<LostWorkSource> sources;
  std::vector<std::string> rank_reasons;
  uint32_t changed_files = 0;
  uint64_t additions = 0;
  uint64_t deletions = 0;
  std::vector<std::string> reachable_from;
  std::optional<std::string> completeness_note;  // only for a commit only fsck reported
  std::optional<std::string> unverified;         // as LostWorkEntry::unverified

  friend bool operator==(const LostWorkCandidate&, const LostWorkCandidate&) = default;
};

// The bounds of one scan.
inline constexpr uint32_t kReflogEntries = 40;
inline constexpr uint32_t kFlightEvents = 100;
inline constexpr std::size_t kCapsules = 5;
inline constexpr std::size_t kFsckCommitLines = 200;

// The note of a candidate that only an fsck record names.
inline constexpr std::string_view kOnlyDanglingNote =
    "Only a dangling-object record exists for this candidate. Author/date come from the "
    "object itself; how it was lost is unknown (LOST-005).";

// The ranked candidates of the repository (the fsck pass only when `deep`). A source that
// cannot be read (a Git listing that failed, the flight recorder's or the capsule store's
// error) fails the scan with its error: an empty list would read as "nothing was lost". A
// sighting whose reachability or presence Git could not answer is listed with `unverified`
// set; only Git's own answer that a branch or a tag holds it, or that the object is gone,
// leaves it out.
Result<std::vector<LostWorkCandidate>> scan(const git::GitContext& ctx, std::string_view repository_id,
                                    const flight::FlightRecorder& flight_recorder,
                                    const checkpoint::CheckpointStore& checkpoints, bool deep);

// Creates branch `branch_name` at the commit `oid` names (a full or abbreviated id) and
// returns the full id the new branch verifiably points at. Never moves an existing ref.
// Errors (VNT-OPERATION-0002 unless said): "\"<oid>\" does not exist in the object store:
// nothing to recover" (also for a text that is not hexadecimal), "branch \"<name>\" already
// exists: recovery never overwrites refs", the branch-name check's own refusal, Git's failure
// to create the branch, and VNT-OPERATION-0001 for "recover" when the new branch does not
// resolve ("the new branch did not register") or not to that commit ("reachability
// verification failed after creation"; the branch stays). Every Git run that could not
// complete is its error. The branch is created by a journaled "lost-work-recover" operation
// of `orchestrator` (its lease, light checkpoint and flight event): another operation on the
// repository refuses it (VNT-OPERATION-0001), and an operation that does not succeed is
// VNT-OPERATION-0001 for "recover" with its stored error.
Result<std::string> recover(orchestrator::OperationOrchestrator& orchestrator,
                            const git::GitContext& ctx, std::string_view repository_id,
                            std::string_view oid, std::string_view branch_name);

// Whether a local branch or a tag contains the commit: true as soon as one listing says so.
// Errors: an id that is not hexadecimal (VNT-OPERATION-0002), and, when neither listing
// said yes, the first listing Git could not make.
Result<bool> reachable_from(const git::GitContext& ctx, std::string_view oid);

// Whether the object store holds the object; false where Git says it has none. Errors as
// for reachable_from.
Result<bool> object_exists(const git::GitContext& ctx, std::string_view oid);

// Fills author, author date and subject (`show -s`), the line counts (`show --numstat`;
// binary files count as a file without lines) and the reasons of age and message. A run
// that cannot complete leaves its fields as they were.
void describe_candidate(const git::GitContext& ctx, LostWorkEntry& entry);

// The candidate of a described entry. Never fails.
LostWorkCandidate explain_candidate(const LostWorkEntry& entry, std::string_view repository_id);

// Stable: the greatest "committedAt" text first, then the greatest 5 × sources + 10 ×
// reasons; candidates equal in both keep their order.
void rank_candidates(std::vector<LostWorkCandidate>& candidates);

}  // namespace vnt::lost_work
