// Reading a sign-in document into a grant, storing it in the secret store and the settings
// rows all or nothing under every failure the two places can give, and the cached profile.
#include <map>

#include "session_fixture.h"
#include "vantorel/json/json.h"
#include "vantorel/log/log.h"

namespace vnt::cloud::testing {
namespace {

using Operation = MemoryCredentialAccess::Operation;
using Answer = MemoryCredentialAccess::Answer;

// Text that does not parse is recorded as a failure together with the text itself, and a default
// value is returned, so the caller goes on without dereferencing an empty result.
json::Value parsed(const std::string& text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : json::Value();
}

// ---------------------------------------------------------------------------------------
// Reading the document

TEST(ReadSignInGrant, ReadsEachMemberInOrderAndChecksBothExpiries) {
  // The session ends 60 seconds after kNow and the refresh token 120 seconds after it. The gap
  // lets one case set the refresh expiry to the session's own, and equal is already refused; an
  // expiry of exactly kNow counts as expired too.
  const std::string later = unix_secs_to_utc_text(kNow + 60);
  const std::string much_later = unix_secs_to_utc_text(kNow + 120);
  const std::string now = unix_secs_to_utc_text(kNow);
  // The complete document, then each case replaces or removes members of it.
  auto document = [&](std::map<std::string, std::optional<std::string>> changes) {
    // The values are pieces of JSON text, so a case can put in a wrong type such as 7 or [] as
    // easily as a string. The member "extra" is in every document and must not disturb the
    // reading.
    std::map<std::string, std::optional<std::string>> members = {
        {"user", R"({"id":"u1","email":"u1@example.com","displayName":"Ana"})"},
        {"sessionToken", R"("st")"},
        {"refreshToken", R"("rt")"},
        {"expiresAt", "\"" + later + "\""},
        {"refreshExpiresAt", "\"" + much_later + "\""},
        {"deviceId", R"("d1")"},
        {"extra", "[1,2]"},
    };
    // A text replaces the member, while nullopt stays in the map as an empty value and makes the
    // loop below leave the member out.
    for (auto& [key, value] : changes) members[key] = value;
    std::string text = "{";
    // The map yields its keys sorted, so deviceId stands first in the text although it is read
    // last; the order the cases pin is that of the checks, not of the document. A comma is needed
    // once the text is longer than "{". If deviceId is removed, expiresAt comes first and gets
    // none.
    for (const auto& [key, value] : members)
      if (value) text += (text.size() > 1 ? ",\"" : "\"") + key + "\":" + *value;
    return text + "}";
  };
  struct Case {
    std::map<std::string, std::optional<std::string>> changes;
    std::string outcome;  // the error's text, or the stored profile
  };
  // A display name that is absent, null or empty gives "" in the profile, but one of another type
  // is an error. For the required texts, absent, empty, null and wrongly typed all give the same
  // "carried no" message.
  const Case cases[] = {
      {{}, R"({"displayName":"Ana","email":"u1@example.com","userId":"u1"})"},
      {{{"user", R"({"id":"u1","email":"u1@example.com"})"}},
       R"({"displayName":"","email":"u1@example.com","userId":"u1"})"},
      {{{"user", R"({"id":"u1","email":"u1@example.com","displayName":null})"}},
       R"({"displayName":"","email":"u1@example.com","userId":"u1"})"},
      {{{"user", R"({"id":"u1","email":"u1@example.com","displayName":""})"}},
       R"({"displayName":"","email":"u1@example.com","userId":"u1"})"},
      {{{"user", R"({"id":"u1","email":"u1@example.com","displayName":7})"}},
       "the session refresh carried an invalid display name"},
      {{{"user", std::nullopt}}, "the session refresh carried no user id"},
      {{{"user", R"("u1")"}}, "the session refresh carried no user id"},
      {{{"user", R"({"id":"","email":"e"})"}}, "the session refresh carried no user id"},
      {{{"user", R"({"id":"u1","email":3})"}}, "the session refresh carried no email address"},
      // The display name is read before the tokens.
      {{{"user", R"({"id":"u1","email":"e","displayName":[]})"}, {"sessionToken", std::nullopt}},
       "the session refresh carried an invalid display name"},
      {{{"sessionToken", R"("")"}}, "the session refresh carried no session token"},
      {{{"refreshToken", "null"}}, "the session refresh carried no refresh token"},
      {{{"expiresAt", std::nullopt}}, "the session refresh carried no session expiry"},
      {{{"refreshExpiresAt", "1"}}, "the session refresh carried no refresh-token expiry"},
      {{{"deviceId", "{}"}}, "the session refresh carried no device id"},
      // Every member is read before the expiries are judged.
      {{{"expiresAt", "\"" + now + "\""}, {"deviceId", std::nullopt}},
       "the session refresh carried no device id"},
      {{{"expiresAt", "\"" + now + "\""}}, "the session refresh carried an expired session"},
      {{{"expiresAt", R"("tomorrow")"}}, "the session refresh carried an expired session"},
      {{{"refreshExpiresAt", "\"" + later + "\""}},
       "the session refresh carried an invalid refresh-token expiry"},
      {{{"refreshExpiresAt", R"("never")"}},
       "the session refresh carried an invalid refresh-token expiry"},
  };
  for (const Case& c : cases) {
    const std::string text = document(c.changes);
    auto grant = read_sign_in_grant(parsed(text), "session refresh", kNow);
    // One outcome field serves both results: if a case that should fail were accepted, its profile
    // would be compared with an error text and the check would fail.
    if (grant) {
      EXPECT_EQ(grant->profile, c.outcome) << text;
      continue;
    }
    EXPECT_EQ(grant.error().code, "VNT-CLOUD-0510") << text;
    EXPECT_EQ(grant.error().what_happened, c.outcome) << text;
  }
  // The context fills every message, and the grant carries the texts as received.
  auto expired = read_sign_in_grant(parsed(document({{"expiresAt", "\"" + now + "\""}})),
                                    "approved sign-in", kNow);
  ASSERT_FALSE(expired);
  EXPECT_EQ(expired.error().what_happened, "the approved sign-in carried an expired session");
  auto grant = read_sign_in_grant(parsed(document({})), "approved sign-in", kNow);
  ASSERT_OK(grant);
  // The session meant for the secret store carries the refresh token's expiry as its last value.
  // The session's own expiry is found only in the grant, as the next check shows.
  EXPECT_EQ(grant->session, (broker::StoredSession{"st", "rt", "u1", "d1", much_later}));
  EXPECT_EQ(grant->session_expires_at, later);
  EXPECT_EQ(grant->refresh_expires_at, much_later);
  EXPECT_EQ(grant->device_id, "d1");
}

TEST(ReadRequiredText, FollowsNestedKeysAndNamesWhatIsMissing) {
  const json::Value document = parsed(R"({"a":{"b":{"c":"deep"},"e":""},"n":5})");
  auto deep = read_required_text(document, {"a", "b", "c"}, "answer", "value");
  ASSERT_OK(deep);
  EXPECT_EQ(*deep, "deep");
  // The four paths fail in different ways: an absent key, an empty text, a step into a number, and
  // an object where a text is needed. All must end in the same error, built from the last two
  // arguments.
  for (auto path : {std::initializer_list<std::string_view>{"a", "x"}, {"a", "e"}, {"n", "m"}, {"a"}}) {
    auto missing = read_required_text(document, path, "cached profile", "account id");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, "VNT-CLOUD-0510");
    EXPECT_EQ(missing.error().what_happened, "the cached profile carried no account id");
  }
}

TEST(CloudNowSeconds, IsTheClockInWholeSeconds) {
  // The time is taken first, so the clock read next cannot be earlier unless it is set back; five
  // seconds leave room for a slow run. If the timestamp did not parse, before would be 0 and the
  // upper check would fail.
  const std::uint64_t before = parse_utc_timestamp(now_utc_text()).value_or(0);
  const std::uint64_t now = cloud_now_seconds();
  EXPECT_GE(now, before);
  EXPECT_LE(now, before + 5);
}

// ---------------------------------------------------------------------------------------
// Storing the grant

// A secret store call that misbehaves: the `nth` call of `operation` on the session entry
// counted from the moment the entry has been written `writes_before` times (for a write:
// the write with that number, counting from one). `put_first` changes the entry just before.
struct Fault {
  Operation operation;
  // For a write this value is not looked at, and nth alone selects the call.
  int writes_before;
  // Example: {read, 2, 1} hits the first read after the second write, which is the read that
  // checks a credential just put back. {write, 0, 2} hits the second write, the putting back
  // itself.
  int nth;
  Answer answer;
  // This stands for a write that reports failure and yet has altered the entry. Left empty, the
  // call fails with the entry as it was.
  std::optional<std::string> put_first{};
};

// The fixture holds the states a case can end in, as exact texts: the secret's bytes, and each row
// as "value|source" or "<no row>". The sources differ between rows, so a restore that brings back
// the values but not the sources is noticed.
class GrantStoreTest : public SessionTest {
 protected:
  // The rows of the sign-in before this one, with sources other than the default; the
  // device id had no row.
  const std::vector<std::string> old_rows = {
      R"({"displayName":"Old","email":"u1@example.com","userId":"u1"}|workspace)",
      "2026-01-01T00:01:40Z|global", "2026-02-01T00:00:00Z|import", "<no row>"};
  const std::string old_secret = broker::write_stored_session(session("rt-1"));
  const std::vector<std::string> no_rows = {"<no row>", "<no row>", "<no row>", "<no row>"};

