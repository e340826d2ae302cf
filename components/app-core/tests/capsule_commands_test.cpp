// The capsule, checkpoint and flight-recorder commands against a real repository and app.db.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "app_core_fixture.h"
#include "vantorel/app-core/recovery.h"
#include "vantorel/app-core/repositories.h"
#include "vantorel/app-core/settings.h"
#include "vantorel/checkpoint-store/checkpoint-store.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::core {
namespace {

using checkpoint::CapsuleRecord;
using checkpoint::CapsuleType;
using testing::AppCoreTest;
using testing::outcome;
using ::vnt::testing::GitRepo;

// Calls the recovery commands on a started core and checks both the answer and what the tables
// hold afterwards. SetUp commits to a repository, starts the core and catalogues the repository,
// and the id it gets back runs through the tests as id_. Rows that a command would not make on
// request are put in directly, capsules through the checkpoint store and flight events through
// SQL. Refusals are compared as text through outcome, since the results being compared have
// different types.
class CapsuleCommandsTest : public AppCoreTest {
 protected:
  // The order matters: core_ is empty until start has run, and catalogue_add needs both the core
  // and an existing repository.
  void SetUp() override {
    repo_.commit("first", "a.txt", "one\n");
    start(system_git("/usr/bin/git"));
    auto added = core_->repositories().catalogue_add(repo_.root().string());
    ASSERT_OK(added);
    id_ = added->id;
  }

  // A stored capsule row of `repository`, made without Git.
  CapsuleRecord stored_capsule(const std::string& repository, const std::string& id,
                               CapsuleType type, const std::string& created_at) {
    CapsuleRecord record;
    record.id = id;
    record.repository_id = repository;
    record.type = type;
    record.label = "label " + id;
    record.created_at = created_at;
    record.domains = {checkpoint::CapsuleDomain::Refs, checkpoint::CapsuleDomain::Index};
    // Goes straight to the checkpoint store, past the catalogue check of the commands, so rows can
    // be made for a repository such as "repo-other" that was never added. The returned record
    // equals what was inserted and serves as the expected value later.
    auto inserted = core_->orchestrator().checkpoint_store().insert_capsule(record);
    EXPECT_OK(inserted);
    return record;
  }

  // `count` events of the repository, one a second, "fe-0001" the oldest.
  void flight_events(int count) {
    // The recursive query counts from 1 to count and event i lies i seconds after 10:00:00, so a
    // count of 3 ends at 10:00:03. The first row comes before the bound is tested, so a count of 0
    // would still insert one event. Padding to four digits lets the ids sort like the times.
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
         std::to_string(count) +
         ")\n"
         "INSERT INTO flight_events (id, repository_id, timestamp, origin, initiator,\n"
         "  attribution_confidence, type, title, ref_movements_json, before_state_hash,\n"
         "  after_state_hash, restorable_domains_json, pinned)\n"
         "SELECT printf('fe-%04d', i), '" + id_ +
         "', strftime('%Y-%m-%dT%H:%M:%SZ', '2024-05-01T10:00:00', '+' || i || ' seconds'),\n"
         "  'unknown', 'external', 'inferred', 'index-change', 'Staging area changed', '[]',\n"
         "  '', '', '[]', 0 FROM n");
  }

  GitRepo repo_;
  std::string id_;
};

TEST_F(CapsuleCommandsTest, ALabelOverTheBoundIsRefusedAndCapturesNothing) {
  // The longest label that is still accepted. One more character must be refused, and so must a
  // label of 1048576.
  const std::string longest(MAX_FREE_TEXT_CHARS, 'l');
  for (const std::string& label : {longest + "l", std::string(1 << 20, 'l')}) {
    auto refused = core_->recovery().capsule_create(id_, CapsuleType::Standard, label);
    EXPECT_EQ(outcome(refused),
              "VNT-OPERATION-0002: a capsule label must be 4096 characters or fewer");
  }
  // The refusal has to come before anything is written, so neither a capsule row nor a timeline
  // event may remain.
  EXPECT_TRUE(rows("SELECT id FROM capsules").empty());
  EXPECT_TRUE(rows("SELECT id FROM flight_events").empty());

  // Exactly at the bound the label is accepted and comes back whole, not cut.
  auto kept = core_->recovery().capsule_create(id_, CapsuleType::Standard, longest);
  ASSERT_OK(kept);
  EXPECT_EQ(kept->label, longest);
}

