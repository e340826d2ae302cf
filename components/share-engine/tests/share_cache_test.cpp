// The share cache on a real app.db with foreign keys on: the table it makes, the keys it
// takes, and replacements that either land whole or leave the context's rows as they were
// (failures injected with triggers that RAISE).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "vantorel/app-store/app-store.h"
#include "vantorel/share-engine/share-engine.h"
#include "vantorel/testing/sql_rows.h"
#include "vantorel/testing/testing.h"
#include "wire_fields.h"

namespace vnt::share {
namespace {

using namespace testing;
using ::vnt::testing::sql_rows;

// Flattens a result to one string, so a single EXPECT_EQ covers both outcomes and a mismatch
// prints the code and what happened. Success is always "ok", whatever value the result carries.
template <class T>
std::string result_of(const Result<T>& result) {
  if (result) return "ok";
  return result.error().code + ": " + result.error().what_happened;
}

// A share read from a full service answer, with `id` and, when given, a share without
// "rootPath" and without branches.
Share share(std::string_view id, bool bare = false) {
  // The id is put between quotes as it stands, so it must hold nothing that JSON would need
  // escaped.
  Fields fields = with(share_fields(), "id", "\"" + std::string(id) + "\"");
  if (bare) fields = with(without(fields, "rootPath"), "branches", "[]");
  auto record = read_text<Share>(object_of(fields));
  EXPECT_TRUE(record) << (record ? "" : record.error().message);
  return record ? *record : Share{};
}

class ShareCacheTest : public ::testing::Test {
 protected:
  // The order matters: the store has to be open before the cache can be built on it, and both
  // repositories must be listed before a test caches shares for them, since
  // share_cache.repository_id refers to repositories. A fatal failure here keeps the test body
  // from running.
  void SetUp() override {
    auto opened = store::open_app_db(db_path());
    ASSERT_TRUE(opened) << opened.error().what_happened;
    store_.emplace(std::move(*opened));
    for (const char* id : {"repo-1", "repo-2"}) catalogue(id);
    auto cache = ShareCache::open(*store_);
    ASSERT_TRUE(cache) << cache.error().what_happened;
    cache_.emplace(std::move(*cache));
  }

  std::filesystem::path db_path() const { return dir_.path() / "app.db"; }

  void catalogue(const std::string& id) {
    // The hash is derived from the id, as in 'hash-repo-1', so the two repositories differ in that
    // column as well.
    exec("INSERT INTO repositories (id, canonical_hash, json, last_opened_at) VALUES ('" + id +
         "', 'hash-" + id + "', '{}', '2026-01-01T00:00:00Z')");
  }
  // Holds the app.db guard only until it returns. A failed ASSERT in here leaves this helper, not
  // the test that called it.
  void exec(const std::string& sql) {
    auto guard = store::lock_app_db(*store_);
    ASSERT_TRUE(guard);
    auto done = guard->connection().execute_batch(sql);
    ASSERT_TRUE(done) << sql << ": " << done.error().message;
  }
  std::vector<std::string> rows(std::string_view sql) { return sql_rows(*store_, sql); }
  // "account|org|repository|share|fetched_at" of every row, in key order.
  std::vector<std::string> cached() {
    return rows(
        "SELECT account_id, org_id, repository_id, share_id, fetched_at FROM share_cache "
        "ORDER BY account_id, org_id, repository_id, share_id");
  }

  // Passes the time on as plain text, which is why tests can use short marks such as "t1" and find
  // them again in fetched_at.
  Result<void> replace(const ShareCacheKey& key, const std::vector<Share>& shares,
                       std::string_view at = "2026-01-02T00:00:00Z") {
    return cache_->replace_list(key, ShareList(shares, {}), at);
  }

