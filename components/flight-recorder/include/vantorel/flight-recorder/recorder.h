// The flight recorder: the single owner of the `flight_events` table of app.db. It stores
// events behind a guard against immediate repeats, reads a repository's timeline back,
// trims it to a retention count, records the program's own actions, and reconciles
// changes made outside the program against in-memory baselines.
//
// Every statement takes the shared app.db lock and releases it at once, never across Git
// commands or file work, so no function here may be called while the caller holds that
// lock. Database failures are store_error (VNT-STORE-0001) naming the failing step; a
// poisoned lock is returned as app-store reports it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/app-store/app-store.h"
#include "vantorel/flight-recorder/flight_event.h"
#include "vantorel/flight-recorder/state_snapshot.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-journal/operation-journal.h"

namespace vnt::flight {

// Seconds since 1970-01-01T00:00:00Z. Tests pass their own to move time without sleeping.
using Clock = std::function<std::uint64_t()>;

// The parts of a created capsule or checkpoint that its timeline entry names.
struct CreatedCapsule {
  std::string id;
  std::string label;
  std::optional<std::string> operation_id;
};

// Why a reconciliation runs. Only an overflow changes what it records.
enum class ReconcileTrigger : std::uint8_t {
  WatcherEvent = 0,
  WindowFocus = 1,
  ExplicitCheck = 2,
  WatcherOverflow = 3,
};

struct ReconcileOutcome {
  std::vector<FlightEvent> events;  // the events stored, in the order recorded
  bool changed = false;             // the state hash differs from the baseline's
};

// The baselines and the reconciliation lock that every copy of a recorder shares.
struct ReconcileState;

class FlightRecorder {
 public:
  // Copies are cheap and share the connection and the reconciliation state. Without a
  // clock the wall clock is used.
  explicit FlightRecorder(store::AppStore store, Clock clock = {});

  // ---- The event store

  // Stores a complete event and returns its id; none when it repeats the repository's
  // newest row (same type, title, compact movement JSON, operation id and checkpoint id,
  // timestamps both readable and at most 30 seconds apart either way), in which case
  // nothing is written. Fails with "cannot dedupe flight events: …" or "cannot record
  // flight event: …" (an id already present, for one) and then writes nothing.
  Result<std::optional<std::string>> insert_event(const FlightEvent& event) const;

  // The repository's events, newest first (timestamp, then id, both descending), at most
  // `limit`. One unreadable row fails the whole list with the row reader's error.
  Result<std::vector<FlightEvent>> list_events(std::string_view repository_id,
                                               std::uint32_t limit) const;
  // None when no event of that repository has the id.
  Result<std::optional<FlightEvent>> get_event(std::string_view repository_id,
                                               std::string_view event_id) const;
  // 0 when the events cannot be read; never an error.
  std::uint64_t count_events(std::string_view repository_id) const;
  // Among the repository's 50 newest events, those the program itself recorded whose
  // timestamps lie within `window_secs` of now, either way; newest first.
  Result<std::vector<FlightEvent>> recent_app_events(std::string_view repository_id,
                                                     std::uint64_t window_secs) const;
  // Detaches every event from a checkpoint being deleted (no checkpoint id, no restorable
  // domains) and returns how many changed.
  Result<std::uint64_t> unlink_checkpoint(std::string_view checkpoint_id) const;
  // The same on a connection whose lock the caller holds, so that the detaching can share
  // the transaction that deletes the checkpoint's row.
  static Result<std::uint64_t> unlink_checkpoint(store::Connection& db,
                                                 std::string_view checkpoint_id);
  // Deletes the repository's events beyond the `retention` newest, sparing pinned events,
  // events naming a protected checkpoint or one an unfinished journaled operation still
  // references, and events of an operation the journal shows in flight. Returns the number
  // deleted. Stops at the first failure; rows deleted before it stay deleted.
  Result<std::uint64_t> trim_to_retention(std::string_view repository_id, std::uint64_t retention,
                                          const store::AppStore& journal,
                                          const std::vector<std::string>& protected_checkpoints) const;

