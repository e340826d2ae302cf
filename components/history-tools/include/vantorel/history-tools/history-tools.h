// History tools: a searchable index of a repository's commits kept in app.db, blame of a
// file or of a range of its lines, and bisect sessions run by Git's own bisect. Nothing here
// keeps state in memory; each call is given the repository's Git context (and, for the index,
// the application database; for bisect, the flight recorder and the orchestrator's lease).
//
// The records' JSON forms are in indexer_json.h, blame_json.h and bisect_json.h beside this
// header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantorel/git-domain/git-domain.h"

namespace vnt::git {
struct GitContext;
}
namespace vnt::store {
struct AppStore;
}
namespace vnt::flight {
class FlightRecorder;
}
namespace vnt::orchestrator {
class OperationOrchestrator;
}

namespace vnt::history_tools {

// ---------------------------------------------------------------------------------------
// The commit search index
// ---------------------------------------------------------------------------------------

// One search hit, copied from its indexed_commits row.
struct IndexedCommit {
  std::string oid;
  std::string author_name;
  std::string author_email;
  std::string subject;
  std::string message;  // the first body line; empty for an empty body
  std::string date;     // the author date in strict ISO 8601 with the author's offset

  friend bool operator==(const IndexedCommit&, const IndexedCommit&) = default;
};

// A parsed query. Only author, before, after and terms narrow a search; the other qualifiers
// are taken out of the text and have no effect.
struct SearchQuery {
  std::vector<std::string> terms;
  std::optional<std::string> branch;
  std::optional<std::string> author;
  std::optional<std::string> path;
  std::optional<std::string> before;
  std::optional<std::string> after;
  std::optional<std::string> agent;
  std::optional<uint64_t> pr;

  friend bool operator==(const SearchQuery&, const SearchQuery&) = default;
};

namespace indexer {

// Commits per Git listing, and backfill pages per refresh.
inline constexpr uint32_t kListingPageSize = 400;
inline constexpr uint32_t kMaxBackfillPasses = 250;

// Brings the index of `repository_id` up to date: the newest page of history (stopping at
// the commit the last refresh saw first), then pages from the indexed row count until the
// index holds every commit, a page adds nothing, or 250 pages have run. Returns how many
// listing records were inserted or found already indexed. Errors: the store's texts
// ("cannot read indexer state: …", "cannot update indexer state: …", "cannot index
// commit: …", "cannot count index: …"), the lock's error, and every failed Git run (a listing
// or the commit count that could not run or exited non-zero). Rows inserted before a failure
// stay, and the state row may already name the newest commit.
Result<uint64_t> index_commits(const store::AppStore& store, const git::GitContext& git,
                               std::string_view repository_id);

// Inserts the records of one listing (as commit_index_page wrote it with `record_marker`),
// stopping before the record whose id is `stop_id`. A record counts only when its start
// carries the marker and its id is a full object id, so a commit message cannot pose as
// another record. Returns the records for which the insert ran (ignored duplicates
// included); "cannot index commit: …" ends the call, keeping the rows inserted before it.
Result<uint64_t> insert_commits(const store::AppStore& store, std::string_view repository_id,
                                std::string_view listing, std::string_view record_marker,
                                const std::optional<std::string>& stop_id);

// Splits the text at white space into qualifiers and terms. Never fails.
SearchQuery parse_query(std::string_view text);

// The repository's indexed commits that match the author, dates and every term, newest date
// text first, at most `limit`. Errors: "bad search query: …", "search failed: …", "bad index
// row: …" and the lock's error.
Result<std::vector<IndexedCommit>> search(const store::AppStore& store,
                                          std::string_view repository_id, const SearchQuery& query,
                                          int32_t limit);

}  // namespace indexer

// ---------------------------------------------------------------------------------------
// Blame
// ---------------------------------------------------------------------------------------

// One blamed line.
struct BlameLine {
  uint64_t line_no = 0;   // position among the content lines of this output, from 1
  std::string oid;        // the group header's id as Git printed it ("^" kept)
  std::string short_oid;  // without leading "^", first 7 characters
  std::string author;
  std::string author_time;  // UTC text, or the raw author-time text when not a number
  std::string summary;
  std::string content;       // after the leading tab, unchanged (a trailing CR stays)
  bool uncommitted = false;  // the id is all "0" and "^"

