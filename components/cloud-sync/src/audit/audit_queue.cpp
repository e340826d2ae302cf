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

// Made where it is first needed; sign-out deletes the signed-out account's rows. One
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

// The local check code of each row, beside the integrity code the service receives (which
// covers the event's text alone): made where it is first needed, and then every row already
// queued is sealed as it stands, so that rows from before it stay sendable.
constexpr std::string_view kCreateSealTable =
    "CREATE TABLE IF NOT EXISTS cloud_audit_seal (\n"
    "  id TEXT PRIMARY KEY,\n"
    "  check_code TEXT NOT NULL\n"
    ") WITHOUT ROWID";

// The code over everything a row is sent with and to: its id, organization, account, time
// and text, each part length-prefixed so that no two rows share a framing. A row moved to
// another organization or account, copied under another id, or given another text fails it.
}  // namespace

std::string local_check_code(std::string_view key, std::string_view id, std::string_view org_id,
                             std::string_view account_id, std::string_view created_at,
                             std::string_view event_json) {
  std::string framed;
  for (std::string_view part : {id, org_id, account_id, created_at, event_json}) {
    framed += std::to_string(part.size());
    framed += ':';
    framed += part;
  }
  return crypto::hmac_sha256_hex(std::string("local-check:") + std::string(key), framed);
}

