// The offline audit queue on a real app.db: queueing signed events, one audit key however
// many first uses race, flushes per organization against the fake cloud with every outcome,
// the integrity re-check, the retry schedule, and rows that go out only under their account.
#include <barrier>
#include <thread>

#include "session_fixture.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/json/json.h"
#include "vantorel/log/log.h"
#include "vantorel/testing/sql_rows.h"

namespace vnt::cloud::testing {
namespace {

namespace fs = std::filesystem;
using fakes::cloud_json;
using fakes::cloud_refusal;

// Drives a real CloudSync and then reads its SQLite tables, its credential store and the fake
// server's recorded requests to see what happened. The tests share a clock that stands at kNow,
// 2026-01-01T00:00:00Z, until set_now moves it, so events queued in one test often carry the same
// timestamp. A typical path is sign_in_as, enqueue, an SQL edit of the rows, a scripted server
// answer and flush, with the four outcome counts compared as one text. The server's answer must be
// set up before the flush. The last tests use threads and helper processes to race the making of
// the key.
json::Value event(std::string_view type) {
  json::Value value = json::Value::object();
  value.set("operationType", type);
  value.set("result", "success");
  value.set("refName", nullptr);
  return value;
}

class AuditQueueTest : public SessionTest {
 public:
  // Signed in as `user` on device d1: the session and the cached profile.
  void sign_in_as(const std::string& user) {
    // The user's name goes into the stored token, so the bearer header of a later request, such as
    // "st-rt-u1", shows which account's session sent it.
    store_session(session("rt-" + user, "d1", user));
    // The name is spliced into the JSON text without escaping, so users passed here must be plain
    // ids such as "u1".
    put_cloud_row("profile", R"({"displayName":"","email":"e","userId":")" + user + "\"}");
  }
  void enqueue(std::string_view org, std::string_view type) {
    // Returns void because a fatal assertion needs it. A failure leaves this helper, and the
    // calling test carries on with its next line.
    auto queued = cloud().enqueue_audit_event(org, event(type));
    ASSERT_OK(queued);
  }
  std::optional<std::string> key() { return secrets_->get(broker::CLOUD_AUDIT_KEY_ENTRY); }
  // "org|operationType" of each queued row, oldest first.
  std::vector<std::string> queued() {
    // rowid breaks ties between events queued in the same second, which a standing clock makes
    // common. json_extract raises an SQL error on text that is not JSON, so this must not be
    // called while such a row is queued.
    return rows("SELECT org_id || '|' || json_extract(event_json, '$.operationType') "
                "FROM cloud_audit_queue ORDER BY created_at, rowid");
  }
  Result<AuditFlushOutcome> flush() { return cloud().flush_audit_queue(); }
  // A standing answer that serves every batch of a flush, one per organization. Tests that need
  // one particular reply use serve_once instead.
  void accept_batches() { server_.serve("POST", "/v1/audit/batch", cloud_json(200, "{}")); }
};

std::string outcome_text(const AuditFlushOutcome& o) {
  return "sent=" + std::to_string(o.sent) + " pending=" + std::to_string(o.pending) +
         " failed=" + std::to_string(o.failed) + " corrupt=" + std::to_string(o.corrupt);
}

TEST_F(AuditQueueTest, AQueuedEventIsCanonicalSignedDueAtOnceAndOwnedByItsAccount) {
  // Not signed in: nothing is queued and no key is made.
  auto refused = cloud().enqueue_audit_event("org-1", event("commit"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "VNT-CLOUD-0401");
  EXPECT_EQ(key(), std::nullopt);

  sign_in_as("u1");
  // The members are set in the order b, a, and json::Value() is null, so the stored text must come
  // out sorted as {"a":[true,null],"b":1}.
  json::Value unordered = json::Value::object();
  unordered.set("b", 1);
  unordered.set("a", json::Value::Array{json::Value(true), json::Value()});
  {
    // The block ends this local before the test calls the fixture's queued() further down; in the
    // same scope the variable would hide the method.
    auto queued = cloud().enqueue_audit_event("org-1", unordered);
    ASSERT_OK(queued);
  }
  // Five seconds apart, the two rows get different created_at values, so the query below can order
  // them without a tie-breaker.
  set_now(kNow + 5);
  enqueue("org-1", "push");

  const std::optional<std::string> made = key();
  ASSERT_TRUE(made);
  // 39 is the three characters of "ak-" plus the 36 of a UUID. The digit search starts at index 3
  // because the "k" of the prefix is no hex digit.
  EXPECT_EQ(made->size(), 39u);
  EXPECT_TRUE(made->starts_with("ak-")) << *made;
  EXPECT_EQ(made->find_first_not_of("0123456789abcdef-", 3), std::string::npos) << *made;
  // Index 17 is 3 for the prefix plus 14 for "xxxxxxxx-xxxx-", which is where a UUID holds its
  // version digit: 4, a random one.
  EXPECT_EQ((*made)[17], '4') << *made;
  const auto stored = rows(
      "SELECT id || '|' || org_id || '|' || event_json || '|' || integrity || '|' || created_at "
      "|| '|' || attempts || '|' || next_retry_at FROM cloud_audit_queue ORDER BY created_at");
  ASSERT_EQ(stored.size(), 2u);
  const std::string first_json = R"({"a":[true,null],"b":1})";
  // The id differs on each run, so it is taken from the row itself, up to the first separator, and
  // the rest of the row is compared exactly.
  const std::string id = stored[0].substr(0, stored[0].find('|'));
  EXPECT_EQ(id.size(), 39u);
  EXPECT_TRUE(id.starts_with("aq-")) << id;
  // The HMAC key is the whole key text, "ak-" included, and the message is the canonical JSON as
  // stored. next_retry_at equals created_at with 0 attempts, which makes a new row due at once.
  EXPECT_EQ(stored[0], id + "|org-1|" + first_json + "|" + crypto::hmac_sha256_hex(*made, first_json) +
                           "|2026-01-01T00:00:00Z|0|2026-01-01T00:00:00Z");
  EXPECT_TRUE(stored[1].ends_with("|2026-01-01T00:00:05Z|0|2026-01-01T00:00:05Z")) << stored[1];
  EXPECT_EQ(rows("SELECT account_id FROM cloud_audit_owner WHERE id = '" + id + "'"),
            std::vector<std::string>{"u1"});
  // The key is read again, never made twice, and never logged.
  log::CapturingSink logs;
  enqueue("org-2", "fetch");
  EXPECT_EQ(key(), made);
  for (const log::Event& line : logs.events()) EXPECT_EQ(line.text.find(*made), std::string::npos);

  // A refused insert queues nothing, owner included.
  exec("CREATE TRIGGER refuse_queue BEFORE INSERT ON cloud_audit_queue "
       "BEGIN SELECT RAISE(ABORT, 'queue full'); END;");
  auto full = cloud().enqueue_audit_event("org-1", event("merge"));
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().code, "VNT-STORE-0001");
  // SQLite passes the trigger's RAISE text through as the tail of the error message.
  EXPECT_EQ(full.error().what_happened, "cannot queue audit event: queue full");
  // Three events were accepted before the trigger. A count of 4 would mean that the owner row had
  // outlived the refused queue row.
  EXPECT_EQ(rows("SELECT count(*) FROM cloud_audit_owner"), std::vector<std::string>{"3"});
  // A broker that cannot read the key queues nothing either.
  exec("DROP TRIGGER refuse_queue");
  // The trigger is dropped first, so the failed credential read is the one thing left that can
  // stop this event.
  secrets_->script(MemoryCredentialAccess::Operation::read, MemoryCredentialAccess::Answer::fail());
  EXPECT_FALSE(cloud().enqueue_audit_event("org-1", event("merge")));
  EXPECT_EQ(queued().size(), 3u);
}

TEST_F(AuditQueueTest, WithoutASessionOrADueRowAFlushSendsNothing) {
  put_cloud_row("profile", R"({"userId":"u1"})");
  // The row is due by the clock, but it is written with no owner and no seal. The first flush must
  // leave it in place and report it under none of the four counts.
  exec("INSERT INTO cloud_audit_queue VALUES ('aq-x', 'org', '{}', 'i', '2026-01-01T00:00:00Z', 0, "
       "'2026-01-01T00:00:00Z')");
  auto none = flush();
  ASSERT_OK(none);
  EXPECT_EQ(*none, AuditFlushOutcome{});
  EXPECT_EQ(key(), std::nullopt);
  EXPECT_EQ(queued().size(), 1u);

  sign_in_as("u1");
  // Removes the handmade row, so the next flush runs signed in but with nothing queued.
  exec("DELETE FROM cloud_audit_queue");
  auto empty = flush();
  ASSERT_OK(empty);
  EXPECT_EQ(*empty, AuditFlushOutcome{});
  // An empty queue's flush reads neither the session nor the key, so it makes none.
  EXPECT_EQ(key(), std::nullopt);
  EXPECT_TRUE(server_.requests().empty());
  // Queued rows that are not yet due wait too.
  enqueue("org-1", "commit");
  // One second ahead of the standing clock is enough to hold the row back.
  exec("UPDATE cloud_audit_queue SET next_retry_at = '2026-01-01T00:00:01Z'");
  auto later = flush();
  ASSERT_OK(later);
  // One row is waiting here and pending is still 0. That count covers rows a flush tried and had
  // to defer, not the length of the queue.
  EXPECT_EQ(*later, AuditFlushOutcome{});
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(AuditQueueTest, DueRowsGoOutOneBatchPerOrganizationInByteOrder) {
  sign_in_as("u1");
  // The organization queued first must go out second: "B" is byte 0x42 and "b" is 0x62, so org-B
  // comes before org-b whatever the queueing order.
  enqueue("org-b", "push");
  enqueue("org-B", "fetch");
  enqueue("org-b", "commit");
  // A row whose text no longer parses but whose code matches goes out as its code alone.
  const std::string key_text = *cloud().audit_key();
  // A sendable row needs matching entries in three tables. The integrity code covers the event
  // text alone, while the seal also covers the id, organization, account and creation time. With
  // the same created_at as the others and the highest rowid, this row comes last in org-B's batch.
  exec("INSERT INTO cloud_audit_queue VALUES ('aq-broken', 'org-B', 'not json', '" +
       crypto::hmac_sha256_hex(key_text, "not json") +
       "', '2026-01-01T00:00:00Z', 0, '2026-01-01T00:00:00Z');"
       "INSERT INTO cloud_audit_owner VALUES ('aq-broken', 'u1');"
       "INSERT INTO cloud_audit_seal VALUES ('aq-broken', '" +
       audit::local_check_code(key_text, "aq-broken", "org-B", "u1", "2026-01-01T00:00:00Z",
                               "not json") +
       "');");
  accept_batches();
  auto flushed = flush();
  ASSERT_OK(flushed);
  // sent counts events, not batches: four events left in two requests.
  EXPECT_EQ(outcome_text(*flushed), "sent=4 pending=0 failed=0 corrupt=0");
  const auto sent = server_.requests("POST", "/v1/audit/batch");
  ASSERT_EQ(sent.size(), 2u);
  auto code = [&](std::string_view json_text) {
    return crypto::hmac_sha256_hex(key_text, json_text);
  };
  const std::string fetch = R"({"operationType":"fetch","refName":null,"result":"success"})";
  const std::string push = R"({"operationType":"push","refName":null,"result":"success"})";
  const std::string commit = R"({"operationType":"commit","refName":null,"result":"success"})";
  // The integrity member is merged into each event at its sorted place, before operationType, and
  // the outer object is sorted too, events before orgId. The unparsable row contributes an object
  // that holds nothing but its code.
  EXPECT_EQ(sent[0].body, R"({"events":[{"integrity":")" + code(fetch) +
                              R"(","operationType":"fetch","refName":null,"result":"success"},{"integrity":")" +
                              code("not json") + R"("}],"orgId":"org-B"})");
  // Inside a batch the queueing order holds: push was queued before commit and stays before it,
  // although "commit" would sort first.
  EXPECT_EQ(sent[1].body, R"({"events":[{"integrity":")" + code(push) +
                              R"(","operationType":"push","refName":null,"result":"success"},{"integrity":")" +
                              code(commit) +
                              R"(","operationType":"commit","refName":null,"result":"success"}],"orgId":"org-b"})");
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer st-rt-u1");
  EXPECT_TRUE(queued().empty());
  // A row that is sent takes its owner entry with it.
  EXPECT_EQ(rows("SELECT count(*) FROM cloud_audit_owner"), std::vector<std::string>{"0"});
}

