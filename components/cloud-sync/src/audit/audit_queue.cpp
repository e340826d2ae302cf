#include <algorithm>
#include <limits>
#include <map>
#include <vector>

#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/json/json.h"
#include "vantorel/log/log.h"

namespace vnt::cloud::audit {
namespace {

constexpr std::string_view kLogTarget = "cloud_sync::audit";
constexpr std::size_t kFlushLimit = 100;

// Made where it is first needed; sign-out empties it with every other local table. One
// B-tree (no rowid), so that a queued event writes one page more, not two.
constexpr std::string_view kCreateOwnerTable =
    "CREATE TABLE IF NOT EXISTS cloud_audit_owner (\n"
    "  id TEXT PRIMARY KEY,\n"
    "  account_id TEXT NOT NULL\n"
    ") WITHOUT ROWID";

// Runs `statement`, which uses the owner table; when that table does not exist yet, makes it
// and runs the statement once more. The common case pays for no schema statement.
template <class Statement>
auto with_owner_table(store::Connection& db, const Statement& statement)
    -> decltype(statement()) {
  auto first = statement();
  if (first || first.error().message.find("no such table: cloud_audit_owner") == std::string::npos)
    return first;
  if (auto made = db.execute(kCreateOwnerTable); !made) return std::move(made).error();
  return statement();
}

// The same length and the same bytes, every byte looked at.
bool same_code(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

Result<std::vector<AuditQueueRow>> read_due_rows(const store::AppStore& store,
                                                 std::string_view account_id,
                                                 std::string_view now) {
  constexpr std::string_view step = "cannot read audit queue";
  VNT_TRY(auto guard, store::lock_app_db(store));
  store::Connection& db = guard.connection();
  // The due rows of one account, oldest first, served by the index on next_retry_at; rows
  // queued in the same second keep the order they were queued in.
  VNT_TRY(auto statement,
          store::with_step(with_owner_table(db,
                                            [&] {
                                              return db.prepare(
                                                  "SELECT q.id, q.org_id, q.event_json, "
                                                  "q.integrity, q.attempts\n"
                                                  "  FROM cloud_audit_queue q JOIN "
                                                  "cloud_audit_owner o ON o.id = q.id\n"
                                                  " WHERE q.next_retry_at <= ?1 AND "
                                                  "o.account_id = ?2\n"
                                                  " ORDER BY q.created_at, q.rowid LIMIT 100");
                                            }),
                           step));
  VNT_TRY_VOID(store::with_step(statement.bind_all(now, account_id), step));
  std::vector<AuditQueueRow> rows;
  rows.reserve(kFlushLimit);
  for (;;) {
    VNT_TRY(bool has_row, store::with_step(statement.step(), step));
    if (!has_row) break;
    VNT_TRY(AuditQueueRow row, store::with_step(read_queue_row(statement), step));
    rows.push_back(std::move(row));
  }
  return rows;
}

// A group's rows after its answer, under one lock and one transaction (one sync instead of
// one per row): each deleted (with its owner) or rescheduled inside a savepoint of its own. A
// failing row is undone and ends it; the rows before it stay handled and are counted in
// `done`.
Result<void> settle_group(const store::AppStore& store, std::span<const AuditQueueRow> rows,
                          bool sent, std::string_view now, std::uint32_t& done) {
  const std::string_view step = sent ? "cannot drop audit row" : "cannot reschedule audit row";
  const std::uint64_t base = parse_utc_timestamp(now).value_or(0);  // of the delays
  VNT_TRY(auto guard, store::lock_app_db(store));
  store::Connection& db = guard.connection();
  VNT_TRY(auto transaction, store::with_step(db.begin(store::TransactionKind::immediate), step));
  VNT_TRY(auto first, store::with_step(
                          db.prepare(sent ? "DELETE FROM cloud_audit_queue WHERE id = ?1"
                                          : "UPDATE cloud_audit_queue SET attempts = attempts + "
                                            "1, next_retry_at = ?2 WHERE id = ?1"),
                          step));
  VNT_TRY(auto owner, store::with_step(with_owner_table(db,
                                                        [&] {
                                                          return db.prepare(
                                                              "DELETE FROM cloud_audit_owner "
                                                              "WHERE id = ?1");
                                                        }),
                                       step));
  std::uint32_t settled = 0;
  std::optional<VntError> failure;
  for (const AuditQueueRow& row : rows) {
    VNT_TRY_VOID(store::with_step(db.execute_batch("SAVEPOINT audit_row"), step));
    first.reset();
    first.clear_bindings();
    auto bound = sent ? first.bind_all(row.id)
                      : first.bind_all(row.id, unix_secs_to_utc_text(
                                                   base + retry_delay_seconds(row.attempts)));
    store::DbResult<std::int64_t> ran =
        bound ? first.run() : store::DbResult<std::int64_t>(std::move(bound).error());
    if (ran && sent) {
      owner.reset();
      owner.clear_bindings();
      auto owner_bound = owner.bind_all(row.id);
      ran = owner_bound ? owner.run() : store::DbResult<std::int64_t>(std::move(owner_bound).error());
    }
    if (!ran) {
      failure = store::with_step(std::move(ran), step).error();
      VNT_TRY_VOID(store::with_step(db.execute_batch("ROLLBACK TO audit_row; RELEASE audit_row"), step));
      break;
    }
    VNT_TRY_VOID(store::with_step(db.execute_batch("RELEASE audit_row"), step));
    ++settled;
  }
  VNT_TRY_VOID(store::with_step(transaction.commit(), step));
  done += settled;
  if (failure) return *std::move(failure);
  return Ok{};
}

}  // namespace

Result<void> insert_event(const store::AppStore& store, std::string_view org_id,
                          const json::Value& event, std::string_view key,
                          std::string_view account_id, std::string_view now) {
  const std::string event_json = canonical_json(event);
  const std::string integrity = crypto::hmac_sha256_hex(key, event_json);
  constexpr std::string_view step = "cannot queue audit event";
  VNT_TRY(auto guard, store::lock_app_db(store));
  const std::string id = "aq-" + crypto::uuid_v4();
  VNT_TRY(auto transaction, store::with_step(guard->begin(store::TransactionKind::immediate), step));
  VNT_TRY_VOID(store::with_step(
      guard->execute("INSERT INTO cloud_audit_queue (id, org_id, event_json, integrity, "
                     "created_at, attempts, next_retry_at)\n"
                     "             VALUES (?1, ?2, ?3, ?4, ?5, 0, ?5)",
                     id, org_id, event_json, integrity, now),
      step));
  store::Connection& db = guard.connection();
  VNT_TRY_VOID(store::with_step(with_owner_table(db,
                                                 [&] {
                                                   return db.execute(
                                                       "INSERT INTO cloud_audit_owner (id, "
                                                       "account_id) VALUES (?1, ?2)",
                                                       id, account_id);
                                                 }),
                                step));
  return store::with_step(transaction.commit(), step);
}

store::DbResult<AuditQueueRow> read_queue_row(const store::Statement& statement) {
  AuditQueueRow row;
  auto text = [&](int column, std::string& out) -> store::DbResult<void> {
    auto value = statement.column_text(column);
    if (!value) return std::move(value).error();
    out = std::move(value).value();
    return Ok{};
  };
  if (auto read = text(0, row.id); !read) return std::move(read).error();
  if (auto read = text(1, row.org_id); !read) return std::move(read).error();
  if (auto read = text(2, row.event_json); !read) return std::move(read).error();
  if (auto read = text(3, row.integrity); !read) return std::move(read).error();
  auto attempts = statement.column_int64(4);
  if (!attempts) return std::move(attempts).error();
  row.attempts = static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(*attempts, 0, std::numeric_limits<std::uint32_t>::max()));
  return row;
}

json::Value events_with_integrity(std::span<const AuditQueueRow> rows) {
  json::Value events = json::Value::array();
  for (const AuditQueueRow& row : rows) {
    auto parsed = json::parse(row.event_json);
    json::Value event =
        parsed && parsed->is_object() ? std::move(parsed).value() : json::Value::object();
    event.set("integrity", row.integrity);
    events.push_back(std::move(event));
  }
  return events;
}

std::uint64_t retry_delay_seconds(std::uint32_t attempts) {
  const std::uint32_t exponent = attempts >= 10 ? 10 : attempts + 1;
  return std::min<std::uint64_t>(std::uint64_t{60} << exponent, 3600);
}

Result<void> delete_row(const store::AppStore& store, std::string_view id) {
  constexpr std::string_view step = "cannot drop audit row";
  VNT_TRY(auto guard, store::lock_app_db(store));
  VNT_TRY(auto transaction, store::with_step(guard->begin(store::TransactionKind::immediate), step));
  store::Connection& db = guard.connection();
  VNT_TRY_VOID(store::with_step(db.execute("DELETE FROM cloud_audit_queue WHERE id = ?1", id), step));
  VNT_TRY_VOID(store::with_step(
      with_owner_table(db, [&] { return db.execute("DELETE FROM cloud_audit_owner WHERE id = ?1", id); }),
      step));
  return store::with_step(transaction.commit(), step);
}

Result<std::uint32_t> count_queued(const store::AppStore& store) {
  constexpr std::string_view step = "cannot count audit queue";
  VNT_TRY(auto guard, store::lock_app_db(store));
  VNT_TRY(auto statement, store::with_step(guard->prepare("SELECT COUNT(*) FROM cloud_audit_queue"), step));
  VNT_TRY(bool has_row, store::with_step(statement.step(), step));
  if (!has_row) return std::uint32_t{0};
  VNT_TRY(std::int64_t count, store::with_step(statement.column_int64(0), step));
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(count, 0, std::numeric_limits<std::uint32_t>::max()));
}

