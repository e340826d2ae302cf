/*
 * Runs the catalogue functions against a database opened afresh for each test. Entries are built
 * in memory, so no folder or Git program is involved. Many checks read the table with plain SQL
 * beside the catalogue's own readers, which shows what was really stored even where a reader fails
 * or leaves a column out. Raw SQL also plants states the tests need, such as fixed times, a
 * corrupt row or a trigger that refuses a deletion.
 */
#include <thread>

#include <gtest/gtest.h>

#include "discovery_test_support.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/repo-discovery/repo-discovery.h"

namespace vnt::discovery {
namespace {

using testing::exec;
using testing::rows;

// Both the path and the hash derive from the id, so different ids never collide by accident and
// calling this twice with one id gives equal records. The fixed activity time lies in the past,
// which makes a later refresh of it visible.
open::OpenedRepository entry(const std::string& id,
                             std::optional<std::string> parent_id = std::nullopt,
                             std::optional<std::string> submodule_path = std::nullopt) {
  open::OpenedRepository opened;
  Repository& repo = opened.repository;
  repo.id = id;
  repo.display_name = id;
  repo.path_alias = "/src/" + id;
  repo.workspace_id = "default";
  repo.monitoring_enabled = true;
  repo.last_activity_at = "2024-01-01T00:00:00Z";
  repo.parent_repository_id = std::move(parent_id);
  repo.parent_submodule_path = std::move(submodule_path);
  opened.canonical_hash = crypto::sha256_hex(id).substr(0, 16);
  return opened;
}

// A failed listing is recorded as a test failure and yields an empty list, so the caller's
// comparison still runs.
std::vector<std::string> listed_ids(const store::AppStore& store) {
  auto listed = catalogue::list_repositories(store);
  EXPECT_OK(listed);
  std::vector<std::string> ids;
  if (listed)
    for (const Repository& repo : *listed) ids.push_back(repo.id);
  return ids;
}

// The insert helper is for tests that merely need a row in place; the test about refused
// insertions calls catalogue::insert_repository itself to look at the error.
class CatalogueTest : public testing::CatalogueTest {
 protected:
  void insert(const open::OpenedRepository& opened) {
    auto stored = catalogue::insert_repository(store_, opened);
    ASSERT_OK(stored);
  }
};

// Reads only the id column, so it works even when a row's JSON cannot be parsed. The order is by
// byte, which puts "A" before "a".
std::vector<std::string> stored_ids(const store::AppStore& store) {
  return rows(store, "SELECT id FROM repositories ORDER BY id");
}

// An unknown id is an ordinary answer for lookups, mark_opened and deletions (nothing found,
// nothing removed), but an error for the three updates, which have no entry to change.
TEST_F(CatalogueTest, EmptyCatalogue) {
  EXPECT_TRUE(listed_ids(store_).empty());
  auto got = catalogue::get_repository(store_, "nope");
  auto found = catalogue::find_by_canonical_hash(store_, "0123456789abcdef");
  auto marked = catalogue::mark_opened(store_, "nope");
  auto deleted = catalogue::delete_repository(store_, "nope");
  auto removed = catalogue::remove_with_submodules(store_, "nope", std::nullopt);
  ASSERT_OK(got);
  ASSERT_OK(found);
  ASSERT_OK(marked);
  ASSERT_OK(deleted);
  ASSERT_OK(removed);
  EXPECT_FALSE(*got || *found || *marked || *deleted);
  EXPECT_EQ(*removed, 0u);

  const std::string not_catalogued =
      "VNT-REPO-DISCOVERY-0001: No catalogue entry exists for repository id \"nope\".";
  auto monitoring = catalogue::set_monitoring_enabled(store_, "nope", false);
  auto remotes = catalogue::update_remotes(store_, "nope", {});
  auto updated = catalogue::update_repository(store_, entry("nope").repository);
  ASSERT_FALSE(monitoring);
  ASSERT_FALSE(remotes);
  ASSERT_FALSE(updated);
  EXPECT_EQ(testing::error_text(monitoring.error()), not_catalogued);
  EXPECT_EQ(testing::error_text(remotes.error()), not_catalogued);
  EXPECT_EQ(testing::error_text(updated.error()), not_catalogued);
  // update_repository was given a complete record and still must not have inserted it.
  EXPECT_TRUE(stored_ids(store_).empty());
}

TEST_F(CatalogueTest, ListsMostRecentlyOpenedFirst) {
  for (const char* id : {"a", "b", "c"}) insert(entry(id));
  // Gives a the 2nd, b the 3rd and c the 1st of January, so the newest-first order is b, a, c and
  // matches neither the ids nor the order of insertion.
  exec(store_,
       "UPDATE repositories SET last_opened_at = '2024-01-0' || "
       "CASE id WHEN 'a' THEN '2' WHEN 'b' THEN '3' ELSE '1' END || 'T00:00:00Z'");
  EXPECT_EQ(listed_ids(store_), (std::vector<std::string>{"b", "a", "c"}));

  // The current time is later than the planted dates, so c moves from last place to first.
  auto marked = catalogue::mark_opened(store_, "c");
  ASSERT_OK(marked);
  ASSERT_TRUE(*marked);
  EXPECT_EQ(listed_ids(store_), (std::vector<std::string>{"c", "b", "a"}));
  const std::string stamp =
      rows(store_, "SELECT last_opened_at FROM repositories WHERE id = 'c'")[0];
  // One time stamp serves the column and both fields of the record; the column alone would not
  // show a difference between them.
  EXPECT_EQ((*marked)->opened_at, stamp);
  EXPECT_EQ((*marked)->last_activity_at, stamp);
  auto reread = catalogue::get_repository(store_, "c");
  ASSERT_OK(reread);
  EXPECT_EQ(*reread, *marked);
}

TEST_F(CatalogueTest, SecondInsertionsLeaveTheStoredRowAlone) {
  auto first = catalogue::insert_repository(store_, entry("a"));
  ASSERT_OK(first);
  const auto before =
      rows(store_, "SELECT id, canonical_hash, json, last_opened_at FROM repositories");

  // Pairs the id of one entry with the hash of another, so that a clash of hashes and a clash of
  // ids can be provoked separately. Nothing is stored under "other", so its hash is free.
  const auto with_hash_of = [](const char* id, const char* hash_of) {
    open::OpenedRepository opened = entry(id);
    opened.canonical_hash = entry(hash_of).canonical_hash;
    return opened;
  };
  struct Case {
    const char* name;
    open::OpenedRepository opened;
    const char* expected;
  } cases[] = {
      {"the same folder under a new id", with_hash_of("a-again", "a"),
       "VNT-REPO-DISCOVERY-0002: \"a\" at /src/a is already catalogued as \"a\"."},
      // The id is taken but no entry holds the hash.
      {"a new folder under a taken id", with_hash_of("a", "other"),
       "VNT-STORE-0001: duplicate reported but existing row missing"},
  };
  // In the first case the message names the entry already stored, "a", and not the new id
  // "a-again".
  for (const Case& c : cases) {
    auto inserted = catalogue::insert_repository(store_, c.opened);
    ASSERT_FALSE(inserted) << c.name;
    EXPECT_EQ(testing::error_text(inserted.error()), c.expected) << c.name;
  }
  // The comparison includes last_opened_at, so a refused insertion may not even count as opening
  // the folder.
  EXPECT_EQ(rows(store_, "SELECT id, canonical_hash, json, last_opened_at FROM repositories"),
            before);
}

TEST_F(CatalogueTest, UpdatesRewriteOnlyWhatTheyName) {
  insert(entry("a"));
  // A value that no update would write by itself; finding it again at the end shows that none of
  // the updates touched the column.
  exec(store_, "UPDATE repositories SET last_opened_at = '2024-02-02T00:00:00Z'");

  auto switched = catalogue::set_monitoring_enabled(store_, "a", false);
  ASSERT_OK(switched);
  auto after_switch = catalogue::get_repository(store_, "a");
  ASSERT_OK(after_switch);
  Repository expected = entry("a").repository;
  expected.monitoring_enabled = false;
  // Comparing whole records also proves that switching the monitoring leaves last_activity_at as
  // it was.
  EXPECT_EQ(**after_switch, expected);

  RemoteInfo origin;
  origin.name = "origin";
  origin.url_redacted = "https://example.com/a.git";
  // The same remote is passed twice on purpose: the list is stored as given, without merging
  // duplicates.
  auto with_remotes = catalogue::update_remotes(store_, "a", {origin, origin});
  ASSERT_OK(with_remotes);
  EXPECT_EQ(with_remotes->remotes, (std::vector<RemoteInfo>{origin, origin}));
  // Unlike the monitoring switch, a remote update refreshes the activity time. It must also keep
  // the switch set just before, since it rewrites the same JSON.
  EXPECT_NE(with_remotes->last_activity_at, expected.last_activity_at);
  EXPECT_FALSE(with_remotes->monitoring_enabled);
  // An empty list clears the remotes; it does not mean "no change".
  with_remotes = catalogue::update_remotes(store_, "a", {});
  ASSERT_OK(with_remotes);
  EXPECT_TRUE(with_remotes->remotes.empty());

  Repository renamed = *with_remotes;
  renamed.display_name = "renamed";
  renamed.pinned = true;
  auto rewritten = catalogue::update_repository(store_, renamed);
  ASSERT_OK(rewritten);
  // The stored JSON must equal the given record exactly, so update_repository adds no activity
  // time of its own. The hash and the opening time live in columns outside that JSON and stay.
  EXPECT_EQ(rows(store_, "SELECT canonical_hash, last_opened_at, json FROM repositories"),
            std::vector<std::string>{entry("a").canonical_hash + "|2024-02-02T00:00:00Z|" +
                                     renamed.to_catalogue_json()});

  auto deleted = catalogue::delete_repository(store_, "a");
  ASSERT_OK(deleted);
  EXPECT_TRUE(*deleted);
  EXPECT_TRUE(stored_ids(store_).empty());
}

TEST_F(CatalogueTest, CorruptRowFailsWholeReadsOnly) {
  insert(entry("good"));
  // This JSON is valid but holds nothing except the id. It is 12 characters long, and the missing
  // field is noticed at its closing brace, hence "column 12" in the expected text.
  exec(store_,
       "INSERT INTO repositories VALUES ('bad', 'ffffffffffffffff', '{\"id\":\"bad\"}', "
       "'2024-01-01T00:00:00Z')");
  const std::string corrupt =
      "corrupt catalogue row: missing field `displayName` at line 1 column 12";

  auto listed = catalogue::list_repositories(store_);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().code, "VNT-STORE-0001");
  EXPECT_EQ(listed.error().what_happened, corrupt);
  // The row named here is intact, yet the call fails, because finding submodules means reading the
  // other rows too. The check of stored_ids at the end confirms that nothing was deleted.
  auto removed = catalogue::remove_with_submodules(store_, "good", std::nullopt);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().what_happened, corrupt);
  auto marked = catalogue::mark_opened(store_, "bad");
  ASSERT_FALSE(marked);
  EXPECT_EQ(marked.error().what_happened, corrupt);