  // ---- Recording the program's own actions (each goes through insert_event's guard)

  // An executed operation with the state hashes taken around it (empty when not taken).
  Result<std::optional<std::string>> record_operation(std::string_view repository_id,
                                                      const OperationRecord& record,
                                                      std::string_view before_state_hash,
                                                      std::string_view after_state_hash) const;
  Result<std::optional<std::string>> record_restore(std::string_view repository_id,
                                                    const OperationRecord& record) const;
  Result<std::optional<std::string>> record_capsule_created(std::string_view repository_id,
                                                            const CreatedCapsule& capsule,
                                                            FlightInitiator initiator) const;
  // One event per record with a repository, in the given order. Stops at the first insert
  // failure and returns it; events stored before it stay.
  Result<void> record_interrupted_operations(const std::vector<OperationRecord>& records) const;
  // An event its caller built whole; exactly what insert_event answers.
  Result<std::optional<std::string>> record_external_event(const FlightEvent& event) const;

  // ---- Outside changes

  // Captures the repository's state and keeps it as its baseline, so that what changed
  // before now is never reported. A capture failure is returned; the old baseline stays.
  Result<void> record_baseline(const git::GitContext& ctx, std::string_view repository_id) const;
  // Compares a fresh snapshot with the baseline and records the differences as events of
  // an outside actor, leaving out reference movements the program itself recorded in the
  // last 5 seconds. The first call for a repository only records a baseline. When reading
  // the recent events or storing an event fails, the previous baseline is put back so the
  // next call reports what was not stored. One reconciliation at a time, process-wide.
  // `read`, when given, is what a status read of the same request established in the same
  // folder: the snapshot takes it instead of asking Git again (RepositoryStateSnapshot::capture).
  Result<ReconcileOutcome> reconcile_external_changes(const git::GitContext& ctx,
                                                      std::string_view repository_id,
                                                      ReconcileTrigger trigger,
                                                      const git::StatusReadings* read = nullptr) const;
  // reconcile_external_changes for a reader of the timeline, which must find the outside
  // changes of the references recorded first (the doctor's scan reads the recorded branch
  // deletions): the snapshot reads the references, HEAD, the index and the markers, never the
  // working tree, whose part of the baseline stays as it was. Before the repository's first
  // baseline it reads nothing: that one is taken whole.
  Result<ReconcileOutcome> reconcile_references(const git::GitContext& ctx,
                                                std::string_view repository_id) const;
  // The program's own work on a repository. From `begin_own_work` until the matching
  // `end_own_work`, a reconciliation of that repository records nothing, leaves the baseline
  // as it is and answers no change: what it would find is the program's own doing. Ending
  // the work, still under the repository's lease, takes a fresh baseline, so that a later
  // reconciliation finds outside work only. When that capture fails the old baseline stays
  // (the work may then be reported as an outside change, never lost) and the error is
  // returned; the work ends either way.
  // `ended`, when given, is the state the work left, captured after its last write: it is
  // the baseline then, and no second capture asks Git the same again.
  void begin_own_work(std::string_view repository_id) const;
  // Once own work has begun and before its first write: what changed outside since the
  // baseline (made within a watcher's quiet period, or while no watcher ran) is recorded as
  // a reconciliation would, so that the work's end does not take it into its own baseline
  // unreported; when it changed the state, the listener is told. `now`, when given, is the
  // state at this moment, so that no capture asks Git again. Nothing is read within other
  // own work on the repository, whose writes the state may already hold, nor before its
  // first baseline. A capture failure is returned; the baseline stays.
  Result<ReconcileOutcome> reconcile_before_own_work(const git::GitContext& ctx,
                                                     std::string_view repository_id,
                                                     const RepositoryStateSnapshot* now = nullptr) const;
  // Who announces the repositories in which reconcile_before_own_work found outside
  // changes; called on the working thread, outside the recorder's locks.
  void on_outside_changes_before_own_work(std::function<void(const std::string&)> listener) const;
  Result<void> end_own_work(const git::GitContext& ctx, std::string_view repository_id,
                            std::optional<RepositoryStateSnapshot> ended = std::nullopt) const;
  // Own work that rewrites the index file and nothing else a snapshot reads (a refresh of
  // its cached file data): `rewrite` runs within own work, and where the baseline held the
  // index as it was just before, the baseline then holds the rewritten one, so that no
  // reconciliation reports the program's own refresh. A baseline that held another index
  // stays as it was (what changed it is still to be reported). Answers what `rewrite` does.
  Result<bool> rewrite_index_as_own_work(std::string_view repository_id,
                                         const std::filesystem::path& index_file,
                                         const std::function<Result<bool>()>& rewrite) const;
  // The state hash of the repository's baseline; none before its first baseline.
  std::optional<std::string> baseline_hash(std::string_view repository_id) const;
  // Whether the repository has a baseline yet, without hashing it.
  bool has_baseline(std::string_view repository_id) const;
  // The status entries of the repository's baseline (`status_entries_fingerprint`); none
  // before its first baseline, or while its status was never read.
  std::optional<std::string> baseline_status_entries(std::string_view repository_id) const;