TEST_F(AuditQueueTest, EachAnswerSendsOrKeepsTheRowsAsItsKindSays) {
  struct Case {
    const char* name;
    fakes::ProviderReply reply;
    std::string outcome;
    std::string warning;  // the log line's start; empty: none
  };
  // Each refusal keeps the rows, but the counts differ. A readable answer with status 300 counts
  // them as failed; a 400, a 503, a dropped connection or a 200 whose body is not JSON counts them
  // as pending.
  const Case cases[] = {
      {"accepted", cloud_json(200, R"({"accepted":2})"), "sent=2 pending=0 failed=0 corrupt=0", ""},
      {"another status", cloud_json(300, R"({"why":"elsewhere"})"),
       "sent=0 pending=0 failed=2 corrupt=0", R"(audit batch rejected code=300 resp="{\"why\":\"elsewhere\"}")"},
      {"refused", cloud_refusal(400, "VNT-CLOUD-0400", "bad batch"),
       "sent=0 pending=2 failed=0 corrupt=0", "audit flush deferred error="},
      {"unavailable", cloud_refusal(503, "VNT-CLOUD-0503", "maintenance"),
       "sent=0 pending=2 failed=0 corrupt=0", "audit flush deferred error="},
      {"dropped", fakes::cloud_dropped(), "sent=0 pending=2 failed=0 corrupt=0", "audit flush deferred error="},
      {"no JSON", cloud_json(200, "<html>"), "sent=0 pending=2 failed=0 corrupt=0", "audit flush deferred error="},
  };
  sign_in_as("u1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.reset();
    // Each round starts from an empty queue. The owner table is dropped outright, so the next
    // enqueue has to make it again; IF EXISTS covers the first round, when no event has been
    // queued yet.
    exec("DELETE FROM cloud_audit_queue; DROP TABLE IF EXISTS cloud_audit_owner;");
    enqueue("org-1", "commit");
    enqueue("org-1", "push");
    // Both events belong to one organization, so a single reply answers the whole flush.
    server_.serve_once("POST", "/v1/audit/batch", c.reply);
    // The sink is made after the events are queued, so it catches the flush's lines and none from
    // enqueue.
    log::CapturingSink logs;
    auto flushed = flush();
    ASSERT_OK(flushed);
    EXPECT_EQ(outcome_text(*flushed), c.outcome);
    const auto lines = logs.events("cloud_sync::audit");
    if (c.warning.empty()) {
      EXPECT_TRUE(lines.empty());
      EXPECT_TRUE(queued().empty());
      // The accepted case has left no rows, so the checks on kept rows below do not apply to it.
      continue;
    }
    // One warning for the batch, not one for each of its two rows.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, log::Level::warn);
    EXPECT_TRUE(lines[0].text.starts_with(c.warning)) << lines[0];
    // The session token must not reach the log, whatever the server answered.
    EXPECT_EQ(lines[0].text.find("st-rt-u1"), std::string::npos) << lines[0];
    // Kept, one attempt more, the next in 120 s.
    EXPECT_EQ(rows("SELECT attempts || ' ' || next_retry_at FROM cloud_audit_queue"),
              (std::vector<std::string>{"1 2026-01-01T00:02:00Z", "1 2026-01-01T00:02:00Z"}));
  }
}

TEST_F(AuditQueueTest, ARowChangedInTheDatabaseIsDroppedUnsentAndNamedInTheLog) {
  sign_in_as("u1");
  enqueue("org-1", "commit");
  enqueue("org-1", "push");
  enqueue("org-1", "fetch");
  // Two separate changes: the commit row gets new text under its old code, and the push row keeps
  // its text but has its code in upper case. The second shows that codes are compared as exact
  // text, not as hex values.
  exec("UPDATE cloud_audit_queue SET event_json = replace(event_json, 'commit', 'reset') "
       "WHERE event_json LIKE '%commit%';"
       "UPDATE cloud_audit_queue SET integrity = upper(integrity) WHERE event_json LIKE '%push%';");
  // The ids must be read before the flush, which deletes these rows. They are read in queue order,
  // the order in which the log names them.
  const auto changed = rows("SELECT id FROM cloud_audit_queue WHERE event_json NOT LIKE '%fetch%' "
                            "ORDER BY created_at, rowid");
  accept_batches();
  log::CapturingSink logs;
  auto flushed = flush();
  ASSERT_OK(flushed);
  // Two dropped rows do not hold up the third, which still goes out in the same flush.
  EXPECT_EQ(outcome_text(*flushed), "sent=1 pending=0 failed=0 corrupt=2");
  const auto lines = logs.events("cloud_sync::audit");
  ASSERT_EQ(lines.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_EQ(lines[i].text, "audit queue row failed integrity re-check; dropped id=" + changed[i]);
  const auto sent = server_.requests("POST", "/v1/audit/batch");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].body.find("fetch"), std::string::npos);
  EXPECT_EQ(sent[0].body.find("reset"), std::string::npos);
  EXPECT_TRUE(queued().empty());

  // A replaced key makes every older row fail its re-check.
  enqueue("org-1", "merge");
  secrets_->put(broker::CLOUD_AUDIT_KEY_ENTRY, "ak-00000000-0000-4000-8000-000000000000");
  auto after = flush();
  ASSERT_OK(after);
  EXPECT_EQ(outcome_text(*after), "sent=0 pending=0 failed=0 corrupt=1");
}