  // A read by id parses only its own row, so a corrupt neighbour does not matter.
  auto good = catalogue::get_repository(store_, "good");
  ASSERT_OK(good);
  EXPECT_TRUE(*good);
  EXPECT_EQ(stored_ids(store_), (std::vector<std::string>{"bad", "good"}));
}

TEST_F(CatalogueTest, SubmoduleCleanUpTakesThePathAndEverythingBelowIt) {
  for (const auto& opened : {
           entry("parent"),
           entry("a", "parent", "libs/a"),
           entry("a-b", "parent", "libs/a/b"),
           entry("ab", "parent", "libs/ab"),
           entry("A", "parent", "libs/A"),
           entry("inside-a", "a", "anything"),
           entry("inside-inside-a", "inside-a", "deeper"),
           entry("others", "other-parent", "libs/a"),
           entry("unrelated"),
       })
    insert(opened);

  // Four entries go: a (the path itself), a-b (libs/a/b lies below it), inside-a (child of a) and
  // inside-inside-a (child of that). The entry ab shares only leading letters, A differs in case
  // and others belongs to another parent, so these stay.
  auto removed = catalogue::remove_with_submodules(store_, "parent", "libs/a");
  ASSERT_OK(removed);
  EXPECT_EQ(*removed, 4u);
  EXPECT_EQ(stored_ids(store_),
            (std::vector<std::string>{"A", "ab", "others", "parent", "unrelated"}));

  // Without a path all remaining submodules of the parent go, here A and ab, while the parent's
  // own entry stays.
  removed = catalogue::remove_with_submodules(store_, "parent", std::nullopt);
  ASSERT_OK(removed);
  EXPECT_EQ(*removed, 2u);
  EXPECT_EQ(stored_ids(store_), (std::vector<std::string>{"others", "parent", "unrelated"}));
}

