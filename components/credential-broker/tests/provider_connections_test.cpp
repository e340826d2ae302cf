/*
 * Checks how the broker names, stores, reads and deletes a provider connection's token, and when
 * it moves one from the older entry named by provider kind and login. The naming rules are tested
 * on static functions; the other tests seed the account and entry tables and the scripted secret
 * store, call the broker, then compare both stores. A read tries the connection entry first and
 * turns to the account check and the legacy entry only when nothing is there.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "broker_fixture.h"

namespace vnt::broker::testing {
namespace {

const std::string kIdRule =
    "a provider connection id must contain only letters, numbers, '.', '_' or '-' and be at most "
    "128 characters";
// Kind and login must stay the ones `read_c1` asks for, or its reads would not find this entry.
constexpr std::string_view kLegacyEntry = "vantorel/provider/github/alice";

// The limit is inclusive: 128 characters pass, 129 do not, and an empty id is refused. "Letters"
// means ASCII letters, so the two UTF-8 bytes of the accented e are refused. '/' is refused too,
// which keeps an id a single segment of the entry name.
TEST(ProviderConnectionEntry, AcceptsUpTo128SafeCharacters) {
  struct Case {
    std::string id;
    bool accepted;
  } cases[] = {
      {"c1", true},           {"A.b_c-9", true},      {std::string(128, 'x'), true},
      {std::string(129, 'x'), false}, {"", false},    {"a b", false},
      {"a/b", false},         {"a:b", false},         {"caf\xc3\xa9", false},
  };
  for (const Case& c : cases) {
    auto entry = CredentialBroker::provider_connection_entry(c.id);
    ASSERT_EQ(entry.has_value(), c.accepted) << c.id;
    if (c.accepted) {
      EXPECT_EQ(*entry, "vantorel/provider/connection/" + c.id);
    } else {
      EXPECT_EQ(entry.error().code, "VNT-OPERATION-0002") << c.id;
      EXPECT_EQ(entry.error().what_happened, kIdRule) << c.id;
    }
  }
}

// The login keeps its case ("Alice" stays "Alice"), and AzureDevops is spelled with a hyphen.
TEST(LegacyProviderEntry, NamesTheKindAndTheLoginAsGiven) {
  EXPECT_EQ(CredentialBroker::legacy_provider_entry(ProviderKind::Github, "Alice"),
            "vantorel/provider/github/Alice");
  EXPECT_EQ(CredentialBroker::legacy_provider_entry(ProviderKind::Gitlab, "a"),
            "vantorel/provider/gitlab/a");
  EXPECT_EQ(CredentialBroker::legacy_provider_entry(ProviderKind::Bitbucket, "a"),
            "vantorel/provider/bitbucket/a");
  EXPECT_EQ(CredentialBroker::legacy_provider_entry(ProviderKind::AzureDevops, "a"),
            "vantorel/provider/azure-devops/a");
}

class ProviderConnectionTest : public BrokerTest {
 protected:
  // The values are pasted into the SQL text as they are, so an argument must not contain a single
  // quote.
  void add_account(std::string_view id, std::string_view kind, std::string_view login) {
    sql("INSERT INTO provider_accounts (id, kind, login, display_name, scopes_json, state, "
        "organizations_json) VALUES ('" + std::string(id) + "', '" + std::string(kind) + "', '" +
        std::string(login) + "', 'd', '[]', 'connected', '[]')");
  }
  // An error, a success holding none and a success holding a token are three different answers, so
  // tests check the Result before the optional inside it.
  Result<std::optional<std::string>> read_c1() {
    return broker_.read_provider_connection("c1", ProviderKind::Github, "alice");
  }
};

TEST_F(ProviderConnectionTest, StoreAndDeleteCheckTheIdAndUseTheConnectionEntry) {
  ASSERT_DONE(broker_.store_provider_connection("c1", "tok"));
  EXPECT_EQ(access_->get(kConnectionEntry), "tok");
  EXPECT_EQ(rows().size(), 1u);
  ASSERT_DONE(broker_.delete_provider_connection("c1"));
  EXPECT_TRUE(access_->entries().empty());
  EXPECT_TRUE(rows().empty());
  for (auto outcome : {broker_.store_provider_connection("c/1", "tok"),
                       broker_.delete_provider_connection("")}) {
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().what_happened, kIdRule);
  }
  EXPECT_EQ(access_->calls().size(), 6u);  // the refused ids reached no store
}

// No account was added either: the owner check belongs to the migration, not to a token already
// under its connection entry.
TEST_F(ProviderConnectionTest, AnExistingConnectionEntryIsReturnedWithoutAnyQuery) {
  access_->put(kConnectionEntry, "tok");
  sql("DROP TABLE provider_accounts");  // any query would now fail
  auto token = read_c1();
  ASSERT_OK(token);
  EXPECT_EQ(*token, "tok");
}

// c2 has the same login but another kind, so it does not make the owner ambiguous. The token is
// stored through the broker to give the legacy entry a row as well; the single row left afterwards
// shows that the move removed it.
TEST_F(ProviderConnectionTest, ALegacyTokenMovesToTheConnectionEntry) {
  add_account("c1", "github", "alice");
  add_account("c2", "gitlab", "alice");
  ASSERT_DONE(broker_.store(kLegacyEntry, "old-token"));
  auto token = read_c1();
  ASSERT_OK(token);
  EXPECT_EQ(*token, "old-token");
  EXPECT_EQ(access_->entries(),
            (std::map<std::string, std::string>{{std::string(kConnectionEntry), "old-token"}}));
  const std::vector<std::string> after = rows();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].rfind("vantorel/provider/connection/c1|https-token|Provider token "
                           "(Provider connection (c1))|Provider connection (c1)|available|",
                           0),
            0u)
      << after[0];
  // The next read finds the connection entry directly.
  sql("DROP TABLE provider_accounts");
  EXPECT_EQ(*read_c1(), "old-token");
}

// The legacy token moves only when c1 itself has the requested kind and login and no other account
// shares them. With c1 and c9 both github/alice the answer is the ambiguity error; with c1 as bob
// it is the mismatch. In each case the legacy token stays where it was.
TEST_F(ProviderConnectionTest, AnUnclearOwnerStopsTheMigration) {
  const std::string mismatch =
      "the provider account does not match the credential identity being requested";
  const std::string ambiguous =
      "the legacy credential matches more than one provider account; reconnect the intended "
      "account so Vantorel does not guess which host owns it";
  struct Case {
    std::string name;
    std::vector<std::array<std::string, 3>> accounts;
    std::string code, text;
  } cases[] = {
      {"no such account", {}, "VNT-OPERATION-0002", mismatch},
      {"the account has another login", {{"c1", "github", "bob"}}, "VNT-OPERATION-0002",
       mismatch},
      {"the login on two hosts", {{"c1", "github", "alice"}, {"c9", "github", "alice"}},
       "VNT-OPERATION-0001", ambiguous},
  };
  for (const Case& c : cases) {
    sql("DELETE FROM provider_accounts; DELETE FROM credential_entries");
    for (const auto& account : c.accounts) add_account(account[0], account[1], account[2]);
    access_->put(kLegacyEntry, "old-token");
    // This row claims a secret that the store lacks, so its change to "missing" shows that the
    // connection entry's absence is recorded even though the migration is then refused.
    sql("INSERT INTO credential_entries VALUES ('vantorel/provider/connection/c1', "
        "'https-token', 'l', 't', 'available', NULL)");
    auto token = read_c1();
    ASSERT_FALSE(token) << c.name;
    EXPECT_EQ(token.error().code, c.code) << c.name;
    EXPECT_EQ(token.error().what_happened, c.text) << c.name;
    EXPECT_EQ(access_->entries(),
              (std::map<std::string, std::string>{{std::string(kLegacyEntry), "old-token"}}))
        << c.name;
    EXPECT_EQ(row_state(kConnectionEntry)[0].rfind("missing|", 0), 0u) << c.name;
  }
}

// No secret is stored under either name, yet the error still comes back: the accounts are queried
// before an absent legacy entry could end the read with none.
TEST_F(ProviderConnectionTest, AFailedCountIsAStoreError) {
  sql("ALTER TABLE provider_accounts RENAME TO gone");
  auto token = read_c1();
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().code, "VNT-STORE-0001");
  EXPECT_EQ(token.error().what_happened.rfind(
                "cannot validate the provider account before credential migration: ", 0),
            0u)
      << token.error().what_happened;
}

// The matching account is needed to get past the owner check; without it the answer would be the
// mismatch error, not none.
TEST_F(ProviderConnectionTest, NoEntryUnderEitherNameIsNoneWithBothRowsMissing) {
  add_account("c1", "github", "alice");
  sql("INSERT INTO credential_entries VALUES ('vantorel/provider/connection/c1', 'https-token', "
      "'l', 't', 'available', NULL), ('vantorel/provider/github/alice', 'https-token', 'l', 't', "
      "'available', NULL)");
  auto token = read_c1();
  ASSERT_OK(token);
  EXPECT_FALSE(*token);
  EXPECT_EQ(row_state(kConnectionEntry)[0].rfind("missing|", 0), 0u);
  EXPECT_EQ(row_state(kLegacyEntry)[0].rfind("missing|", 0), 0u);
}

// The new entry is written before the old one is deleted, so a failed delete leaves two copies
// rather than no token. The call still returns the error.
TEST_F(ProviderConnectionTest, AFailedLegacyDeleteLeavesTheTokenUnderBothNames) {
  add_account("c1", "github", "alice");
  access_->put(kLegacyEntry, "old-token");
  access_->script(Op::remove, Answer::fail());
  auto token = read_c1();
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().what_happened,
            "the OS credential store refused the delete (it may be locked, unavailable, or "
            "access may have been denied)");
  EXPECT_EQ(access_->get(kLegacyEntry), "old-token");
  EXPECT_EQ(access_->get(kConnectionEntry), "old-token");
}

// A refused read is not taken as "no secret": it ends the call before any row is marked missing or
// a migration starts.
TEST_F(ProviderConnectionTest, ASecretStoreRefusalIsReturnedUnchanged) {
  access_->script(Op::read, Answer::fail());
  auto token = read_c1();
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().code, "VNT-OPERATION-0001");
  EXPECT_TRUE(rows().empty());
}

}  // namespace
}  // namespace vnt::broker::testing
