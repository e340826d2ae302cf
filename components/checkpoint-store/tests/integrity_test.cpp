// Integrity verification of captured capsules, every verdict stored in the row, and the
// scratch folders beside a repository's capsules.
#include <sys/stat.h>

#include <gmock/gmock.h>

#include "store_fixture.h"
#include "vantorel/crypto/crypto.h"

namespace vnt::checkpoint {
namespace {

namespace fs = std::filesystem;
using testing::StoreTest;

// Captures capsules from a small repository, tampers with their folders or rows, and checks both
// the verdict returned by verification and the one left in the database. The fixture's set-up
// provides one commit and one untracked file, so there are refs and untracked content to capture.
// Tests obtain a record first, apply damage through the helpers, then call verify and read the row
// back with a separate query. The helpers are public because the damage cases are lambdas that
// receive the fixture as an argument. The last test covers temporary folders and needs no
// repository content, so it runs on the base fixture.
class IntegrityTest : public StoreTest {
 public:
  void SetUp() override {
    StoreTest::SetUp();
    repo_.commit("first", "a.txt", "one\n");
    repo_.write("untracked.txt", "u\n");
  }
  // A failed capture is reported as a non-fatal failure and yields an empty record, because a
  // fatal gtest assertion cannot be used in a function that returns a value.
  CapsuleRecord captured(CapsuleType type) {
    auto record = capture(type, context());
    EXPECT_TRUE(record);
    return record ? *record : CapsuleRecord{};
  }
  // An error is reported with its message and then becomes Unverified, which matches neither the
  // Verified nor the Corrupt verdict the callers expect.
  CapsuleIntegrity verify(const CapsuleRecord& r) {
    auto verdict = store().verify_integrity(r.repository_id, r.id);
    EXPECT_TRUE(verdict) << (verdict ? "" : verdict.error().what_happened);
    return verdict.value_or(CapsuleIntegrity::Unverified);
  }
  std::string stored(const CapsuleRecord& r) {
    // Reads the column directly, so the test sees what was persisted and not what the call
    // returned. A missing row gets its own marker, distinct from any verdict.
    auto row = rows("SELECT integrity FROM capsules WHERE id = '" + r.id + "'");
    return row.empty() ? "<no row>" : row.front();
  }
  // Rewrites checksums.json and keeps the row's checksum in step with it.
  void replace_checksums(const CapsuleRecord& r, const std::string& text) {
    vnt::testing::write_file(store().capsule_dir(r.repository_id, r.id) / "checksums.json", text);
    // The row holds the SHA-256 hex of the listing's full text. Updating it here means a Corrupt
    // verdict must come from what the listing says, not from a mismatch with the row.
    exec("UPDATE capsules SET checksum = '" + crypto::sha256_hex(text) + "' WHERE id = '" + r.id + "'");
  }
  fs::path dir(const CapsuleRecord& r) const { return store().capsule_dir(r.repository_id, r.id); }
  // checksums.json without the member `name`, the row kept in step.
  void drop_from_listing(const CapsuleRecord& r, const std::string& name) {
    std::string text = vnt::testing::read_file(dir(r) / "checksums.json");
    // The search includes the two-space indent and both quotes, so it matches a whole member name
    // at the start of its line. The erase then runs through the newline: a match at 10 with the
    // newline at 50 removes 41 characters.
    const std::size_t at = text.find("  \"" + name + "\"");
    ASSERT_NE(at, std::string::npos) << name;
    text.erase(at, text.find('\n', at) + 1 - at);
    replace_checksums(r, text);
  }
};

TEST_F(IntegrityTest, IntactCapsulesVerifyAndStayVerified) {
  for (CapsuleType type : {CapsuleType::LightCheckpoint, CapsuleType::Standard}) {
    const CapsuleRecord r = captured(type);
    EXPECT_EQ(stored(r), "unverified");
    EXPECT_EQ(verify(r), CapsuleIntegrity::Verified);
    // Only listed files count, so an extra file leaves the verdict at Verified. This second call
    // also starts from a row that already says verified.
    vnt::testing::write_file(dir(r) / "extra.txt", "not listed");
    EXPECT_EQ(verify(r), CapsuleIntegrity::Verified);
    EXPECT_EQ(stored(r), "verified");
  }
}

TEST_F(IntegrityTest, DamageOfAnyKindIsCorruptAndStored) {
  struct Case {
    const char* name;
    std::function<void(IntegrityTest&, const CapsuleRecord&)> damage;
  };
  const Case cases[] = {
      {"missing folder", [](IntegrityTest& t, const CapsuleRecord& r) { fs::remove_all(t.dir(r)); }},
      {"missing checksums.json",
       [](IntegrityTest& t, const CapsuleRecord& r) { fs::remove(t.dir(r) / "checksums.json"); }},
      {"listed file deleted",
       [](IntegrityTest& t, const CapsuleRecord& r) { fs::remove(t.dir(r) / "refs/heads/main"); }},
      {"one byte changed",
       [](IntegrityTest& t, const CapsuleRecord& r) {
         std::string head = vnt::testing::read_file(t.dir(r) / "HEAD");
         // The length stays the same, so a size comparison alone would not notice the change.
         head[0] = 'R';
         vnt::testing::write_file(t.dir(r) / "HEAD", head);
       }},
      {"listed file replaced by a link",
       [](IntegrityTest& t, const CapsuleRecord& r) {
         // The link leads to the original bytes, so hashing through it would still give the listed
         // digest. The verdict has to come from the entry being a link.
         fs::rename(t.dir(r) / "HEAD", t.dir(r) / "HEAD.real");
         fs::create_symlink(t.dir(r) / "HEAD.real", t.dir(r) / "HEAD");
       }},
      {"checksums.json an array", [](IntegrityTest& t, const CapsuleRecord& r) { t.replace_checksums(r, "[]"); }},
      {"a number as a value",
       [](IntegrityTest& t, const CapsuleRecord& r) { t.replace_checksums(r, R"({"HEAD":5})"); }},
      {"upper-case digest",
       [](IntegrityTest& t, const CapsuleRecord& r) {
         std::string text = vnt::testing::read_file(t.dir(r) / "checksums.json");
         for (char& c : text)
           if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
         t.replace_checksums(r, text);
       }},
      // The listing itself must be the one the row recorded.
      {"checksums.json reformatted without the row",
       [](IntegrityTest& t, const CapsuleRecord& r) {
         // The added newline leaves the JSON meaning unchanged, but the row keeps the checksum of
         // the old text.
         vnt::testing::write_file(t.dir(r) / "checksums.json",
                                  vnt::testing::read_file(t.dir(r) / "checksums.json") + "\n");
       }},
      // A listing cut down to nothing, or missing a file every capsule has, vouches for nothing.
      {"empty object", [](IntegrityTest& t, const CapsuleRecord& r) { t.replace_checksums(r, "{}"); }},
      {"listing without config.sanitized",
       [](IntegrityTest& t, const CapsuleRecord& r) { t.drop_from_listing(r, "config.sanitized"); }},
      {"standard capsule without its archive",
       [](IntegrityTest& t, const CapsuleRecord& r) { t.drop_from_listing(r, "untracked-files.tar"); }},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh capsule, so damage does not accumulate. Verifying before the damage
    // sets the row to verified, which proves that the later corrupt value replaced an earlier good
    // one.
    const CapsuleRecord r = captured(CapsuleType::Standard);
    ASSERT_EQ(verify(r), CapsuleIntegrity::Verified) << c.name;
    c.damage(*this, r);
    EXPECT_EQ(verify(r), CapsuleIntegrity::Corrupt) << c.name;
    EXPECT_EQ(stored(r), "corrupt") << c.name;
  }
}

TEST_F(IntegrityTest, ACapsuleWithoutARowIsJudgedAndNothingChanges) {
  const CapsuleRecord r = captured(CapsuleType::LightCheckpoint);
  // The folder stays on disk, so the verdict can still be reached without the row, and verifying
  // must not insert a new one.
  exec("DELETE FROM capsules");
  EXPECT_EQ(verify(r), CapsuleIntegrity::Verified);
  EXPECT_EQ(stored(r), "<no row>");
  // An unknown capsule gets a Corrupt verdict, not an error. The fallback is Verified so that an
  // error would fail this check.
  EXPECT_EQ(store().verify_integrity("repo-1", "chk-never").value_or(CapsuleIntegrity::Verified),
            CapsuleIntegrity::Corrupt);
}

TEST_F(IntegrityTest, AFileThatIsThereButCannotBeReadIsAnErrorNotAbsent) {
  const CapsuleRecord r = captured(CapsuleType::LightCheckpoint);
  const fs::path head = store().capsule_dir(r.repository_id, r.id) / "HEAD";
  fs::remove(head);
  EXPECT_EQ(file(r, "HEAD"), "<absent>");
  fs::create_directory(head);  // read() fails with EISDIR, whoever runs the test
  auto unreadable = store().read_capsule_file(r.repository_id, r.id, "HEAD");
  ASSERT_FALSE(unreadable);
  EXPECT_NE(unreadable.error().what_happened.find("\"HEAD\""), std::string::npos)
      << unreadable.error().what_happened;
}

TEST_F(IntegrityTest, IdsThatLeaveTheStoreAreRefused) {
  const CapsuleRecord r = captured(CapsuleType::LightCheckpoint);
  // True only when the call succeeds and holds no bytes. An error gives false, so this separates
  // "not there" from "could not be read".
  auto absent = [this](const std::string& repository, const std::string& capsule,
                       const std::string& name) {
    auto bytes = store().read_capsule_file(repository, capsule, name);
    return bytes && !bytes->has_value();
  };
  vnt::testing::write_file(data_ / "outside.txt", "outside");
  // Covers a parent reference in either id, a slash inside an id and an empty id. Verification
  // reports these as errors, while reading a file reports them as absent.
  for (auto [repository, capsule] : std::vector<std::pair<std::string, std::string>>{
           {"..", r.id}, {"repo-1", ".."}, {"repo-1/" + r.id, "x"}, {"", r.id}}) {
    auto verdict = store().verify_integrity(repository, capsule);
    ASSERT_FALSE(verdict) << repository << " " << capsule;
    EXPECT_EQ(verdict.error().code, "VNT-OPERATION-0002");
    EXPECT_TRUE(absent(repository, capsule, "HEAD")) << repository;
  }
  // Some of these would resolve to real files inside the capsule, such as refs/../HEAD to HEAD,
  // yet they are absent too: the form of the name decides, not only where it leads.
  for (const char* name : {"../../outside.txt", "../" , "refs/../HEAD", "/HEAD", "", "refs//heads/main"})
    EXPECT_TRUE(absent("repo-1", r.id, name)) << name;
  // Control case: a plain nested name is still read, so the refusals above are not caused by
  // slashes in general.
  auto kept = store().read_capsule_file("repo-1", r.id, "refs/heads/main");
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->has_value());
  auto temp = store().create_temp_dir("../x");
  ASSERT_FALSE(temp);
  EXPECT_EQ(temp.error().code, "VNT-OPERATION-0002");
  auto sweep = store().remove_expired_capsules("..", app_, 0);
  ASSERT_FALSE(sweep);
  EXPECT_FALSE(fs::exists(data_ / "x"));
  EXPECT_EQ(vnt::testing::read_file(data_ / "outside.txt"), "outside");
  // None of the refused calls touched the real capsule's row, which has not been verified in this
  // test.
  EXPECT_EQ(stored(r), "unverified");
}

TEST_F(StoreTest, TemporaryFoldersAreNewEmptyAndPrivate) {
  auto first = store().create_temp_dir("repo-9");
  auto second = store().create_temp_dir("repo-9");
  ASSERT_OK(first);
  ASSERT_OK(second);
  EXPECT_NE(*first, *second);
  for (const fs::path& p : {*first, *second}) {
    EXPECT_EQ(p.parent_path(), store().root() / "repo-9");
    // The suffix is 36 characters of lower-case hex digits and hyphens, the length of a UUID in
    // text form.
    EXPECT_THAT(p.filename().string(), ::testing::MatchesRegex("\\.tmp-[0-9a-f-]{36}"));
    EXPECT_TRUE(fs::is_empty(p));
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    // The mask drops the file type bits, leaving 0700: full access for the owner and none for
    // group or others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  // Pruning leaves them alone.
  auto pruned = store().prune_orphan_dirs("repo-9");
  ASSERT_OK(pruned);
  EXPECT_TRUE(pruned->empty());
  EXPECT_TRUE(fs::exists(*first));

  // A regular file occupies the repository's folder path, so no directory can be created beneath
  // it, whatever the user's permissions.
  vnt::testing::write_file(store().root() / "blocked", "a file where a folder should be");
  auto blocked = store().create_temp_dir("blocked");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().code, "VNT-STORE-0001");
  EXPECT_THAT(blocked.error().what_happened, ::testing::StartsWith("cannot create temp dir: "));
}

}  // namespace
}  // namespace vnt::checkpoint