  // No deviceId row is written, so returning to this state means removing the row that the new
  // sign-in added, not only rewriting the other three.
  void sign_in_before() {
    store_session(session("rt-1"));
    put_cloud_row("profile", R"({"displayName":"Old","email":"u1@example.com","userId":"u1"})",
                  "workspace");
    put_cloud_row("sessionExpiresAt", "2026-01-01T00:01:40Z");
    put_cloud_row("refreshExpiresAt", "2026-02-01T00:00:00Z", "import");
  }

  // Each call reads the document anew. The arguments and kNow are fixed, so the grants are equal,
  // and the expected state can be computed apart from the grant that is stored.
  SignInGrant grant() {
    auto read = read_sign_in_grant(parsed(grant_body("u1", "d1", "rt-2")), "session refresh", kNow);
    EXPECT_TRUE(read);
    return *read;
  }
  std::string new_secret() { return broker::write_stored_session(grant().session); }
  // A row that existed keeps its source and takes the new value; a row that did not exist gets
  // "global". The device id is therefore "global" in both cases, as the earlier sign-in had no row
  // for it.
  std::vector<std::string> new_rows(bool had_previous) {
    const SignInGrant g = grant();
    return {g.profile + (had_previous ? "|workspace" : "|global"), g.session_expires_at + "|global",
            g.refresh_expires_at + (had_previous ? "|import" : "|global"), g.device_id + "|global"};
  }

