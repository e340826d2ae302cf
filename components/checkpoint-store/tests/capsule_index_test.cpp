// The capsule index on the real capsules table: row reading, listing, pinning, the retention
// sweep against the real journal, orphan pruning and captured references.
#include <gmock/gmock.h>

#include <functional>

#include "store_fixture.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/operation-journal/operation-journal.h"

namespace vnt::checkpoint {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::StartsWith;
using testing::StoreTest;

class CapsuleIndexTest : public StoreTest {
 protected:
  CapsuleRecord sample(std::string id, std::string created_at = "2024-05-01T10:00:00Z") const {
    CapsuleRecord r;
    r.type = id.starts_with("cap-") ? CapsuleType::Standard : CapsuleType::LightCheckpoint;
    r.id = std::move(id);
    r.repository_id = "repo-1";
    r.label = "label";
    r.created_at = std::move(created_at);
    r.created_by = CapsuleCreator::Operation;
    r.size_bytes = 42;
    r.checksum = std::string(64, 'a');
    r.domains = {CapsuleDomain::Refs, CapsuleDomain::Index};
    return r;
  }
  // A row and a folder with one file in it.
  void add(const CapsuleRecord& record) const {
    auto inserted = store().insert_capsule(record);
    ASSERT_OK(inserted);
    const fs::path dir = store().capsule_dir(record.repository_id, record.id);
    fs::create_directories(dir);
    vnt::testing::write_file(dir / "HEAD", "ref: refs/heads/main\n");
  }
  std::vector<CapturedRef> refs_of(const std::string& capsule_id) const {
    auto refs = store().read_captured_refs("repo-1", capsule_id);
    EXPECT_OK(refs);
    return refs ? *refs : std::vector<CapturedRef>{};
  }
  void expect_list_failure(const std::string& what_happened) const {
    auto listed = store().list_capsules("repo-1");
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().code, "VNT-STORE-0001");
    EXPECT_EQ(listed.error().what_happened, what_happened);
  }
};

TEST_F(CapsuleIndexTest, ListsNewestFirstAndSameSecondByDescendingId) {
  auto empty = store().list_capsules("repo-1");
  ASSERT_OK(empty);
  EXPECT_TRUE(empty->empty());
  add(sample("chk-a", "2024-05-01T10:00:00Z"));
  add(sample("chk-b", "2024-05-01T10:00:00Z"));
  add(sample("cap-c", "2024-05-02T10:00:00Z"));
  CapsuleRecord other = sample("chk-d", "2024-06-01T10:00:00Z");
  other.repository_id = "repo-2";
  add(other);
  auto listed = store().list_capsules("repo-1");
  ASSERT_OK(listed);
  std::vector<std::string> ids;
  for (const CapsuleRecord& r : *listed) ids.push_back(r.id);
  EXPECT_THAT(ids, ElementsAre("cap-c", "chk-b", "chk-a"));

  auto checkpoints = store().list_checkpoints("repo-1");
  ASSERT_OK(checkpoints);
  ASSERT_EQ(checkpoints->size(), 2u);
  EXPECT_EQ((*checkpoints)[0].id, "chk-b");
  EXPECT_EQ((*checkpoints)[0].scope, "refs, index");
  EXPECT_EQ(checkpoint_summary_json((*checkpoints)[0]),
            R"({"id":"chk-b","repositoryId":"repo-1","label":"label","createdAt":"2024-05-01T10:00:00Z",)"
            R"("sizeBytes":42,"pinned":false,"scope":"refs, index"})");

  auto one = store().get_capsule("repo-1", "cap-c");
  ASSERT_OK(one);
  ASSERT_TRUE(one->has_value());
  EXPECT_EQ(capsule_record_json(**one),
            R"({"id":"cap-c","repositoryId":"repo-1","type":"standard","label":"label",)"
            R"("createdAt":"2024-05-02T10:00:00Z","createdBy":"operation","sizeBytes":42,)"
            R"("checksum":")" + std::string(64, 'a') +
                R"(","domains":["refs","index"],"pinned":false,"integrity":"unverified",)"
                R"("cloudSynced":false})");
  auto elsewhere = store().get_capsule("repo-2", "cap-c");
  ASSERT_OK(elsewhere);
  EXPECT_FALSE(elsewhere->has_value());
}