// What a local program can do to the rows without the key: move one to another organization
// or account, copy one (with its owner and seal) under a new id, back-date one. Each such row
// is dropped unsent; the original of the copy is sent once; the wire code stays the HMAC of
// the event's text alone.
TEST_F(AuditQueueTest, ARowMovedCopiedOrReDatedIsDroppedAndNeverSentTwice) {
  sign_in_as("u1");
  enqueue("org-1", "commit");
  enqueue("org-1", "push");
  enqueue("org-1", "fetch");
  enqueue("org-1", "merge");
  const std::string commit = rows("SELECT id FROM cloud_audit_queue WHERE event_json LIKE '%commit%'")[0];
  // None of these edits touches event_json or integrity, so the text's own code still matches in
  // every row. It is the seal that gives them away: it was computed over the old organization, the
  // old creation time or, for the copy, the old id.
  exec("UPDATE cloud_audit_queue SET org_id = 'org-evil' WHERE event_json LIKE '%push%';"
       "UPDATE cloud_audit_queue SET created_at = '2025-01-01T00:00:00Z' "
       "WHERE event_json LIKE '%fetch%';"
       "INSERT INTO cloud_audit_queue SELECT 'aq-copy', org_id, event_json, integrity, created_at, "
       "attempts, next_retry_at FROM cloud_audit_queue WHERE id = '" + commit + "';"
       "INSERT INTO cloud_audit_owner SELECT 'aq-copy', account_id FROM cloud_audit_owner "
       "WHERE id = '" + commit + "';"
       "INSERT INTO cloud_audit_seal SELECT 'aq-copy', check_code FROM cloud_audit_seal "
       "WHERE id = '" + commit + "';");
  accept_batches();
  auto flushed = flush();
  ASSERT_OK(flushed);
  // Four queued events and one copy make five rows. The moved push, the re-dated fetch and the
  // copy are dropped as corrupt; commit and merge are sent.
  EXPECT_EQ(outcome_text(*flushed), "sent=2 pending=0 failed=0 corrupt=3");
  const auto sent = server_.requests("POST", "/v1/audit/batch");
  ASSERT_EQ(sent.size(), 1u) << "nothing goes to org-evil";
  auto body = json::parse(sent[0].body);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->find("orgId")->as_string(), "org-1");
  const json::Value& events = *body->find("events");
  ASSERT_EQ(events.size(), 2u);
  std::vector<std::string> types;
  for (const json::Value& e : events.as_array()) {
    types.push_back(e.find("operationType")->as_string());
    // Takes the code back out of the sent event and renders the rest canonically. The HMAC of that
    // text must equal the code, so a receiver holding the key can check an event from the request
    // alone.
    json::Value bare = e;
    bare.erase("integrity");
    EXPECT_EQ(e.find("integrity")->as_string(),
              crypto::hmac_sha256_hex(*key(), canonical_json(bare)));
  }
  EXPECT_EQ(types, (std::vector<std::string>{"commit", "merge"}));
  EXPECT_TRUE(queued().empty());
  // Seals are removed for sent and dropped rows alike, the copied seal included.
  EXPECT_EQ(rows("SELECT count(*) FROM cloud_audit_seal"), std::vector<std::string>{"0"});
}

