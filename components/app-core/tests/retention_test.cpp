/*
 * Fills an application database by SQL, starts a core on it and then reads back which flight
 * events survived, which notification was sent and which warnings were logged. The trimming
 * happens during start, so settings, catalogue entries, histories and any sabotage must all be in
 * place before that call. One test covers the sum over several repositories, the other a
 * repository whose trim fails while the next one is still trimmed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app_core_fixture.h"
#include "vantorel/log/log.h"
#include "vantorel/repo-discovery/repo-discovery.h"

namespace vnt::core {
namespace {

using testing::AppCoreTest;

class RetentionTest : public AppCoreTest {
 protected:
  // Retention 20 keeps the histories small; the catalogue lists the newest opening first.
  void SetUp() override {
    // The table-driven test calls this again after deleting the database folder, so it has to work
    // on a database that does not exist yet.
    seed("INSERT INTO settings VALUES ('safety', 'flightRetentionEvents', '20', 'global')");
  }

  void catalogue(const std::string& id, const std::string& name, const std::string& opened_at) {
    {
      // The inner block closes this store before seed works on the same database.
      auto opened = store::open_app_db(db_path());
      ASSERT_OK(opened);
      discovery::open::OpenedRepository entry;
      entry.repository.id = id;
      entry.repository.display_name = name;
      entry.repository.path_alias = (dir_ / id).string();
      entry.repository.last_activity_at = opened_at;
      entry.canonical_hash = "hash-" + id;
      auto inserted = discovery::catalogue::insert_repository(*opened, entry);
      ASSERT_OK(inserted);
    }
    // The opening time is set separately because the inserted entry carries only an activity time,
    // and the opening time is what orders the repositories.
    seed("UPDATE repositories SET last_opened_at = '" + opened_at + "' WHERE id = '" + id + "'");
  }

  // `count` outside changes of `id`, one minute apart; "fe-{id}-001" is the oldest.
  void history(const std::string& id, int count, int pinned = 0) {
    // The recursive query counts i from 1 to count, and i becomes both the id suffix and the
    // minute: i = 4 gives "fe-repo-a-004" at 10:04. Keep count below 60, or the minutes stop being
    // valid times.
    seed("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
         std::to_string(count) +
         ")\n"
         "INSERT INTO flight_events (id, repository_id, timestamp, origin, initiator,\n"
         "  attribution_confidence, type, title, ref_movements_json, before_state_hash,\n"
         "  after_state_hash, restorable_domains_json, pinned)\n"
         "SELECT printf('fe-%s-%03d', '" + id + "', i), '" + id +
         "', printf('2024-05-01T10:%02d:00Z', i), 'unknown', 'external', 'inferred',\n"
         "  'index-change', 'Staging area changed', '[]', '', '', '[]', " +
         std::to_string(pinned) + " FROM n");
  }

  // Zero padding makes text order equal age order, so the result runs from oldest to newest and
  // compares directly with ids_from.
  std::vector<std::string> event_ids(const std::string& id) {
    return rows("SELECT id FROM flight_events WHERE repository_id = '" + id + "' ORDER BY id");
  }
  std::vector<Notification> notifications() const {
    std::vector<Notification> out;
    for (const CoreEvent& event : sink_->events()) {
      if (const auto* n = std::get_if<Notification>(&event)) out.push_back(*n);
    }
    return out;
  }
  std::vector<std::string> warnings() const {
    std::vector<std::string> out;
    for (const log::Event& e : logs_.events("app_core")) {
      if (e.level == log::Level::warn) out.push_back(e.text);
    }
    return out;
  }

  log::CapturingSink logs_;
};

// Both ends are included, and the format must match the ids that history builds. The buffer holds
// 31 characters, and snprintf would cut a longer id short.
std::vector<std::string> ids_from(const std::string& id, int first, int last) {
  std::vector<std::string> out;
  for (int i = first; i <= last; ++i) {
    char text[32];
    std::snprintf(text, sizeof text, "fe-%s-%03d", id.c_str(), i);
    out.emplace_back(text);
  }
  return out;
}

TEST_F(RetentionTest, OneNotificationSumsTheRepositoriesAndNamesTheLastThatLostEvents) {
  // The opening times fix the order of the pass as Ay, Bee, Cee, on which the name in the
  // notification depends.
  catalogue("repo-a", "Ay", "2024-05-03T10:00:00Z");
  catalogue("repo-b", "Bee", "2024-05-02T10:00:00Z");
  catalogue("repo-c", "Cee", "2024-05-01T10:00:00Z");
  // Against a limit of 20, repo-a is 3 over, repo-b is 1 over and repo-c is 2 over, but all events
  // of repo-c are pinned.
  history("repo-a", 23);
  history("repo-b", 21);
  history("repo-c", 22, /*pinned=*/1);
  // The oldest event of repo-a belongs to a pinned checkpoint, the next to an unpinned one.
  seed(R"sql(INSERT INTO capsules (id, repository_id, type, label, created_at, created_by,
               size_bytes, checksum, domains_json, pinned, integrity) VALUES
        ('chk-p', 'repo-a', 'light-checkpoint', 'p', '2024-05-01T09:00:00Z', 'user', 0, '', '[]', 1, 'verified'),
        ('chk-u', 'repo-a', 'light-checkpoint', 'u', '2024-05-01T09:00:00Z', 'user', 0, '', '[]', 0, 'verified');
      UPDATE flight_events SET checkpoint_id = 'chk-p' WHERE id = 'fe-repo-a-001';
      UPDATE flight_events SET checkpoint_id = 'chk-u' WHERE id = 'fe-repo-a-002')sql");

  start();

  // Of the three oldest, 001 is held by the pinned checkpoint, while 002 and 003 go. Being linked
  // to an unpinned checkpoint does not save 002, so 21 events remain.
  std::vector<std::string> kept_a = ids_from("repo-a", 4, 23);
  kept_a.insert(kept_a.begin(), "fe-repo-a-001");
  EXPECT_EQ(event_ids("repo-a"), kept_a);
  EXPECT_EQ(event_ids("repo-b"), ids_from("repo-b", 2, 21));
  EXPECT_EQ(event_ids("repo-c").size(), 22u);

  auto sent = notifications();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].id.rfind("ntf-", 0), 0u) << sent[0].id;
  EXPECT_EQ(sent[0].kind, NotificationKind::RecoveryRetentionExpiring);
  EXPECT_EQ(sent[0].title, "Flight history trimmed by retention");
  // The sum is 2 from Ay plus 1 from Bee. Cee comes last but loses nothing, so the name stays Bee.
  EXPECT_EQ(sent[0].body,
            "3 older flight event(s) expired for Bee. Pinned checkpoints and events linked to "
            "unfinished operations are never removed.");
  EXPECT_FALSE(sent[0].read);
  EXPECT_FALSE(sent[0].repository_id);
  EXPECT_TRUE(warnings().empty());

  // Within retention now: the next start trims nothing and says nothing.
  sink_ = std::make_shared<testing::RecordingSink>();
  // The fresh sink keeps the first start's notification out of this count.
  start();
  EXPECT_TRUE(notifications().empty());
}