namespace {

constexpr auto check_code = local_check_code;

// Makes the seal table and seals every row queued before it, on the locked connection.
store::DbResult<void> make_seal_table(store::Connection& db, std::string_view key) {
  if (auto made = db.execute(kCreateSealTable); !made) return std::move(made).error();
  auto listed = db.prepare(
      "SELECT q.id, q.org_id, o.account_id, q.created_at, q.event_json FROM cloud_audit_queue q "
      "JOIN cloud_audit_owner o ON o.id = q.id");
  // No owner table yet: no row could be sent, none to seal.
  if (!listed) return Ok{};
  std::vector<std::pair<std::string, std::string>> sealed;
  for (;;) {
    auto row = listed->step();
    if (!row) return std::move(row).error();
    if (!*row) break;
    std::string parts[5];
    for (int i = 0; i < 5; ++i) {
      auto text = listed->column_text(i);
      if (!text) return std::move(text).error();
      parts[i] = std::move(*text);
    }
    sealed.emplace_back(parts[0], check_code(key, parts[0], parts[1], parts[2], parts[3], parts[4]));
  }
  for (const auto& [id, code] : sealed)
    if (auto put = db.execute("INSERT OR IGNORE INTO cloud_audit_seal (id, check_code) VALUES (?1, ?2)",
                              id, code);
        !put)
      return std::move(put).error();
  return Ok{};
}

bool no_seal_table(const store::DbError& error) {
  return error.message.find("no such table: cloud_audit_seal") != std::string::npos;
}

// Runs `statement`, which uses the seal table; without the table, makes it (sealing what is
// queued) and runs the statement once more.
template <class Statement>
auto with_seal_table(store::Connection& db, std::string_view key, const Statement& statement)
    -> decltype(statement()) {
  auto first = statement();
  if (first || !no_seal_table(first.error())) return first;
  if (auto made = make_seal_table(db, key); !made) return std::move(made).error();
  return statement();
}

// Deletes the seal of `id` (or of the rows `where` names); a missing table holds none.
store::DbResult<std::int64_t> drop_seals(store::Connection& db, std::string_view sql,
                                         std::string_view bound) {
  auto dropped = db.execute(sql, bound);
  if (!dropped && no_seal_table(dropped.error())) return std::int64_t{0};
  return dropped;
}

// The same length and the same bytes, every byte looked at.
bool same_code(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

// A due row with what its local check needs.
struct DueRow {
  AuditQueueRow row;
  std::string created_at;
  std::optional<std::string> check_code;
};

Result<std::vector<DueRow>> read_due_rows(const store::AppStore& store, std::string_view key,
                                          std::string_view account_id, std::string_view now) {
  constexpr std::string_view step = "cannot read audit queue";
  VNT_TRY(auto guard, store::lock_app_db(store));
  store::Connection& db = guard.connection();
  // The due rows of one account, oldest first, served by the index on next_retry_at; rows
  // queued in the same second keep the order they were queued in.
  auto prepare = [&] {
    return db.prepare(
        "SELECT q.id, q.org_id, q.event_json, q.integrity, q.attempts, q.created_at, "
        "s.check_code\n"
        "  FROM cloud_audit_queue q JOIN cloud_audit_owner o ON o.id = q.id\n"
        "  LEFT JOIN cloud_audit_seal s ON s.id = q.id\n"
        " WHERE q.next_retry_at <= ?1 AND o.account_id = ?2\n"
        " ORDER BY q.created_at, q.rowid LIMIT 100");
  };
  VNT_TRY(auto statement,
          store::with_step(with_owner_table(db, [&] { return with_seal_table(db, key, prepare); }),
                           step));
  VNT_TRY_VOID(store::with_step(statement.bind_all(now, account_id), step));
  std::vector<DueRow> rows;
  rows.reserve(kFlushLimit);
  for (;;) {
    VNT_TRY(bool has_row, store::with_step(statement.step(), step));
    if (!has_row) break;
    DueRow due;
    VNT_TRY(due.row, store::with_step(read_queue_row(statement), step));
    VNT_TRY(due.created_at, store::with_step(statement.column_text(5), step));
    VNT_TRY(due.check_code, store::with_step(statement.column_optional_text(6), step));
    rows.push_back(std::move(due));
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
  // The seal table exists: the rows were read through it.
  VNT_TRY(auto seal, store::with_step(db.prepare("DELETE FROM cloud_audit_seal WHERE id = ?1"),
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
    for (store::Statement* companion : {&owner, &seal}) {
      if (!ran || !sent) break;
      companion->reset();
      companion->clear_bindings();
      auto companion_bound = companion->bind_all(row.id);
      ran = companion_bound ? companion->run()
                            : store::DbResult<std::int64_t>(std::move(companion_bound).error());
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
  const std::string code = check_code(key, id, org_id, account_id, now, event_json);
  VNT_TRY_VOID(store::with_step(with_seal_table(db, key,
                                                [&] {
                                                  return db.execute(
                                                      // Making the table sealed this row
                                                      // already, with the same code.
                                                      "INSERT OR REPLACE INTO cloud_audit_seal "
                                                      "(id, check_code) VALUES (?1, ?2)",
                                                      id, code);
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
  VNT_TRY_VOID(store::with_step(drop_seals(db, "DELETE FROM cloud_audit_seal WHERE id = ?1", id), step));
  return store::with_step(transaction.commit(), step);
}

Result<std::uint32_t> delete_account_rows(store::Connection& db, std::string_view account_id) {
  constexpr std::string_view step = "cannot drop audit row";
  VNT_TRY(std::int64_t deleted,
          store::with_step(with_owner_table(db,
                                            [&] {
                                              return db.execute(
                                                  "DELETE FROM cloud_audit_queue WHERE id IN "
                                                  "(SELECT id FROM cloud_audit_owner WHERE "
                                                  "account_id = ?1)",
                                                  account_id);
                                            }),
                           step));
  VNT_TRY_VOID(store::with_step(
      drop_seals(db,
                 "DELETE FROM cloud_audit_seal WHERE id IN (SELECT id FROM cloud_audit_owner "
                 "WHERE account_id = ?1)",
                 account_id),
      step));
  VNT_TRY_VOID(store::with_step(
      db.execute("DELETE FROM cloud_audit_owner WHERE account_id = ?1", account_id), step));
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(
      deleted, 0, std::numeric_limits<std::uint32_t>::max()));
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

Result<bool> any_queued(const store::AppStore& store) {
  constexpr std::string_view step = "cannot read audit queue";
  VNT_TRY(auto guard, store::lock_app_db(store));
  VNT_TRY(auto statement,
          store::with_step(guard->prepare("SELECT EXISTS (SELECT 1 FROM cloud_audit_queue)"), step));
  VNT_TRY(bool has_row, store::with_step(statement.step(), step));
  if (!has_row) return false;
  VNT_TRY(std::int64_t any, store::with_step(statement.column_int64(0), step));
  return any != 0;
}

Result<AuditFlushOutcome> flush_due(const store::AppStore& store, CloudTransport& transport,
                                    std::string_view origin, std::string_view session_token,
                                    std::string_view key, std::string_view account_id,
                                    std::string_view now, bool every_row_due) {
  AuditFlushOutcome outcome;
  // Later than any time text the queue can hold.
  const std::string_view due_by = every_row_due ? std::string_view("9999-12-31T23:59:59Z") : now;
  VNT_TRY(std::vector<DueRow> rows, read_due_rows(store, key, account_id, due_by));

  std::map<std::string, std::vector<AuditQueueRow>> groups;  // byte order of the id
  for (DueRow& due : rows) {
    AuditQueueRow& row = due.row;
    const bool sealed =
        due.check_code && same_code(check_code(key, row.id, row.org_id, account_id,
                                               due.created_at, row.event_json),
                                    *due.check_code);
    if (!sealed || !same_code(crypto::hmac_sha256_hex(key, row.event_json), row.integrity)) {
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
      const std::string secrets[] = {std::string(session_token)};
      log::warn(kLogTarget, "audit batch rejected",
                {log::Field("code", answer->status),
                 log::Field("resp", mask_peer_text(answer->body.dump(), secrets))});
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