// Rows queued before the seal table existed are sealed as they stand when it is made, and
// go out as before.
TEST_F(AuditQueueTest, RowsQueuedBeforeTheSealsStaySendable) {
  sign_in_as("u1");
  enqueue("org-1", "commit");
  // Nothing is queued after the drop, so the flush itself has to make the table again and seal the
  // waiting row before it checks it.
  exec("DROP TABLE cloud_audit_seal");
  accept_batches();
  auto flushed = flush();
  ASSERT_OK(flushed);
  EXPECT_EQ(outcome_text(*flushed), "sent=1 pending=0 failed=0 corrupt=0");
}

TEST_F(AuditQueueTest, AFlushTakesTheHundredOldestDueRows) {
  sign_in_as("u1");
  for (int i = 0; i < 150; ++i) {
    // Each event is one second younger than the one before. The clock ends at kNow + 149, so all
    // 150 rows are due and the limit alone decides which of them go.
    set_now(kNow + static_cast<std::uint64_t>(i));
    enqueue("org-1", "op-" + std::to_string(i));
  }
  accept_batches();
  auto first = flush();
  ASSERT_OK(first);
  EXPECT_EQ(first->sent, 100u);
  const auto sent = server_.requests("POST", "/v1/audit/batch");
  ASSERT_EQ(sent.size(), 1u);
  // The quotation marks make each search match a whole value; a bare op-10, for example, would
  // also be found inside op-100.
  EXPECT_NE(sent[0].body.find("\"op-0\""), std::string::npos);
  EXPECT_NE(sent[0].body.find("\"op-99\""), std::string::npos);
  EXPECT_EQ(sent[0].body.find("\"op-100\""), std::string::npos);
  EXPECT_EQ(queued().front(), "org-1|op-100");
  auto second = flush();
  ASSERT_OK(second);
  // The 50 rows left over were still due, so the next flush takes them with no wait.
  EXPECT_EQ(second->sent, 50u);
}