TEST_F(CapsuleCommandsTest, ACreatedCapsuleIsTheUsersVerifiedKeptNinetyDaysAndOnTheTimeline) {
  auto created = core_->recovery().capsule_create(id_, CapsuleType::Standard, "before the refactor");
  ASSERT_OK(created);
  EXPECT_EQ(created->repository_id, id_);
  EXPECT_EQ(created->type, CapsuleType::Standard);
  EXPECT_EQ(created->label, "before the refactor");
  EXPECT_EQ(created->created_by, checkpoint::CapsuleCreator::User);
  EXPECT_FALSE(created->operation_id);
  EXPECT_FALSE(created->pinned);
  // The expected expiry is worked out from the record's own created_at, so the test does not
  // depend on the time at which it runs.
  EXPECT_EQ(created->retention_expires_at,
            checkpoint::add_days_to_utc_text(created->created_at, 90));
  // Verified on creation, and listed so.
  EXPECT_EQ(created->integrity, checkpoint::CapsuleIntegrity::Verified);

  auto listed = core_->recovery().capsule_list(id_);
  ASSERT_OK(listed);
  // Compares the whole record, so what creation answered must equal what is read back from the
  // store, including the verified state.
  EXPECT_THAT(*listed, ::testing::ElementsAre(*created));
  EXPECT_THAT(rows("SELECT type || '|' || checkpoint_id FROM flight_events"),
              ::testing::ElementsAre("checkpoint-created|" + created->id));
}

TEST_F(CapsuleCommandsTest, ATimelineThatRefusesTheEventStillGetsTheCapsule) {
  // The trigger aborts inserts into flight_events only. The capsule row can still be written, and
  // the command must answer with success although its timeline entry failed.
  exec("CREATE TRIGGER refuse_events BEFORE INSERT ON flight_events\n"
       "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto created = core_->recovery().capsule_create(id_, CapsuleType::LightCheckpoint, "quick");
  ASSERT_OK(created);
  EXPECT_EQ(rows("SELECT id FROM capsules"), std::vector<std::string>{created->id});
}

TEST_F(CapsuleCommandsTest, CreationRefusalsComeBackUnchanged) {
  // Wrapping the expected error in a Result<void> lets outcome turn it into the same "code: text"
  // form as the refused command, whose result type differs.
  EXPECT_EQ(outcome(core_->recovery().capsule_create("repo-unknown", CapsuleType::Standard, "x")),
            outcome(Result<void>(repository_not_catalogued_error("repo-unknown"))));
  // A Full capsule is refused on creation in this setup, though a row of that type can be stored
  // directly, as the checkpoint list test does.
  auto full = core_->recovery().capsule_create(id_, CapsuleType::Full, "x");
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().code, "VNT-OPERATION-0002");
  EXPECT_TRUE(rows("SELECT id FROM capsules").empty());
}

TEST_F(CapsuleCommandsTest, PinningChangesTheOneRowAndAnswersItReadBack) {
  CapsuleRecord mine = stored_capsule(id_, "cap-mine", CapsuleType::Standard, "2024-05-01T10:00:00Z");
  // This row exists but belongs to a repository outside the catalogue. It serves both the
  // wrong-owner case and the uncatalogued case below.
  CapsuleRecord other = stored_capsule("repo-other", "cap-other", CapsuleType::Standard,
                                       "2024-05-01T10:00:00Z");

  auto pinned = core_->recovery().capsule_set_pinned(id_, "cap-mine", true);
  ASSERT_OK(pinned);
  mine.pinned = true;
  // Only pinned was changed in the expected record, so a command that touched another field would
  // fail here.
  EXPECT_EQ(*pinned, mine);
  auto unpinned = core_->recovery().capsule_set_pinned(id_, "cap-mine", false);
  ASSERT_OK(unpinned);
  EXPECT_FALSE(unpinned->pinned);

  // Another repository's capsule is as unknown here as one that does not exist.
  for (const std::string capsule : {"cap-other", "cap-missing"}) {
    auto refused = core_->recovery().capsule_set_pinned(id_, capsule, true);
    ASSERT_FALSE(refused) << capsule;
    EXPECT_EQ(refused.error().code, "VNT-OPERATION-0002");
    EXPECT_EQ(refused.error().what_happened, "unknown capsule \"" + capsule + "\"");
  }
  // Reads the table itself, because a refusal alone would not prove that the foreign row was left
  // as it was.
  EXPECT_EQ(rows("SELECT pinned FROM capsules WHERE id = 'cap-other'"),
            std::vector<std::string>{"0"});
  // With its true owner named the capsule would be found, but the answer is about the missing
  // catalogue entry.
  EXPECT_EQ(outcome(core_->recovery().capsule_set_pinned("repo-other", "cap-other", true)),
            outcome(Result<void>(repository_not_catalogued_error("repo-other"))));
  EXPECT_EQ(outcome(core_->recovery().capsule_list("repo-other")),
            outcome(Result<void>(repository_not_catalogued_error("repo-other"))));
}

