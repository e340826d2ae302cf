/*
 * Checks that CredentialBroker keeps a secret and its credential_entries row in step, through
 * success, refusal and rollback. Each fixture test drives broker_ and then looks at both sides:
 * access_ for the secret and rows() for the metadata. Failures come from two places, answers
 * scripted into the in-memory store and SQL triggers that abort statements on the table. The
 * scripts depend on the broker's exact order of calls, so a change to that order means revisiting
 * them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "broker_fixture.h"
#include "vantorel/log/log.h"

namespace vnt::broker::testing {
namespace {

// Written out here and not taken from os_store_refusal, so a change to that wording fails the
// comparisons.
std::string refusal(std::string_view action) {
  return "the OS credential store refused the " + std::string(action) +
         " (it may be locked, unavailable, or access may have been denied)";
}

// A row up to and including the separator before the state. State and time are left to each test,
// since the time comes from the clock.
constexpr std::string_view kConnectionRowStart =
    "vantorel/provider/connection/c1|https-token|Provider token (Provider connection (c1))|"
    "Provider connection (c1)|";

// The first two segments do not matter for a connection name: "x/y/connection/" counts as one,
// with an empty id. One segment more, as in "a/b/connection/d/e", and the name is shown as it
// stands.
TEST(DescribeCredentialEntry, NamesTheConnectionTheLegacyAccountOrTheEntryItself) {
  struct Case {
    std::string name, target;
  } cases[] = {
      {"vantorel/provider/connection/c-1.x", "Provider connection (c-1.x)"},
      {"vantorel/provider/github/alice", "github (alice)"},
      {"cloud/session", "cloud/session"},
      {"cloud/audit-key", "cloud/audit-key"},
      {"a/b/c", "a/b/c"},
      {"a/b/connection/d/e", "a/b/connection/d/e"},
      {"x/y/connection/", "Provider connection ()"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe_credential_entry(c.name), c.target) << c.name;
    EXPECT_EQ(credential_entry_label(c.name), "Provider token (" + c.target + ")") << c.name;
  }
}

TEST_F(BrokerTest, StoreReadAndDeleteKeepTheSecretAndItsRowTogether) {
  ASSERT_DONE(broker_.store(kConnectionEntry, "token-1"));
  EXPECT_EQ(access_->get(kConnectionEntry), "token-1");
  const std::vector<std::string> stored = rows();
  ASSERT_EQ(stored.size(), 1u);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(stored[0].rfind(std::string(kConnectionRowStart) + "available|", 0), 0u) << stored[0];
  // The time itself cannot be predicted, so only its length is checked: 20 characters in the form
  // of the sample.
  EXPECT_EQ(stored[0].size(), kConnectionRowStart.size() + std::string("available|").size() +
                                  std::string("2026-01-01T00:00:00Z").size());

  auto read = broker_.read(kConnectionEntry);
  ASSERT_OK(read);
  EXPECT_EQ(*read, "token-1");
  EXPECT_EQ(rows(), stored);  // a read that finds the secret touches no row

  ASSERT_DONE(broker_.delete_entry(kConnectionEntry));
  EXPECT_TRUE(access_->entries().empty());
  EXPECT_TRUE(rows().empty());
  // Deleting what exists nowhere succeeds and leaves no row.
  ASSERT_DONE(broker_.delete_entry(kConnectionEntry));
  EXPECT_TRUE(rows().empty());
}

TEST_F(BrokerTest, AStoreOverAnEntryKeepsItsRowKindAndFirstTestTime) {
  ASSERT_DONE(broker_.store("cloud/session", "one"));
  // Sets values that a plain store would not produce, so what the second store keeps can be told
  // from what it rewrites. The state returns to available, while kind and time stay.
  sql("UPDATE credential_entries SET state = 'expired', kind = 'older-kind', "
      "last_tested_at = '2001-02-03T04:05:06Z'");
  ASSERT_DONE(broker_.store("cloud/session", "two"));
  EXPECT_EQ(rows(), std::vector<std::string>{
                        "cloud/session|older-kind|Provider token (cloud/session)|cloud/session|"
                        "available|2001-02-03T04:05:06Z"});
  EXPECT_EQ(access_->get("cloud/session"), "two");
}

TEST_F(BrokerTest, AReadThatFindsNothingMarksAnExistingRowMissing) {
  // Creates the row without a secret behind it, so the read has a row to mark but finds no entry.
  sql("INSERT INTO credential_entries VALUES ('cloud/session', 'https-token', 'l', 't', "
      "'available', '2001-02-03T04:05:06Z')");
  auto read = broker_.read("cloud/session");
  ASSERT_OK(read);
  EXPECT_FALSE(*read);
  const std::vector<std::string> state = row_state("cloud/session");
  ASSERT_EQ(state.size(), 1u);
  EXPECT_EQ(state[0].rfind("missing|", 0), 0u);
  // The old time must be gone: marking a row missing also stamps it.
  EXPECT_NE(state[0], "missing|2001-02-03T04:05:06Z");

  // No row: nothing is written.
  auto other = broker_.read(kConnectionEntry);
  ASSERT_OK(other);
  EXPECT_FALSE(*other);
  EXPECT_EQ(rows().size(), 1u);
  // Nor by a state change of a name without a row.
  ASSERT_DONE(broker_.update_state(kConnectionEntry, CredentialState::Expired));
  EXPECT_EQ(rows().size(), 1u);

  // A failure to mark the row is swallowed: the read still answers none.
  fail_statements("UPDATE");
  auto swallowed = broker_.read("cloud/session");
  ASSERT_OK(swallowed);
  EXPECT_FALSE(*swallowed);
  // The same failing UPDATE is an error here, because the state change is the whole request and
  // not a side effect of a read.
  auto update = broker_.update_state("cloud/session", CredentialState::Expired);
  ASSERT_FALSE(update);
  EXPECT_EQ(update.error().code, "VNT-STORE-0001");
  EXPECT_EQ(update.error().what_happened.rfind("cannot update credential entry: injected failure",
                                               0),
            0u);
}

TEST_F(BrokerTest, StateChangesStampTheRow) {
  ASSERT_DONE(broker_.store(kConnectionEntry, "t"));
  // Puts the time far in the past. Times are kept to the second, so without this the stamp could
  // equal the one from the store just before, and the last check would fail.
  sql("UPDATE credential_entries SET last_tested_at = '2001-02-03T04:05:06Z'");
  ASSERT_DONE(broker_.update_state(kConnectionEntry, CredentialState::Expired));
  const std::vector<std::string> state = row_state(kConnectionEntry);
  ASSERT_EQ(state.size(), 1u);
  EXPECT_EQ(state[0].rfind("expired|", 0), 0u);
  EXPECT_NE(state[0], "expired|2001-02-03T04:05:06Z");
}

// The secret store refuses one call: the broker returns at once and changes nothing else.
TEST_F(BrokerTest, SecretStoreRefusalsEndTheOperationWithTheirText) {
  struct Case {
    std::string name;
    // Answers are queued per operation and used up in order; a call with no queued answer does its
    // normal work. fail() refuses, none() reports no entry, done() reports success without doing
    // anything, and proceed_as_usual() fills a place in the queue with a normal call. In "the
    // broker's read-back finds the secret", the first read fetches the previous value, the removal
    // does nothing, the store's own read-back is told "none", and the broker's unscripted read
    // then finds "old".
    std::vector<std::pair<Op, Answer>> script;
    std::string operation;  // "store", "read" or "delete"
    std::string error_label, error_text;
  } cases[] = {
      {"previous value unreadable", {{Op::read, Answer::fail()}}, "store", "credential-store",
       refusal("read")},
      {"write refused", {{Op::write, Answer::fail()}}, "store", "credential-store",
       refusal("write")},
      {"write answers no entry", {{Op::write, Answer::none()}}, "store", "credential-store",
       refusal("write")},
      {"read refused", {{Op::read, Answer::fail()}}, "read", "credential-store", refusal("read")},
      {"delete refused", {{Op::remove, Answer::fail()}}, "delete", "credential-store",
       refusal("delete")},
      {"delete reported while the entry stays",
       {{Op::remove, Answer::done()}},
       "delete",
       "credential-store",
       "the OS credential store reported success but the credential is still present"},
      // The store's own read-back says gone, the broker's finds the secret again.
      {"the broker's read-back finds the secret",
       {{Op::read, Answer::proceed_as_usual()},
        {Op::remove, Answer::done()},
        {Op::read, Answer::none()}},
       "delete",
       "credential deletion",
       "the credential store reported success but the credential is still present"},
      {"read-back after delete refused",
       {{Op::read, Answer::proceed_as_usual()},
        {Op::remove, Answer::done()},
        {Op::read, Answer::fail()}},
       "delete",
       "credential-store",
       refusal("read")},
  };
  for (const Case& c : cases) {
    // Puts the secret in directly and not through the broker, so that the setup makes no broker
    // calls. Each case starts from the same secret and row.
    access_->put(kConnectionEntry, "old");
    sql("DELETE FROM credential_entries; INSERT INTO credential_entries VALUES "
        "('vantorel/provider/connection/c1', 'https-token', 'l', 't', 'available', NULL)");
    const std::vector<std::string> rows_before = rows();
    for (const auto& [op, answer] : c.script) access_->script(op, answer);

    // Starts as success, so a case whose operation matches no branch fails the ASSERT_FALSE below.
    Result<void> outcome = Ok{};
    if (c.operation == "store") outcome = broker_.store(kConnectionEntry, "new");
    if (c.operation == "delete") outcome = broker_.delete_entry(kConnectionEntry);
    if (c.operation == "read") {
      auto read = broker_.read(kConnectionEntry);
      // Only the error is carried over, because a read has a different result type from store and
      // delete.
      if (!read) outcome = std::move(read).error();
    }
    ASSERT_FALSE(outcome) << c.name;
    EXPECT_EQ(outcome.error().code, "VNT-OPERATION-0001") << c.name;
    EXPECT_EQ(outcome.error().summary, "The " + c.error_label + " could not be completed.")
        << c.name;
    EXPECT_EQ(outcome.error().what_happened, c.error_text) << c.name;
    // Holds for the delete cases too: their removals are refused or merely reported as done, so
    // the secret is still there.
    EXPECT_EQ(access_->get(kConnectionEntry), "old") << c.name;
    EXPECT_EQ(rows(), rows_before) << c.name;
  }
}

// A failed metadata write or delete puts the previous secret back and proves it by reading.
TEST_F(BrokerTest, AFailedRowPutsThePreviousSecretBack) {
  struct Case {
    std::string name;
    // An empty value means there was no entry before, so putting things back means removing the
    // new secret.
    std::optional<std::string> previous;
    std::string operation, failing_statement, error_text;
  } cases[] = {
      {"store over a secret", "old", "store", "INSERT", "cannot write credential entry: "},
      {"store of a new entry", std::nullopt, "store", "INSERT", "cannot write credential entry: "},
      {"delete", "old", "delete", "DELETE", "cannot delete credential entry: "},
  };
  for (const Case& c : cases) {
    // The triggers go first: a fail_DELETE left from an earlier case would abort the DELETE in the
    // same batch.
    sql("DROP TRIGGER IF EXISTS fail_INSERT; DROP TRIGGER IF EXISTS fail_DELETE;"
        "DELETE FROM credential_entries");
    if (c.previous) {
      ASSERT_DONE(broker_.store(kConnectionEntry, *c.previous));
    } else {
      // Removes the "old" that the case before put back, so this one starts without a secret.
      ASSERT_DONE(broker_.delete_entry(kConnectionEntry));
    }
    const std::vector<std::string> rows_before = rows();
    // Installed after the setup, which needs working statements. A trigger fires per row, so the
    // delete case depends on the row stored above.
    fail_statements(c.failing_statement);
    auto outcome = c.operation == "store" ? broker_.store(kConnectionEntry, "new")
                                          : broker_.delete_entry(kConnectionEntry);
    ASSERT_FALSE(outcome) << c.name;
    EXPECT_EQ(outcome.error().code, "VNT-STORE-0001") << c.name;
    // "injected failure" is the message the trigger raises, appended to the broker's own step
    // text.
    EXPECT_EQ(outcome.error().what_happened, c.error_text + "injected failure") << c.name;
    // Compares optionals, so for the new entry this demands that no secret is left.
    EXPECT_EQ(access_->get(kConnectionEntry), c.previous) << c.name;
    EXPECT_EQ(rows(), rows_before) << c.name;
  }
}

TEST_F(BrokerTest, ARestoreThatFailsSaysWhatItLeft) {
  const std::string not_restored =
      "the previous credential could not be restored; the newly written credential was removed "
      "instead";
  const std::string after_store =
      "credential metadata could not be recorded, and the OS credential store could not be "
      "returned to its prior state: ";
  const std::string after_delete =
      "credential metadata could not be removed, and the OS credential store could not be "
      "returned to its prior state: ";
  struct Case {
    std::string name;
    bool with_previous;
    std::string operation;
    std::vector<std::pair<Op, Answer>> script;  // from the restore on
    std::string label, text;
    // Whether any secret remains at the end. If the old one cannot be put back, the broker removes
    // the new one as well and the entry is empty; it stays only where that removal is refused too.
    bool entry_left;
  } cases[] = {
      {"store: the old secret cannot be written back", true, "store",
       {{Op::write, Answer::fail()}}, "credential rollback", after_store + not_restored, false},
      {"store: the read-back differs", true, "store",
       {{Op::read, Answer::bytes_of("something else")}}, "credential rollback",
       after_store + not_restored, false},
      {"store: the read-back finds nothing", true, "store", {{Op::read, Answer::none()}},
       "credential rollback", after_store + not_restored, false},
      {"store: nor can the new one be removed", true, "store",
       {{Op::write, Answer::fail()}, {Op::remove, Answer::fail()}}, "credential rollback",
       after_store + refusal("delete"), true},
      {"store of a new entry: it cannot be removed", false, "store",
       {{Op::remove, Answer::fail()}}, "credential rollback", after_store + refusal("delete"),
       true},
      {"delete: the old secret cannot be written back", true, "delete",
       {{Op::write, Answer::fail()}}, "credential deletion rollback", after_delete + not_restored,
       false},
  };
  for (const Case& c : cases) {
    // Drops the triggers before the DELETE, which fail_DELETE would otherwise abort.
    sql("DROP TRIGGER IF EXISTS fail_INSERT; DROP TRIGGER IF EXISTS fail_DELETE;"
        "DELETE FROM credential_entries");
    ASSERT_DONE(broker_.delete_entry(kConnectionEntry));
    if (c.with_previous) ASSERT_DONE(broker_.store(kConnectionEntry, "old"));
    fail_statements(c.operation == "store" ? "INSERT" : "DELETE");
    // The calls before the restore do their work: the previous value, then the write or
    // the verified delete.
    if (c.operation == "store") {
      // These two take up the first read and the first write, so the case's own answers land on
      // the restore. For "the read-back differs", the second write really puts "old" back, the
      // second read then returns "something else", and the broker treats the restore as failed.
      access_->script(Op::read, Answer::proceed_as_usual());
      access_->script(Op::write, Answer::proceed_as_usual());
    } else {
      // Three reads belong to a verified delete: the previous value, the read-back inside
      // OsCredentialStore::delete_entry and the broker's own read-back.
      for (int i = 0; i < 3; ++i) access_->script(Op::read, Answer::proceed_as_usual());
      access_->script(Op::remove, Answer::proceed_as_usual());
    }
    // Must follow the answers above, as the queue order decides which call each answer meets.
    for (const auto& [op, answer] : c.script) access_->script(op, answer);

    auto outcome = c.operation == "store" ? broker_.store(kConnectionEntry, "new")
                                          : broker_.delete_entry(kConnectionEntry);
    ASSERT_FALSE(outcome) << c.name;
    EXPECT_EQ(outcome.error().code, "VNT-OPERATION-0001") << c.name;
    EXPECT_EQ(outcome.error().summary, "The " + c.label + " could not be completed.") << c.name;
    EXPECT_EQ(outcome.error().what_happened, c.text) << c.name;
    EXPECT_EQ(access_->get(kConnectionEntry).has_value(), c.entry_left) << c.name;
    // A fresh store and a broker bound to it, so neither an entry left behind nor an unused answer
    // reaches the next case.
    access_ = std::make_shared<credentials::MemoryCredentialAccess>();
    broker_ = CredentialBroker(app_store_, std::make_unique<OsCredentialStore>(access_));
  }
}

// Bytes another program left that are not UTF-8: only a read refuses them, so the entry can
// still be replaced, restored and removed.
TEST_F(BrokerTest, AnEntryThatIsNotUtf8CanBeOverwrittenRestoredAndDeleted) {
  const std::string damaged = "\xff\xfe\x00z";
  access_->put("cloud/session", std::string(damaged.data(), 4));
  auto read = broker_.read("cloud/session");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().what_happened, refusal("read"));

  // Forces the restore path with a previous value that is not valid text.
  fail_statements("INSERT");
  ASSERT_FALSE(broker_.store("cloud/session", "fresh"));
  EXPECT_EQ(access_->get("cloud/session"), std::string(damaged.data(), 4));
  sql("DROP TRIGGER fail_INSERT");

  // A store reads the previous value first and ends if that is refused, so it has to fetch these
  // bytes without the UTF-8 check that read applies.
  ASSERT_DONE(broker_.store("cloud/session", "fresh"));
  EXPECT_EQ(*broker_.read("cloud/session"), "fresh");
  access_->put("cloud/session", std::string(damaged.data(), 4));
  // A delete fetches the previous value too, so the same holds here.
  ASSERT_DONE(broker_.delete_entry("cloud/session"));
  EXPECT_FALSE(access_->get("cloud/session"));
  EXPECT_TRUE(rows().empty());
}

TEST_F(BrokerTest, APoisonedAppDbLockIsReturnedAfterTheSecretIsRestored) {
  ASSERT_DONE(broker_.store(kConnectionEntry, "old"));
  {
    // The inner block releases the guard before the broker asks for the lock; held any longer, it
    // would block the calls below.
    auto guard = store::lock_app_db(app_store_);
    ASSERT_OK(guard);
    guard->mark_poisoned();
  }
  auto outcome = broker_.store(kConnectionEntry, "new");
  ASSERT_FALSE(outcome);
  // The error comes from taking the lock, before a statement runs. By then the new secret has been
  // written, so "old" is there only because the restore also covers this failure.
  EXPECT_EQ(outcome.error().what_happened, "app.db connection lock poisoned");
  EXPECT_EQ(access_->get(kConnectionEntry), "old");
  auto removal = broker_.delete_entry(kConnectionEntry);
  ASSERT_FALSE(removal);
  EXPECT_EQ(removal.error().what_happened, "app.db connection lock poisoned");
  EXPECT_EQ(access_->get(kConnectionEntry), "old");
}

// Every secret-store call, the restores included, runs with app.db unlocked: a statement
// from another thread goes through (a held lock would hang here).
TEST_F(BrokerTest, AppDbIsUnlockedDuringEverySecretStoreCall) {
  int calls = 0;
  access_->on_call([&](Op, std::string_view) {
    ++calls;
    bool locked = false;
    // The lock is taken on another thread because relocking from the thread that may already hold
    // it would prove nothing reliable. The join keeps the secret-store call waiting until the
    // answer is known.
    std::thread([&] { locked = store::lock_app_db(app_store_).has_value(); }).join();
    EXPECT_TRUE(locked);
  });
  ASSERT_DONE(broker_.store(kConnectionEntry, "old"));
  // Added after the first store, which needs a working INSERT and leaves the row that the DELETE
  // trigger fires on. Both operations below then go through their restores.
  fail_statements("INSERT");
  fail_statements("DELETE");
  ASSERT_FALSE(broker_.store(kConnectionEntry, "new"));
  ASSERT_FALSE(broker_.delete_entry(kConnectionEntry));
  ASSERT_DONE(broker_.read(kConnectionEntry));
  // Guards against a hook that hardly runs. The sequences give 13 calls: 2 for the first store, 4
  // for the failed store with its restore, 6 for the failed delete with its restore and 1 for the
  // read.
  EXPECT_GT(calls, 10);
  // The hook refers to the local calls, while access_ belongs to the fixture and outlives this
  // body.
  access_->on_call({});
}

// Reads the table names from the database itself, so a table added later is searched too. The name
// in front of each row shows where a match was found.
std::vector<std::string> every_row_of_app_db(const store::AppStore& app_store) {
  std::vector<std::string> all;
  for (const std::string& table : ::vnt::testing::sql_rows(
           app_store, "SELECT name FROM sqlite_master WHERE type = 'table'")) {
    for (std::string& row :
         ::vnt::testing::sql_rows(app_store, "SELECT * FROM \"" + table + "\""))
      all.push_back(table + ": " + row);
  }
  return all;
}

TEST_F(BrokerTest, SecretsReachNoLogErrorOrRow) {
  // The checks search for the middle part, so a text that cuts or masks only the ends is still
  // caught.
  const std::string secret = "ghp_RecognisableSecret0123456789";
  log::CapturingSink logs;
  ASSERT_DONE(broker_.store(kConnectionEntry, secret));
  fail_statements("INSERT");
  // The read and first write work, the INSERT trigger then fails the row, and the refused second
  // write makes the restore fail. This takes the longest error path and also produces a log event.
  access_->script(Op::read, Answer::proceed_as_usual());
  access_->script(Op::write, Answer::proceed_as_usual());
  access_->script(Op::write, Answer::fail());  // the restore
  auto failed = broker_.store(kConnectionEntry, secret + "-next");
  ASSERT_FALSE(failed);
  auto refused = broker_.read(kConnectionEntry);  // removed by the failed restore
  ASSERT_OK(refused);

  const VntError& e = failed.error();
  // The error's texts are all searched, with an absent details counted as empty text.
  for (const std::string& text : {e.code, e.summary, e.what_happened, e.what_remains_safe,
                                  e.recommended_action, e.details.value_or("")})
    EXPECT_EQ(text.find("RecognisableSecret"), std::string::npos) << text;
  // Without a captured event the loop below would pass while checking nothing; the row check
  // further down has the same guard.
  EXPECT_FALSE(logs.events().empty());
  for (const log::Event& event : logs.events())
    EXPECT_EQ(event.text.find("RecognisableSecret"), std::string::npos) << event.text;
  const std::vector<std::string> all_rows = every_row_of_app_db(app_store_);
  EXPECT_FALSE(all_rows.empty());
  for (const std::string& row : all_rows)
    EXPECT_EQ(row.find("RecognisableSecret"), std::string::npos) << row;
}

}  // namespace
}  // namespace vnt::broker::testing