TEST_F(AuditQueueTest, ADatabaseFailureEndsTheFlushAndKeepsWhatWasDone) {
  sign_in_as("u1");
  enqueue("org-a", "first");
  enqueue("org-a", "second");
  enqueue("org-b", "third");
  // Only the delete of the second row fails, after the server has already accepted org-a's batch.
  exec("CREATE TRIGGER refuse_second BEFORE DELETE ON cloud_audit_queue "
       "WHEN OLD.event_json LIKE '%second%' BEGIN SELECT RAISE(ABORT, 'kept'); END;");
  accept_batches();
  auto flushed = flush();
  ASSERT_FALSE(flushed);
  EXPECT_EQ(flushed.error().code, "VNT-STORE-0001");
  EXPECT_EQ(flushed.error().what_happened, "cannot drop audit row: kept");
  // Rows are deleted one at a time and each delete stands: "first" is gone although the next one
  // failed. The error ends the flush before org-b's batch, which is why a single request was
  // recorded.
  EXPECT_EQ(queued(), (std::vector<std::string>{"org-a|second", "org-b|third"}));
  EXPECT_EQ(server_.requests("POST", "/v1/audit/batch").size(), 1u);

  // The trigger has to go first, since SQLite drops a table's triggers with the table and a later
  // DROP TRIGGER would then fail.
  exec("DROP TRIGGER refuse_second; DROP TABLE cloud_audit_queue;");
  // A missing queue table is reported as an error and not made anew, unlike the seal table.
  auto unreadable = flush();
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(unreadable.error().what_happened.starts_with("cannot read audit queue: "))
      << unreadable.error().what_happened;
  auto uncounted = audit::count_queued(store_);
  ASSERT_FALSE(uncounted);
  EXPECT_TRUE(uncounted.error().what_happened.starts_with("cannot count audit queue: "));
}

