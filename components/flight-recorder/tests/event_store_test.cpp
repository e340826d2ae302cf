/*
 * Exercises storing, listing, counting and unlinking flight events against a real database. The
 * tests build events with sample_event, stamp them relative to the fixture's clock through at(),
 * and pass them to the recorder. They then check both the returned value and the table itself,
 * read with plain SQL. Since insert_event leaves out an event that repeats the newest row, rows
 * meant to coexist need differing titles, ids of their own are not enough. SQL is also used to put
 * rows into states that the recorder's own interface would not produce.
 */
#include <gtest/gtest.h>

#include "flight_fixture.h"

namespace vnt::flight {
namespace {

using testing::FlightTest;
using testing::sample_event;
using Ids = std::vector<std::string>;

class EventStoreTest : public FlightTest {
 protected:
  // A failed read is reported by EXPECT_OK and then yields an empty list, so a test that expects
  // no ids still fails when the read itself went wrong.
  Ids listed(std::string_view repository, std::uint32_t limit) {
    auto events = recorder_->list_events(repository, limit);
    EXPECT_OK(events);
    Ids ids;
    if (events)
      for (const FlightEvent& e : *events) ids.push_back(e.id);
    return ids;
  }
};

// The guard compares content and time but not the id: fe-2 always has a new id, yet counts as a
// repeat when the rest matches within 30 seconds either way. A repeat is a success with an empty
// optional, not an error.
TEST_F(EventStoreTest, TheRepeatGuardComparesWithTheNewestRowOnly) {
  struct Case {
    std::string name;
    std::string second_timestamp;              // the first row is stamped at(0)
    std::function<void(FlightEvent&)> change;  // applied to the second event
    bool repeat;
  };
  auto same = [](FlightEvent&) {};
  // With the first row at 10:00:00Z, "12:00:10.5+02:00" is 10:00:10.5Z, 10.5 seconds later and so
  // inside the window. A timestamp that cannot be parsed gives no distance to measure, and the
  // event is stored. Detail and state hashes take no part in the comparison, which the last case
  // shows.
  const std::vector<Case> cases = {
      {"identical, 30 s later", at(30), same, true},
      {"identical, 31 s later", at(31), same, false},
      {"identical, clock set back 30 s", at(-30), same, true},
      {"identical, clock set back 31 s", at(-31), same, false},
      {"fraction and offset forms parse", "2024-05-01T12:00:10.5+02:00", same, true},
      {"unparseable timestamp", "yesterday", same, false},
      {"other type", at(1), [](FlightEvent& e) { e.type = FlightEventType::HeadChange; }, false},
      {"other title", at(1), [](FlightEvent& e) { e.title += "!"; }, false},
      {"other movements", at(1), [](FlightEvent& e) { e.ref_movements[0].after = "2222222"; }, false},
      {"movements written differently", at(1),
       [](FlightEvent& e) { e.ref_movements[0].before = ""; }, false},
      {"no movements", at(1), [](FlightEvent& e) { e.ref_movements.clear(); }, false},
      {"other operation", at(1), [](FlightEvent& e) { e.operation_id = "op-2"; }, false},
      {"other checkpoint", at(1), [](FlightEvent& e) { e.checkpoint_id = "chk-2"; }, false},
      {"other repository", at(1), [](FlightEvent& e) { e.repository_id = "repo-b"; }, false},
      {"other detail and hashes only", at(1),
       [](FlightEvent& e) {
         e.detail = "d";
         e.after_state_hash = "h";
       },
       true},
  };
  for (const Case& c : cases) {
    // Each case needs fe-1 as the only and therefore newest row; a leftover from the case before
    // would be compared instead.
    exec("DELETE FROM flight_events");
    ASSERT_CALL_OK(recorder_->insert_event(sample_event("fe-1", at(0))));
    FlightEvent second = sample_event("fe-2", c.second_timestamp);
    c.change(second);
    auto stored = recorder_->insert_event(second);
    ASSERT_OK(stored);
    EXPECT_EQ(!*stored, c.repeat) << c.name;
    EXPECT_EQ(value("SELECT COUNT(*) FROM flight_events"), c.repeat ? "1" : "2") << c.name;
  }
}

TEST_F(EventStoreTest, AnAbsentOperationOrCheckpointDiffersFromAPresentOne) {
  FlightEvent first = sample_event("fe-1", at(0));
  first.operation_id = "op-1";
  first.checkpoint_id = "chk-1";
  ASSERT_CALL_OK(recorder_->insert_event(first));
  // An absent checkpoint is a value of its own: fe-2 differs from fe-1 only by lacking one and is
  // stored, while fe-3 lacks it just as fe-2 does and is a repeat.
  FlightEvent no_checkpoint = first;
  no_checkpoint.id = "fe-2";
  no_checkpoint.checkpoint_id.reset();
  auto stored = recorder_->insert_event(no_checkpoint);
  ASSERT_OK(stored);
  EXPECT_TRUE(*stored);
  FlightEvent again = no_checkpoint;
  again.id = "fe-3";
  stored = recorder_->insert_event(again);
  ASSERT_OK(stored);
  EXPECT_FALSE(*stored);
}

TEST_F(EventStoreTest, AnIdenticalOlderRowDoesNotStopAnInsertion) {
  ASSERT_CALL_OK(recorder_->insert_event(sample_event("fe-1", at(0))));
  // The differing title makes fe-2 the newest row and hides fe-1, so fe-3 is stored although it
  // equals fe-1 and comes only two seconds after it.
  ASSERT_CALL_OK(recorder_->insert_event(sample_event("fe-2", at(1), "other")));
  auto stored = recorder_->insert_event(sample_event("fe-3", at(2)));
  ASSERT_OK(stored);
  EXPECT_EQ(*stored, "fe-3");
}

TEST_F(EventStoreTest, ANewestRowWithAnUnreadableTimestampNeverBlocks) {
  ASSERT_CALL_OK(recorder_->insert_event(sample_event("fe-1", at(0))));
  exec("UPDATE flight_events SET timestamp = '9999-garbage'");
  auto stored = recorder_->insert_event(sample_event("fe-2", at(0)));
  ASSERT_OK(stored);
  EXPECT_TRUE(*stored);
}

TEST_F(EventStoreTest, ADuplicateIdFailsAndWritesNothing) {
  ASSERT_CALL_OK(recorder_->insert_event(sample_event("fe-1", at(0))));
  // The later time and the other title keep the repeat guard out of play, so the refusal can come
  // only from the id already being taken.
  auto again = recorder_->insert_event(sample_event("fe-1", at(100), "another title"));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, "VNT-STORE-0001");
  EXPECT_EQ(again.error().what_happened.rfind("cannot record flight event: ", 0), 0u)
      << again.error().what_happened;
  EXPECT_EQ(rows("SELECT id, title FROM flight_events"), (Ids{"fe-1|Branch created: main"}));
}

TEST_F(EventStoreTest, ListsNewestFirstThenByIdWithinTheLimit) {
  // The titles differ so that no row is dropped as a repeat. The two rows at at(5) tie on time and
  // are ordered by descending id, fe-c before fe-b, whatever the order of insertion.
  ASSERT_CALL_OK(recorder_->insert_event(sample_event("fe-a", at(0), "1")));
  ASSERT_CALL_OK(recorder_->insert_event(sample_event("fe-c", at(5), "2")));
  ASSERT_CALL_OK(recorder_->insert_event(sample_event("fe-b", at(5), "3")));
  FlightEvent elsewhere = sample_event("fe-z", at(9), "4");
  elsewhere.repository_id = "repo-b";
  ASSERT_CALL_OK(recorder_->insert_event(elsewhere));

  EXPECT_EQ(listed("repo-a", 10), (Ids{"fe-c", "fe-b", "fe-a"}));
  EXPECT_EQ(listed("repo-a", 2), (Ids{"fe-c", "fe-b"}));
  EXPECT_EQ(listed("repo-a", 0), Ids{});
  EXPECT_EQ(listed("repo-x", 10), Ids{});
  EXPECT_EQ(recorder_->count_events("repo-a"), 3u);
  EXPECT_EQ(recorder_->count_events("repo-b"), 1u);
}

TEST_F(EventStoreTest, GetsAnEventOnlyWithinItsRepository) {
  ASSERT_CALL_OK(recorder_->insert_event(sample_event("fe-1", at(0))));
  auto found = recorder_->get_event("repo-a", "fe-1");
  ASSERT_OK(found);
  EXPECT_TRUE(*found);
  // An event of another repository and an unknown id look alike to the caller: a successful read
  // holding nothing.
  for (auto [repository, id] : {std::pair{"repo-b", "fe-1"}, std::pair{"repo-a", "fe-2"}}) {
    auto none = recorder_->get_event(repository, id);
    ASSERT_OK(none);
    EXPECT_FALSE(*none) << repository << " " << id;
  }
}

TEST_F(EventStoreTest, CountingAnUnreadableTimelineGivesZero) {
  ASSERT_CALL_OK(recorder_->insert_event(sample_event("fe-1", at(0))));
  exec("UPDATE flight_events SET type = 'nonsense'");
  // The count has no way to report an error here, so zero may mean an unreadable row as well as an
  // empty timeline.
  EXPECT_EQ(recorder_->count_events("repo-a"), 0u);
}

TEST_F(EventStoreTest, RecentAppEventsKeepTheProgramsOwnWithinTheWindow) {
  // The title is built from the offset, which differs for each event, so none repeats the one
  // inserted before it.
  auto own = [&](std::string id, std::int64_t offset, FlightInitiator initiator) {
    FlightEvent e = sample_event(std::move(id), at(offset), "t" + std::to_string(offset));
    e.initiator = initiator;
    return e;
  };
  ASSERT_CALL_OK(recorder_->insert_event(own("fe-6", -6, FlightInitiator::App)));
  ASSERT_CALL_OK(recorder_->insert_event(own("fe-5", -5, FlightInitiator::App)));
  ASSERT_CALL_OK(recorder_->insert_event(own("fe-x", -1, FlightInitiator::External)));
  ASSERT_CALL_OK(recorder_->insert_event(own("fe-f", 5, FlightInitiator::App)));  // clock behind
  ASSERT_CALL_OK(recorder_->insert_event(own("fe-g", 6, FlightInitiator::App)));
  // The clock stands at at(0), and the window of 5 reaches both ways with its ends included:
  // offsets -5 and 5 are kept, -6 and 6 are not. fe-x lies inside the window but is External.
  auto recent = recorder_->recent_app_events("repo-a", 5);
  ASSERT_OK(recent);
  Ids ids;
  for (const FlightEvent& e : *recent) ids.push_back(e.id);
  EXPECT_EQ(ids, (Ids{"fe-f", "fe-5"}));
}

TEST_F(EventStoreTest, RecentAppEventsLookAtTheFiftyNewestOnly) {
  FlightEvent old_own = sample_event("fe-own", at(0), "own");
  old_own.initiator = FlightInitiator::App;
  ASSERT_CALL_OK(recorder_->insert_event(old_own));
  // These 50 rows at at(1) are all newer than fe-own and push it to place 51. It lies well within
  // the 5 seconds, so only the limit on rows can exclude it. The numbered titles keep the guard
  // from dropping any of them.
  for (int n = 0; n < 50; ++n)
    ASSERT_CALL_OK(recorder_->insert_event(sample_event("fe-" + std::to_string(100 + n), at(1), std::to_string(n))));
  auto recent = recorder_->recent_app_events("repo-a", 5);
  ASSERT_OK(recent);
  EXPECT_TRUE(recent->empty());
}

TEST_F(EventStoreTest, UnlinkingACheckpointDetachesEveryEventNamingIt) {
  FlightEvent a = sample_event("fe-1", at(0), "a");
  a.checkpoint_id = "chk-1";
  a.restorable_domains = {RestorableDomain::Complete};
  FlightEvent b = a;
  b.id = "fe-2";
  b.title = "b";
  FlightEvent c = a;
  c.id = "fe-3";
  c.title = "c";
  c.checkpoint_id = "chk-2";
  for (const FlightEvent& e : {a, b, c}) ASSERT_CALL_OK(recorder_->insert_event(e));

  // A checkpoint that no event names is not an error; the result is the number of rows changed,
  // here zero.
  auto none = recorder_->unlink_checkpoint("chk-404");
  ASSERT_OK(none);
  EXPECT_EQ(*none, 0u);
  auto two = recorder_->unlink_checkpoint("chk-1");
  ASSERT_OK(two);
  EXPECT_EQ(*two, 2u);
  // Unlinking also empties the restorable domains, since nothing is left to restore from, but
  // keeps the event and its title. fe-3 names another checkpoint and keeps both columns.
  EXPECT_EQ(rows("SELECT id, checkpoint_id, restorable_domains_json, title FROM flight_events ORDER BY id"),
            (Ids{"fe-1|NULL|[]|a", "fe-2|NULL|[]|b", R"(fe-3|chk-2|["complete"]|c)"}));
}

}  // namespace
}  // namespace vnt::flight