TEST_F(CapsuleIndexTest, RowsThatCannotBeReadFailTheWholeList) {
  add(sample("chk-good"));
  add(sample("chk-bad"));
  struct Case {
    const char* name;
    const char* update;
    std::string what_happened;
  };
  const Case cases[] = {
      {"capitalised type", "type = 'Standard'",
       "corrupt enum value \"Standard\": unknown variant `Standard`, expected one of "
       "`light-checkpoint`, `standard`, `full`, `repair-evidence`, `team-support`"},
      {"unknown creator", "created_by = 'robot'",
       "corrupt enum value \"robot\": unknown variant `robot`, expected one of `user`, "
       "`operation`, `doctor`, `agent`"},
      {"unknown integrity", "integrity = ''",
       "corrupt enum value \"\": unknown variant ``, expected one of `verified`, "
       "`unverified`, `corrupt`"},
      {"domains not an array of domains", "domains_json = '[\"refs\",\"everything\"]'",
       "corrupt domains: unknown variant `everything`, expected one of `refs`, `index`, "
       "`staged-changes`, `working-changes`, `untracked-files`, `operation-state`, `config`, "
       "`complete` at line 1 column 20"},
      {"label stored as a blob", "label = X'41'", ""},
      {"size stored as text", "size_bytes = 'many'", ""},
  };
  for (const Case& c : cases) {
    exec("UPDATE capsules SET " + std::string(c.update) + " WHERE id = 'chk-bad'");
    auto listed = store().list_capsules("repo-1");
    ASSERT_FALSE(listed) << c.name;
    EXPECT_EQ(listed.error().code, "VNT-STORE-0001") << c.name;
    if (c.what_happened.empty())
      EXPECT_THAT(listed.error().what_happened, StartsWith("cannot read capsule row: ")) << c.name;
    else
      EXPECT_EQ(listed.error().what_happened, c.what_happened) << c.name;
    auto one = store().get_capsule("repo-1", "chk-bad");
    EXPECT_FALSE(one) << c.name;
    exec("DELETE FROM capsules WHERE id = 'chk-bad'");
    add(sample("chk-bad"));
  }
  // Optional texts that are not text read as absent rather than failing.
  exec("UPDATE capsules SET head_ref = 7, operation_id = NULL WHERE id = 'chk-bad'");
  auto listed = store().list_capsules("repo-1");
  ASSERT_OK(listed);
}

TEST_F(CapsuleIndexTest, PinningChangesOnlyTheNamedRepositorysCapsule) {
  add(sample("chk-a"));
  for (int twice = 0; twice < 2; ++twice) {
    auto pinned = store().set_pinned("repo-1", "chk-a", true);
    ASSERT_OK(pinned);
  }
  auto wrong = store().set_pinned("repo-2", "chk-a", false);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().code, "VNT-OPERATION-0002");
  EXPECT_EQ(wrong.error().what_happened, "unknown capsule \"chk-a\" in repository \"repo-2\"");
  auto read = store().get_capsule("repo-1", "chk-a");
  ASSERT_OK(read);
  EXPECT_TRUE((*read)->pinned);
}

TEST_F(CapsuleIndexTest, RetentionSweepRules) {
  const std::string now = now_utc_text();
  const std::string past = "2000-01-01T00:00:00Z";
  const std::string future = "2999-01-01T00:00:00Z";
  struct Case {
    const char* id;
    std::optional<std::string> expiry;
    std::string created_at;
    bool pinned;
    bool removed_with_default;  // default retention of 30 days
    bool removed_without_default;
  };
  const Case cases[] = {
      {"chk-expired", past, past, false, true, true},
      {"chk-expires-now", now, past, false, true, true},
      {"chk-future", future, past, false, false, false},
      {"chk-pinned", past, past, true, false, false},
      {"chk-no-expiry-old", std::nullopt, past, false, true, false},
      {"chk-no-expiry-new", std::nullopt, now, false, false, false},
      {"chk-unreadable-creation", std::nullopt, "soon", false, false, false},
      {"chk-referenced", past, past, false, false, false},
  };
  for (bool with_default : {false, true}) {
    SCOPED_TRACE(with_default ? "with default" : "without default");
    exec("DELETE FROM capsules; DELETE FROM operations;");
    for (const Case& c : cases) {
      CapsuleRecord r = sample(c.id, c.created_at);
      r.retention_expires_at = c.expiry;
      r.pinned = c.pinned;
      add(r);
    }
    OperationRecord live;
    live.id = "op-live";
    live.repository_id = "repo-1";
    live.intent = "i";
    live.started_at = past;
    live.status = OperationStatus::Executing;
    live.checkpoint_id = "chk-referenced";
    auto recorded = journal::record_operation(app_, live, std::nullopt);
    ASSERT_OK(recorded);

    auto removed = store().remove_expired_capsules("repo-1", app_,
                                                   with_default ? std::optional<std::uint32_t>(30)
                                                                : std::nullopt);
    ASSERT_OK(removed);
    std::vector<std::string> expected;
    for (const Case& c : cases)
      if (with_default ? c.removed_with_default : c.removed_without_default)
        expected.push_back(c.id);
    EXPECT_THAT(*removed, ::testing::UnorderedElementsAreArray(expected));
    for (const Case& c : cases) {
      const bool gone = std::find(expected.begin(), expected.end(), c.id) != expected.end();
      EXPECT_EQ(fs::exists(store().capsule_dir("repo-1", c.id)), !gone) << c.id;
      EXPECT_EQ(rows("SELECT id FROM capsules WHERE id = '" + std::string(c.id) + "'").size(),
                gone ? 0u : 1u)
          << c.id;
    }
  }
  // Once the operation has finished, its checkpoint may go.
  exec("UPDATE operations SET status = 'succeeded'");
  auto later = store().remove_expired_capsules("repo-1", app_, std::nullopt);
  ASSERT_OK(later);
  EXPECT_THAT(*later, ElementsAre("chk-referenced"));
}