  // The current time as timestamp text, by this recorder's clock.
  std::string now_text() const;

 private:
  Result<std::vector<FlightEvent>> list_up_to(std::string_view repository_id,
                                              std::int64_t limit) const;
  // Compares `captured` with the baseline and records the differences; under reconcile_lock.
  Result<ReconcileOutcome> record_against_baseline(std::string_view repository_id,
                                                   RepositoryStateSnapshot captured,
                                                   ReconcileTrigger trigger) const;

  store::AppStore store_;
  Clock clock_;
  std::shared_ptr<ReconcileState> shared_;
};

// The program's own work on one repository for as long as this lives: `begin_own_work` when
// made, then the outside changes before it recorded, and `end_own_work` when it goes. Make it
// once the repository's lease is held and let it go before the lease does. When the baseline
// cannot be taken at the end, a warning names `what` (the work may then be reported as
// outside work, never lost). Without a recorder it does nothing.
class OwnWorkScope {
 public:
  // The outside changes are recorded at once, from a capture of the scope's own.
  OwnWorkScope(const FlightRecorder* recorder, const git::GitContext& ctx,
               std::string repository_id, std::string_view what);
  // The work takes the state before its first write itself and hands it to `began_in`
  // before that write. A scope that ends without it ends work that wrote nothing, and
  // records the outside changes then.
  struct StateBeforeFollows {};
  OwnWorkScope(const FlightRecorder* recorder, const git::GitContext& ctx,
               std::string repository_id, std::string_view what, StateBeforeFollows);
  ~OwnWorkScope();
  OwnWorkScope(const OwnWorkScope&) = delete;
  OwnWorkScope& operator=(const OwnWorkScope&) = delete;
  // Whether a state read before the work's first write would be compared with anything:
  // whether the repository has a baseline yet.
  bool compares_outside_changes() const;
  // The state before the work's first write; when it could not be read, the scope captures
  // it again.
  void began_in(const Result<RepositoryStateSnapshot>& before);
  // The same where the work read no state, as nothing compared it: the scope captures one
  // only where a baseline has come since.
  void began() { reconcile_outside_changes(nullptr); }
  // The state the work left, captured after its last write to the repository (nothing of
  // the work may write after it): the end takes it as the baseline instead of capturing.
  void ended_in(RepositoryStateSnapshot snapshot) { ended_ = std::move(snapshot); }

 private:
  void reconcile_outside_changes(const RepositoryStateSnapshot* now);

  const FlightRecorder* recorder_;
  git::GitContext ctx_;
  std::string repository_id_;
  std::string what_;
  bool outside_changes_recorded_ = false;
  std::optional<RepositoryStateSnapshot> ended_;
};

}  // namespace vnt::flight
