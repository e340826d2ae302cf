// Saving and replacing a connection with its token: token first, rows second, and the secret
// store put back as it was whenever the rows cannot be written.
#include <functional>
#include <string>
#include <vector>

#include "provider_service_fixture.h"

namespace vnt::core::providers::testing {
namespace {

using pa::CredentialLocation;

using ProviderSaveTest = ProviderServiceTest;

// The origin comes from the harness passed in, because each harness runs its own fake GitHub
// server and a record has to name that one. The login is fixed to "octo", so a case varies just
// the connection id and the provider's user id.
pa::ProviderConnection record(const ProviderHarness& h, std::string id, std::string user_id) {
  return github_record(std::move(id), "octo", std::move(user_id), h.github_.origin());
}

// The success path starts from an empty database and secret store. Comparing the whole stored
// record with `c` means a field lost or altered between writing and reading fails the test, not
// merely a missing row.
TEST_F(ProviderSaveTest, SavesTokenAndRowsTogether) {
  const auto c = record(*this, "pa-new", "101");
  ASSERT_TRUE(done(save_connection_with_credential(service(), c, "tok-1")));
  EXPECT_EQ(token_of("pa-new"), "tok-1");
  auto stored = service().connection_store().connection_by_id("pa-new");
  ASSERT_OK(stored);
  ASSERT_TRUE(stored->has_value());
  EXPECT_EQ(**stored, c);
}

// Every failing step of a save leaves the rows and the secret store as they were, or as the
// table says; the error is the one of the step that failed.
TEST_F(ProviderSaveTest, FailureAtEachStepKeepsTokenAndRowsInStep) {
  struct Case {
    std::string name;
    std::function<void(ProviderHarness&)> arrange;  // before the snapshot
    std::function<void(ProviderHarness&)> inject;   // after it
    std::string code;
    std::string text;  // part of what happened
    // std::nullopt expects no entry under the id, which is a different outcome from an entry
    // holding an empty string.
    std::optional<std::string> token_after;  // of "pa-1"; the snapshot is checked otherwise
  };
  // Uses the id "pa-1", the same one the save below is called with, so cases arranged this way are
  // reconnects, while those without it are first connects.
  const auto existing = [](ProviderHarness& t) {
    t.store_connection("pa-1", "octo", "101", t.github_.origin());
    t.put_token("pa-1", "old-token");
  };
  // An empty `text` accepts whatever message comes, since find("") matches at position 0; such a
  // row pins the error code alone.
  const std::vector<Case> cases = {
      {"first connect, rows refused: no token left", [](ProviderHarness&) {},
       [](ProviderHarness& t) { t.refuse_connection_rows(); }, "VNT-STORE-0001", "injected", std::nullopt},
      {"reconnect, rows refused: previous token back", existing,
       [](ProviderHarness& t) { t.refuse_connection_rows(); }, "VNT-STORE-0001", "injected", "old-token"},
      {"legacy account row, rows refused: legacy token back",
       [](ProviderHarness& t) {
         // This account has no metadata row, yet its token sits under the same connection id. The
         // save must therefore pick up "legacy-token" as the previous token, or there would be
         // nothing to put back when the rows are refused.
         t.legacy_account("pa-1", "octo", t.github_.origin());
         t.put_token("pa-1", "legacy-token");
       },
       [](ProviderHarness& t) { t.refuse_connection_rows(); }, "VNT-STORE-0001", "injected",
       "legacy-token"},
      {"connection read fails", existing,
       [](ProviderHarness& t) {
         t.sql("ALTER TABLE provider_connection_metadata RENAME TO moved_metadata");
       },
       "VNT-STORE-0001", "", "old-token"},
      {"previous token cannot be read", existing,
       [](ProviderHarness& t) { t.access_->script(Op::read, Answer::fail()); },
       "VNT-OPERATION-0001", "refused the read", "old-token"},
      {"new token cannot be written", existing,
       [](ProviderHarness& t) {
         // The failing write is the one for "new-token" itself, so the earlier token has not been
         // overwritten and has to be found unchanged.
         t.access_->script(Op::write, Answer::fail());
       },
       "VNT-OPERATION-0001", "refused the write", "old-token"},
      {"gateway-held connection",
       [](ProviderHarness& t) {
         // Nothing is injected for this case: the stored location alone causes the refusal. No
         // token is put for the connection either, hence std::nullopt as the expected one.
         t.store_connection("pa-1", "octo", "101", t.github_.origin(),
                            CredentialLocation::Gateway);
       },
       [](ProviderHarness&) {}, "VNT-OPERATION-0002", "held by the gateway", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A harness per case keeps triggers, scripted answers and rows of one case from reaching the
    // next.
    ProviderHarness t;
    c.arrange(t);
    // The order arrange, snapshot, inject matters. Triggers installed earlier would refuse the
    // rows that `arrange` itself stores, a scripted write failure would hit its put_token, and the
    // renamed table could not be read for the snapshot.
    const auto before = t.world_state();
    c.inject(t);
    auto saved = save_connection_with_credential(t.service(), record(t, "pa-1", "101"),
                                                 "new-token");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, c.code);
    EXPECT_NE(saved.error().what_happened.find(c.text), std::string::npos)
        << saved.error().what_happened;
    if (c.name == "connection read fails") continue;  // the table is gone from the snapshot
    EXPECT_EQ(t.token_of("pa-1"), c.token_after);
    EXPECT_EQ(t.world_state(), before);
  }
}

// Here two things fail in a row: the rows are refused, then the step that would undo the token
// change. The code expected is VNT-OPERATION-0001 rather than the VNT-STORE-0001 of refused rows
// alone, so a caller can tell that the secret store no longer matches the rows.
TEST_F(ProviderSaveTest, FailedRestoreAfterRefusedRowsIsReportedAsSuch) {
  struct Case {
    std::string name;
    bool existing;
    Op failing;
  };
  // What undoing means depends on what was there before: with no earlier token the new one is
  // removed, with an earlier one the old value is written again. Each case fails exactly that
  // operation.
  for (const Case& c : {Case{"first connect: the new token cannot be removed", false, Op::remove},
                        Case{"reconnect: the old token cannot be written back", true, Op::write}}) {
    SCOPED_TRACE(c.name);
    ProviderHarness t;
    if (c.existing) {
      t.store_connection("pa-1", "octo", "101", t.github_.origin());
      t.put_token("pa-1", "old-token");
    }
    t.refuse_connection_rows();
    // A reconnect writes twice, first "new-token" and then "old-token" to restore it. Letting the
    // first write proceed makes the scripted failure meet the second; without this line the save
    // would already stop at storing the new token.
    if (c.failing == Op::write) t.access_->script(Op::write, Answer::proceed_as_usual());
    t.access_->script(c.failing, Answer::fail());
    auto saved = save_connection_with_credential(t.service(), record(t, "pa-1", "101"),
                                                 "new-token");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, "VNT-OPERATION-0001");
    EXPECT_NE(saved.error().what_happened.find(
                  "the account metadata could not be saved and the credential store could not "
                  "be returned to its prior state: "),
              std::string::npos)
        << saved.error().what_happened;
    // With the undo step failing, the new token is what remains in both cases.
    EXPECT_EQ(t.token_of("pa-1"), "new-token");
  }
}

// Replacing under a different id has to carry everything that hung on "pa-old" over to "pa-next":
// the repository link points to the new id, and neither the old account row nor the old token is
// left behind.
TEST_F(ProviderSaveTest, ReplaceMovesLinksAndTokens) {
  add_repository("repo-1");
  store_connection("pa-old", "octo", "101", github_.origin(),
                   CredentialLocation::LocalKeychainWithGateway);
  put_token("pa-old", "old-token");
  ASSERT_TRUE(done(pa::ProviderStore(app_store_).upsert_repository_link(
      {"repo-1", "origin", "pa-old", "r1", "octo", "tool", std::nullopt, "2027-01-01T00:00:00Z"})));

  auto next = record(*this, "pa-next", "101");
  next.credential_location = CredentialLocation::LocalKeychainWithGateway;
  ASSERT_TRUE(done(replace_connection_with_credential(service(), "pa-old", next, "new-token", "prod-1")));
  EXPECT_EQ(token_of("pa-next"), "new-token");
  EXPECT_EQ(token_of("pa-old"), std::nullopt);
  EXPECT_EQ(rows("SELECT connection_id FROM repository_provider_links"),
            std::vector<std::string>{"pa-next"});
  EXPECT_EQ(rows("SELECT id FROM provider_accounts"), std::vector<std::string>{"pa-next"});
}

TEST_F(ProviderSaveTest, ReplaceFailuresLeaveTheOldConnection) {
  struct Case {
    std::string name;
    std::string new_id;
    bool refuse_rows;
    bool refuse_old_token_delete;
    bool succeeds;
    // Both are the tokens expected after the call. When `new_id` is "pa-old" they describe one and
    // the same entry, so the second is not checked separately.
    std::optional<std::string> old_token, new_token;
  };
  // Under another id the old token is never overwritten, so removing the new one is enough to
  // return to the start. Under the same id "new-token" has taken the place of "old-token" and is
  // expected to stay even though the rows were refused. A failed delete of the old token comes
  // after the rows are replaced and does not turn the result into an error.
  const std::vector<Case> cases = {
      {"other id, rows refused: new token removed", "pa-next", true, false, false, "old-token",
       std::nullopt},
      {"same id, rows refused: new token stays", "pa-old", true, false, false, "new-token",
       "new-token"},
      {"other id, old token delete fails: success", "pa-next", false, true, true, "old-token",
       "new-token"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProviderHarness t;
    t.store_connection("pa-old", "octo", "101", t.github_.origin(),
                       CredentialLocation::LocalKeychainWithGateway);
    t.put_token("pa-old", "old-token");
    if (c.refuse_rows) {
      // Both events are refused because a replacement may insert a row for a new id or update the
      // one it has.
      t.refuse("INSERT", "provider_accounts");
      t.refuse("UPDATE", "provider_accounts");
    }
    if (c.refuse_old_token_delete) t.access_->script(Op::remove, Answer::fail());
    auto next = record(t, c.new_id, "101");
    next.credential_location = CredentialLocation::LocalKeychainWithGateway;
    auto replaced = replace_connection_with_credential(t.service(), "pa-old", next, "new-token",
                                                       "prod-1");
    EXPECT_EQ(static_cast<bool>(replaced), c.succeeds);
    if (!replaced) {
      EXPECT_EQ(replaced.error().code, "VNT-STORE-0001");
    }
    EXPECT_EQ(t.token_of("pa-old"), c.old_token);
    if (c.new_id != "pa-old") {
      EXPECT_EQ(t.token_of(c.new_id), c.new_token);
    }
    if (!c.succeeds) {
      // The account row must still be the old one alone, whichever id the replacement asked for.
      // The columns of a row come back joined by "|".
      EXPECT_EQ(t.rows("SELECT id, login FROM provider_accounts"),
                std::vector<std::string>{"pa-old|octo"});
    }
  }
}

}  // namespace
}  // namespace vnt::core::providers::testing