Result<AuditFlushOutcome> flush_due(const store::AppStore& store, CloudTransport& transport,
                                    std::string_view origin, std::string_view session_token,
                                    std::string_view key, std::string_view account_id,
                                    std::string_view now, bool every_row_due) {
  AuditFlushOutcome outcome;
  // Later than any time text the queue can hold.
  const std::string_view due_by = every_row_due ? std::string_view("9999-12-31T23:59:59Z") : now;
  VNT_TRY(std::vector<AuditQueueRow> rows, read_due_rows(store, account_id, due_by));

  std::map<std::string, std::vector<AuditQueueRow>> groups;  // byte order of the id
  for (AuditQueueRow& row : rows) {
    if (!same_code(crypto::hmac_sha256_hex(key, row.event_json), row.integrity)) {
      log::warn(kLogTarget, "audit queue row failed integrity re-check; dropped",
                {log::Field("id", row.id)});
      VNT_TRY_VOID(delete_row(store, row.id));
      ++outcome.corrupt;
      continue;
    }
    groups[row.org_id].push_back(std::move(row));
  }

  const std::string path = cloud_api_path("/audit/batch");
  for (const auto& [org_id, group] : groups) {
    json::Value body = json::Value::object();
    body.set("events", events_with_integrity(group));
    body.set("orgId", org_id);
    auto answer = transport.post_json(origin, path, body, session_token);
    const bool accepted = answer && answer->status >= 200 && answer->status <= 299;
    if (answer && !accepted) {
      log::warn(kLogTarget, "audit batch rejected",
                {log::Field("code", answer->status), log::Field("resp", answer->body.dump())});
    } else if (!answer) {
      log::warn(kLogTarget, "audit flush deferred",
                {log::Field("error", answer.error().what_happened)});
    }
    std::uint32_t& count = accepted ? outcome.sent : answer ? outcome.failed : outcome.pending;
    VNT_TRY_VOID(settle_group(store, group, accepted, now, count));
  }
  return outcome;
}

}  // namespace vnt::cloud::audit