  friend bool operator==(const BlameLine&, const BlameLine&) = default;
};

// Blames `path` (repository-relative) in the working folder's state, or at `revision` when
// given, over lines `range` (start, end) when given. Errors, each before blame runs: the
// path's refusal (VNT-OPERATION-0002), "Git could not resolve the blame revision to a
// commit." (VNT-OPERATION-0002). Git's own refusal of the blame (a path it does not know, a
// range past the end) is VNT-GIT-RUNTIME-0003 with its explanation, as is every run that
// could not complete.
Result<std::vector<BlameLine>> blame_range(const git::GitContext& git, std::string_view path,
                                           std::optional<std::pair<uint64_t, uint64_t>> range,
                                           const std::optional<std::string>& revision);

// Reads `git blame --porcelain` output; invalid UTF-8 is replaced. Never fails.
std::vector<BlameLine> parse_blame_porcelain(std::string_view output);

// ---------------------------------------------------------------------------------------
// Bisect
// ---------------------------------------------------------------------------------------

// The user's verdict on the commit under test; its text is also the word given to Git.
enum class BisectVerdict { Good, Bad, Skip };

// "good", "bad" or "skip".
std::string_view bisect_verdict_text(BisectVerdict verdict);

// One verdict of the bisect log.
struct BisectStep {
  std::string oid;  // the log's id resolved again, or the log's text when it does not resolve
  BisectVerdict verdict = BisectVerdict::Good;

  friend bool operator==(const BisectStep&, const BisectStep&) = default;
};

// A bisect as Git's bisect log and HEAD show it.
struct BisectState {
  bool active = false;  // under way and no first bad commit named yet
  std::string good_oid;  // of the log's first good verdict; empty without one
  std::string bad_oid;   // of the log's first bad verdict; empty without one
  std::optional<std::string> current_oid;  // HEAD; absent when it does not resolve
  std::vector<BisectStep> steps;           // every verdict, in log order
  std::optional<std::string> found_oid;    // the first bad commit once Git named it
  uint32_t remaining_estimate = 0;  // bit length of the revisions Git has left to test

  friend bool operator==(const BisectState&, const BisectState&) = default;
};

// What every bisect call is given. The orchestrator's repository lease keeps a bisect step
// from interleaving with an executing operation on the same repository.
struct BisectContext {
  const git::GitContext& git;
  std::string repository_id;
  const flight::FlightRecorder& flight_recorder;
  orchestrator::OperationOrchestrator& orchestrator;
};

namespace bisect {

// Checks `good`, then `bad` (a leading "-" or a control character refused, each must name a
// commit), then under the repository lease runs `bisect start`, `bisect bad <bad>` and
// `bisect good <good>` with the texts as given, records one flight event and returns the
// state. Errors: the lease's VNT-OPERATION-0001 (nothing run), the check's VNT-OPERATION-0002
// (no bisect command run), a failed bisect command's VNT-GIT-RUNTIME-*; a failure after
// `bisect start` runs `bisect reset`, so that no bisect is left begun (unless one was under
// way before). In Safe Mode (the context's `safe_mode`) start, mark and reset run nothing and
// fail with VNT-OPERATION-0001 "Bisect is not available in Safe Mode.": Git's bisect starts
// the repository's hooks whatever its configuration says.
Result<BisectState> start(const BisectContext& context, std::string_view good,
                          std::string_view bad);

// Gives Git the verdict on the commit under test (Git then checks out the next one) under
// the repository lease, records one flight event and returns the state. Errors: the lease's
// VNT-OPERATION-0001 (nothing run), VNT-OPERATION-0002 "no bisect in progress" when the Git
// folder holds no bisect log, VNT-GIT-RUNTIME-0003 for "git bisect <verdict>" when Git
// refuses the verdict, and every Git run that could not complete. A verdict Git accepted
// stays given even when reading the state afterwards fails.
Result<BisectState> mark(const BisectContext& context, BisectVerdict verdict);

// Ends the bisect under the repository lease (Git returns HEAD to where it began) and
// records one flight event. Errors: the lease's, and a failed `bisect reset`.
Result<void> reset(const BisectContext& context);

// Reads the state from the bisect log and HEAD; changes nothing (no `bisect next`, which
// would check out). `progress` is the output of the bisect command just run, whose
// "revisions left" line gives the estimate (0 without one). Errors: the Git folder that
// cannot be named, VNT-OPERATION-0001 "cannot read bisect log: …", and every Git run that
// could not complete.
Result<BisectState> run_step(const BisectContext& context, std::string_view progress = {});

// Hands one flight event for `command_text` to the recorder; a refused or failed record
// is dropped. Never fails.
void record_step(const BisectContext& context, std::string_view command_text);

}  // namespace bisect

}  // namespace vnt::history_tools
