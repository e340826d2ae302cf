// The workspace document against real app.db files: what export carries, how import vets,
// converts and counts, and that a refused or failing import writes nothing.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "app_core_fixture.h"
#include "vantorel/app-core/settings.h"
#include "vantorel/json/value.h"

namespace vnt::core {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::AppCoreTest;
using testing::outcome;

// Import checks the form of a repository id and refuses one such as "../x", so the tests need
// well-formed ids. There are two of them so that a row can be set against a catalogue document or
// an existing entry that bears the other id.
constexpr std::string_view kIdA = "0b5e9a1c-4f3d-4a8e-9c2b-7d6e5f4a3b2c";
constexpr std::string_view kIdB = "1c6f0b2d-5a4e-4b9f-8d3c-8e7f6a5b4c3d";

// The id ends up inside the JSON text as well as in the id column of the row that carries it.
// Import compares the two, so a valid row must use the same id for both.
std::string catalogue_json(std::string_view id) {
  Repository repository;
  repository.id = std::string(id);
  repository.display_name = "demo";
  repository.path_alias = "/w/demo";
  repository.last_activity_at = "2025-01-01T00:00:00Z";
  return repository.to_catalogue_json();
}

// A parse failure is recorded with EXPECT because gtest's ASSERT macros only work in functions
// returning void. The test then carries on with a default Value and is already marked as failed.
json::Value parsed(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : json::Value();
}

// Builds a row that import accepts as it stands, and the refusal cases each spoil one part of it.
// The json member is a string holding JSON text, not a nested object, just as the column stores
// it.
json::Value repository_row(std::string_view id, std::string_view hash) {
  json::Value row = json::Value::object();
  row.set("id", id);
  row.set("canonical_hash", hash);
  row.set("json", catalogue_json(id));
  row.set("last_opened_at", "2025-01-02T00:00:00Z");
  return row;
}

// Tests call start() before touching the database, then seed rows with exec(), go through
// core_->settings(), and read back with rows(), which joins columns with "|" and prints SQL NULL
// as NULL.
class WorkspaceDocumentTest : public AppCoreTest {
 protected:
  // Seeds both rows that travel and rows that must not, so one data set serves the export test and
  // the round trip. Of the five settings, only uiScale and preferred reach the document.
  void seed_workspace() {
    start();
    exec("INSERT INTO repositories (id, canonical_hash, json, last_opened_at) VALUES ('" +
         std::string(kIdA) + "', 'hash-a', '" + catalogue_json(kIdA) + "', '2025-01-02T00:00:00Z')");
    exec(R"sql(INSERT INTO settings (group_id, key, value, source) VALUES
        ('appearance', 'uiScale', '120', 'global'),
        ('appearance', 'theme', 'dark', 'global'),
        ('editors', 'preferred', 'code', 'repository'),
        ('cloud', 'deviceId', 'd-1', 'global'),
        ('updates', 'autoCheck', 'false', 'global'))sql");
    // The title is cast from raw bytes because its last byte, E9, is not valid UTF-8 on its own.
    // The export has to replace it with U+FFFD, the bytes EF BF BD, to produce valid JSON text.
    exec(R"sql(INSERT INTO change_sets (id, title, owner_json, phase, shared_with_team,
        created_at, updated_at) VALUES ('cs-1', CAST(X'636166E9' AS TEXT), '{"name":"a"}', 'draft',
        1, 't0', 't1'))sql");
    exec(R"sql(INSERT INTO change_set_repositories (change_set_id, repository_id, base_branch,
        working_branch, depends_on_json, commits_ahead, push_state, pr_number, ci_state)
        VALUES ('cs-1', ')sql" + std::string(kIdA) + R"sql(', 'main', 'topic', '[]', 2, 'pushed',
        7, 'green'))sql");
    // The two policies differ in source: export carries both, but import takes only the local one.
    exec(R"sql(INSERT INTO local_policies (id, scope, scope_target, name, document_json, locked,
        source, created_at, updated_at) VALUES
        ('lp-1', 'repository', 'r', 'Mine', '{}', 0, 'local', 't0', 't0'),
        ('lp-2', 'global', '', 'Theirs', '{}', 1, 'organization', 't0', 't0'))sql");
  }

  // Opens a second database in its own directory, so an import there cannot find rows left by
  // core_. The path is fixed, so two calls in one test would name the same file. Returns null when
  // construction fails, which is why the caller asserts on the pointer before using it.
  std::shared_ptr<AppCore> fresh_core() {
    auto other = AppCore::construct(other_dir_.path() / "vantorel" / "app.db", {}, sink_);
    EXPECT_EQ(outcome(other), "ok");
    return other ? *other : nullptr;
  }

  Result<json::Value> import_text(std::string_view document) {
    return core_->settings().workspace_import(parsed(document));
  }

  ::vnt::testing::TempDir other_dir_;
};

