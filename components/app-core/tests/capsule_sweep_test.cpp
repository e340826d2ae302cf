// The start-up capsule retention sweep over real app.db rows and capsule folders, judged
// by a fixed clock.
#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_core_fixture.h"
#include "vantorel/app-core/recovery.h"
#include "vantorel/checkpoint-store/checkpoint-store.h"
#include "vantorel/log/log.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/repo-discovery/repo-discovery.h"

namespace vnt::core {
namespace {

namespace fs = std::filesystem;
using checkpoint::CapsuleRecord;
using testing::AppCoreTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Runs capsule_retention_sweep against state that the fixture builds through the core's own
// stores: catalogue entries, capsule rows with folders, journaled operations and timeline events.
// Afterwards the tests read back the rows and folders, the notifications caught by sink_ and the
// log lines caught by logs_. The sweep goes through the catalogue, so a repository has to be
// entered there for its capsules to be looked at. Expiry is judged against this one instant, which
// SetUp gives the core as its clock.
constexpr std::string_view kNow = "2024-08-01T12:00:00Z";

class CapsuleSweepTest : public AppCoreTest {
 protected:
  // The clock is part of the options and so must be set before the core starts. The empty
  // resolution means there is no Git, and none is needed here.
  void SetUp() override {
    AppCoreOptions options;
    options.clock = [] { return static_cast<std::int64_t>(*parse_utc_timestamp(kNow)); };
    start({}, std::move(options));
  }

  // Catalogue entries are listed by their opening time, newest first.
  void catalogue(const std::string& id, const std::string& name, const std::string& opened_at) {
    discovery::open::OpenedRepository entry;
    entry.repository.id = id;
    entry.repository.display_name = name;
    entry.repository.path_alias = (dir_ / id).string();
    entry.repository.last_activity_at = opened_at;
    // Derived from the id, so entries with different ids get different hashes.
    entry.canonical_hash = "hash-" + id;
    auto catalogued = discovery::catalogue::insert_repository(core_->store(), entry);
    ASSERT_OK(catalogued);
    // Sets the opening time on the row itself, because the order of the catalogue, and with it the
    // order of the sweep, depends on it. The values are pasted into the SQL and must not contain a
    // single quote.
    exec("UPDATE repositories SET last_opened_at = '" + opened_at + "' WHERE id = '" + id + "'");
  }

  // A capsule row with its folder holding one file.
  void capsule(const std::string& repository, const std::string& id, const std::string& created_at,
               std::optional<std::string> expires_at, bool pinned = false,
               std::uint64_t size = 1024) {
    CapsuleRecord record;
    record.id = id;
    record.repository_id = repository;
    record.type = checkpoint::CapsuleType::LightCheckpoint;
    record.label = id;
    record.created_at = created_at;
    // Without an expiry the sweep falls back on the creation time plus ninety days, which the
    // 89-day and 90-day capsules check.
    record.retention_expires_at = std::move(expires_at);
    record.pinned = pinned;
    // The recorded size, not what the folder holds. The freed amount in the notification is added
    // up from these numbers, although each folder contains only a two-byte file.
    record.size_bytes = size;
    auto inserted = checkpoints().insert_capsule(record);
    ASSERT_OK(inserted);
    folder(repository, id);
  }

  // Called alone, without a capsule row, this makes an orphan folder.
  void folder(const std::string& repository, const std::string& name) {
    fs::create_directories(checkpoints().capsule_dir(repository, name));
    ::vnt::testing::write_file(checkpoints().capsule_dir(repository, name) / "manifest.json", "{}");
  }

  // An operation of the repository that names `checkpoint` as its safety checkpoint.
  void operation(const std::string& id, const std::string& checkpoint, OperationStatus status) {
    OperationRecord record;
    record.id = id;
    record.repository_id = "repo-a";
    record.intent = "i";
    record.started_at = "2024-05-01T10:00:00Z";
    record.status = status;
    record.checkpoint_id = checkpoint;
    auto journaled = journal::record_operation(core_->store(), record, std::nullopt);
    ASSERT_OK(journaled);
  }

  // A timeline entry that offers a restore from `capsule`.
  void linked_event(const std::string& id, const std::string& repository, const std::string& capsule) {
    flight::FlightEvent event;
    event.id = id;
    event.repository_id = repository;
    event.timestamp = "2024-01-01T00:00:00Z";
    event.title = "Checkpoint created: " + capsule;
    event.checkpoint_id = capsule;
    // Gives the event something to restore, so a test can see that the unlinking clears this list
    // as well as checkpoint_id.
    event.restorable_domains = {flight::RestorableDomain::Complete};
    auto stored = core_->flight_recorder().insert_event(event);
    ASSERT_OK(stored);
  }