TEST_F(CatalogueTest, SubmoduleCleanUpIsAllOrNothing) {
  for (const auto& opened : {entry("parent"), entry("a", "parent", "a"), entry("b", "parent", "b")})
    insert(opened);
  // Whichever is deleted first, the other's deletion fails.
  exec(store_,
       "CREATE TRIGGER refuse_second BEFORE DELETE ON repositories "
       "WHEN (SELECT count(*) FROM repositories) < 3 "
       "BEGIN SELECT RAISE(ABORT, 'refused on purpose'); END");

  auto removed = catalogue::remove_with_submodules(store_, "parent", std::nullopt);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().what_happened,
            "cannot clear submodule from catalogue: refused on purpose");
  EXPECT_EQ(stored_ids(store_), (std::vector<std::string>{"a", "b", "parent"}));
}

// Each update reads and writes the entry under one hold of the lock: a remote refresh
// running alongside a monitoring switch never puts back the old switch.
TEST_F(CatalogueTest, ConcurrentUpdatesOfOneEntryKeepEachOther) {
  insert(entry("a"));
  RemoteInfo origin;
  origin.name = "origin";
  origin.url_redacted = "https://example.com/a.git";
  for (int round = 0; round < 20; ++round) {
    // Rounds alternate between false and true, beginning with false while the entry starts as
    // true. Each round therefore changes the switch, and a refresh writing back an old copy would
    // leave the wrong value.
    const bool wanted = round % 2 == 1;
    std::thread refresher([&] {
      for (int i = 0; i < 20; ++i) {
        auto updated = catalogue::update_remotes(store_, "a", {origin});
        EXPECT_OK(updated);
      }
    });
    std::thread switcher([&] {
      // Delays of 0 to 400 microseconds, repeating every five rounds, let the switch fall at
      // different points among the twenty refreshes.
      std::this_thread::sleep_for(std::chrono::microseconds(100 * (round % 5)));
      auto switched = catalogue::set_monitoring_enabled(store_, "a", wanted);
      EXPECT_OK(switched);
    });
    // Both threads must have ended before the read, so the result no longer depends on which came
    // last: refreshes must preserve the switch in either order.
    refresher.join();
    switcher.join();
    auto stored = catalogue::get_repository(store_, "a");
    ASSERT_OK(stored);
    ASSERT_EQ((*stored)->monitoring_enabled, wanted) << "round " << round;
  }
}