TEST(AuditRetry, WaitsTwiceAsLongAfterEachFailureUpToAnHour) {
  // The delay is 120 s doubled once per earlier attempt: 4 gives 120 * 16 = 1920, and 5 would give
  // 3840, so it is cut to 3600. The largest 32-bit count must also give 3600, which a plain shift
  // or multiplication would not.
  const std::pair<std::uint32_t, std::uint64_t> cases[] = {
      {0, 120},   {1, 240},   {2, 480},   {3, 960},   {4, 1920},
      {5, 3600},  {9, 3600},  {10, 3600}, {11, 3600}, {4294967295u, 3600},
  };
  for (const auto& [attempts, delay] : cases)
    EXPECT_EQ(audit::retry_delay_seconds(attempts), delay) << attempts;
}

TEST(AuditRows, DeletingARowThatIsGoneSucceeds) {
  ::vnt::testing::TempDir dir;
  auto store = store::open_app_db(dir / "app.db");
  ASSERT_OK(store);
  // No event was ever queued in this new database, so the delete matches nothing, and that counts
  // as success.
  auto deleted = audit::delete_row(*store, "aq-gone");
  EXPECT_OK(deleted);
}

// Rows queued under one account never go out under another's token.
TEST_F(AuditQueueTest, RowsWaitForTheAccountThatQueuedThem) {
  sign_in_as("u1");
  enqueue("org-1", "commit");
  enqueue("org-1", "push");
  // A count of 2 is one that neither a fresh row nor a single failure has, so any change a flush
  // made to these rows would show below.
  exec("UPDATE cloud_audit_queue SET attempts = 2");
  const auto before = rows("SELECT attempts || ' ' || next_retry_at FROM cloud_audit_queue");
  sign_in_as("u2");
  enqueue("org-1", "fetch");
  accept_batches();
  for (int i = 0; i < 3; ++i) {
    // The clock moves on by a full hour, the longest retry delay, in each round, so no retry time
    // can explain why u1's rows stay.
    set_now(kNow + 3600 * static_cast<std::uint64_t>(i + 1));
    auto flushed = flush();
    ASSERT_OK(flushed);
    // The first round sends u2's one event. After that u2 has nothing left, and u1's waiting rows
    // appear in none of the counts.
    EXPECT_EQ(outcome_text(*flushed), i == 0 ? "sent=1 pending=0 failed=0 corrupt=0"
                                             : "sent=0 pending=0 failed=0 corrupt=0");
    // Skipping another account's rows costs them nothing: neither the attempts nor the retry time
    // moves.
    EXPECT_EQ(rows("SELECT attempts || ' ' || next_retry_at FROM cloud_audit_queue"), before);
    // count_queued covers every account's rows, so it says 2 where the flush says pending=0.
    EXPECT_EQ(*audit::count_queued(store_), 2u);
  }
  for (const auto& request : server_.requests("POST", "/v1/audit/batch")) {
    EXPECT_EQ(request.body.find("commit"), std::string::npos);
    EXPECT_EQ(request.header("Authorization"), "Bearer st-rt-u2");
  }
  sign_in_as("u1");
  auto back = flush();
  ASSERT_OK(back);
  EXPECT_EQ(outcome_text(*back), "sent=2 pending=0 failed=0 corrupt=0");
  EXPECT_EQ(server_.requests("POST", "/v1/audit/batch").back().header("Authorization"),
            "Bearer st-rt-u1");
}