TEST_F(WorkspaceDocumentTest, ExportCarriesThePortableRowsInSortedForm) {
  seed_workspace();
  auto document = core_->settings().workspace_export();
  ASSERT_EQ(outcome(document), "ok");
  // Comparing the dump also pins the kind: the number dumps as 1, while a string would dump with
  // its quotes. Import refuses a string version, so the kind matters.
  EXPECT_EQ(document->find("formatVersion")->dump(), "1");
  EXPECT_EQ(document->find("appVersion")->as_string(), "0.1.18");
  EXPECT_TRUE(document->find("exportedAt")->as_string().ends_with("Z"));
  // Retired, cloud and updates rows stay on the machine; the source travels.
  EXPECT_EQ(document->find("settings")->dump(),
            R"([{"group_id":"appearance","key":"uiScale","source":"global","value":"120"},)"
            R"({"group_id":"editors","key":"preferred","source":"repository","value":"code"}])");
  const std::string change_sets = document->find("changeSets")->dump();
  EXPECT_THAT(change_sets, HasSubstr("\"title\":\"caf\xef\xbf\xbd\""));
  // The seed never set this column. It is exported as an explicit null instead of being left out.
  EXPECT_THAT(change_sets, HasSubstr(R"("linked_issue_json":null)"));
  EXPECT_THAT(change_sets, HasSubstr(R"("shared_with_team":1)"));
  EXPECT_EQ(document->find("localPolicies")->size(), 2u);
  EXPECT_EQ(document->find("repositories")->as_array().at(0).find("id")->as_string(), kIdA);
}

TEST_F(WorkspaceDocumentTest, ExportWritesRealsAndNonFiniteValuesByTheirTable) {
  start();
  // SQLite reads 9e999 as infinity because it overflows a double, and X'00' is a blob. With 1.5,
  // the three rows put a finite real, a non-finite real and a blob through the same column.
  exec(R"sql(INSERT INTO change_set_repositories (change_set_id, repository_id, base_branch,
      working_branch, depends_on_json, commits_ahead, push_state, pr_number, ci_state) VALUES
      ('cs', 'r1', 'main', 't', '[]', 0, 'x', 1.5, 'y'), ('cs', 'r2', 'main', 't', '[]', 0, 'x',
      9e999, 'y'), ('cs', 'r3', 'main', 't', '[]', 0, 'x', X'00', 'y'))sql");
  auto document = core_->settings().workspace_export();
  ASSERT_EQ(outcome(document), "ok");
  const auto& rows = document->find("changeSetRepositories")->as_array();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].find("pr_number")->dump(), "1.5");
  EXPECT_EQ(rows[1].find("pr_number")->dump(), "null") << "infinity has no JSON form";
  EXPECT_EQ(rows[2].find("pr_number")->dump(), "null") << "a blob travels as null";
}

TEST_F(WorkspaceDocumentTest, AnExportImportsWholeIntoAnEmptyDatabase) {
  seed_workspace();
  auto document = core_->settings().workspace_export();
  ASSERT_EQ(outcome(document), "ok");
  auto target = fresh_core();
  ASSERT_TRUE(target);
  // The counts follow from the seed: two settings were exported and two are written, and the
  // single skippedExcluded is the organization's policy. That policy is not counted under
  // skippedLockedByPolicy, although its row is locked.
  auto counts = target->settings().workspace_import(*document);
  ASSERT_EQ(outcome(counts), "ok");
  EXPECT_EQ(counts->dump(),
            R"({"changeSetRepositories":1,"changeSets":1,"localPolicies":1,"repositories":1,)"
            R"("settings":2,"skippedExcluded":1,"skippedInvalidValue":0,"skippedLockedByPolicy":0})");
  auto again = target->settings().workspace_export();
  ASSERT_EQ(outcome(again), "ok");
  // Tables are compared one by one because exportedAt can differ between the two exports and
  // localPolicies is expected to shrink. The repaired title matches too: the first export already
  // holds U+FFFD, so importing and exporting it again changes nothing.
  for (std::string_view key : {"settings", "repositories", "changeSets", "changeSetRepositories"})
    EXPECT_EQ(again->find(key)->dump(), document->find(key)->dump()) << key;
  EXPECT_EQ(again->find("localPolicies")->size(), 1u) << "the organization's policy stays out";
}