TEST_F(CapsuleIndexTest, TheRemovalHookRunsInsideTheDeletionAndSeesEachRemovedCapsule) {
  const std::string past = "2024-01-01T00:00:00Z";
  CapsuleRecord small = sample("chk-small", past);
  small.retention_expires_at = past;
  small.size_bytes = 7;
  CapsuleRecord large = sample("cap-large", past);
  large.retention_expires_at = past;
  large.size_bytes = 9000;
  CapsuleRecord pinned = sample("chk-pinned", past);
  pinned.retention_expires_at = past;
  pinned.pinned = true;
  for (const CapsuleRecord& r : {small, large, pinned}) add(r);

  std::vector<std::pair<std::string, std::uint64_t>> seen;
  auto removed = store().remove_expired_capsules(
      "repo-1", app_, std::nullopt, "2024-06-01T00:00:00Z",
      [&seen](store::Connection& db, const CapsuleRecord& record) {
        EXPECT_TRUE(db.in_transaction()) << record.id;
        // The row is gone already for the hook's own statements, and nothing is committed.
        auto row = db.execute("DELETE FROM capsules WHERE id = ?1", record.id);
        EXPECT_TRUE(row && *row == 0) << record.id;
        seen.emplace_back(record.id, record.size_bytes);
      });
  ASSERT_OK(removed);
  EXPECT_THAT(seen, ::testing::UnorderedElementsAre(std::pair<std::string, std::uint64_t>{"chk-small", 7},
                                                     std::pair<std::string, std::uint64_t>{"cap-large", 9000}));
  ASSERT_EQ(removed->size(), 2u);
  EXPECT_EQ(rows("SELECT id FROM capsules"), std::vector<std::string>{"chk-pinned"});
  EXPECT_FALSE(fs::exists(store().capsule_dir("repo-1", "chk-small")));
  EXPECT_FALSE(fs::exists(store().capsule_dir("repo-1", "cap-large")));
  EXPECT_TRUE(fs::exists(store().capsule_dir("repo-1", "chk-pinned")));
}

TEST_F(CapsuleIndexTest, PruningRemovesOnlyCapsuleFoldersWithoutARow) {
  auto nothing = store().prune_orphan_dirs("repo-1");
  ASSERT_OK(nothing);
  EXPECT_TRUE(nothing->empty());
  for (const char* refused : {"", "a/b", "a\\b", ".hidden", "..", "."}) {
    auto pruned = store().prune_orphan_dirs(refused);
    ASSERT_FALSE(pruned) << refused;
    EXPECT_EQ(pruned.error().what_happened,
              "capsule pruning refuses the repository id \"" + std::string(refused) + "\"");
  }
  add(sample("chk-known"));
  const fs::path repo_dir = store().root() / "repo-1";
  for (const char* name : {"cap-orphan", "chk-orphan", ".tmp-1234", ".exports", "other", "cap-"})
    fs::create_directories(repo_dir / name / "inside");
  vnt::testing::write_file(repo_dir / "cap-file", "not a folder");
  vnt::testing::TempDir outside;
  vnt::testing::write_file(outside / "keep.txt", "keep");
  fs::create_directory_symlink(outside.path(), repo_dir / "cap-link");

  auto pruned = store().prune_orphan_dirs("repo-1");
  ASSERT_OK(pruned);
  EXPECT_THAT(*pruned, ::testing::UnorderedElementsAre("cap-orphan", "chk-orphan", "cap-"));
  for (const char* kept : {"chk-known", ".tmp-1234", ".exports", "other", "cap-file", "cap-link"})
    EXPECT_TRUE(fs::exists(fs::symlink_status(repo_dir / kept))) << kept;
  EXPECT_EQ(vnt::testing::read_file(outside / "keep.txt"), "keep");
}