  // The rows come in the order of kAccountSettingKeys, and old_rows, new_rows and no_rows must
  // list theirs in that same order.
  std::vector<std::string> account_rows() {
    std::vector<std::string> out;
    for (std::string_view key : kAccountSettingKeys) out.push_back(cloud_row(key));
    return out;
  }

  // The faults, applied by a hook on the secret store.
  void inject(std::vector<Fault> faults) {
    // The counters have to outlive this function, as the hook runs later, so the closure shares
    // their ownership. They hold the number of writes so far and, for each operation, its calls
    // since the last write.
    auto state = std::make_shared<std::pair<int, std::map<Operation, int>>>();
    secrets_->on_call([this, faults = std::move(faults), state](Operation operation,
                                                               std::string_view entry) {
      // Calls on other entries are not counted, so they cannot shift the numbers the cases rely
      // on.
      if (entry != broker::CLOUD_SESSION_ENTRY) return;
      auto& [writes, since] = *state;
      // The write is counted before the faults are matched, so a write sees its own number.
      // Clearing the other counts makes the next read or remove number one again: after the first
      // write, {read, 1, 1} matches the next read.
      if (operation == Operation::write) {
        ++writes;
        since.clear();
      }
      const int count = ++since[operation];
      for (const Fault& fault : faults) {
        const bool hit = fault.operation == Operation::write
                             ? operation == Operation::write && writes == fault.nth
                             : operation == fault.operation && writes == fault.writes_before &&
                                   count == fault.nth;
        if (!hit) continue;
        // The entry is changed before the failing answer is set, so the code under test finds the
        // altered bytes when it reads the entry back after the refusal.
        if (fault.put_first) secrets_->put(entry, *fault.put_first);
        secrets_->script(operation, fault.answer);
      }
    });
  }