TEST_F(WorkspaceDocumentTest, FormatVersionRules) {
  start();
  struct Case {
    const char* document;
    std::string outcome;
  };
  const std::string none = "VNT-OPERATION-0002: workspace document has no formatVersion";
  // The version must be a non-negative JSON integer. "1", 1.0 and -1 therefore get the same
  // message as a missing version, while 2 gets the separate "newer" message. Version 0 is
  // accepted.
  const Case cases[] = {
      {"{}", none},
      {"null", none},
      {R"({"formatVersion":"1"})", none},
      {R"({"formatVersion":1.0})", none},
      {R"({"formatVersion":-1})", none},
      {R"({"formatVersion":2})",
       "VNT-OPERATION-0002: workspace document formatVersion 2 is newer than this app "
       "understands (1): update Vantorel instead of editing the document down"},
      {R"({"formatVersion":0})", "ok"},
      {R"({"formatVersion":1})", "ok"},
  };
  for (const Case& c : cases) {
    auto counts = import_text(c.document);
    EXPECT_EQ(outcome(counts), c.outcome) << c.document;
    if (counts) {
      // A document without any table is a valid import. The result still lists every count, each
      // as zero.
      EXPECT_EQ(counts->dump(),
                R"({"changeSetRepositories":0,"changeSets":0,"localPolicies":0,"repositories":0,)"
                R"("settings":0,"skippedExcluded":0,"skippedInvalidValue":0,"skippedLockedByPolicy":0})");
    }
  }
}

TEST_F(WorkspaceDocumentTest, SettingsAreVettedAndCounted) {
  start();
  // Sets up a locked setting: the policy document names uiScale with 150, and the stored row
  // carries that value under the organization-policy source. The incoming 120 must lose to it.
  exec(R"sql(INSERT INTO settings (group_id, key, value, source) VALUES
      ('cloud-policy', 'doc',
       '{"lockedSettings":[{"groupId":"appearance","key":"uiScale","value":"150"}]}', 'global'),
      ('appearance', 'uiScale', '150', 'organization-policy'))sql");
  auto counts = import_text(R"({"formatVersion":1,"settings":[
      {"group_id":"appearance","key":"theme","value":"dark"},
      {"group_id":"cloud","key":"deviceId","value":"x"},
      {"group_id":"updates","key":"autoCheck","value":"false"},
      {"group_id":"safety","key":"note","value":"x","source":"organization-policy"},
      {"group_id":"appearance","key":"uiScale","value":"120"},
      {"group_id":"diff-tools","key":"viewMode","value":"sideways"},
      {"group_id":"editors","key":"preferred","value":7},
      {"group_id":"notifications","key":"sound","value":"on","source":"repository"},
      {"group_id":"","key":"k","value":"v"},
      {"key":"k"}],
    "aiFeatureConsents":[1,2,3]})");
  ASSERT_EQ(outcome(counts), "ok");
  // The totals come to 11 for ten settings rows, so they cannot be read as one tally per settings
  // row. The two written ones are editors/preferred and notifications/sound.
  EXPECT_EQ(counts->dump(),
            R"({"changeSetRepositories":0,"changeSets":0,"localPolicies":0,"repositories":0,)"
            R"("settings":2,"skippedExcluded":6,"skippedInvalidValue":2,"skippedLockedByPolicy":1})");
  // uiScale keeps 150 and theme does not appear. The number 7 given for preferred is stored as
  // NULL yet still counts as written, and its missing source becomes global.
  EXPECT_THAT(rows("SELECT group_id, key, value, source FROM settings WHERE group_id IN "
                   "('appearance', 'editors', 'notifications') ORDER BY group_id, key"),
              ElementsAre("appearance|uiScale|150|organization-policy", "editors|preferred|NULL|global",
                          "notifications|sound|on|repository"));
}