TEST_F(CapsuleIndexTest, CapturedReferencesLooseFirstThenPacked) {
  add(sample("chk-refs"));
  const fs::path dir = store().capsule_dir("repo-1", "chk-refs");
  const std::string a(40, 'a'), b(40, 'b'), c(40, 'c');
  vnt::testing::write_file(dir / "refs/heads/main", a + "\n");
  vnt::testing::write_file(dir / "refs/heads/empty", " \n");
  vnt::testing::write_file(dir / "refs/remotes/origin/HEAD", "ref: refs/remotes/origin/main\n");
  vnt::testing::write_file(dir / "refs/tags/v1", b);
  const std::string packed = "# pack-refs with: peeled fully-peeled sorted \n" + a +
                             " refs/heads/main\n" + c + " refs/tags/v2\n^" + b +
                             "\nno-space-line\n\n";
  vnt::testing::write_file(dir / "packed-refs", packed);
  const std::vector<CapturedRef> expected = {{"refs/heads/main", a},
                                             {"refs/remotes/origin/HEAD", "ref: refs/remotes/origin/main"},
                                             {"refs/tags/v1", b},
                                             {"refs/heads/main", a},
                                             {"refs/tags/v2", c}};
  EXPECT_EQ(refs_of("chk-refs"), expected);

  std::string crlf;
  for (char ch : packed) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  vnt::testing::write_file(dir / "packed-refs", crlf);
  EXPECT_EQ(refs_of("chk-refs"), expected);
  EXPECT_TRUE(refs_of("chk-missing").empty());
  EXPECT_TRUE(refs_of("..").empty());
}

TEST_F(CapsuleIndexTest, CapturedReferencesThatAreThereButCannotBeReadAreAnError) {
  // Left out, they would read as never captured, and a rollback would skip them.
  const std::string a(40, 'a');
  struct Case {
    const char* name;
    const char* capsule;
    std::function<void(const fs::path&)> spoil;
  } cases[] = {
      {"packed-refs is a folder", "chk-packed",
       [](const fs::path& dir) { fs::create_directory(dir / "packed-refs"); }},
      {"refs is a file", "chk-loose", [](const fs::path& dir) {
         fs::remove_all(dir / "refs");
         vnt::testing::write_file(dir / "refs", "not a folder\n");
       }},
  };
  for (const Case& c : cases) {
    const std::string id = c.capsule;
    add(sample(id));
    const fs::path dir = store().capsule_dir("repo-1", id);
    vnt::testing::write_file(dir / "refs/heads/main", a + "\n");
    ASSERT_EQ(refs_of(id), (std::vector<CapturedRef>{{"refs/heads/main", a}})) << c.name;
    c.spoil(dir);
    auto refs = store().read_captured_refs("repo-1", id);
    ASSERT_FALSE(refs) << c.name;
    EXPECT_EQ(refs.error().code, "VNT-STORE-0001") << c.name;
  }
}

TEST(AddDaysToUtcText, CalendarArithmetic) {
  struct Case {
    const char* from;
    std::uint32_t days;
    const char* expected;
  };
  const Case cases[] = {
      {"2024-01-31T10:00:00Z", 90, "2024-04-30T10:00:00Z"},
      {"2024-01-31T10:00:00Z", 30, "2024-03-01T10:00:00Z"},
      {"2024-02-28T23:59:59Z", 1, "2024-02-29T23:59:59Z"},
      {"2023-02-28T23:59:59Z", 1, "2023-03-01T23:59:59Z"},
      {"2100-02-28T00:00:00Z", 1, "2100-03-01T00:00:00Z"},
      {"2000-02-28T00:00:00Z", 1, "2000-02-29T00:00:00Z"},
      {"2024-12-31T12:00:00Z", 1, "2025-01-01T12:00:00Z"},
      {"2024-06-30T00:00:00Z", 0, "2024-06-30T00:00:00Z"},
      // Separators are not read, and nothing after the seconds counts.
      {"2024/01/31 10.00.00", 1, "2024-02-01T10:00:00Z"},
      {"2024-01-31T10:00:00.250+02:00", 1, "2024-02-01T10:00:00Z"},
      // What cannot be read comes back unchanged.
      {"soon", 1, "soon"},
      {"", 1, ""},
      {"2024-13-01T00:00:00Z", 1, "2024-13-01T00:00:00Z"},
      {"20x4-01-01T00:00:00Z", 1, "20x4-01-01T00:00:00Z"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(add_days_to_utc_text(c.from, c.days), c.expected) << c.from << " + " << c.days;
}

}  // namespace
}  // namespace vnt::checkpoint