TEST_F(CapsuleCommandsTest, TheCheckpointListHoldsOnlyLightCheckpointsAndNeedsNoCatalogue) {
  stored_capsule("repo-other", "cap-standard", CapsuleType::Standard, "2024-05-01T10:00:00Z");
  stored_capsule("repo-other", "cap-full", CapsuleType::Full, "2024-05-01T10:00:01Z");
  // Two capsules are stored for this repository, yet neither is a light checkpoint, so the answer
  // is an empty list and not an error.
  auto none = core_->recovery().checkpoint_list("repo-other");
  ASSERT_OK(none);
  EXPECT_TRUE(none->empty());

  stored_capsule("repo-other", "chk-light", CapsuleType::LightCheckpoint, "2024-05-01T10:00:02Z");
  auto listed = core_->recovery().checkpoint_list("repo-other");
  ASSERT_OK(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().id, "chk-light");
  // The scope text is built from the domains that stored_capsule sets, Refs and Index, joined by a
  // comma and a space.
  EXPECT_EQ(listed->front().scope, "refs, index");
  // The three rows belong to "repo-other", so the list of the catalogued repository stays empty.
  auto capsules = core_->recovery().capsule_list(id_);
  ASSERT_OK(capsules);
  EXPECT_TRUE(capsules->empty());
}

TEST_F(CapsuleCommandsTest, TheFlightListBoundsItsLimit) {
  // More events than the largest answer of 500, so the upper bound is what limits the last case
  // and not the number of rows.
  flight_events(520);
  struct Case {
    std::uint32_t limit;
    std::size_t answered;
  };
  // A limit of 0 is raised to 1 and 100000 is lowered to 500, while values between pass unchanged.
  // The newest event, "fe-0520", must come first whatever the limit, so a short answer drops the
  // oldest ones.
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{7, 7}, Case{500, 500}, Case{100000, 500}}) {
    auto listed = core_->recovery().flight_list(id_, c.limit);
    ASSERT_OK(listed);
    EXPECT_EQ(listed->size(), c.answered) << "limit " << c.limit;
    EXPECT_EQ(listed->front().id, "fe-0520") << "limit " << c.limit;
  }
  EXPECT_EQ(outcome(core_->recovery().flight_list("repo-unknown", 5)),
            outcome(Result<void>(repository_not_catalogued_error("repo-unknown"))));
}

TEST_F(CapsuleCommandsTest, TheRecorderStateCountsEventsAndSaysWhenTheStoreCannotAnswer) {
  auto empty = core_->recovery().flight_recorder_state(id_);
  ASSERT_OK(empty);
  // Watched from the moment it was added; the rest reads the repository unwatched.
  EXPECT_EQ(*empty, (FlightRecorderState{id_, true, true, false, {}, 0, {}}));
  core_->watchers().unwatch(id_);
  {
    // The returned value is held until the end of the block, so the state read inside it finds the
    // watcher starting but not yet watching.
    auto starting = core_->watchers().mark_starting(id_);
    auto during = core_->recovery().flight_recorder_state(id_);
    ASSERT_OK(during);
    EXPECT_TRUE(during->watcher_starting);
    EXPECT_FALSE(during->watching);
  }

  flight_events(3);
  auto recorded = core_->recovery().flight_recorder_state(id_);
  ASSERT_OK(recorded);
  EXPECT_EQ(*recorded,
            (FlightRecorderState{id_, true, false, false, {}, 3, "2024-05-01T10:00:03Z"}));

  // A catalogued repository whose folder went away still answers from the store.
  std::filesystem::remove_all(repo_.root());
  auto gone = core_->recovery().flight_recorder_state(id_);
  ASSERT_OK(gone);
  EXPECT_EQ(gone->event_count, 3u);

  // Renaming the table makes the event query fail while the catalogue stays readable. The command
  // still succeeds, with the first flag false, a count of 0 and no last event. That flag is what
  // separates this answer from the empty recorder at the start of the test.
  exec("ALTER TABLE flight_events RENAME TO flight_events_away");
  auto unreadable = core_->recovery().flight_recorder_state(id_);
  ASSERT_OK(unreadable);
  EXPECT_EQ(*unreadable, (FlightRecorderState{id_, false, false, false, {}, 0, {}}));
  EXPECT_EQ(outcome(core_->recovery().flight_recorder_state("repo-unknown")),
            outcome(Result<void>(repository_not_catalogued_error("repo-unknown"))));
}

}  // namespace
}  // namespace vnt::core