  // Triggers that refuse statements: the batch's row, its commit, the recovery's row, and
  // every delete of the clean-up.
  void refuse_batch_row() {
    // The trigger matches the new grant's expiry only, so the recovery can still write the old
    // one. Both events are needed, because the row may be inserted on a first sign-in and updated
    // over an earlier one.
    const std::string value = grant().refresh_expires_at;
    for (const char* event : {"INSERT", "UPDATE"})
      exec(std::string("CREATE TRIGGER refuse_batch_") + event + " BEFORE " + event +
           " ON settings WHEN NEW.key = 'refreshExpiresAt' AND NEW.value = '" + value +
           "' BEGIN SELECT RAISE(ABORT, 'row refused'); END;");
  }
  void refuse_batch_commit() {
    // The foreign key is deferred, so the row naming the absent parent is accepted as a statement
    // and refused only at the commit. The insert trigger fires with or without an earlier sign-in,
    // since neither start has a deviceId row.
    exec(R"(CREATE TABLE parents (id TEXT PRIMARY KEY);
            CREATE TABLE orphans (parent TEXT REFERENCES parents (id) DEFERRABLE INITIALLY DEFERRED);
            CREATE TRIGGER orphan_on_device AFTER INSERT ON settings WHEN NEW.key = 'deviceId'
            BEGIN INSERT INTO orphans VALUES ('none'); END;)");
  }
  void refuse_recovery_row() {
    // The rule matches the display name of the previous profile, so it strikes when that row is
    // written back and not when other rows are.
    for (const char* event : {"INSERT", "UPDATE"})
      exec(std::string("CREATE TRIGGER refuse_recovery_") + event + " BEFORE " + event +
           " ON settings WHEN NEW.key = 'profile' AND NEW.value LIKE '%\"Old\"%'"
           " BEGIN SELECT RAISE(ABORT, 'recovery refused'); END;");
  }
  void refuse_clean_up() {
    // This refuses deletes from the whole table, so the trigger has to be dropped before the next
    // case can empty its rows.
    exec("CREATE TRIGGER refuse_clean_up BEFORE DELETE ON settings"
         " BEGIN SELECT RAISE(ABORT, 'kept'); END;");
  }
};

// These texts are compared in full, sometimes behind a prefix that says what state the device was
// left in.
const std::string kWrite =
    "the OS credential store refused the write (it may be locked, unavailable, or access may "
    "have been denied)";
const std::string kDelete =
    "the OS credential store refused the delete (it may be locked, unavailable, or access may "
    "have been denied)";
const std::string kRead =
    "the OS credential store refused the read (it may be locked, unavailable, or access may "
    "have been denied)";

// The secret and the rows are checked apart from each other, because a failed recovery can leave
// one without the other. In those cases the error must say what could not be put right.
TEST_F(GrantStoreTest, EveryFailureLeavesThePreviousSignInOrNoneAndSaysWhatIsLeft) {
  enum class Before { previous, none };
  // The partial value is the altered text a fault puts in the entry, which is neither the old nor
  // the new credential.
  enum class Secret { old, fresh, partial, none };
  enum class Rows { old, fresh, none };
  enum class Trigger { batch_row, batch_commit, recovery_row, clean_up };
  struct Case {
    const char* name;
    Before before;
    std::vector<Fault> faults;
    std::vector<Trigger> triggers;
    std::string error;  // empty: stored
    Secret secret;
    Rows rows;
  };
  const Answer fail = Answer::fail();
  const std::string changed = "half-written";
  // The part after the colon is the trigger's own message, so a match also proves that the planned
  // statement was the one that failed.
  const std::string B_row = "cannot write cloud account setting: row refused";
  const std::string B_commit = "cannot commit the cloud account settings batch: FOREIGN KEY constraint failed";
  const std::string S_row = "cannot restore cloud account setting: recovery refused";
  const std::string S_clear = "cannot clear cloud account setting: kept";
  // In "row refused, previous not rewritten, removed" the first write stores the new credential,
  // the batch fails, and the second write, which puts the old one back, fails too. The entry is
  // then deleted and the rows are cleared, so no sign-in is left. If that delete fails as well,
  // the fresh secret stays with no rows. A credential that reads back as "other" is treated like
  // one that could not be rewritten.
  const Case cases[] = {
      {"stored over a sign-in", Before::previous, {}, {}, "", Secret::fresh, Rows::fresh},
      {"stored first", Before::none, {}, {}, "", Secret::fresh, Rows::fresh},
      // Before anything is written.
      {"previous unreadable", Before::previous, {{Operation::read, 0, 1, fail}}, {}, kRead,
       Secret::old, Rows::old},
      // The credential write.
      {"write refused, entry unchanged", Before::previous, {{Operation::write, 0, 1, fail}}, {},
       kWrite, Secret::old, Rows::old},
      {"write refused, first, entry still absent", Before::none, {{Operation::write, 0, 1, fail}},
       {}, kWrite, Secret::none, Rows::none},
      {"write refused, entry changed", Before::previous,
       {{Operation::write, 0, 1, fail, changed}}, {}, kWrite, Secret::none, Rows::none},
      {"write refused, entry unreadable after", Before::previous,
       {{Operation::write, 0, 1, fail}, {Operation::read, 1, 1, fail}}, {}, kWrite,
       Secret::none, Rows::none},
      {"write refused, entry changed, delete refused", Before::previous,
       {{Operation::write, 0, 1, fail, changed}, {Operation::remove, 1, 1, fail}}, {},
       "the sign-in credential write failed and the uncertain credential could not be removed: " +
           kDelete,
       Secret::partial, Rows::none},
      {"write refused, entry changed, clean-up refused", Before::previous,
       {{Operation::write, 0, 1, fail, changed}}, {Trigger::clean_up},
       "the sign-in credential write failed; its credential was removed, but stale account "
       "settings could not be cleared: " + S_clear,
       Secret::none, Rows::old},
      // The settings batch, the credential put back.
      {"row refused, previous restored", Before::previous, {}, {Trigger::batch_row}, B_row,
       Secret::old, Rows::old},
      {"commit refused, previous restored", Before::previous, {}, {Trigger::batch_commit},
       B_commit, Secret::old, Rows::old},
      {"row refused, first sign-in removed", Before::none, {}, {Trigger::batch_row}, B_row,
       Secret::none, Rows::none},
      {"commit refused, first sign-in removed", Before::none, {}, {Trigger::batch_commit},
       B_commit, Secret::none, Rows::none},
      {"row refused, previous not rewritten, removed", Before::previous,
       {{Operation::write, 0, 2, fail}}, {Trigger::batch_row}, B_row, Secret::none, Rows::none},
      {"row refused, previous reads back otherwise, removed", Before::previous,
       {{Operation::read, 2, 1, Answer::bytes_of("other")}}, {Trigger::batch_row}, B_row,
       Secret::none, Rows::none},
      // The credential rollback failing.
      {"row refused, previous not rewritten, delete refused", Before::previous,
       {{Operation::write, 0, 2, fail}, {Operation::remove, 2, 1, fail}}, {Trigger::batch_row},
       "the sign-in was not saved, and the stored credential could neither be restored nor "
       "safely removed: " + kDelete,
       Secret::fresh, Rows::none},
      {"row refused, first sign-in, delete refused", Before::none,
       {{Operation::remove, 1, 1, fail}}, {Trigger::batch_row},
       "the sign-in was not saved, and the stored credential could neither be restored nor "
       "safely removed: " + kDelete,
       Secret::fresh, Rows::none},
      // The settings step failing behind a credential restored or removed.
      {"row refused, recovery refused", Before::previous, {},
       {Trigger::batch_row, Trigger::recovery_row},
       "the sign-in was not saved; local account settings could not be returned to their prior "
       "state, so the stored credential was removed: " + S_row,
       Secret::none, Rows::none},
      {"row refused, recovery refused, delete refused", Before::previous,
       {{Operation::remove, 2, 1, fail}}, {Trigger::batch_row, Trigger::recovery_row},
       "the sign-in was not saved; neither its account settings nor its stored credential could "
       "be recovered: " + kDelete,
       Secret::old, Rows::none},
      {"row refused, removed, clean-up refused", Before::previous,
       {{Operation::write, 0, 2, fail}}, {Trigger::batch_row, Trigger::clean_up},
       "the sign-in was not saved; local account settings could not be returned to their prior "
       "state, so the stored credential was removed: " + S_clear,
       Secret::none, Rows::old},
  };
  // All cases share one database and one secret store, so each begins by taking away what the one
  // before left behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The hook goes first, so that the faults of the previous case cannot strike the clean-up or
    // the seeding below.
    secrets_->on_call(nullptr);
    // The triggers are dropped before the rows are deleted, as refuse_clean_up would refuse that
    // delete. The table orphans goes before parents, which it refers to.
    exec("DROP TRIGGER IF EXISTS refuse_batch_INSERT; DROP TRIGGER IF EXISTS refuse_batch_UPDATE;"
         "DROP TRIGGER IF EXISTS refuse_recovery_INSERT; DROP TRIGGER IF EXISTS refuse_recovery_UPDATE;"
         "DROP TRIGGER IF EXISTS refuse_clean_up; DROP TRIGGER IF EXISTS orphan_on_device;"
         "DROP TABLE IF EXISTS orphans; DROP TABLE IF EXISTS parents;"
         "DELETE FROM settings WHERE group_id = 'cloud';");
    (void)secrets_->delete_secret(broker::CLOUD_SESSION_ENTRY);
    // The seeding comes before the triggers, because refuse_recovery_row would refuse the very
    // profile row written here.
    if (c.before == Before::previous) sign_in_before();
    for (Trigger trigger : c.triggers) {
      switch (trigger) {
        case Trigger::batch_row: refuse_batch_row(); break;
        case Trigger::batch_commit: refuse_batch_commit(); break;
        case Trigger::recovery_row: refuse_recovery_row(); break;
        case Trigger::clean_up: refuse_clean_up(); break;
      }
    }
    // The faults are set up last, so the write that seeded the old session is not counted and
    // number one is the first write of the call under test.
    inject(c.faults);
    auto stored = cloud().persist_sign_in_grant(grant());
    // The checks below read the secret store themselves, and with the hook still in place a fault
    // could answer them.
    secrets_->on_call(nullptr);
    if (c.error.empty()) {
      EXPECT_OK(stored);
    } else {
      ASSERT_FALSE(stored);
      EXPECT_EQ(stored.error().what_happened, c.error);
    }
    const std::map<Secret, std::optional<std::string>> secrets = {
        {Secret::old, old_secret}, {Secret::fresh, new_secret()},
        {Secret::partial, changed}, {Secret::none, std::nullopt}};
    EXPECT_EQ(session_secret(), secrets.at(c.secret));
    // After a success the expected sources depend on whether rows existed before, which is why
    // new_rows is told how the case began.
    const std::vector<std::string> expected_rows =
        c.rows == Rows::old ? old_rows
        : c.rows == Rows::fresh ? new_rows(c.before == Before::previous)
                                : no_rows;
    EXPECT_EQ(account_rows(), expected_rows);
  }
}