TEST_F(WorkspaceDocumentTest, ValuesConvertByTheirJsonKind) {
  start();
  // The numbers sit at the edge of SQLite's signed 64-bit integer. 9223372036854775807 is the
  // largest that fits and stays exact in position, while 18446744073709551615 does not fit and is
  // stored as a real.
  json::Value document = parsed(R"({"formatVersion":1,"changeSetRepositories":[
      {"change_set_id":"cs","repository_id":"r","base_branch":"main","working_branch":"t",
       "depends_on_json":["a",{"b":1}],"commits_ahead":true,"push_state":"p",
       "pr_number":18446744073709551615,"pr_url":-3,"ci_state":2.5,"checkpoint_created":false,
       "position":9223372036854775807,"ignored":"x"}]})");
  ASSERT_EQ(outcome(core_->settings().workspace_import(document)), "ok");
  // Booleans become 1 and 0, the array is stored as its JSON text, the absent worktree_path
  // becomes NULL, and the unknown key "ignored" does not stop the import. pr_number is checked
  // through typeof because its storage class is the point, not its digits.
  EXPECT_THAT(rows("SELECT depends_on_json, commits_ahead, typeof(pr_number), pr_url, ci_state, "
                   "checkpoint_created, position, worktree_path FROM change_set_repositories"),
              ElementsAre(R"(["a",{"b":1}]|1|real|-3|2.5|0|9223372036854775807|NULL)"));
}

TEST_F(WorkspaceDocumentTest, RefusedRepositoryRowsWriteNothing) {
  start();
  exec("INSERT INTO repositories (id, canonical_hash, json, last_opened_at) VALUES ('" +
       std::string(kIdA) + "', 'hash-a', '" + catalogue_json(kIdA) + "', 't')");
  struct Case {
    const char* name;
    json::Value row;
    std::string reason;
  };
  // The row's id column says kIdB while its catalogue text says kIdA. The hash is a new one, so
  // the mismatch of ids is the only reason to refuse it.
  json::Value wrong_document = repository_row(kIdB, "hash-b");
  wrong_document.set("json", catalogue_json(kIdA));
  json::Value unreadable = repository_row(kIdB, "hash-b");
  unreadable.set("json", "{}");
  const Case cases[] = {
      {"path id", repository_row("../x", "hash-x"), "the id \"../x\" is not a repository id"},
      {"document of another id", wrong_document, "describes another repository"},
      {"unreadable document", unreadable, "cannot be read: missing field"},
      {"folder of another entry", repository_row(kIdB, "hash-a"),
       "is already catalogued as " + std::string(kIdA)},
  };
  // The cases share one database. Each refusal must leave it untouched, which also gives the next
  // case the same starting state.
  for (const Case& c : cases) {
    json::Value document = json::Value::object();
    document.set("formatVersion", 1);
    json::Value settings = json::Value::array();
    // This setting is acceptable by itself. Its absence afterwards shows that a bad repository row
    // stops the whole import, not just its own table.
    settings.push_back(parsed(R"({"group_id":"appearance","key":"uiScale","value":"130"})"));
    document.set("settings", std::move(settings));
    json::Value repositories = json::Value::array();
    repositories.push_back(c.row);
    document.set("repositories", std::move(repositories));

    auto counts = core_->settings().workspace_import(document);
    ASSERT_FALSE(counts) << c.name;
    // A row refused by vetting reports VNT-OPERATION-0002, whereas a row that fails in the
    // database reports VNT-STORE-0001, as the rollback tests expect.
    EXPECT_EQ(counts.error().code, "VNT-OPERATION-0002") << c.name;
    EXPECT_THAT(counts.error().what_happened, HasSubstr("cannot import repositories row: ")) << c.name;
    EXPECT_THAT(counts.error().what_happened, HasSubstr(c.reason)) << c.name;
    EXPECT_THAT(rows("SELECT id, canonical_hash FROM repositories"),
                ElementsAre(std::string(kIdA) + "|hash-a"))
        << c.name;
    EXPECT_TRUE(rows("SELECT value FROM settings WHERE key = 'uiScale'").empty()) << c.name;
  }
}