TEST_F(RetentionTest, ARepositoryThatCannotBeTrimmedIsLoggedAndThePassGoesOn) {
  struct Case {
    std::string name;
    std::string sabotage;
    std::string warning;
  } cases[] = {
      {"the trim fails",
       "CREATE TRIGGER refuse BEFORE DELETE ON flight_events WHEN OLD.repository_id = 'repo-a'\n"
       "  BEGIN SELECT RAISE(ABORT, 'disk says no'); END",
       "flight history trim failed: VNT-STORE-0001: cannot sweep flight event: disk says no "
       "repo=repo-a"},
      // Without its pins a trim could take the events a pinned checkpoint needs.
      {"the pins cannot be read",
       "INSERT INTO capsules (id, repository_id, type, label, created_at, created_by,\n"
       "  size_bytes, checksum, domains_json, pinned, integrity)\n"
       "  VALUES (x'00', 'repo-a', 'light-checkpoint', 'p', '', 'user', 0, '', '[]', 1, 'verified')",
       "flight history trim skipped: VNT-STORE-0001: cannot read capsule row: "},
  };
  // Each case rebuilds the database from nothing; otherwise the second would collide with the ids
  // and the sabotage of the first.
  for (const Case& c : cases) {
    std::filesystem::remove_all(db_path().parent_path());
    SetUp();
    catalogue("repo-a", "Ay", "2024-05-03T10:00:00Z");
    catalogue("repo-b", "Bee", "2024-05-02T10:00:00Z");
    history("repo-a", 23);
    history("repo-b", 21);
    // Either sabotage touches repo-a alone: a trigger that aborts its deletes, or a capsule whose
    // id is a blob instead of text.
    seed(c.sabotage);
    logs_.clear();
    sink_ = std::make_shared<testing::RecordingSink>();

    start();

    // All 23 events must still be there, so a refused trim leaves no partial deletion behind.
    EXPECT_EQ(event_ids("repo-a").size(), 23u) << c.name;
    EXPECT_EQ(event_ids("repo-b"), ids_from("repo-b", 2, 21)) << c.name;
    auto logged = warnings();
    ASSERT_EQ(logged.size(), 1u) << c.name;
    // Only the start is compared, because the second case's expected text stops before the detail
    // of the read error. The repository is therefore looked for separately.
    EXPECT_EQ(logged[0].rfind(c.warning, 0), 0u) << c.name << ": " << logged[0];
    EXPECT_NE(logged[0].find("repo=repo-a"), std::string::npos) << c.name;
    auto sent = notifications();
    ASSERT_EQ(sent.size(), 1u) << c.name;
    // The failed repository adds nothing to the sum, which is repo-b's single event.
    EXPECT_EQ(sent[0].body.rfind("1 older flight event(s) expired for Bee.", 0), 0u) << c.name;
    // The core has to let go of the database before the next pass deletes its folder.
    core_.reset();
  }
}

}  // namespace
}  // namespace vnt::core
