/*
 * Stores flight events in the app database, lists them back, detaches them from checkpoints and
 * sweeps old ones. insert_event compares a new event with the repository's newest row and writes
 * nothing for a repeat. Listing, counting and sweeping all read through list_up_to, newest event
 * first, and the sweep depends on that order to tell which events lie beyond the limit. The lock
 * is taken around each piece of database work; the unlink_checkpoint overload that is given a
 * connection leaves it to its caller.
 */
#include <limits>

#include "event_rows.h"
#include "reconcile_state.h"
#include "vantorel/flight-recorder/flight_event_json.h"
#include "vantorel/flight-recorder/recorder.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-journal/operation_model_json.h"

namespace vnt::flight {
namespace {

// The largest limit list_events can be given, 4294967295, which serves the count and the sweep as
// "no limit".
constexpr std::int64_t kEveryEvent = std::numeric_limits<std::uint32_t>::max();
constexpr std::int64_t kRecentEventsScanned = 50;
constexpr std::uint64_t kRepeatWindowSecs = 30;

// repeats_newest reads these six columns by their position here, 0 to 5, not by the positions used
// for kEventColumns. The ordering matches kListSql, so "newest" means the same row in both.
const std::string kLatestEventSql =
    "SELECT timestamp, type, title, ref_movements_json, operation_id, checkpoint_id "
    "FROM flight_events WHERE repository_id = ?1 ORDER BY timestamp DESC, id DESC LIMIT 1";
// The first 19 columns follow the order of kEventColumns and `pinned` comes last as ?20.
// insert_event passes its values by position, so a change here needs the same change there.
const std::string kInsertSql =
    "INSERT INTO flight_events ("
    "id, repository_id, timestamp, origin, initiator, "
    "attribution_confidence, type, title, detail, operation_id, "
    "operation_type, agent_session_id, checkpoint_id, "
    "ref_movements_json, before_state_hash, after_state_hash, "
    "restorable_domains_json, outcome, attributed_command, pinned"
    ") VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19,?20)";
const std::string kOneEventSql = "SELECT " + std::string(kEventColumns) +
                                 " FROM flight_events WHERE id = ?1 AND repository_id = ?2";
const std::string kListSql = "SELECT " + std::string(kEventColumns) +
                             " FROM flight_events WHERE repository_id = ?1"
                             " ORDER BY timestamp DESC, id DESC LIMIT ?2";
constexpr std::string_view kPinStateSql = "SELECT pinned FROM flight_events WHERE id = ?1";
constexpr std::string_view kDeleteSql = "DELETE FROM flight_events WHERE id = ?1";
// The event itself stays in the history. Its domains are emptied along with the link, and '[]'
// reads back as an empty list.
constexpr std::string_view kDetachSql =
    "UPDATE flight_events SET checkpoint_id = NULL, restorable_domains_json = '[]' "
    "WHERE checkpoint_id = ?1";

// True when the two times are at most `window` seconds apart, in either order: with 30, a gap of
// 30 counts and 31 does not. The smaller is taken from the larger so that the difference cannot go
// below zero. A time that does not parse is never within the window, so such an event is stored as
// new and is left out of the recent ones.
bool within_secs(std::string_view a, std::string_view b, std::uint64_t window) {
  const auto first = parse_utc_timestamp(a);
  const auto second = parse_utc_timestamp(b);
  if (!first || !second) return false;
  const std::uint64_t difference = *first > *second ? *first - *second : *second - *first;
  return difference <= window;
}

// A column that cannot be read as text counts as absent instead of failing the comparison.
std::optional<std::string> readable_text(const store::Statement& row, int column) {
  auto value = row.column_optional_text(column);
  if (!value) return std::nullopt;
  return std::move(*value);
}

// Whether the event repeats the repository's newest row. Another operation or checkpoint
// is never a repeat: each needs its own entry for restore and recovery to find.
Result<bool> repeats_newest(const store::AppStore& store, const FlightEvent& event,
                            const std::string& movements) {
  constexpr std::string_view step = "cannot dedupe flight events";
  VNT_TRY(auto guard, store::lock_app_db(store));
  VNT_TRY(auto row, store::with_step(guard->prepare(kLatestEventSql), step));
  VNT_TRY_VOID(store::with_step(row.bind_all(event.repository_id), step));
  VNT_TRY(const bool found, store::with_step(row.step(), step));
  if (!found) return false;
  VNT_TRY(const std::string timestamp, store::with_step(row.column_text(0), step));
  VNT_TRY(const std::string type, store::with_step(row.column_text(1), step));
  VNT_TRY(const std::string title, store::with_step(row.column_text(2), step));
  VNT_TRY(const std::string stored_movements, store::with_step(row.column_text(3), step));
  // All six conditions must hold. Two absent ids compare equal, so events without an operation or
  // checkpoint can still repeat each other.
  return type == json::enum_text(event.type) && title == event.title &&
         stored_movements == movements && readable_text(row, 4) == event.operation_id &&
         readable_text(row, 5) == event.checkpoint_id &&
         within_secs(timestamp, event.timestamp, kRepeatWindowSecs);
}

// Keeps an unset enumeration apart from any of its values, so that the column is read back as
// absent.
template <class E>
std::optional<std::string_view> text_of(const std::optional<E>& value) {
  if (!value) return std::nullopt;
  return json::enum_text(*value);
}

}  // namespace

// The store is copied into store_ before the last initialiser moves the parameter away, so store_
// must stay declared ahead of shared_ in the class: members are initialised in declaration order.
// An empty clock is replaced by the system time.
FlightRecorder::FlightRecorder(store::AppStore store, Clock clock)
    : store_(store),
      clock_(clock ? std::move(clock) : Clock(now_unix_secs)),
      shared_(std::make_shared<ReconcileState>(std::move(store))) {}

std::string FlightRecorder::now_text() const { return unix_secs_to_utc_text(clock_()); }

// Returns the id of the new row, or an empty optional when the event was a repeat; a repeat is a
// success, not an error.
Result<std::optional<std::string>> FlightRecorder::insert_event(const FlightEvent& event) const {
  const std::string movements = movements_json(event.ref_movements);
  VNT_TRY(const bool repeat, repeats_newest(store_, event, movements));
  if (repeat) return std::optional<std::string>();

  constexpr std::string_view step = "cannot record flight event";
  VNT_TRY(auto guard, store::lock_app_db(store_));
  VNT_TRY_VOID(store::with_step(
      guard->execute(kInsertSql, event.id, event.repository_id, event.timestamp,
                     json::enum_text(event.origin), json::enum_text(event.initiator),
                     json::enum_text(event.attribution_confidence), json::enum_text(event.type),
                     event.title, event.detail, event.operation_id, text_of(event.operation_type),
                     event.agent_session_id, event.checkpoint_id, movements,
                     event.before_state_hash, event.after_state_hash,
                     domains_json(event.restorable_domains), text_of(event.outcome),
                     event.attributed_command, 0),
      step));
  return std::optional<std::string>(event.id);
}

// Holds the lock until the last row is read. One row that cannot be read fails the whole list, so
// callers never get a list with silent gaps.
Result<std::vector<FlightEvent>> FlightRecorder::list_up_to(std::string_view repository_id,
                                                            std::int64_t limit) const {
  constexpr std::string_view step = "cannot list flight events";
  VNT_TRY(auto guard, store::lock_app_db(store_));
  VNT_TRY(auto rows, store::with_step(guard->prepare(kListSql), step));
  VNT_TRY_VOID(store::with_step(rows.bind_all(repository_id, limit), step));
  std::vector<FlightEvent> events;
  for (;;) {
    VNT_TRY(const bool more, store::with_step(rows.step(), step));
    if (!more) return events;
    VNT_TRY(FlightEvent event, read_event_row(rows));
    events.push_back(std::move(event));
  }
}

Result<std::vector<FlightEvent>> FlightRecorder::list_events(std::string_view repository_id,
                                                             std::uint32_t limit) const {
  return list_up_to(repository_id, limit);
}

// The repository is part of the lookup: the id of another repository's event gives an empty
// optional, as an unknown id does.
Result<std::optional<FlightEvent>> FlightRecorder::get_event(std::string_view repository_id,
                                                             std::string_view event_id) const {
  const std::string step = "cannot read flight event " + std::string(event_id);
  VNT_TRY(auto guard, store::lock_app_db(store_));
  VNT_TRY(auto row, store::with_step(guard->prepare(kOneEventSql), step));
  VNT_TRY_VOID(store::with_step(row.bind_all(event_id, repository_id), step));
  VNT_TRY(const bool found, store::with_step(row.step(), step));
  if (!found) return std::optional<FlightEvent>();
  VNT_TRY(FlightEvent event, read_event_row(row));
  return std::optional<FlightEvent>(std::move(event));
}

// Reads every event in full to count them. A result of 0 stands for a failed listing as well as
// for an empty history.
std::uint64_t FlightRecorder::count_events(std::string_view repository_id) const {
  auto events = list_up_to(repository_id, kEveryEvent);
  return events ? events->size() : 0;
}

// The limit applies before the filter: the 50 newest events of every initiator are scanned, so an
// app event in 51st place is not returned even if it lies within the window. The result stays
// newest first.
Result<std::vector<FlightEvent>> FlightRecorder::recent_app_events(std::string_view repository_id,
                                                                   std::uint64_t window_secs) const {
  VNT_TRY(std::vector<FlightEvent> newest, list_up_to(repository_id, kRecentEventsScanned));
  const std::string now = now_text();
  std::vector<FlightEvent> recent;
  for (FlightEvent& event : newest)
    if (event.initiator == FlightInitiator::App && within_secs(event.timestamp, now, window_secs))
      recent.push_back(std::move(event));
  return recent;
}

Result<std::uint64_t> FlightRecorder::unlink_checkpoint(std::string_view checkpoint_id) const {
  VNT_TRY(auto guard, store::lock_app_db(store_));
  return unlink_checkpoint(guard.connection(), checkpoint_id);
}

// Runs on the caller's connection and takes no lock, so it can be part of work that already holds
// one. Returns the number of events changed.
Result<std::uint64_t> FlightRecorder::unlink_checkpoint(store::Connection& db,
                                                        std::string_view checkpoint_id) {
  VNT_TRY(const std::int64_t changed,
          store::with_step(db.execute(kDetachSql, checkpoint_id), "cannot detach checkpoint link"));
  return static_cast<std::uint64_t>(changed);
}

// Deletes events past the `retention` newest ones, unless they are pinned, hold a checkpoint that
// is protected or referenced by the journal, or belong to an unfinished operation. Spared events
// still take up a position: with 5 events, a retention of 3 and the fourth pinned, just the fifth
// is deleted and 4 remain. An error ends the sweep at once.
Result<std::uint64_t> FlightRecorder::trim_to_retention(
    std::string_view repository_id, std::uint64_t retention, const store::AppStore& journal_store,
    const std::vector<std::string>& protected_checkpoints) const {
  VNT_TRY(const std::vector<FlightEvent> events, list_up_to(repository_id, kEveryEvent));
  if (events.size() <= retention) return std::uint64_t{0};

  std::uint64_t deleted = 0;
  for (std::size_t position = 0; position < events.size(); ++position) {
    const FlightEvent& event = events[position];
    // Every event is checked, the newest included, so a failing read is never skipped.
    bool spared = false;
    {
      // The inner block releases this guard before the journal is read and before the delete takes
      // its own.
      constexpr std::string_view step = "cannot read pin state";
      VNT_TRY(auto guard, store::lock_app_db(store_));
      VNT_TRY(auto row, store::with_step(guard->prepare(kPinStateSql), step));
      VNT_TRY_VOID(store::with_step(row.bind_all(event.id), step));
      VNT_TRY(const bool found, store::with_step(row.step(), step));
      if (found) {
        VNT_TRY(const std::int64_t pinned, store::with_step(row.column_int64(0), step));
        spared = pinned != 0;
      }
    }
    if (!spared && event.checkpoint_id) {
      for (const std::string& id : protected_checkpoints)
        if (id == *event.checkpoint_id) spared = true;
      if (!spared) {
        VNT_TRY(spared, journal::checkpoint_is_referenced(journal_store, *event.checkpoint_id));
      }
    }
    if (!spared && event.operation_id) {
      VNT_TRY(const auto operation, journal::get_operation(journal_store, *event.operation_id));
      // Relies on the order of OperationStatus: values up to and including Validating spare the
      // event, so a new status must be placed with care. An operation the journal does not know
      // spares nothing.
      spared = operation && operation->status <= OperationStatus::Validating;
    }
    // Positions count from 0 at the newest event, so those below `retention` are the ones kept by
    // age.
    if (spared || position < retention) continue;

    VNT_TRY(auto guard, store::lock_app_db(store_));
    VNT_TRY_VOID(store::with_step(guard->execute(kDeleteSql, event.id), "cannot sweep flight event"));
    ++deleted;
  }
  return deleted;
}

}  // namespace vnt::flight