TEST_F(WorkspaceDocumentTest, AnEntryIsUpdatedInPlaceAndKeepsWhatRefersToIt) {
  start();
  exec("INSERT INTO repositories (id, canonical_hash, json, last_opened_at) VALUES ('" +
       std::string(kIdA) + "', 'hash-a', '" + catalogue_json(kIdA) + "', 't')");
  // The account goes in before the link because the link's connection_id names it.
  exec(R"sql(INSERT INTO provider_accounts (id, kind, login, display_name, scopes_json, state,
      organizations_json) VALUES ('acc-1', 'github', 'me', 'Me', '[]', 'connected', '[]'))sql");
  exec("INSERT INTO repository_provider_links (repository_id, remote_name, connection_id, "
       "provider_repository_id, namespace, name, linked_at) VALUES ('" +
       std::string(kIdA) + "', 'origin', 'acc-1', '42', 'me', 'demo', 't')");
  json::Value document = json::Value::object();
  document.set("formatVersion", 1);
  json::Value repositories = json::Value::array();
  repositories.push_back(repository_row(kIdA, "hash-a"));
  document.set("repositories", std::move(repositories));
  ASSERT_EQ(outcome(core_->settings().workspace_import(document)), "ok");
  // The seeded 't' giving way to the new time proves the row was really written and not skipped as
  // a duplicate. The surviving link then shows it was updated: replacing the row would delete it
  // first and put what refers to it at risk.
  EXPECT_THAT(rows("SELECT id, last_opened_at FROM repositories"),
              ElementsAre(std::string(kIdA) + "|2025-01-02T00:00:00Z"));
  EXPECT_THAT(rows("SELECT remote_name FROM repository_provider_links"), ElementsAre("origin"));
}

TEST_F(WorkspaceDocumentTest, AFailingRowRollsBackTheWholeImport) {
  start();
  // cs-1 is complete and cs-2 has only an id, so the failure comes after a good row of the same
  // table. Finding no cs-1 afterwards shows that the earlier write was undone.
  auto counts = import_text(R"({"formatVersion":1,
      "settings":[{"group_id":"appearance","key":"uiScale","value":"130"}],
      "changeSets":[{"id":"cs-1","title":"t","owner_json":"{}","phase":"p","created_at":"a",
                     "updated_at":"b"},{"id":"cs-2"}]})");
  ASSERT_FALSE(counts);
  EXPECT_EQ(counts.error().code, "VNT-STORE-0001");
  EXPECT_THAT(counts.error().what_happened, HasSubstr("cannot import change_sets row: "));
  EXPECT_TRUE(rows("SELECT id FROM change_sets").empty());
  EXPECT_TRUE(rows("SELECT value FROM settings WHERE key = 'uiScale'").empty());
  EXPECT_THAT(rows("PRAGMA integrity_check"), ElementsAre("ok"));
}

// Each table is written by its own owner, yet all of them in the one transaction: a row
// refused by the last owner leaves nothing of the earlier ones.
TEST_F(WorkspaceDocumentTest, AFailureInTheLastTableRollsBackEveryEarlierOwnersRows) {
  start();
  // lp-1 is complete and has source "local", so it is not left out the way an organization's
  // policy is. lp-2 has only an id and fails, by which time the other tables have had valid rows
  // to write.
  json::Value document = parsed(R"({"formatVersion":1,
      "settings":[{"group_id":"appearance","key":"uiScale","value":"130"}],
      "changeSets":[{"id":"cs-1","title":"t","owner_json":"{}","phase":"p","created_at":"a",
                     "updated_at":"b"}],
      "localPolicies":[{"id":"lp-1","scope":"global","scope_target":"","name":"n",
                        "document_json":"{}","locked":false,"source":"local",
                        "created_at":"a","updated_at":"b"},{"id":"lp-2"}]})");
  json::Value repositories = json::Value::array();
  repositories.push_back(repository_row(kIdA, "hash-a"));
  document.set("repositories", std::move(repositories));
  auto counts = core_->settings().workspace_import(document);
  ASSERT_FALSE(counts);
  EXPECT_EQ(counts.error().code, "VNT-STORE-0001");
  EXPECT_THAT(counts.error().what_happened, HasSubstr("cannot import local_policies row: "));
  // lp-1 must be gone as well, so local_policies is checked along with the tables of the earlier
  // owners.
  for (std::string_view table : {"repositories", "change_sets", "local_policies"})
    EXPECT_TRUE(rows("SELECT * FROM " + std::string(table)).empty()) << table;
  EXPECT_TRUE(rows("SELECT value FROM settings WHERE key = 'uiScale'").empty());
  EXPECT_THAT(rows("PRAGMA integrity_check"), ElementsAre("ok"));
}

}  // namespace
}  // namespace vnt::core
