// The offline audit queue: events of the organization's audit trail kept in app.db with an
// integrity code until a flush sends them, in batches per organization, under the account
// that queued them. Included through the facade.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vantorel/app-store/app-store.h"
#include "vantorel/cloud-sync/cloud_transport.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/json/value.h"

namespace vnt::cloud {

// The text that is stored and signed: compact JSON whose object members are sorted by their
// rendered text `"key":value`, byte by byte (a prefix first). Strings escape the quotation
// mark, the reverse solidus and the characters below U+0020 (the solidus and non-ASCII stay
// as they are); integers in plain decimal; other numbers in their shortest round-trip form.
std::string canonical_json(const json::Value& value);
// One member as the sort sees it: the key as a JSON string, ":", the value's canonical text.
std::string canonical_json_member(std::string_view key, const json::Value& value);

// What a flush did with the rows it read.
struct AuditFlushOutcome {
  std::uint32_t sent = 0;     // accepted (2xx) and deleted
  std::uint32_t pending = 0;  // kept: the request failed without an answer
  std::uint32_t failed = 0;   // kept: the service answered with another status
  std::uint32_t corrupt = 0;  // deleted unsent: the integrity code did not match
  friend bool operator==(const AuditFlushOutcome&, const AuditFlushOutcome&) = default;
};

// The columns of a queue row that a flush reads.
struct AuditQueueRow {
  std::string id;
  std::string org_id;
  std::string event_json;
  std::string integrity;
  std::uint32_t attempts = 0;
};

namespace audit {

// Rows go out only under the account that queued them: this table, beside the queue and
// made on first use, names each row's account ("cloud_audit_owner": id, account_id).
inline constexpr std::string_view kOwnerTable = "cloud_audit_owner";

// Queues `event` for `org_id`, signed with `key` (HMAC-SHA-256 of its canonical text), due
// at once with 0 attempts, its owner `account_id`, created at `now` (UTC text), in one
// transaction. VNT-STORE-0001 "cannot queue audit event: {}".
Result<void> insert_event(const store::AppStore& store, std::string_view org_id,
                          const json::Value& event, std::string_view key,
                          std::string_view account_id, std::string_view now);

// One flush: at most 100 rows of `account_id` due at `now`, oldest first; each re-checked
// against `key` (a mismatch is logged with its id, deleted and counted corrupt); the rest
// sent per organization (in byte order of the id) as POST /v1/audit/batch with
// {"events":[…],"orgId":…} under `session_token`; sent rows deleted, refused or unanswered
// ones rescheduled (a group's rows in one transaction, a savepoint each). A database failure
// ends the flush; rows already handled stay handled.
// Rows of other accounts are neither read nor touched. "cannot read audit queue: {}".
// `every_row_due` (the last pass before sign-out) takes the account's rows whatever their
// next retry time.
Result<AuditFlushOutcome> flush_due(const store::AppStore& store, CloudTransport& transport,
                                    std::string_view origin, std::string_view session_token,
                                    std::string_view key, std::string_view account_id,
                                    std::string_view now, bool every_row_due = false);

// The local check code of a row (table cloud_audit_seal, beside the integrity code the
// service receives, which covers the event's text alone): HMAC-SHA-256 under a key derived
// from the audit key over the row's id, organization, account, creation time and text, each
// length-prefixed. A flush drops as corrupt, unsent, every row whose code is missing or does
// not match: a row moved to another organization or account, or copied under another id.
// Rows queued before the table existed are sealed as they stand when it is made.
std::string local_check_code(std::string_view key, std::string_view id, std::string_view org_id,
                             std::string_view account_id, std::string_view created_at,
                             std::string_view event_json);

// Columns 0 to 3 as text and 4 as the attempts (a value outside 32 bits is clamped).
store::DbResult<AuditQueueRow> read_queue_row(const store::Statement& statement);

// Each row's event parsed back (text that is no JSON object becomes an empty object) with
// "integrity" set to the row's code, in order.
json::Value events_with_integrity(std::span<const AuditQueueRow> rows);

// The delay before the next attempt after `attempts` failed ones: 60 s shifted left by
// attempts + 1 (the shift at most 10), at most 3600 s.
std::uint64_t retry_delay_seconds(std::uint32_t attempts);

// The row and its owner; an id that is gone already succeeds. "cannot drop audit row: {}".
Result<void> delete_row(const store::AppStore& store, std::string_view id);
// Deletes every row of `account_id` (queue and owner) on the caller's locked connection,
// inside its transaction; the number deleted. "cannot drop audit row: {}".
Result<std::uint32_t> delete_account_rows(store::Connection& db, std::string_view account_id);
// Every row, due or not, of every account. "cannot count audit queue: {}".
Result<std::uint32_t> count_queued(const store::AppStore& store);
// Whether any row, due or not, of any account is queued. "cannot read audit queue: {}".
Result<bool> any_queued(const store::AppStore& store);

}  // namespace audit
}  // namespace vnt::cloud
