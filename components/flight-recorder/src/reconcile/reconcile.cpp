/*
 * Compares a repository's fresh snapshot with the baseline kept for it in memory and stores the
 * differences as inferred outside events. Work of the program itself is bracketed by a
 * per-repository counter: while it is above zero, ordinary reconciliations return an empty
 * outcome, and the end of the work replaces the baseline. Two locks are involved, taken here in
 * one order: reconcile_lock, held across a capture and its comparison, then baselines_mutex, held
 * briefly around the shared maps. The paths that look for outside changes meet in
 * record_against_baseline, which moves the baseline forward first and puts it back if an event
 * cannot be stored.
 */
#include <mutex>

#include "../store/event_rows.h"
#include "../store/reconcile_state.h"
#include "describe_change.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/flight-recorder/recorder.h"
#include "vantorel/flight-recorder/state_change.h"

namespace vnt::flight {
namespace {

using Kind = StateChange::Kind;

// How far back, in seconds, record_against_baseline looks for the program's own events before it
// calls a reference or HEAD change an outside one.
constexpr std::uint64_t kOwnChangeWindowSecs = 5;
constexpr std::string_view kArrow = " \xE2\x86\x92 ";
constexpr std::string_view kOutsideDetail =
    "Detected outside Vantorel (terminal or another tool). The exact command was not observed; "
    "this records what changed, not how.";
constexpr std::string_view kOverflowDetail =
    "The filesystem watcher overflowed, so a full reconciliation ran. The exact commands were "
    "not observed.";

// Also used for the index hash, which is a plain string. The change carries neither a reference
// name nor values, so the timeline says that the part changed but not how.
template <class T>
void compare_lists(const T& current, const T& previous, Kind kind, std::vector<StateChange>& out) {
  if (current != previous) out.push_back(StateChange{kind, {}, {}, {}});
}

std::string_view ref_label(std::string_view ref) {
  if (ref.starts_with("refs/heads/")) return "Branch";
  if (ref.starts_with("refs/tags/")) return "Tag";
  if (ref.starts_with("refs/remotes/")) return "Remote-tracking branch";
  return "Ref";
}

// Strips the first matching prefix: "refs/remotes/origin/main" gives "origin/main", while a name
// under none of the three, such as "refs/notes/commits", stays whole.
std::string short_ref(std::string_view ref) {
  for (std::string_view prefix : {"refs/heads/", "refs/remotes/", "refs/tags/"})
    if (ref.starts_with(prefix)) return std::string(ref.substr(prefix.size()));
  return std::string(ref);
}

// Seven characters for display; an id shorter than that is returned whole, since substr clamps the
// length.
std::string short_id(std::string_view id) { return std::string(id.substr(0, 7)); }

// The same helper serves commits and reference names: `shorten` is short_id or short_ref, and
// `absent` the text for a side without a value, as in "(detached) → main".
std::string shown(const std::optional<std::string>& value, std::string (*shorten)(std::string_view),
                  std::string_view absent) {
  return value ? shorten(*value) : std::string(absent);
}

// Whether the program itself recorded, moments ago, a movement ending where this one ends.
bool recorded_by_the_program(const StateChange& change, const std::vector<FlightEvent>& recent) {
  // A deletion ends with no value, as does HEAD moving to an unborn branch.
  for (const FlightEvent& event : recent)
    for (const RefMovement& movement : event.ref_movements)
      if (movement.ref == change.ref && movement.after == change.new_value) return true;
  // The starting value plays no part. If the program recorded main moving from A to B and
  // something else then moved it to C, the change seen is A to C, no recorded movement ends at C,
  // and it is reported.
  return false;
}

// With dev and main now, and main (at another commit) and old before, the result is dev created,
// main updated, old deleted. The map's ordering gives the byte order within each of the two
// passes.
void diff_refs(const RepositoryStateSnapshot& current, const RepositoryStateSnapshot& previous,
               std::vector<StateChange>& changes) {
  for (const auto& [name, oid] : current.refs) {
    const auto old = previous.refs.find(name);
    if (old == previous.refs.end())
      changes.push_back(StateChange{Kind::RefCreated, name, std::nullopt, oid});
    else if (old->second != oid)
      changes.push_back(StateChange{Kind::RefUpdated, name, old->second, oid});
  }
  for (const auto& [name, oid] : previous.refs)
    if (!current.refs.contains(name))
      changes.push_back(StateChange{Kind::RefDeleted, name, oid, std::nullopt});
}

}  // namespace

std::vector<StateChange> diff_snapshots(const RepositoryStateSnapshot& current,
                                        const RepositoryStateSnapshot& previous) {
  // Only a part both sides read is compared: a listing Git could not give is no deletion,
  // creation or move.
  auto both_read = [&](SnapshotPart part) {
    return current.was_read(part) && previous.was_read(part);
  };
  std::vector<StateChange> changes;
  if (both_read(SnapshotPart::Refs)) diff_refs(current, previous, changes);
  if (both_read(SnapshotPart::Head)) {
    // The switch is tested first because checking out another branch usually changes the commit as
    // well, and that should read as one change. The commit is compared only when the symbolic
    // target is the same on both sides.
    if (current.head_ref != previous.head_ref)
      changes.push_back(StateChange{Kind::HeadSwitched, "HEAD", previous.head_ref, current.head_ref});
    else if (current.head_oid != previous.head_oid)
      changes.push_back(StateChange{Kind::HeadMoved, "HEAD", previous.head_oid, current.head_oid});
  }
  // The index and the markers are compared without a was_read test, as SnapshotPart has no value
  // for either. An index that became unreadable therefore shows as a change to "none".
  compare_lists(current.index, previous.index, Kind::IndexChanged, changes);
  if (both_read(SnapshotPart::Stash))
    compare_lists(current.stash, previous.stash, Kind::StashChanged, changes);
  if (both_read(SnapshotPart::Worktrees))
    compare_lists(current.worktrees, previous.worktrees, Kind::WorktreesChanged, changes);
  compare_lists(current.markers, previous.markers, Kind::MarkersChanged, changes);
  return changes;
}

namespace {

// One reconciliation may yield several events, and they all carry the same pair of hashes: the
// state of the whole repository before and after, not of the single part an event describes.
FlightEvent outside_event(const FlightRecorder& recorder, std::string_view repository_id,
                          const std::string& before_hash, const std::string& after_hash) {
  FlightEvent event = new_event(repository_id, recorder.now_text(), FlightOrigin::Unknown,
                                FlightInitiator::External, AttributionConfidence::Inferred);
  event.detail = std::string(kOutsideDetail);
  event.before_state_hash = before_hash;
  event.after_state_hash = after_hash;
  return event;
}

}  // namespace

// The cases that break go on to the movement at the end; those that return have no reference to
// name and leave the movements untouched. An updated branch reads like "Branch updated: main
// (1a2b3c4 → 9f8e7d6)".
void describe_change(const StateChange& change, FlightEvent& event) {
  const std::string label(ref_label(change.ref));
  switch (change.kind) {
    case Kind::RefCreated:
      event.type = FlightEventType::RefChange;
      event.title = label + " created: " + short_ref(change.ref);
      break;
    case Kind::RefDeleted:
      event.type = FlightEventType::RefChange;
      event.title = label + " deleted: " + short_ref(change.ref);
      break;
    case Kind::RefUpdated:
      event.type = FlightEventType::RefChange;
      // Both values are dereferenced unchecked, so a RefUpdated change must carry both, as
      // diff_refs builds it.
      event.title = label + " updated: " + short_ref(change.ref) + " (" + short_id(*change.old_value) +
                    std::string(kArrow) + short_id(*change.new_value) + ")";
      break;
    case Kind::HeadMoved:
      event.type = FlightEventType::HeadChange;
      event.title = "HEAD moved: " + shown(change.old_value, short_id, "(none)") + std::string(kArrow) +
                    shown(change.new_value, short_id, "(none)");
      break;
    case Kind::HeadSwitched:
      event.type = FlightEventType::HeadChange;
      event.title = "Switched: " + shown(change.old_value, short_ref, "(detached)") +
                    std::string(kArrow) + shown(change.new_value, short_ref, "(detached)");
      break;
    case Kind::IndexChanged:
      event.type = FlightEventType::IndexChange;
      event.title = "Staging area changed";
      return;
    case Kind::StashChanged:
      event.type = FlightEventType::StashChange;
      event.title = "Stash list changed";
      return;
    case Kind::WorktreesChanged:
      event.type = FlightEventType::WorktreeChange;
      event.title = "Worktree registration changed";
      return;
    case Kind::MarkersChanged:
      event.type = FlightEventType::ExternalReconciliation;
      event.title = "Operation state changed (merge/rebase/cherry-pick)";
      return;
  }
  event.ref_movements = {RefMovement{change.ref, change.old_value, change.new_value}};
  // HEAD changes get a movement but no restorable domain; created, deleted and updated references
  // get both.
  if (change.kind != Kind::HeadMoved && change.kind != Kind::HeadSwitched)
    event.restorable_domains = {RestorableDomain::Refs};
}

// Takes the present state as known without reporting any difference from the earlier baseline. If
// the capture fails, the earlier baseline stays in place.
Result<void> FlightRecorder::record_baseline(const git::GitContext& ctx,
                                             std::string_view repository_id) const {
  std::lock_guard reconciling(shared_->reconcile_lock);
  VNT_TRY(RepositoryStateSnapshot snapshot, RepositoryStateSnapshot::capture(ctx));
  std::lock_guard swapping(shared_->baselines_mutex);
  auto& baselines = shared_->baselines;
  if (auto found = baselines.find(repository_id); found != baselines.end())
    snapshot = snapshot.over(found->second);
  baselines.insert_or_assign(std::string(repository_id), std::move(snapshot));
  return Ok{};
}

void FlightRecorder::begin_own_work(std::string_view repository_id) const {
  // A reconciliation already reading the repository ends first: its capture must hold the
  // state from before this work, or the work's first writes would be reported as outside work.
  std::lock_guard reconciling(shared_->reconcile_lock);
  std::lock_guard swapping(shared_->baselines_mutex);
  // A count rather than a flag, so that work may nest: the entry starts at 0, each begin adds one,
  // and the repository counts as free again when the matching ends bring it back to zero and erase
  // it.
  auto [entry, inserted] = shared_->own_work.try_emplace(std::string(repository_id), 0);
  ++entry->second;
}

// Must follow begin_own_work, since it goes on only at a count of exactly 1, the outermost work.
// `now` spares a capture when the caller already holds the state from before its first write; it
// is copied, so the caller's snapshot stays usable.
Result<ReconcileOutcome> FlightRecorder::reconcile_before_own_work(
    const git::GitContext& ctx, std::string_view repository_id,
    const RepositoryStateSnapshot* now) const {
  std::function<void(const std::string&)> listener;
  Result<ReconcileOutcome> outcome = ReconcileOutcome{};
  {
    std::lock_guard reconciling(shared_->reconcile_lock);
    {
      std::lock_guard swapping(shared_->baselines_mutex);
      const auto work = shared_->own_work.find(repository_id);
      // Inside other work of the program the state may already hold its writes; and with
      // no baseline there is nothing to compare: the work's end takes the first.
      if (work == shared_->own_work.end() || work->second != 1 ||
          !shared_->baselines.contains(repository_id))
        return ReconcileOutcome{};
      // Copied under the mutex so that it can be called later without it, even if another thread
      // replaces the listener meanwhile.
      listener = shared_->outside_changes_listener;
    }
    Result<RepositoryStateSnapshot> captured =
        now ? Result<RepositoryStateSnapshot>(*now) : RepositoryStateSnapshot::capture(ctx);
    if (!captured) return std::move(captured).error();
    outcome = record_against_baseline(repository_id, std::move(*captured),
                                      ReconcileTrigger::ExplicitCheck);
  }
  // Called after both locks are released, so a listener that calls back into the recorder does not
  // wait on a lock its own thread holds.
  if (outcome && outcome->changed && listener) listener(std::string(repository_id));
  return outcome;
}

void FlightRecorder::on_outside_changes_before_own_work(
    std::function<void(const std::string&)> listener) const {
  std::lock_guard swapping(shared_->baselines_mutex);
  shared_->outside_changes_listener = std::move(listener);
}

Result<void> FlightRecorder::end_own_work(const git::GitContext& ctx,
                                          std::string_view repository_id,
                                          std::optional<RepositoryStateSnapshot> ended) const {
  std::lock_guard reconciling(shared_->reconcile_lock);
  // Captured before baselines_mutex is taken, so readers of the baseline are not held up while Git
  // runs.
  Result<RepositoryStateSnapshot> snapshot =
      ended ? Result<RepositoryStateSnapshot>(std::move(*ended)) : RepositoryStateSnapshot::capture(ctx);
  std::lock_guard swapping(shared_->baselines_mutex);
  // The count goes down before the snapshot is checked. Otherwise one failed capture would leave
  // the entry behind, and reconciliations of this repository would keep returning early.
  if (auto entry = shared_->own_work.find(repository_id);
      entry != shared_->own_work.end() && --entry->second <= 0)
    shared_->own_work.erase(entry);
  if (!snapshot) return std::move(snapshot).error();
  shared_->baselines.insert_or_assign(std::string(repository_id), std::move(*snapshot));
  return Ok{};
}

// Neither lock is held while `rewrite` runs; the raised count is what keeps reconciliations from
// reporting the new index file.
Result<bool> FlightRecorder::rewrite_index_as_own_work(
    std::string_view repository_id, const std::filesystem::path& index_file,
    const std::function<Result<bool>()>& rewrite) const {
  begin_own_work(repository_id);
  // The work's end leaves every other part of the baseline as it is: nothing else changed.
  auto end_work = [&](const std::optional<std::string>& held, const std::optional<std::string>& now) {
    std::lock_guard reconciling(shared_->reconcile_lock);
    std::lock_guard swapping(shared_->baselines_mutex);
    // The baseline advances only if it described the file as it was before the rewrite. With
    // baseline A and a file going from A to B it becomes B; had the file already been X, it stays
    // A and the next reconciliation still sees a difference.
    if (auto baseline = shared_->baselines.find(repository_id);
        held && now && baseline != shared_->baselines.end() && baseline->second.index == *held)
      baseline->second.index = *now;
    if (auto entry = shared_->own_work.find(repository_id);
        entry != shared_->own_work.end() && --entry->second <= 0)
      shared_->own_work.erase(entry);
  };
  auto index_hash = [&index_file]() -> std::optional<std::string> {
    auto hashed = crypto::sha256_file_hex(index_file);
    return hashed ? std::optional<std::string>(*hashed) : std::nullopt;
  };
  const std::optional<std::string> before = index_hash();
  Result<bool> rewrote = rewrite();
  // A rewrite that failed or returned false passes no new hash, which leaves the baseline alone,
  // but the count is still lowered.
  end_work(before, rewrote && *rewrote ? index_hash() : std::nullopt);
  return rewrote;
}

bool FlightRecorder::has_baseline(std::string_view repository_id) const {
  std::lock_guard swapping(shared_->baselines_mutex);
  return shared_->baselines.contains(repository_id);
}

std::optional<std::string> FlightRecorder::baseline_hash(std::string_view repository_id) const {
  std::lock_guard swapping(shared_->baselines_mutex);
  const auto found = shared_->baselines.find(repository_id);
  if (found == shared_->baselines.end()) return std::nullopt;
  return found->second.state_hash();
}

std::optional<std::string> FlightRecorder::baseline_status_entries(
    std::string_view repository_id) const {
  std::lock_guard swapping(shared_->baselines_mutex);
  const auto found = shared_->baselines.find(repository_id);
  // An unread status gives none rather than the "unknown" fallback, which a caller could otherwise
  // compare as if it were a real fingerprint.
  if (found == shared_->baselines.end() || !found->second.was_read(SnapshotPart::Status))
    return std::nullopt;
  return found->second.status_entries;
}

Result<ReconcileOutcome> FlightRecorder::reconcile_external_changes(
    const git::GitContext& ctx, std::string_view repository_id, ReconcileTrigger trigger,
    const git::StatusReadings* read) const {
  // Held from the check below to the end of the recording. begin_own_work needs the same lock, so
  // no own work can begin between the check and the capture.
  std::lock_guard reconciling(shared_->reconcile_lock);
  {
    // Own work ends with a fresh baseline; what is found before then is the program's.
    std::lock_guard swapping(shared_->baselines_mutex);
    if (shared_->own_work.contains(repository_id)) return ReconcileOutcome{};
  }
  VNT_TRY(RepositoryStateSnapshot captured, RepositoryStateSnapshot::capture(ctx, read));
  return record_against_baseline(repository_id, std::move(captured), trigger);
}

Result<ReconcileOutcome> FlightRecorder::reconcile_references(const git::GitContext& ctx,
                                                              std::string_view repository_id) const {
  std::lock_guard reconciling(shared_->reconcile_lock);
  {
    // Without a baseline there is nothing to compare, and a first baseline is taken whole
    // (by the next full reconciliation), never from these parts alone.
    std::lock_guard swapping(shared_->baselines_mutex);
    if (shared_->own_work.contains(repository_id) || !shared_->baselines.contains(repository_id))
      return ReconcileOutcome{};
  }
  VNT_TRY(RepositoryStateSnapshot captured, RepositoryStateSnapshot::capture_references(ctx));
  return record_against_baseline(repository_id, std::move(captured),
                                 ReconcileTrigger::ExplicitCheck);
}

// The caller must hold reconcile_lock. A first capture becomes the baseline and reports nothing,
// and equal hashes end it early too.
Result<ReconcileOutcome> FlightRecorder::record_against_baseline(std::string_view repository_id,
                                                                 RepositoryStateSnapshot captured,
                                                                 ReconcileTrigger trigger) const {
  std::optional<RepositoryStateSnapshot> previous;
  RepositoryStateSnapshot current;
  {
    std::lock_guard swapping(shared_->baselines_mutex);
    auto& baselines = shared_->baselines;
    // The old baseline is moved out and its entry overwritten under the same lock, so no other
    // thread sees the emptied value.
    if (auto found = baselines.find(repository_id); found != baselines.end())
      previous = std::move(found->second);
    // What this capture could not read stays as the baseline had it.
    current = previous ? captured.over(*previous) : std::move(captured);
    baselines.insert_or_assign(std::string(repository_id), current);
  }
  const std::string current_hash = current.state_hash();
  if (!previous) return ReconcileOutcome{};
  const std::string previous_hash = previous->state_hash();
  if (previous_hash == current_hash) return ReconcileOutcome{};

  // What could not be stored is reported again next time: a doubled entry is acceptable,
  // a lost one is not.
  auto restore_previous = [&](VntError error) -> Result<ReconcileOutcome> {
    std::lock_guard swapping(shared_->baselines_mutex);
    shared_->baselines.insert_or_assign(std::string(repository_id), std::move(*previous));
    return error;
  };

  ReconcileOutcome outcome;
  // Set as soon as the hashes differ, even if no event follows: the hash covers the status, which
  // diff_snapshots does not compare, so an edit to a tracked file can give a changed outcome with
  // an empty event list.
  outcome.changed = true;
  // After an overflow a single unattributed event stands for everything, with no list of changes
  // and no check against the program's own events.
  if (trigger == ReconcileTrigger::WatcherOverflow) {
    FlightEvent event = outside_event(*this, repository_id, previous_hash, current_hash);
    event.attribution_confidence = AttributionConfidence::Unattributed;
    event.type = FlightEventType::ExternalReconciliation;
    event.title = "External changes detected (watcher overflow)";
    event.detail = std::string(kOverflowDetail);
    auto stored = insert_event(event);
    if (!stored) return restore_previous(std::move(stored).error());
    if (*stored) outcome.events.push_back(std::move(event));
    return outcome;
  }

  const std::vector<StateChange> changes = diff_snapshots(current, *previous);
  // Relies on the order of Kind: the three reference kinds and the two HEAD kinds come first, up
  // to HeadSwitched. A new kind placed among them would be treated as a movement here and in the
  // loop below.
  bool moved_refs = false;
  for (const StateChange& change : changes)
    if (change.kind <= Kind::HeadSwitched) moved_refs = true;

  auto recent = recent_app_events(repository_id, kOwnChangeWindowSecs);
  if (!recent) return restore_previous(std::move(recent).error());

  for (const StateChange& change : changes) {
    // A commit or checkout usually rewrites the index too, so the index change is folded into the
    // movement. This holds even when the movement itself is then skipped as the program's own.
    if (change.kind == Kind::IndexChanged && moved_refs) continue;
    if (change.kind <= Kind::HeadSwitched && recorded_by_the_program(change, *recent)) continue;
    FlightEvent event = outside_event(*this, repository_id, previous_hash, current_hash);
    describe_change(change, event);
    auto stored = insert_event(event);
    // Events stored earlier in this loop remain when a later one fails; with the old baseline
    // back, the next run finds the same changes again, which is where a doubled entry comes from.
    if (!stored) return restore_previous(std::move(stored).error());
    if (*stored) outcome.events.push_back(std::move(event));
  }
  return outcome;
}

}  // namespace vnt::flight