// ---------------------------------------------------------------------------------------
// One audit key, however many first uses race

// A helper process: signed in as u1 through the folder's secret store, it waits for "go"
// and queues one event.
int run_enqueue_helper(const fs::path& folder) {
  auto opened = store::open_app_db(folder / "app.db");
  if (!opened) return 10;
  // The default endpoint and the null transport are enough here because queueing an event makes no
  // request.
  CloudSync cloud(*opened,
                  std::make_shared<broker::CredentialBroker>(
                      *opened, std::make_unique<broker::OsCredentialStore>(
                                   std::make_shared<FolderCredentialAccess>(folder / "secrets"))),
                  CloudEndpoint{}, nullptr);
  // The database is already open when the wait starts, which leaves little between "go" and the
  // first use of the key. Each return code names the step that failed: 10 the open, 11 the wait,
  // 12 the enqueue.
  if (!::vnt::testing::eventually([&] { return fs::exists(folder / "go"); })) return 11;
  if (!cloud.enqueue_audit_event("org-1", event("commit"))) return 12;
  return 0;
}

TEST(AuditKeyHelper, QueuesOneEventWhenStartedAsAHelper) {
  // An ordinary run of the test program has no helper role and skips this. A process started
  // through HelperProcess gets one, with the shared folder as its second part.
  const auto helper = helper_role();
  if (!helper) GTEST_SKIP() << "only a helper process runs this";
  end_helper(run_enqueue_helper(helper->second));
}

