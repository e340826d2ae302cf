/*
 * Tests that a plan request stores its operation, preview and reservation as one unit and that
 * repeating the request returns the stored preview. reserve_plan_request() stores or replays,
 * find_plan_request() only looks up, and both must give the same answer for the same stored state.
 * A request is identified by repository and request id, and its payload has to match byte for
 * byte. counts() is read after replays and refusals to show that they leave no extra rows.
 */
#include <gtest/gtest.h>

#include "journal_fixture.h"

namespace vnt::journal {
namespace {

using testing::sample_preview;
using testing::sample_record;

constexpr std::string_view kPayload = R"({"intent":"create feature branch","type":"branch-create"})";

class PlanRequestTest : public testing::JournalTest {
 protected:
  // Puts the same id into record and preview, since reserve_plan_request() refuses a pair that
  // disagrees; tests of that refusal call it directly. With the defaults, a second call is the
  // same request again, whatever operation id it proposes.
  Result<OperationPreview> reserve(const std::string& id, std::string_view request_id = "req-1",
                                   std::string_view payload = kPayload,
                                   std::string repository = "repo-a") {
    OperationRecord record = sample_record(id);
    record.repository_id = std::move(repository);
    return reserve_plan_request(store_, record, sample_preview(id), request_id, payload);
  }
  // Counts operations, steps and reservations, in that order. One reservation gives "1|1|1"
  // because the sample record brings one step, so a partial write would show as unequal numbers.
  std::string counts() {
    return value("SELECT (SELECT count(*) FROM operations) || '|' || (SELECT count(*) FROM "
                 "operation_steps) || '|' || (SELECT count(*) FROM "
                 "operation_plan_request_reservations)");
  }
};

TEST_F(PlanRequestTest, TheFirstRequestStoresOperationPlanAndReservationTogether) {
  auto none = find_plan_request(store_, "repo-a", "req-1", kPayload);
  // An unused request id is no error: the lookup succeeds and holds an empty optional, so success
  // and content are checked separately.
  ASSERT_OK(none);
  EXPECT_FALSE(*none);

  auto reserved = reserve("op-1");
  ASSERT_OK(reserved);
  EXPECT_EQ(*reserved, sample_preview("op-1"));
  EXPECT_EQ(counts(), "1|1|1");
  EXPECT_EQ(value("SELECT repository_id || '|' || request_id || '|' || request_payload_json || "
                  "'|' || operation_id || '|' || created_at FROM "
                  "operation_plan_request_reservations"),
            "repo-a|req-1|" + std::string(kPayload) + "|op-1|2024-05-01T10:00:00Z");
  EXPECT_EQ(value("SELECT plan_json FROM operations"), *encode_preview(sample_preview("op-1")));
}

TEST_F(PlanRequestTest, TheSameRequestReplaysTheStoredPreview) {
  ASSERT_CALL_OK(reserve("op-1"));
  auto found = find_plan_request(store_, "repo-a", "req-1", kPayload);
  ASSERT_OK(found);
  EXPECT_EQ(*found, sample_preview("op-1"));

  // The proposed op-2 is dropped: the answer carries op-1 and no row is added. A caller must go on
  // with the id in the returned preview, not with the one it passed in.
  auto replayed = reserve("op-2");
  ASSERT_OK(replayed);
  EXPECT_EQ(*replayed, sample_preview("op-1"));
  EXPECT_EQ(counts(), "1|1|1");

  // Another repository is another namespace of request ids.
  ASSERT_CALL_OK(reserve("op-3", "req-1", kPayload, "repo-b"));
  EXPECT_EQ(counts(), "2|2|2");
}

TEST_F(PlanRequestTest, ADifferentPayloadIsRefusedEvenWhenOnlyWhiteSpaceDiffers) {
  ASSERT_CALL_OK(reserve("op-1"));
  // As JSON both payloads equal kPayload; one has an extra blank and the other has its keys
  // swapped. The comparison is on text, so a repeated request has to send the same bytes.
  const std::string spaced = R"({"intent": "create feature branch","type":"branch-create"})";
  const std::string reordered = R"({"type":"branch-create","intent":"create feature branch"})";
  for (const std::string& payload : {spaced, reordered}) {
    // The early lookup and the one inside the reservation answer alike.
    auto early = [&]() -> Result<OperationPreview> {
      // VNT_TRY passes the lookup's own error on. A lookup that succeeds, with or without a
      // preview, is turned into a store error, so it fails the code check below instead of
      // slipping through.
      VNT_TRY(auto found, find_plan_request(store_, "repo-a", "req-1", payload));
      return store_error(found ? "replayed" : "not found");
    };
    for (bool use_early : {true, false}) {
      auto result = use_early ? early() : reserve("op-2", "req-1", payload);
      ASSERT_FALSE(result) << payload;
      EXPECT_EQ(result.error().code, "VNT-OPERATION-0002") << payload;
      EXPECT_EQ(result.error().what_happened,
                "requestId was already used for a different operation plan payload");
      // The details name op-1, the operation that already holds the request id, and not the op-2
      // proposed in this call.
      EXPECT_EQ(result.error().details,
                R"({"authorizationCreated":false,"kind":"operation-plan-request-payload-mismatch",)"
                R"("lifecyclePhase":"planning","operationId":"op-1","requestId":"req-1"})");
    }
  }
  EXPECT_EQ(counts(), "1|1|1");
}

TEST_F(PlanRequestTest, RefusedBeforeTheDatabaseIsTouched) {
  OperationRecord no_repository = sample_record("op-1");
  no_repository.repository_id.reset();
  OperationPreview no_id = sample_preview("op-1");
  no_id.operation_id.reset();
  struct Case {
    const char* name;
    OperationRecord record;
    OperationPreview preview;
    const char* expected;
  };
  const Case cases[] = {
      {"no repository", no_repository, sample_preview("op-1"), "a planned operation must have a repository"},
      {"preview without id", sample_record("op-1"), no_id,
       "the persisted preview must authorize its own operation id"},
      {"preview of another operation", sample_record("op-1"), sample_preview("op-2"),
       "the persisted preview must authorize its own operation id"},
  };
  for (const Case& c : cases) {
    auto result = reserve_plan_request(store_, c.record, c.preview, "req-1", kPayload);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().code, "VNT-OPERATION-0002") << c.name;
    // These refusals share their code with the payload mismatch, so only the message tells which
    // rule was broken.
    EXPECT_EQ(result.error().what_happened, c.expected) << c.name;
  }
  EXPECT_EQ(counts(), "0|0|0");
}

TEST_F(PlanRequestTest, ARefusedReservationRollsTheOperationBack) {
  struct Case {
    const char* name;
    const char* request_id;
    const char* payload;
  };
  const Case cases[] = {
      {"payload not JSON", "req-1", "{not json"},
      {"request id with a slash", "req/1", "{}"},
      {"empty request id", "", "{}"},
      {"request id too long", "rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr"
                              "rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr", "{}"},
  };
  for (const Case& c : cases) {
    auto result = reserve("op-1", c.request_id, c.payload);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().code, "VNT-STORE-0001") << c.name;
    const std::string prefix = "cannot reserve operation plan request " + std::string(c.request_id) +
                               " for repo-a: ";
    EXPECT_EQ(result.error().what_happened.substr(0, prefix.size()), prefix) << c.name;
    // The cases all reuse op-1, so a row left behind by one would show here and could also disturb
    // the next.
    EXPECT_EQ(counts(), "0|0|0") << c.name;
  }
  EXPECT_EQ(integrity(), "ok");
}