// The workspace document moves the catalogue's rows whole: an entry of the same id is
// updated where it stands, and a row may never take over another entry's folder.
TEST_F(CatalogueTest, ImportedRowsUpdateTheirOwnEntryInPlaceAndNeverAnotherOne) {
  insert(entry("a"));
  insert(entry("b"));
  // The rowids are noted now because they reveal later whether a row was updated or deleted and
  // inserted again.
  const std::vector<std::string> rowids =
      rows(store_, "SELECT id, rowid FROM repositories ORDER BY id");
  // Declared outside the block so that the rows outlive the guard, whose lock is given up at the
  // closing brace before the helpers below read the store.
  std::vector<store::DbRow> exported;
  {
    auto guard = store::lock_app_db(store_);
    ASSERT_OK(guard);
    auto read = catalogue::export_catalogue_rows(guard->connection());
    ASSERT_OK(read);
    exported = *read;
  }
  ASSERT_EQ(exported.size(), 2u);
  // The changes below address columns by position, 0 for the id and 3 for last_opened_at, so the
  // order is pinned first.
  std::vector<std::string> columns;
  for (const auto& [name, value] : exported[0].columns) columns.push_back(name);
  EXPECT_EQ(columns, (std::vector<std::string>{"id", "canonical_hash", "json", "last_opened_at"}));

  std::vector<store::DbRow> imported = exported;
  // Row 1 is b, as the later check on its opening time expects.
  imported[1].columns[3].second = std::string("2030-01-01T00:00:00Z");
  store::DbRow intruder = exported[0];
  intruder.columns[0].second = std::string("c");  // a's folder under another id
  // Placeholder values, both overwritten under the lock; declaring them here lets the checks run
  // after it is released.
  Result<std::int64_t> written = std::int64_t{0}, refused = std::int64_t{0};
  {
    auto guard = store::lock_app_db(store_);
    ASSERT_OK(guard);
    written = catalogue::import_catalogue_rows(guard->connection(), imported);
    refused = catalogue::import_catalogue_rows(guard->connection(), std::vector{intruder});
  }
  ASSERT_OK(written);
  // Both rows count as written, although a was imported unchanged.
  EXPECT_EQ(*written, 2);
  // SQLite gives a row that is deleted and inserted again a new rowid here, so equal rowids prove
  // an update in place.
  EXPECT_EQ(rows(store_, "SELECT id, rowid FROM repositories ORDER BY id"), rowids);
  EXPECT_EQ(rows(store_, "SELECT last_opened_at FROM repositories WHERE id = 'b'"),
            (std::vector<std::string>{"2030-01-01T00:00:00Z"}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(testing::error_text(refused.error()),
            "VNT-OPERATION-0002: cannot import repositories row: the folder of c is already "
            "catalogued as a");
}

}  // namespace
}  // namespace vnt::discovery