TEST_F(AuditQueueTest, FirstUsesAtOnceInThreadsAndProcessesMakeOneKey) {
  // Threads of one process, in a few rounds on a device that has no key yet.
  sign_in_as("u1");
  accept_batches();
  constexpr int kThreads = 8;
  for (int round = 0; round < 5; ++round) {
    // Taking the key away makes each round a first use again. The queue is empty at this point,
    // because rows signed with the removed key would fail their re-check.
    secrets_->delete_secret(broker::CLOUD_AUDIT_KEY_ENTRY);
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back([&] {
        // Holds every thread until all eight have arrived, so that their first reads of the key
        // overlap.
        start.arrive_and_wait();
        EXPECT_TRUE(cloud().enqueue_audit_event("org-1", event("commit")));
      });
    for (std::thread& thread : threads) thread.join();
    auto flushed = flush();
    ASSERT_OK(flushed);
    // This is the proof of a single key. Had two threads each made one, the rows signed with the
    // key that was lost would fail the re-check and be counted as corrupt.
    EXPECT_EQ(outcome_text(*flushed), "sent=8 pending=0 failed=0 corrupt=0") << "round " << round;
  }

  // Two processes sharing app.db and a secret store of files.
  ::vnt::testing::TempDir shared;
  const fs::path folder = shared.path();
  auto opened = store::open_app_db(folder / "app.db");
  ASSERT_OK(opened);
  auto files = std::make_shared<FolderCredentialAccess>(folder / "secrets");
  // This instance does the sending, so it gets the server's endpoint and a transport. It shares
  // app.db and the secrets folder with the helpers.
  CloudSync mine(*opened,
                 std::make_shared<broker::CredentialBroker>(
                     *opened, std::make_unique<broker::OsCredentialStore>(files)),
                 server_.endpoint(), HttpCloudTransport::for_endpoint(server_.endpoint()));
  // The session and the profile must be in place before the helpers start, or their enqueue would
  // be refused as not signed in.
  ASSERT_EQ(files->write_secret(broker::CLOUD_SESSION_ENTRY,
                                broker::write_stored_session(session("rt-u1", "d1", "u1")))
                .status,
            credentials::AccessStatus::done);
  {
    // The guard lives in this block alone, so the lock is released before the flush below uses the
    // same store.
    auto guard = store::lock_app_db(*opened);
    ASSERT_OK(guard);
    ASSERT_TRUE((*guard)->execute("INSERT INTO settings VALUES ('cloud', 'profile', "
                                  "'{\"userId\":\"u1\"}', 'global')"));
  }
  // The filter selects the helper test above. Both processes are started before the "go" file is
  // written, so they can wait for it together.
  HelperProcess one("AuditKeyHelper.*", "enqueue", folder);
  HelperProcess two("AuditKeyHelper.*", "enqueue", folder);
  ::vnt::testing::write_file(folder / "go", "");
  EXPECT_EQ(one.exit_code(), 0);
  EXPECT_EQ(two.exit_code(), 0);
  auto both = mine.flush_audit_queue();
  ASSERT_OK(both);
  // As with the threads, corrupt=0 shows that both processes signed with the key the flush reads.
  EXPECT_EQ(outcome_text(*both), "sent=2 pending=0 failed=0 corrupt=0");
}

}  // namespace
}  // namespace vnt::cloud::testing