  ::vnt::testing::TempDir dir_;
  // Members are destroyed in reverse order: the cache goes before the store it was opened on, and
  // the store before the directory that holds its file.
  std::optional<store::AppStore> store_;
  std::optional<ShareCache> cache_;
  const ShareCacheKey key_{"acct-1", "org-1", "repo-1"};
};

TEST_F(ShareCacheTest, OpenMakesTheTableOnceBesideTheNumberedMigrations) {
  // Filtering on tbl_name returns the table together with its indexes. The sqlite_autoindex entry
  // is the one SQLite creates by itself to back the primary key.
  EXPECT_EQ(rows("SELECT name FROM sqlite_master WHERE tbl_name = 'share_cache' ORDER BY name"),
            (std::vector<std::string>{"idx_share_cache_context", "share_cache",
                                      "sqlite_autoindex_share_cache_1"}));
  EXPECT_EQ(rows("SELECT name FROM pragma_table_info('share_cache') ORDER BY cid"),
            (std::vector<std::string>{"account_id", "org_id", "repository_id", "share_id",
                                      "payload_json", "fetched_at"}));
  EXPECT_EQ(rows("SELECT name FROM pragma_table_info('share_cache') WHERE pk > 0 ORDER BY pk"),
            (std::vector<std::string>{"account_id", "org_id", "repository_id", "share_id"}));
  EXPECT_EQ(rows("SELECT \"table\", \"from\", \"to\", on_delete FROM pragma_foreign_key_list('share_cache')"),
            (std::vector<std::string>{"repositories|repository_id|id|CASCADE"}));
  EXPECT_EQ(rows("SELECT name FROM pragma_index_info('idx_share_cache_context') ORDER BY seqno"),
            (std::vector<std::string>{"account_id", "org_id", "repository_id", "fetched_at"}));
  // Counted after SetUp has already opened the cache once; the comparison below shows that another
  // open records no migration.
  const auto migrations = rows("SELECT COUNT(*) FROM schema_migrations");

  // A second start finds the table and keeps its rows.
  ASSERT_TRUE(replace(key_, {share("s1")}));
  auto again = ShareCache::open(*store_);
  EXPECT_EQ(result_of(again), "ok");
  EXPECT_EQ(cached().size(), 1u);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM schema_migrations"), migrations);
}

TEST_F(ShareCacheTest, OpenReportsATableItCannotMake) {
  // SQLite keeps tables and views in one namespace, so a view of this name stands where the table
  // should go.
  exec("DROP TABLE share_cache; CREATE VIEW share_cache AS SELECT 1 AS x");
  auto refused = ShareCache::open(*store_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "VNT-STORE-0001");
  EXPECT_TRUE(refused.error().what_happened.starts_with("cannot prepare share cache: "))
      << refused.error().what_happened;
}

TEST(ShareCacheKeys, BlankPartsAreRefusedInOrderAndPartsKeptUntrimmed) {
  const auto refusal = [](std::string_view part) {
    return "VNT-OPERATION-0002: a cached share list is keyed by an explicit " + std::string(part) +
           "; an empty one would match rows belonging to another context";
  };
  struct Case {
    std::string account, org, repository, expected;
  };
  // The first blank part decides the message: with all three empty only the account is named, and
  // a blank organization is reported before an empty repository. Blank covers spaces, tabs,
  // newlines and non-ASCII white space, not just the empty string.
  const std::vector<Case> cases = {
      {"a", "o", "r", "ok"},
      {"", "", "", refusal("account")},
      {"\t\xE2\x80\x83", "o", "r", refusal("account")},
      {"a", "   ", "", refusal("organization")},
      {"a", "o", "\n", refusal("repository")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(result_of(share_cache_key(c.account, c.org, c.repository)), c.expected)
        << c.account << "|" << c.org << "|" << c.repository;
  EXPECT_EQ(*share_cache_key(" a ", "o ", " r"), (ShareCacheKey{" a ", "o ", " r"}));
}

TEST_F(ShareCacheTest, ReplacingRewritesOneContextAndNoOther) {
  // Each of these keys differs from key_ in exactly one part, so a delete that ignored any one of
  // the three columns would take a neighbour's row with it.
  const ShareCacheKey other_account{"acct-2", "org-1", "repo-1"};
  const ShareCacheKey other_org{"acct-1", "org-2", "repo-1"};
  const ShareCacheKey other_repository{"acct-1", "org-1", "repo-2"};
  ASSERT_TRUE(replace(key_, {share("A"), share("B")}, "t1"));
  for (const ShareCacheKey& other : {other_account, other_org, other_repository})
    ASSERT_TRUE(replace(other, {share("A")}, "t1"));

  // Going from A and B to B alone shows both effects: A disappears, and B, whose old row has the
  // same primary key, comes back with the new payload and time "t2".
  ASSERT_TRUE(replace(key_, {share("B", true)}, "t2"));
  EXPECT_EQ(cached(), (std::vector<std::string>{
                          "acct-1|org-1|repo-1|B|t2", "acct-1|org-1|repo-2|A|t1",
                          "acct-1|org-2|repo-1|A|t1", "acct-2|org-1|repo-1|A|t1"}));
  // The payload is the page's form of the share: every key, an absent value as null.
  EXPECT_EQ(rows("SELECT payload_json FROM share_cache WHERE account_id = 'acct-1' AND "
                 "org_id = 'org-1' AND repository_id = 'repo-1'"),
            (std::vector<std::string>{to_ipc_json(share("B", true))}));
  // json_extract gives NULL for a missing key as well as for a JSON null. json_type tells them
  // apart: it gives the text 'null' only when the key is present. The other two values are the
  // empty branches array and the 30 top-level keys.
  EXPECT_EQ(rows("SELECT json_extract(payload_json, '$.rootPath') IS NULL, "
                 "json_type(payload_json, '$.rootPath'), json_array_length(payload_json, '$.branches'), "
                 "(SELECT COUNT(*) FROM json_each(payload_json)) FROM share_cache WHERE share_id = 'B'"),
            (std::vector<std::string>{"1|null|0|30"}));

  // An empty list clears the context.
  ASSERT_TRUE(replace(key_, {}, "t3"));
  EXPECT_EQ(cached().size(), 3u);
}

TEST_F(ShareCacheTest, AFailedReplacementLeavesTheEarlierRows) {
  ASSERT_TRUE(replace(key_, {share("A")}, "t1"));
  // Selects all columns, so a changed payload or time would show up as well as a lost row.
  const auto before = rows("SELECT * FROM share_cache ORDER BY share_id");

  struct Case {
    const char* name;
    std::string trigger;  // SQL run before the replacement, undone after it
    ShareCacheKey key;
    std::vector<Share> shares;
    std::string prefix;
  };
  // The cases fail at different depths. The repeated id breaks the primary key on the second
  // insert, after the delete and one insert have run; the unknown repository breaks the foreign
  // key; the refused delete needs the existing row A, since the trigger fires per row.
  // RAISE(ABORT) undoes only its own statement, so when C is refused, bringing A back and removing
  // B is up to the replacement itself.
  const std::vector<Case> cases = {
      {"two shares of one id", "", key_, {share("B"), share("B")},
       "cannot cache a share: "},
      {"a repository the catalogue does not hold", "", {"acct-1", "org-1", "gone"}, {share("B")},
       "cannot cache a share: "},
      {"the delete refused",
       "CREATE TRIGGER t BEFORE DELETE ON share_cache BEGIN SELECT RAISE(ABORT, 'no delete'); END",
       key_, {share("B")}, "cannot clear the share cache: "},
      {"the second insert refused",
       "CREATE TRIGGER t BEFORE INSERT ON share_cache WHEN NEW.share_id = 'C' BEGIN "
       "SELECT RAISE(ABORT, 'no insert'); END",
       key_, {share("B"), share("C")}, "cannot cache a share: "},
  };
  for (const Case& c : cases) {
    if (!c.trigger.empty()) exec(c.trigger);
    auto failed = replace(c.key, c.shares, "t2");
    // Dropped before any assertion, so the trigger cannot outlive its case; the next one creates a
    // trigger under the same name t.
    if (!c.trigger.empty()) exec("DROP TRIGGER t");
    ASSERT_FALSE(failed) << c.name;
    EXPECT_EQ(failed.error().code, "VNT-STORE-0001") << c.name;
    EXPECT_TRUE(failed.error().what_happened.starts_with(c.prefix))
        << c.name << ": " << failed.error().what_happened;
    EXPECT_EQ(rows("SELECT * FROM share_cache ORDER BY share_id"), before) << c.name;
  }
  // The delete alone touches no repository row, so an empty list of an unknown one passes.
  EXPECT_EQ(result_of(replace({"acct-1", "org-1", "gone"}, {})), "ok");
  // The connection is usable again: nothing was left open.
  EXPECT_EQ(result_of(replace(key_, {share("D")})), "ok");
}

TEST_F(ShareCacheTest, ReplacementWaitsForAnotherWriterThenLands) {
  // A separate connection to the same file, because SQLite's write lock is held against other
  // connections. BEGIN IMMEDIATE takes that lock at once instead of at the first write.
  auto other = store::Connection::open(db_path());
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->execute_batch("BEGIN IMMEDIATE"));
  std::atomic<bool> released{false};
  std::thread holder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Set before the COMMIT: once the lock is free the replacement may finish at any moment, and
    // the flag must already be true by then.
    released = true;
    EXPECT_TRUE(other->execute_batch("COMMIT"));
  });
  // The result is kept and checked only after the join. An ASSERT returning early here would
  // destroy a thread that is still joinable, which ends the whole process.
  const auto replaced = replace(key_, {share("A"), share("B")});
  // It could only finish once the other handle let the write lock go.
  EXPECT_TRUE(released);
  holder.join();
  EXPECT_EQ(result_of(replaced), "ok");
  EXPECT_EQ(cached().size(), 2u);
}

TEST_F(ShareCacheTest, RowsGoWithTheirRepositoryAndWithTheirAccountAtSignOut) {
  ASSERT_TRUE(replace(key_, {share("A")}));
  ASSERT_TRUE(replace({"acct-1", "org-1", "repo-2"}, {share("A")}));
  ASSERT_TRUE(replace({"acct-2", "org-1", "repo-2"}, {share("B")}));
  // Removes only the first row, through the foreign key's cascade. The two rows left share repo-2
  // and differ in account, so the sign-out step below has to pick by account.
  exec("DELETE FROM repositories WHERE id = 'repo-1'");
  EXPECT_EQ(cached(), (std::vector<std::string>{"acct-1|org-1|repo-2|A|2026-01-02T00:00:00Z",
                                                "acct-2|org-1|repo-2|B|2026-01-02T00:00:00Z"}));

  {
    // The inner block releases the guard before cached() reads through the same store.
    // clear_account works on the connection the caller has already locked.
    auto guard = store::lock_app_db(*store_);
    ASSERT_TRUE(guard);
    ASSERT_TRUE(ShareCache::clear_account(guard->connection(), "acct-1"));
  }
  EXPECT_EQ(cached(), (std::vector<std::string>{"acct-2|org-1|repo-2|B|2026-01-02T00:00:00Z"}));
}

}  // namespace
}  // namespace vnt::share