TEST_F(GrantStoreTest, AFailedSnapshotChangesNothing) {
  sign_in_before();
  // With the table under another name the first read of the rows fails. The secret must still be
  // the old one at the end, which shows that the snapshot is taken before the credential is
  // written.
  exec("ALTER TABLE settings RENAME TO settings_elsewhere");
  auto stored = cloud().persist_sign_in_grant(grant());
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().code, "VNT-STORE-0001");
  // Only the beginning is compared, as the database's own message follows it. The rows are not
  // checked, since the table cannot be read under its usual name.
  EXPECT_TRUE(stored.error().what_happened.starts_with("cannot snapshot cloud account setting: "))
      << stored.error().what_happened;
  EXPECT_EQ(session_secret(), old_secret);
}

// ---------------------------------------------------------------------------------------
// Readers

TEST_F(GrantStoreTest, TheCachedProfileAndAccountIdReadOnlyTheRow) {
  // A missing row is a success with no value, not an error, for both readers.
  auto none = cloud().cached_account_id();
  ASSERT_OK(none);
  EXPECT_EQ(*none, std::nullopt);
  auto no_profile = cloud().cached_profile();
  ASSERT_OK(no_profile);
  EXPECT_FALSE(no_profile->has_value());

  struct Case {
    std::string profile;
    std::string outcome;  // the id, or the error's text
  };
  // An empty id, an array and a bare string are all valid JSON without a usable userId and share
  // one message. The last text breaks off in the middle, so it fails to parse and gets the other
  // message.
  const Case cases[] = {
      {R"({"displayName":"","email":"e","userId":"u7"})", "u7"},
      {R"({"userId":""})", "the cached profile carried no account id"},
      {R"(["u7"])", "the cached profile carried no account id"},
      {R"("u7")", "the cached profile carried no account id"},
      {R"({"userId":)", "corrupt cached profile: "},
  };
  for (const Case& c : cases) {
    put_cloud_row("profile", c.profile);
    auto id = cloud().cached_account_id();
    if (id) {
      EXPECT_EQ(*id, c.outcome) << c.profile;
      continue;
    }
    EXPECT_EQ(id.error().code, "VNT-CLOUD-0510") << c.profile;
    // A prefix is enough for every case: the text for a corrupt profile goes on with more detail,
    // while the others match in full.
    EXPECT_TRUE(id.error().what_happened.starts_with(c.outcome)) << id.error().what_happened;
  }
  // Any JSON is a profile; no request and no secret store call is made for either reader.
  put_cloud_row("profile", "[1]");
  // The array that cached_account_id would refuse is returned here unchanged, since this reader
  // asks only that the row parses.
  auto array = cloud().cached_profile();
  ASSERT_OK(array);
  ASSERT_TRUE(array->has_value());
  EXPECT_EQ((*array)->dump(), "[1]");
  // The call list has been collecting since the test began, so this covers every read above,
  // including those that failed.
  EXPECT_TRUE(secrets_->calls().empty());
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace vnt::cloud::testing
