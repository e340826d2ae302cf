/*
 * Checks the two forms a flight event takes outside memory: its JSON text and its row in the
 * flight_events table. The JSON tests need no database and compare whole strings, so key order and
 * left-out fields count. The row tests insert events through the recorder, read them back with
 * get_event and list_events, and use SQL either to look at the stored columns or to damage them.
 * Together they fix what is written, what is tolerated on reading and which text a failed read
 * carries.
 */
#include <random>

#include <gtest/gtest.h>

#include "flight_fixture.h"
#include "vantorel/flight-recorder/flight_event_json.h"
#include "vantorel/operation-journal/operation_model_json.h"

namespace vnt::flight {
namespace {

using testing::FlightTest;
using testing::sample_event;

TEST(FlightEventJson, LeavesAbsentOptionalsOutAndKeepsDeclarationOrder) {
  FlightEvent event = sample_event("fe-1", "2024-05-01T10:00:00Z");
  // An absent before or after drops its key, so this movement is written as its ref alone.
  event.ref_movements = {RefMovement{"HEAD", std::nullopt, std::nullopt}};
  // Only optional fields vanish when unset. An empty list is still written as [] and an empty hash
  // as "".
  event.restorable_domains = {};
  EXPECT_EQ(json::to_json(event),
            R"({"id":"fe-1","repositoryId":"repo-a","timestamp":"2024-05-01T10:00:00Z",)"
            R"("origin":"unknown","initiator":"external","attributionConfidence":"inferred",)"
            R"("type":"ref-change","title":"Branch created: main","refMovements":[{"ref":"HEAD"}],)"
            R"("beforeStateHash":"","afterStateHash":"","restorableDomains":[]})");

  // With every optional filled in, each key must appear at its fixed place among the others, for
  // example detail between title and operationId, not at the end.
  event.detail = "d";
  event.operation_id = "op-1";
  event.operation_type = OperationType::CherryPick;
  event.agent_session_id = "ag-1";
  event.checkpoint_id = "chk-1";
  event.ref_movements = {RefMovement{"refs/heads/main", "a", "b"}};
  event.restorable_domains = {RestorableDomain::StagedChanges, RestorableDomain::Complete};
  event.outcome = FlightOutcome::Partial;
  event.attributed_command = "git cherry-pick b";
  EXPECT_EQ(json::to_json(event),
            R"({"id":"fe-1","repositoryId":"repo-a","timestamp":"2024-05-01T10:00:00Z",)"
            R"("origin":"unknown","initiator":"external","attributionConfidence":"inferred",)"
            R"("type":"ref-change","title":"Branch created: main","detail":"d","operationId":"op-1",)"
            R"("operationType":"cherry-pick","agentSessionId":"ag-1","checkpointId":"chk-1",)"
            R"("refMovements":[{"ref":"refs/heads/main","before":"a","after":"b"}],)"
            R"("beforeStateHash":"","afterStateHash":"",)"
            R"("restorableDomains":["staged-changes","complete"],"outcome":"partial",)"
            R"("attributedCommand":"git cherry-pick b"})");
}

TEST(FlightEventJson, RestorableDomainsRefuseTheCapsuleOnlyDomains) {
  for (std::string_view text : {"config", "operation-state"}) {
    auto read = json::from_json<RestorableDomain>("\"" + std::string(text) + "\"");
    EXPECT_FALSE(read) << text;
  }
  // A name that is accepted shows that the quoting in the loop above is sound and that the two
  // refusals are due to the names.
  EXPECT_TRUE(json::from_json<RestorableDomain>("\"untracked-files\""));
}

TEST(FlightEventId, IsThePrefixAndALowerCaseUuid) {
  const std::string id = new_flight_event_id();
  // The prefix takes 3 characters and the textual UUID 36, which makes 39.
  ASSERT_EQ(id.size(), 39u);
  EXPECT_EQ(id.substr(0, 3), "fe-");
  EXPECT_NE(id, new_flight_event_id());
}

class FlightRowTest : public FlightTest {};

// Generated events with every optional field present or absent go in and come back equal.
TEST_F(FlightRowTest, GeneratedEventsRoundTripThroughTheTable) {
  // The fixed seed gives the same choices on every run, so a failure can be repeated; only the ids
  // differ. Taking a remainder keeps this so across standard libraries, as the results of
  // std::uniform_int_distribution are not laid down by the standard.
  std::mt19937 random(20240501);
  auto coin = [&] { return (random() & 1) != 0; };
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  std::vector<FlightEvent> inserted;
  for (int n = 0; n < 60; ++n) {
    FlightEvent event;
    event.id = new_flight_event_id();
    event.repository_id = "repo-a";
    event.timestamp = at(n);
    // The casts rely on enumerators numbered from 0 without gaps. Each bound passed to pick must
    // not exceed the number of enumerators, or the event would hold a value that has no name to
    // store.
    event.origin = static_cast<FlightOrigin>(pick(5));
    event.initiator = static_cast<FlightInitiator>(pick(5));
    event.attribution_confidence = static_cast<AttributionConfidence>(pick(3));
    event.type = static_cast<FlightEventType>(pick(11));
    // Quotes, a backslash and the UTF-8 bytes of an arrow must survive storage unchanged. The
    // number makes each title unique, so events one second apart are never taken for repeats.
    event.title = "title \"" + std::to_string(n) + "\" \xE2\x86\x92 \\";
    if (coin()) event.detail = "detail\nline";
    if (coin()) event.operation_id = "op-" + std::to_string(n);
    if (coin()) event.operation_type = static_cast<OperationType>(pick(57));
    if (coin()) event.agent_session_id = "ag";
    if (coin()) event.checkpoint_id = "chk-" + std::to_string(n);
    // pick runs once, in the initializer, and gives 0 to 2 movements. Two of them are added as b2,
    // then b1, so an order that was sorted on the way would show.
    for (std::size_t m = pick(3); m > 0; --m) {
      RefMovement movement{"refs/heads/b" + std::to_string(m), std::nullopt, std::nullopt};
      if (coin()) movement.before = "a1";
      if (coin()) movement.after = "b2";
      event.ref_movements.push_back(movement);
    }
    if (coin()) event.before_state_hash = std::string(64, 'a');
    if (coin()) event.after_state_hash = std::string(64, 'b');
    // Up to three domains are drawn independently, so a list may hold the same one twice; it must
    // come back with its order and duplicates intact.
    for (std::size_t m = pick(4); m > 0; --m)
      event.restorable_domains.push_back(static_cast<RestorableDomain>(pick(6)));
    if (coin()) event.outcome = static_cast<FlightOutcome>(pick(4));
    if (coin()) event.attributed_command = "git x";
    auto stored = recorder_->insert_event(event);
    ASSERT_OK(stored);
    // An event dropped as a repeat would also be a success, but with an empty optional, so
    // comparing the id proves that the row was written.
    ASSERT_EQ(*stored, event.id);
    inserted.push_back(event);
  }
  for (const FlightEvent& event : inserted) {
    auto back = recorder_->get_event("repo-a", event.id);
    ASSERT_OK(back);
    ASSERT_TRUE(*back);
    EXPECT_EQ(**back, event) << json::to_json(event);
  }
  // No field of the event sets pinned; each new row must start at 0. The count is text because
  // value returns columns as text.
  EXPECT_EQ(value("SELECT COUNT(*) FROM flight_events WHERE pinned = 0"), "60");
}

TEST_F(FlightRowTest, StoresListsAsCompactJson) {
  FlightEvent event = sample_event("fe-1", at(0));
  event.restorable_domains = {RestorableDomain::Refs, RestorableDomain::Index};
  event.ref_movements = {RefMovement{"HEAD", std::nullopt, std::nullopt},
                         RefMovement{"refs/heads/x", "a", std::nullopt}};
  ASSERT_CALL_OK(recorder_->insert_event(event));
  // In SQLite, joining NULL with || makes the whole result NULL, so the absent detail is checked
  // through typeof, which gives the word null.
  EXPECT_EQ(value("SELECT ref_movements_json || ' ' || restorable_domains_json || ' ' || pinned "
                  "|| ' ' || typeof(detail) FROM flight_events"),
            R"([{"ref":"HEAD"},{"ref":"refs/heads/x","before":"a"}] ["refs","index"] 0 null)");

  event = sample_event("fe-2", at(1), "other");
  event.ref_movements = {};
  event.restorable_domains = {};
  ASSERT_CALL_OK(recorder_->insert_event(event));
  // Empty lists are stored as [] and not as NULL; a NULL in either column would turn the joined
  // result into NULL.
  EXPECT_EQ(value("SELECT ref_movements_json || restorable_domains_json FROM flight_events "
                  "WHERE id = 'fe-2'"),
            "[][]");
}

TEST_F(FlightRowTest, ReadsOddButValidColumns) {
  ASSERT_CALL_OK(recorder_->insert_event(sample_event("fe-1", at(0))));
  // Null before/after and unknown members are absent; an optional column holding a blob
  // reads as absent.
  exec(R"(UPDATE flight_events SET ref_movements_json = '[{"ref":"HEAD","before":null,"x":1}]',
          detail = x'00', outcome = NULL)");
  auto back = recorder_->get_event("repo-a", "fe-1");
  ASSERT_OK(back);
  ASSERT_TRUE(*back);
  EXPECT_EQ((*back)->ref_movements, (std::vector<RefMovement>{{"HEAD", std::nullopt, std::nullopt}}));
  EXPECT_FALSE((*back)->detail);
  EXPECT_FALSE((*back)->outcome);
}

TEST_F(FlightRowTest, AnUnreadableRowFailsTheReadWithTheReadersText) {
  struct Case {
    std::string name;
    std::string update;
    std::string message_start;
  };
  // Each message is compared only at its start, as the rest depends on the parser's position or
  // list of names. The blob x'41' holds a byte that would be valid text, yet it is refused for its
  // storage type.
  const std::vector<Case> cases = {
      {"type in the wrong case", "type = 'Restore'",
       "corrupt enum value \"Restore\": unknown variant `Restore`, expected one of"},
      {"unknown origin", "origin = 'lan'", "corrupt enum value \"lan\": unknown variant `lan`"},
      {"unknown operation type", "operation_type = 'teleport'",
       "corrupt enum value \"teleport\": unknown variant `teleport`"},
      {"unknown outcome", "outcome = 'meh'", "corrupt enum value \"meh\": "},
      {"movement without ref", R"(ref_movements_json = '[{"before":"a"}]')",
       "corrupt ref movements in flight event: missing field `ref` at line 1 column"},
      {"movements not JSON", "ref_movements_json = 'x'", "corrupt ref movements in flight event: "},
      {"capsule-only domain", R"(restorable_domains_json = '["config"]')",
       "corrupt restorable domains in flight event: unknown variant `config`"},
      {"title not text", "title = x'41'", "bad flight row: "},
      {"hash stored as a blob", "before_state_hash = x'00'", "bad flight row: "},
  };
  for (const Case& c : cases) {
    exec("DELETE FROM flight_events");
    ASSERT_CALL_OK(recorder_->insert_event(sample_event("fe-1", at(0))));
    // The damage is done by SQL because the event's enums and lists have no way to carry such
    // values through insert_event.
    exec("UPDATE flight_events SET " + c.update);
    auto one = recorder_->get_event("repo-a", "fe-1");
    ASSERT_FALSE(one) << c.name;
    EXPECT_EQ(one.error().code, "VNT-STORE-0001") << c.name;
    EXPECT_EQ(one.error().what_happened.rfind(c.message_start, 0), 0u)
        << c.name << ": " << one.error().what_happened;
    // One unreadable row fails the whole listing with the same text; it is not skipped.
    auto all = recorder_->list_events("repo-a", 10);
    ASSERT_FALSE(all) << c.name;
    EXPECT_EQ(all.error().what_happened, one.error().what_happened) << c.name;
  }
}

}  // namespace
}  // namespace vnt::flight
