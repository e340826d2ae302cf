// Writing connections: the two guards, what each write keeps, replacing, state changes,
// deletes, and a failure at every statement leaving the rows as they were.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "provider_fixture.h"
#include "vantorel/testing/sql_rows.h"

namespace vnt::provider_adapters {
namespace {

using testing::ProviderStoreTest;
using testing::sample_connection;

// Checks a refusal by a guard: these carry VNT-OPERATION-0002, while the storage failures further
// down carry VNT-STORE-0001 and are checked by hand. The ASSERT leaves only this helper, so the
// caller goes on; it is there so that error() is not read from a result that succeeded. name
// labels a table row in the failure message.
void expect_refused(const Result<void>& result, std::string_view text, std::string_view name = "") {
  ASSERT_FALSE(result) << name;
  EXPECT_EQ(result.error().code, "VNT-OPERATION-0002") << name;
  EXPECT_EQ(result.error().what_happened, text) << name;
}

// The refusal quotes the id of the connection that already holds the identity, not the one being
// saved, so the expected texts depend on which sample was stored first.
TEST_F(ProviderStoreTest, ALocalSaveRefusesAnIdentityAnotherConnectionHolds) {
  ASSERT_DONE(store_.save_local_connection(sample_connection("pa-x", "octo")));
  // The row itself is excluded: saving it again is an update.
  ASSERT_DONE(store_.save_local_connection(sample_connection("pa-x", "octo")));

  const std::vector<std::string> before = provider_rows();
  // Built from the same login as pa-x, so it shares that identity under another connection id.
  ProviderConnection twin = sample_connection("pa-y", "octo");
  expect_refused(store_.save_local_connection(twin),
                 "this provider identity is already connected as pa-x; reconnect that "
                 "connection instead");
  // The refusal has to come before any write: neither an account row nor a metadata row of pa-y
  // may remain.
  EXPECT_EQ(provider_rows(), before);

  // Whatever location the holder has.
  ProviderConnection gateway_twin = sample_connection("pa-z", "octo", CredentialLocation::Gateway);
  // Without its own user id this sample would share the octo identity with pa-x. With uid-gw it is
  // the only holder, so the refusal below can name nobody but pa-z.
  gateway_twin.provider_user_id = "uid-gw";
  ASSERT_DONE(store_.reconcile_gateway_connection(gateway_twin, "A"));
  ProviderConnection local_of_gateway = sample_connection("pa-w", "someone");
  // Only the user id is made equal. The login stays "someone", which shows that the login takes no
  // part in the comparison.
  local_of_gateway.provider_user_id = "uid-gw";
  expect_refused(store_.save_local_connection(local_of_gateway),
                 "this provider identity is already connected as pa-z; reconnect that "
                 "connection instead");

  // Identities differ by any one of the three texts, compared exactly.
  struct Variant {
    const char* name;
    // Edits a sample that would otherwise collide with pa-x.
    std::function<void(ProviderConnection&)> change;
  };
  // Each row changes a single part of pa-x's identity. A check that skipped that part, or that
  // ignored case, would refuse the row.
  const std::vector<Variant> variants = {
      {"other user id, same login and origin", [](auto& c) { c.provider_user_id = "uid-2"; }},
      {"user id in capitals", [](auto& c) { c.provider_user_id = "UID-OCTO"; }},
      {"origin in capitals", [](auto& c) { c.origin = "https://GitHub.com"; }},
      {"other kind", [](auto& c) { c.kind = ProviderKind::Gitlab; }},
  };
  int n = 0;
  for (const Variant& v : variants) {
    // The counter gives the ids pa-v0 to pa-v3, so each save is a new connection and not an update
    // of the previous variant. The saved rows stay, and they do not collide with each other
    // because each departs from pa-x in a different way.
    ProviderConnection other = sample_connection("pa-v" + std::to_string(n++), "octo");
    v.change(other);
    const auto saved = store_.save_local_connection(other);
    EXPECT_OK(saved) << v.name;
  }
}

// Two kinds of refusal are covered: those decided by the arguments alone (a blank owner, the wrong
// credential location) and those decided by comparing with the stored row. In both cases the rows
// must stay as they were.
TEST_F(ProviderStoreTest, AGatewayWriteIsHeldToTheRowsOwner) {
  ASSERT_DONE(store_.save_local_connection(sample_connection("pa-local", "octo")));
  // The lambdas below capture this by reference, so it must stay unchanged and alive until the
  // loop has run.
  ProviderConnection held = sample_connection("pa-gw", "gw", CredentialLocation::Gateway);
  ASSERT_DONE(store_.reconcile_gateway_connection(held, "A"));
  // No identity check at the gateway: the device's own connection may share it.
  ProviderConnection same_identity = sample_connection("pa-gw2", "octo", CredentialLocation::Gateway);
  // Accepted although pa-local already holds the octo identity. The same pair is refused in the
  // other direction, when the local save comes second.
  ASSERT_DONE(store_.reconcile_gateway_connection(same_identity, "A"));

  struct Case {
    const char* name;
    // Wrapped in a function so that the write runs in the loop, after the snapshot, and not while
    // the table is built.
    std::function<Result<void>()> write;
    const char* refusal;  // nullptr: written
  };
  // Owners are compared exactly, so "A " is not "A". An owner made only of white space is refused
  // earlier, with a different text. The row without an owner uses write_connection, because
  // reconcile_gateway_connection takes an owner and would stop a blank one before the stored row
  // is compared.
  const std::vector<Case> cases = {
      {"a device-held id", [&] {
         // The id decides here: the sample says Gateway, but the stored row pa-local is held by
         // the device.
         return store_.reconcile_gateway_connection(
             sample_connection("pa-local", "octo", CredentialLocation::Gateway), "A");
       },
       "this connection id belongs to a device-owned provider credential"},
      {"another owner", [&] { return store_.reconcile_gateway_connection(held, "B"); },
       "this gateway connection id belongs to a different product account"},
      {"an owner with a trailing blank",
       [&] { return store_.reconcile_gateway_connection(held, "A "); },
       "this gateway connection id belongs to a different product account"},
      {"no owner", [&] { return store_.write_connection(held, true, std::nullopt); },
       "this gateway connection id belongs to a different product account"},
      {"a blank owner", [&] { return store_.reconcile_gateway_connection(held, " \t"); },
       "gateway reconciliation requires the signed-in product account id"},
      {"an empty owner", [&] { return store_.reconcile_gateway_connection(held, ""); },
       "gateway reconciliation requires the signed-in product account id"},
      {"a local credential", [&] {
         // Without a third argument the sample has a local credential. No row pa-new exists, so
         // the refusal can only come from the argument and not from a stored owner.
         return store_.reconcile_gateway_connection(sample_connection("pa-new", "n"), "A");
       },
       "gateway reconciliation cannot persist a local credential"},
      {"a gateway credential saved locally",
       [&] { return store_.save_local_connection(held); },
       "a gateway connection must be stored with its product account owner"},
      {"the owner itself", [&] { return store_.reconcile_gateway_connection(held, "A"); },
       nullptr},
  };
  for (const Case& c : cases) {
    // Taken anew for each case, so that a write that succeeds cannot disturb the comparison of a
    // later row.
    const std::vector<std::string> before = provider_rows();
    auto written = c.write();
    if (!c.refusal) {
      EXPECT_OK(written) << c.name;
      // A permitted write may change the rows, so the comparison below does not apply to it.
      continue;
    }
    expect_refused(written, c.refusal, c.name);
    EXPECT_EQ(provider_rows(), before) << c.name;
  }

  // An owner is kept as given, leading blank included.
  ProviderConnection blank_led = sample_connection("pa-lead", "lead", CredentialLocation::Gateway);
  // " A" holds more than white space, so it passes the blank check and is stored untrimmed.
  ASSERT_DONE(store_.reconcile_gateway_connection(blank_led, " A"));
  // The brackets make the leading blank visible in the result.
  EXPECT_EQ(rows("SELECT '[' || product_account_id || ']' FROM provider_connection_metadata "
                 "WHERE account_id = 'pa-lead'"),
            (std::vector<std::string>{"[ A]"}));

  // A credential location that cannot be read stops the ownership check.
  sql("UPDATE provider_connection_metadata SET credential_location = 'Gateway' "
      "WHERE account_id = 'pa-gw'");
  // Owner A is the right one, so nothing but the unreadable location can stop this write. It must
  // fail and not treat the row as free or as its own.
  auto corrupt = store_.reconcile_gateway_connection(held, "A");
  ASSERT_FALSE(corrupt);
  EXPECT_EQ(corrupt.error().code, "VNT-STORE-0001");
  // The stored text differs from the known `gateway` only in its capital. Column 9 is the length
  // of the quoted text: seven letters and two quotation marks.
  EXPECT_EQ(corrupt.error().what_happened,
            "corrupt enum value \"Gateway\": unknown variant `Gateway`, expected one of "
            "`gateway`, `local-keychain`, `local-keychain-with-gateway` at line 1 column 9");
}

TEST_F(ProviderStoreTest, ALocalSaveClearsAnOwnerAndEveryWriteKeepsTheFirstValues) {
  // This location includes the local keychain, so a local save accepts it later, while the replace
  // below can still give the row an owner to be cleared.
  ProviderConnection c = sample_connection("pa-1", "octo", CredentialLocation::LocalKeychainWithGateway);
  // No pa-1 exists yet, so the replace creates it, with owner A. A local save could not set up
  // this start, since it leaves the owner NULL.
  ASSERT_DONE(store_.replace_connection("pa-1", c, "A"));
  // Written past the store, so that finding it again after the save shows that an update leaves
  // the colour alone.
  sql("UPDATE provider_accounts SET avatar_color = '#123456'");

  // Of these three changes the first must be dropped and the other two kept: the row ends with
  // created_at from 2026 beside updated_at from 2030.
  c.created_at = "2030-01-01T00:00:00Z";
  c.updated_at = "2030-01-02T00:00:00Z";
  c.display_name = "Renamed";
  ASSERT_DONE(store_.save_local_connection(c));
  // The closing NULL is the owner: A was stored by the replace and cleared by the local save.
  EXPECT_EQ(rows("SELECT a.display_name, a.avatar_color, m.created_at, m.updated_at, "
                 "m.product_account_id FROM provider_accounts a JOIN "
                 "provider_connection_metadata m ON m.account_id = a.id"),
            (std::vector<std::string>{
                "Renamed|#123456|2026-01-01T00:00:00Z|2030-01-02T00:00:00Z|NULL"}));
  // A gateway write keeps them too.
  ProviderConnection g = sample_connection("pa-g", "g", CredentialLocation::Gateway);
  ASSERT_DONE(store_.reconcile_gateway_connection(g, "A"));
  // Limited to pa-g because pa-1 is still in the table. The colour differs from the first one, so
  // a mix-up of the rows would show.
  sql("UPDATE provider_accounts SET avatar_color = '#654321' WHERE id = 'pa-g'");
  g.created_at = "2031-01-01T00:00:00Z";
  // The installation is new in this second write, so the update has to store it: the selection as
  // "all" and the missing suspension time as NULL.
  g.app_installation = AppInstallation{RepositorySelection::All, std::nullopt};
  ASSERT_DONE(store_.reconcile_gateway_connection(g, "A"));
  EXPECT_EQ(rows("SELECT a.avatar_color, m.created_at, m.github_app_repository_selection, "
                 "m.github_app_suspended_at FROM provider_accounts a JOIN "
                 "provider_connection_metadata m ON m.account_id = a.id WHERE a.id = 'pa-g'"),
            (std::vector<std::string>{"#654321|2026-01-01T00:00:00Z|all|NULL"}));
}

TEST_F(ProviderStoreTest, AReplaceMovesTheLinksBeforeRemovingTheOldRows) {
  // The links below refer to these repositories by id, so their rows have to exist first.
  add_repository("repo-1");
  add_repository("repo-2");
  ASSERT_DONE(store_.save_local_connection(sample_connection("pa-old", "octo")));
  ASSERT_DONE(store_.save_local_connection(sample_connection("pa-other", "other")));
  ASSERT_DONE(store_.upsert_repository_link(link_of("repo-1", "origin", "pa-old")));
  ASSERT_DONE(store_.upsert_repository_link(link_of("repo-2", "origin", "pa-old")));
  // The control: a link of another connection on the same repository, which no replace of pa-old
  // may touch.
  ASSERT_DONE(store_.upsert_repository_link(link_of("repo-2", "upstream", "pa-other")));

  // The same id: rows updated, links alone.
  ProviderConnection same = sample_connection("pa-old", "octo");
  // The new state has to reach both tables, and the owner goes from NULL to A, which shows that
  // replacing under the same id really writes.
  same.state = ConnectionState::Revoked;
  ASSERT_DONE(store_.replace_connection("pa-old", same, "A"));
  EXPECT_EQ(rows("SELECT a.state, m.state, m.product_account_id FROM provider_accounts a JOIN "
                 "provider_connection_metadata m ON m.account_id = a.id WHERE a.id = 'pa-old'"),
            (std::vector<std::string>{"revoked|revoked|A"}));
  // Two links on pa-old and one on pa-other, as before: none lost, moved or doubled.
  EXPECT_EQ(rows("SELECT connection_id FROM repository_provider_links ORDER BY 1"),
            (std::vector<std::string>{"pa-old", "pa-old", "pa-other"}));

  // Another id: the links follow, the old rows go.
  ASSERT_DONE(store_.replace_connection("pa-old", sample_connection("pa-new", "octo"), "A"));
  // Deleting a connection also removes its links, so both origin links would be gone if the old
  // rows were deleted before the move. Seeing them under pa-new proves the order.
  EXPECT_EQ(rows("SELECT repository_id, remote_name, connection_id FROM "
                 "repository_provider_links ORDER BY 1, 2"),
            (std::vector<std::string>{"repo-1|origin|pa-new", "repo-2|origin|pa-new",
                                      "repo-2|upstream|pa-other"}));
  // pa-new carries the identity of pa-old and is still accepted, though a local save of it beside
  // pa-old would be refused.
  EXPECT_EQ(rows("SELECT id FROM provider_accounts ORDER BY id"),
            (std::vector<std::string>{"pa-new", "pa-other"}));
  EXPECT_EQ(rows("SELECT account_id FROM provider_connection_metadata ORDER BY 1"),
            (std::vector<std::string>{"pa-new", "pa-other"}));
}

TEST_F(ProviderStoreTest, StateWritesDeriveTheAccountStateAndKeepTheLastTest) {
  ProviderConnection c = sample_connection("pa-1", "octo");
  // Gives the row a test time, so that the first state change, which passes none, has something to
  // keep.
  c.last_tested_at = "2026-01-05T00:00:00Z";
  ASSERT_DONE(store_.save_local_connection(c));
  // Lower bound for the time the store writes itself. The clock is read again after the call, so
  // updated_at must lie between the two readings.
  const std::string before = now_utc_text();
  // The account has no such state of its own: its row becomes "expired", while the metadata keeps
  // the exact "sso-required".
  ASSERT_DONE(store_.set_connection_state("pa-1", ConnectionState::SsoRequired, std::nullopt));
  auto after = rows("SELECT a.state, m.state, m.last_tested_at, m.updated_at FROM "
                    "provider_accounts a JOIN provider_connection_metadata m ON m.account_id = a.id");
  // An ASSERT, because after[0] is read next and must exist.
  ASSERT_EQ(after.size(), 1u);
  // updated_at is selected last, so what follows this prefix is exactly the time that cannot be
  // known in advance.
  const std::string prefix = "expired|sso-required|2026-01-05T00:00:00Z|";
  ASSERT_EQ(after[0].substr(0, prefix.size()), prefix);
  const std::string updated_at = after[0].substr(prefix.size());
  // Times are compared as text, which holds as long as now_utc_text gives texts that sort in time
  // order.
  EXPECT_GE(updated_at, before);
  EXPECT_LE(updated_at, now_utc_text());

  // With a time given, the stored test time is replaced and no longer kept.
  ASSERT_DONE(store_.set_connection_state("pa-1", ConnectionState::Connected,
                                        std::string("2026-02-01T00:00:00Z")));
  EXPECT_EQ(rows("SELECT a.state, m.state, m.last_tested_at FROM provider_accounts a JOIN "
                 "provider_connection_metadata m ON m.account_id = a.id"),
            (std::vector<std::string>{"connected|connected|2026-02-01T00:00:00Z"}));

  // The account state alone.
  ASSERT_DONE(store_.set_account_state("pa-1", ProviderAccountState::Revoked));
  // After this call the two tables disagree on purpose: set_account_state writes the account row
  // and leaves the connection state alone.
  EXPECT_EQ(rows("SELECT a.state, m.state FROM provider_accounts a JOIN "
                 "provider_connection_metadata m ON m.account_id = a.id"),
            (std::vector<std::string>{"revoked|connected"}));

  // Unknown ids change nothing.
  const std::vector<std::string> kept = provider_rows();
  // An update or delete that matches no row counts as done, so callers get no error for an unknown
  // id.
  EXPECT_DONE(store_.set_connection_state("pa-none", ConnectionState::Expired, std::nullopt));
  EXPECT_DONE(store_.set_account_state("pa-none", ProviderAccountState::Expired));
  EXPECT_DONE(store_.delete_account("pa-none"));
  EXPECT_DONE(store_.delete_connection("pa-none"));
  EXPECT_EQ(provider_rows(), kept);
}

TEST_F(ProviderStoreTest, DeletingAConnectionRemovesItsMetadataAndLinks) {
  add_repository("repo-1");
  ASSERT_DONE(store_.save_local_connection(sample_connection("pa-1", "one")));
  ASSERT_DONE(store_.save_local_connection(sample_connection("pa-2", "two")));
  ASSERT_DONE(store_.save_local_connection(sample_connection("pa-3", "three")));
  // All three links are on one repository under different remote names, so a delete that went by
  // repository instead of by connection would also take the link of pa-2.
  ASSERT_DONE(store_.upsert_repository_link(link_of("repo-1", "origin", "pa-1")));
  ASSERT_DONE(store_.upsert_repository_link(link_of("repo-1", "upstream", "pa-2")));
  ASSERT_DONE(store_.upsert_repository_link(link_of("repo-1", "fork", "pa-3")));

  ASSERT_DONE(store_.delete_connection("pa-1"));
  // Goes through the other delete call on purpose: removing the account must take the metadata and
  // links with it just as delete_connection does.
  ASSERT_DONE(store_.delete_account("pa-3"));
  EXPECT_EQ(rows("SELECT id FROM provider_accounts"), (std::vector<std::string>{"pa-2"}));
  EXPECT_EQ(rows("SELECT account_id FROM provider_connection_metadata"),
            (std::vector<std::string>{"pa-2"}));
  EXPECT_EQ(rows("SELECT remote_name, connection_id FROM repository_provider_links"),
            (std::vector<std::string>{"upstream|pa-2"}));
}

// A trigger that refuses one kind of statement on one table, as a failing disk would.
std::string refusing(std::string_view when, std::string_view table) {
  // ABORT undoes only the failing statement and leaves the transaction open, so earlier statements
  // of the same call disappear only if the store rolls back. The trigger fires per row, so a
  // statement that matches no row is not refused. The names are joined into the text because SQL
  // parameters cannot stand for them.
  return "CREATE TRIGGER refuse BEFORE " + std::string(when) + " ON " + std::string(table) +
         " BEGIN SELECT RAISE(ABORT, 'refused by test'); END";
}

// Each case lets one statement of one call fail. The later that statement comes, the more there is
// to undo: when the delete in a replace fails, the new rows and the moved links must vanish too.
TEST_F(ProviderStoreTest, AFailureAtAnyStatementLeavesEveryRowAsItWas) {
  add_repository("repo-1");
  ProviderConnection existing = sample_connection("pa-old", "octo");
  ASSERT_DONE(store_.save_local_connection(existing));
  ASSERT_DONE(store_.upsert_repository_link(link_of("repo-1", "origin", "pa-old")));
  // Keeps the id pa-old, so writing it takes the update path, while fresh below takes the insert
  // path.
  ProviderConnection changed = existing;
  changed.display_name = "Changed";
  changed.state = ConnectionState::Revoked;
  // Has an identity of its own, so the identity check passes and the call reaches the statement
  // that is meant to fail.
  const ProviderConnection fresh = sample_connection("pa-new", "fresh");

  struct Case {
    const char* name;
    std::string trigger;
    std::function<Result<void>()> write;
    const char* error;
  };
  // The text depends on the calling method as well as on the table: a refused insert into
  // provider_accounts reads "cannot persist provider account" from a save and "cannot insert
  // replacement account" from a replace.
  const std::vector<Case> cases = {
      {"new local connection, account insert", refusing("INSERT", "provider_accounts"),
       [&] { return store_.save_local_connection(fresh); },
       "cannot persist provider account: refused by test"},
      {"new local connection, metadata insert",
       refusing("INSERT", "provider_connection_metadata"),
       [&] { return store_.save_local_connection(fresh); },
       "cannot persist provider connection: refused by test"},
      {"local update, account update", refusing("UPDATE", "provider_accounts"),
       [&] { return store_.save_local_connection(changed); },
       "cannot persist provider account: refused by test"},
      {"local update, metadata update", refusing("UPDATE", "provider_connection_metadata"),
       [&] { return store_.save_local_connection(changed); },
       "cannot persist provider connection: refused by test"},
      {"gateway write, metadata insert", refusing("INSERT", "provider_connection_metadata"),
       [&] {
         ProviderConnection g = fresh;
         // Needed to get as far as the insert: with the local credential of fresh the call would
         // be refused before writing.
         g.credential_location = CredentialLocation::Gateway;
         return store_.reconcile_gateway_connection(g, "A");
       },
       "cannot persist provider connection: refused by test"},
      {"replace, account insert", refusing("INSERT", "provider_accounts"),
       [&] { return store_.replace_connection("pa-old", fresh, "A"); },
       "cannot insert replacement account: refused by test"},
      {"replace, metadata insert", refusing("INSERT", "provider_connection_metadata"),
       [&] { return store_.replace_connection("pa-old", fresh, "A"); },
       "cannot insert replacement connection metadata: refused by test"},
      {"replace, moving links", refusing("UPDATE", "repository_provider_links"),
       [&] { return store_.replace_connection("pa-old", fresh, "A"); },
       "cannot migrate repository links: refused by test"},
      {"replace, deleting the old rows", refusing("DELETE", "provider_accounts"),
       [&] { return store_.replace_connection("pa-old", fresh, "A"); },
       "cannot remove old connection: refused by test"},
      {"replace in place, metadata update", refusing("UPDATE", "provider_connection_metadata"),
       [&] { return store_.replace_connection("pa-old", changed, "A"); },
       "cannot insert replacement connection metadata: refused by test"},
      {"connection state", refusing("UPDATE", "provider_connection_metadata"),
       [&] { return store_.set_connection_state("pa-old", ConnectionState::Expired, "now"); },
       "cannot update provider connection state: refused by test"},
      {"account state after connection state", refusing("UPDATE", "provider_accounts"),
       [&] { return store_.set_connection_state("pa-old", ConnectionState::Expired, "now"); },
       "cannot update provider account state: refused by test"},
      {"account state alone", refusing("UPDATE", "provider_accounts"),
       [&] { return store_.set_account_state("pa-old", ProviderAccountState::Revoked); },
       "cannot update account state: refused by test"},
      {"delete account", refusing("DELETE", "provider_accounts"),
       [&] { return store_.delete_account("pa-old"); }, "cannot delete account: refused by test"},
      {"delete connection", refusing("DELETE", "provider_accounts"),
       [&] { return store_.delete_connection("pa-old"); },
       "cannot delete provider connection: refused by test"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> before = provider_rows();
    sql(c.trigger);
    auto written = c.write();
    // Dropped before the first assertion, because a failed ASSERT leaves the test and because each
    // case creates a trigger of this same name.
    sql("DROP TRIGGER refuse");
    ASSERT_FALSE(written) << c.name;
    EXPECT_EQ(written.error().code, "VNT-STORE-0001") << c.name;
    EXPECT_EQ(written.error().what_happened, c.error) << c.name;
    EXPECT_EQ(provider_rows(), before) << c.name;
  }
  // Checks the database file itself after all the rolled-back writes, beyond the rows compared
  // above.
  EXPECT_EQ(::vnt::testing::integrity_of(dir_ / "app.db"), "ok");
  // And the store goes on working.
  EXPECT_DONE(store_.replace_connection("pa-old", fresh, "A"));
}

}  // namespace
}  // namespace vnt::provider_adapters

namespace vnt::provider_adapters {
namespace {

using testing::ProviderStoreTest;
using testing::sample_connection;

// The steps that no trigger reaches: a statement that cannot be prepared, a commit that
// fails. Each names its step, and nothing of the call remains.
TEST_F(ProviderStoreTest, EveryStepNamesItselfWhenItFails) {
  add_repository("repo-1");
  ASSERT_DONE(store_.save_local_connection(sample_connection("pa-1", "one")));
  ProviderConnection gateway = sample_connection("pa-gw", "gw", CredentialLocation::Gateway);
  ASSERT_DONE(store_.reconcile_gateway_connection(gateway, "A"));

  struct Case {
    const char* name;
    const char* table;  // renamed away for the call
    // The calls return results of different types, so each is reduced to its error, if it has one.
    std::function<std::optional<VntError>()> call;
    const char* error;
  };
  // A generic lambda, so that one helper takes listings, single values and void results alike.
  // nullopt means that the call succeeded.
  auto error_of = [](const auto& result) -> std::optional<VntError> {
    if (result) return std::nullopt;
    return result.error();
  };
  // With its table gone a statement fails while being prepared, before it touches a row. Two cases
  // hide the same table and differ in text because each write begins with its own check: identity
  // for a local save, ownership for a gateway write.
  const std::vector<Case> cases = {
      {"account listing", "provider_accounts", [&] { return error_of(store_.list_accounts()); },
       "cannot list provider accounts: no such table: provider_accounts"},
      {"connection listing", "provider_connection_metadata",
       [&] { return error_of(store_.list_connections()); },
       "cannot list provider connections: no such table: provider_connection_metadata"},
      {"identity check", "provider_connection_metadata",
       [&] { return error_of(store_.save_local_connection(sample_connection("pa-2", "two"))); },
       "cannot check provider identity: no such table: provider_connection_metadata"},
      {"ownership check", "provider_connection_metadata",
       [&] { return error_of(store_.reconcile_gateway_connection(gateway, "A")); },
       "cannot check gateway ownership: no such table: provider_connection_metadata"},
      {"links", "repository_provider_links",
       [&] { return error_of(store_.repository_links("repo-1")); },
       "cannot read provider links: no such table: repository_provider_links"},
      {"cache", "provider_cache", [&] { return error_of(store_.cached_response("k")); },
       "cannot read cache: no such table: provider_cache"},
  };
  for (const Case& c : cases) {
    // Renaming keeps the rows, so the table comes back with its contents for the next case.
    sql(std::string("ALTER TABLE ") + c.table + " RENAME TO away");
    const std::optional<VntError> failed = c.call();
    // Put back before the assertions, so that a failing one does not leave the table renamed.
    sql(std::string("ALTER TABLE away RENAME TO ") + c.table);
    ASSERT_TRUE(failed) << c.name;
    EXPECT_EQ(failed->code, "VNT-STORE-0001") << c.name;
    EXPECT_EQ(failed->what_happened, c.error) << c.name;
  }

  // A commit refused by a foreign key checked only at the end of the transaction.
  const std::vector<std::string> before = provider_rows();
  sql("CREATE TRIGGER dangling AFTER INSERT ON provider_connection_metadata BEGIN "
      "INSERT INTO repository_provider_links VALUES ('repo-none', 'origin', NEW.account_id, "
      "'p', 'n', 'm', NULL, 't'); END; PRAGMA defer_foreign_keys = ON");
  auto uncommitted = store_.save_local_connection(sample_connection("pa-3", "three"));
  sql("DROP TRIGGER dangling");
  ASSERT_FALSE(uncommitted);
  EXPECT_EQ(uncommitted.error().what_happened,
            "cannot commit provider connection: FOREIGN KEY constraint failed");
  // A commit refused by a foreign key leaves the transaction open in SQLite, so the rows are as
  // before only because the store rolls back.
  EXPECT_EQ(provider_rows(), before);
  // The same save now succeeds, which shows that no transaction was left open by the failure.
  EXPECT_DONE(store_.save_local_connection(sample_connection("pa-3", "three")));
}

}  // namespace
}  // namespace vnt::provider_adapters