  const checkpoint::CheckpointStore& checkpoints() const {
    return core_->orchestrator().checkpoint_store();
  }
  // Sorted by id, so the expected lists must be written in that order and not in the order of
  // insertion.
  std::vector<std::string> capsule_ids(const std::string& repository) {
    return rows("SELECT id FROM capsules WHERE repository_id = '" + repository + "' ORDER BY id");
  }
  bool has_folder(const std::string& repository, const std::string& name) const {
    return fs::exists(checkpoints().capsule_dir(repository, name));
  }
  // Copies the notifications out of the recorded events and passes over the other kinds. The
  // result is a snapshot, and a later sweep does not change it.
  std::vector<Notification> notifications() const {
    std::vector<Notification> out;
    for (const CoreEvent& event : sink_->events())
      if (const auto* n = std::get_if<Notification>(&event)) out.push_back(*n);
    return out;
  }
  // Takes only lines logged under "app_core", so what other components write cannot upset the
  // exact counts.
  std::vector<std::string> logged(log::Level level) const {
    std::vector<std::string> out;
    for (const log::Event& event : logs_.events("app_core"))
      if (event.level == level) out.push_back(event.text);
    return out;
  }

  // As a member of the fixture it is built before SetUp runs, so it is already in place when the
  // core starts.
  log::CapturingSink logs_;
};

TEST_F(CapsuleSweepTest, OnlyUnpinnedExpiredCapsulesNoUnfinishedOperationNeedsGo) {
  catalogue("repo-a", "Alpha", "2024-07-01T00:00:00Z");
  // Ninety days before the clock, at the same time of day.
  ASSERT_EQ(checkpoint::add_days_to_utc_text("2024-05-03T12:00:00Z", 90), kNow);
  capsule("repo-a", "cap-pinned", "2024-01-01T00:00:00Z", "2024-02-01T00:00:00Z", true);
  // Expiring exactly at the clock's instant counts as expired and the capsule goes. The next one,
  // a single second later, stays.
  capsule("repo-a", "cap-exact", "2024-05-01T00:00:00Z", std::string(kNow));
  capsule("repo-a", "cap-next-second", "2024-05-01T00:00:00Z", "2024-08-01T12:00:01Z");
  // Created on 4 May at noon, plus ninety days gives 2 August at noon, a day after the clock, so
  // it stays. The capsule from 3 May reaches the clock exactly and goes.
  capsule("repo-a", "cap-89-days", "2024-05-04T12:00:00Z", std::nullopt);
  capsule("repo-a", "cap-90-days", "2024-05-03T12:00:00Z", std::nullopt);
  capsule("repo-a", "chk-in-flight", "2024-01-01T00:00:00Z", "2024-02-01T00:00:00Z");
  capsule("repo-a", "chk-finished", "2024-01-01T00:00:00Z", "2024-02-01T00:00:00Z");
  // Both checkpoints expired long ago and differ only in their operation. The executing one
  // protects its checkpoint, the succeeded one no longer does.
  operation("op-live", "chk-in-flight", OperationStatus::Executing);
  operation("op-done", "chk-finished", OperationStatus::Succeeded);

  core_->recovery().capsule_retention_sweep();

  EXPECT_THAT(capsule_ids("repo-a"),
              ElementsAre("cap-89-days", "cap-next-second", "cap-pinned", "chk-in-flight"));
  for (const std::string gone : {"cap-exact", "cap-90-days", "chk-finished"})
    EXPECT_FALSE(has_folder("repo-a", gone)) << gone;
  EXPECT_TRUE(has_folder("repo-a", "chk-in-flight"));
  // A capsule kept for an operation is no problem worth a line.
  EXPECT_THAT(logged(log::Level::warn), IsEmpty());

  const auto sent = notifications();
  ASSERT_EQ(sent.size(), 1u);
  // Three capsules of the default 1024 bytes went, 3072 bytes in all, which is written as 3.0 KB.
  EXPECT_EQ(sent[0].kind, NotificationKind::RecoveryRetentionExpiring);
  EXPECT_EQ(sent[0].title, "Expired recovery capsules removed");
  EXPECT_EQ(sent[0].body,
            "3 expired capsule(s) removed for Alpha, freeing 3.0 KB. Pinned capsules and "
            "capsules referenced by an unfinished operation are never removed.");
  EXPECT_EQ(sent[0].created_at, kNow);
  EXPECT_TRUE(sent[0].id.starts_with("ntf-"));
  EXPECT_FALSE(sent[0].read);
  // The notification stands for the whole sweep, so it carries no repository id even when just one
  // repository lost capsules.
  EXPECT_FALSE(sent[0].repository_id);
  EXPECT_FALSE(sent[0].action);

  // Unpinned, the old capsule goes at the next start.
  auto unpinned = checkpoints().set_pinned("repo-a", "cap-pinned", false);
  ASSERT_OK(unpinned);
  // The expiry in February had already passed, so the pin was the only thing that kept this
  // capsule. The executing operation still holds its own.
  core_->recovery().capsule_retention_sweep();
  EXPECT_THAT(capsule_ids("repo-a"), ElementsAre("cap-89-days", "cap-next-second", "chk-in-flight"));
}

TEST_F(CapsuleSweepTest, RemovalsOfSeveralRepositoriesMakeOneNotificationNamingTheLaterOne) {
  catalogue("repo-a", "Alpha", "2024-07-02T00:00:00Z");
  catalogue("repo-b", "Beta", "2024-07-01T00:00:00Z");
  catalogue("repo-c", "Gamma", "2024-06-01T00:00:00Z");
  // The sweep visits Alpha, Beta, then Gamma. Beta is the last one to lose a capsule and is
  // therefore the name in the text. Gamma comes later but has only a pinned capsule.
  capsule("repo-a", "cap-a", "2024-01-01T00:00:00Z", "2024-02-01T00:00:00Z", false, 1536);
  capsule("repo-b", "cap-b1", "2024-01-01T00:00:00Z", "2024-02-01T00:00:00Z", false,
          150ull * 1024 * 1024);
  // A capsule of size 0 adds nothing to the freed amount but still counts as removed.
  capsule("repo-b", "cap-b2", "2024-01-01T00:00:00Z", "2024-02-01T00:00:00Z", false, 0);
  capsule("repo-c", "cap-c", "2024-01-01T00:00:00Z", std::nullopt, true);
  // The events that pointed at a removed capsule no longer offer a restore from it.
  linked_event("fe-linked", "repo-b", "cap-b1");

  core_->recovery().capsule_retention_sweep();

  const auto sent = notifications();
  ASSERT_EQ(sent.size(), 1u);
  // The sum covers both repositories: 1536 bytes and 150 MB come to barely more than 150 MB, and
  // the small part vanishes in the rounding.
  EXPECT_EQ(sent[0].body,
            "3 expired capsule(s) removed for Beta, freeing 150 MB. Pinned capsules and "
            "capsules referenced by an unfinished operation are never removed.");
  EXPECT_THAT(rows("SELECT ifnull(checkpoint_id, 'NULL') || '|' || restorable_domains_json "
                   "FROM flight_events WHERE id = 'fe-linked'"),
              ElementsAre("NULL|[]"));
  EXPECT_THAT(capsule_ids("repo-c"), ElementsAre("cap-c"));
}

TEST_F(CapsuleSweepTest, FoldersWithoutARowAreReclaimedButNeverAnnounced) {
  catalogue("repo-a", "Alpha", "2024-07-01T00:00:00Z");
  capsule("repo-a", "cap-kept", "2024-07-01T00:00:00Z", "2024-10-01T00:00:00Z");
  // Folders named with "cap-" or "chk-" and lacking a row are reclaimed. The other two names have
  // no row either but do not look like capsules, so they must survive.
  folder("repo-a", "cap-orphan");
  folder("repo-a", "chk-orphan");
  folder("repo-a", "tmp-work");
  folder("repo-a", ".exports");

  core_->recovery().capsule_retention_sweep();

  EXPECT_FALSE(has_folder("repo-a", "cap-orphan"));
  EXPECT_FALSE(has_folder("repo-a", "chk-orphan"));
  for (const std::string kept : {"cap-kept", "tmp-work", ".exports"})
    EXPECT_TRUE(has_folder("repo-a", kept)) << kept;
  // One line per repository with the count, at info level. The user hears nothing, because no
  // listed capsule was lost.
  EXPECT_THAT(logged(log::Level::info),
              ElementsAre("reclaimed capsule directories left without a row repo=repo-a count=2"));
  EXPECT_THAT(notifications(), IsEmpty());
}

TEST_F(CapsuleSweepTest, AFailingRepositoryIsLoggedAndTheNextIsStillSwept) {
  // With ".." as its id, both the retention and the pruning step of this repository fail, and each
  // logs its own warning. It was opened last, so it is swept first and could block Beta.
  catalogue("..", "Dots", "2024-07-02T00:00:00Z");
  catalogue("repo-b", "Beta", "2024-07-01T00:00:00Z");
  capsule("repo-b", "cap-b", "2024-01-01T00:00:00Z", "2024-02-01T00:00:00Z");
  capsule("repo-b", "cap-b-too", "2024-01-01T00:00:00Z", "2024-02-01T00:00:00Z");
  linked_event("fe-1", "repo-b", "cap-b");
  // Makes the unlinking of events fail. The trigger fires only for a row that is really updated,
  // so "cap-b-too", which no event names, causes no warning.
  exec("CREATE TRIGGER refuse_unlink BEFORE UPDATE ON flight_events\n"
       "BEGIN SELECT RAISE(ABORT, 'refused'); END");

  core_->recovery().capsule_retention_sweep();

  // The capsules are gone even though an event could not be unlinked, and both are counted in the
  // notification.
  EXPECT_THAT(capsule_ids("repo-b"), IsEmpty());
  const auto warnings = logged(log::Level::warn);
  // Stops the test on a wrong count, since the lines below index the list.
  ASSERT_EQ(warnings.size(), 3u) << ::testing::PrintToString(warnings);
  EXPECT_THAT(warnings[0], ::testing::StartsWith("capsule retention failed: VNT-OPERATION-0002: "));
  EXPECT_THAT(warnings[0], ::testing::EndsWith(" repo=.."));
  EXPECT_THAT(warnings[1], ::testing::StartsWith("capsule pruning failed: VNT-OPERATION-0002: "));
  EXPECT_THAT(warnings[1], ::testing::EndsWith(" repo=.."));
  EXPECT_THAT(warnings[2], ::testing::StartsWith("cannot unlink flight events: VNT-STORE-0001: "));
  EXPECT_THAT(warnings[2], ::testing::EndsWith(" capsule=cap-b"));
  const auto sent = notifications();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_THAT(sent[0].body, ::testing::StartsWith("2 expired capsule(s) removed for Beta, "));
}

TEST_F(CapsuleSweepTest, AnUnreadableCatalogueSkipsTheSweep) {
  catalogue("repo-a", "Alpha", "2024-07-01T00:00:00Z");
  capsule("repo-a", "cap-a", "2024-01-01T00:00:00Z", "2024-02-01T00:00:00Z");
  folder("repo-a", "cap-orphan");
  // Spoils the stored entries after the capsule and the orphan folder are in place. With no
  // readable catalogue neither expiry nor reclaiming may run, so both must still be there
  // afterwards.
  exec("UPDATE repositories SET json = 'not json'");

  core_->recovery().capsule_retention_sweep();

  EXPECT_THAT(capsule_ids("repo-a"), ElementsAre("cap-a"));
  EXPECT_TRUE(has_folder("repo-a", "cap-orphan"));
  const auto warnings = logged(log::Level::warn);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_THAT(warnings[0],
              ::testing::StartsWith("capsule retention skipped, catalogue unreadable: VNT-STORE-0001: "));
  EXPECT_THAT(notifications(), IsEmpty());
}

TEST(CapsuleSizeTextTest, SizesAreWrittenIn1024BasedUnits) {
  struct Case {
    std::uint64_t bytes;
    std::string_view text;
  };
  // The factors are 64-bit, so 2048 * TiB, which is 2 to the power of 51, does not overflow.
  constexpr std::uint64_t KiB = 1024, MiB = KiB * KiB, GiB = MiB * KiB, TiB = GiB * KiB;
  // Unit and decimals are chosen before rounding. 99 KiB + 1000 bytes is 99.98, below 100, so it
  // keeps its decimal and becomes "100.0 KB", while exactly 100 KiB is "100 KB". Likewise 1048575
  // bytes stays in KB as "1024 KB". The half in 100.5 goes up to 101, where rounding to even would
  // give 100. TB is the last unit, hence "2048 TB".
  for (const Case c : {Case{0, "0 B"}, Case{1023, "1023 B"}, Case{1024, "1.0 KB"},
                       Case{1536, "1.5 KB"}, Case{99 * KiB + 900, "99.9 KB"}, Case{99 * KiB + 1000, "100.0 KB"},
                       Case{100 * KiB, "100 KB"}, Case{100 * KiB + 512, "101 KB"},
                       Case{1048575, "1024 KB"}, Case{MiB, "1.0 MB"}, Case{150 * MiB, "150 MB"},
                       Case{5 * GiB / 2, "2.5 GB"}, Case{3 * TiB, "3.0 TB"},
                       Case{2048 * TiB, "2048 TB"}}) {
    EXPECT_EQ(capsule_size_text(c.bytes), c.text) << c.bytes;
  }
}

}  // namespace
}  // namespace vnt::core