TEST_F(PlanRequestTest, AReservationWithoutAUsablePlanIsAStoreError) {
  ASSERT_CALL_OK(record_operation(store_, sample_record("op-1"), std::nullopt));
  // The reservation is written by hand because reserve() stores a plan along with it. Its payload
  // '{}' has to equal the one used in the lookups below, or they would be asking about a different
  // payload.
  exec("INSERT INTO operation_plan_request_reservations VALUES ('repo-a', 'req-1', '{}', "
       "'op-1', '2024-05-01T10:00:00Z')");
  struct Case {
    const char* name;
    const char* plan;  // SQL value of plan_json
    const char* expected;
  };
  // The encoded preview becomes an SQL literal by plain quoting, so it must not contain a single
  // quote. The string is also a named variable because the table keeps only a pointer to its
  // characters.
  const std::string other_id = "'" + *encode_preview(sample_preview("op-2")) + "'";
  const Case cases[] = {
      {"no plan", "NULL", "operation plan reservation references missing preview op-1"},
      {"unreadable plan", "'{}'", "corrupt plan row op-1: missing field `intent` at line 1 column 2"},
      {"plan of another operation", other_id.c_str(),
       "operation plan reservation req-1 references a mismatched preview id"},
  };
  for (const Case& c : cases) {
    // There is no WHERE clause, as op-1 is the only operation in the store.
    exec("UPDATE operations SET plan_json = " + std::string(c.plan));
    auto found = find_plan_request(store_, "repo-a", "req-1", "{}");
    ASSERT_FALSE(found) << c.name;
    EXPECT_EQ(found.error().what_happened, c.expected) << c.name;
    // With the reservation in place, this call meets the same unusable plan and reports the same
    // error. It neither replaces the plan nor stores op-9, as the final counts confirm.
    auto reserved = reserve("op-9", "req-1", "{}");
    ASSERT_FALSE(reserved) << c.name;
    EXPECT_EQ(reserved.error().what_happened, c.expected) << c.name;
  }
  EXPECT_EQ(counts(), "1|1|1");
}

}  // namespace
}  // namespace vnt::journal
