// Reading branch leases and the check the executor runs before it changes a branch.
#include "engine_fixture.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::policy {
namespace {

using testing::EngineTest;
using testing::utc_in;

// Runs the lease check against the fixture's engine, for "repo-1" unless a test names another
// repository.
class LeaseTest : public EngineTest {
 protected:
  Result<void> check(const std::string& branch, std::optional<std::string> session,
                     const std::string& repository_id = "repo-1") {
    EngineBranchLeaseSource source(engine());
    // The call goes through the base interface, so the tests cover the virtual call that a holder
    // of a BranchLeaseSource makes.
    BranchLeaseSource& installed = source;
    return installed.check_branch_lease(repository_id, branch, session);
  }
};

TEST_F(LeaseTest, NoLeasesLetEveryBranchThrough) {
  for (std::string branch : {"main", "feature", ""})
    EXPECT_TRUE(testing::succeeded(check(branch, std::nullopt)));
}

TEST_F(LeaseTest, ALeaseInForceRefusesAllButItsOwnerWithoutNamingTheOwner) {
  // Kept in a variable because the refusal must quote this exact text; a second utc_in(3600) could
  // give a later time.
  const std::string expires = utc_in(3600);
  add_lease("lease-1", "main", "sess-owner", expires);

  // No session, another session, the owner's id with a trailing space and an empty id are all
  // refused, so session ids are compared exactly, without trimming.
  for (std::optional<std::string> session :
       {std::optional<std::string>(), std::optional<std::string>("sess-other"),
        std::optional<std::string>("sess-owner "), std::optional<std::string>("")}) {
    auto refused = check("main", session);
    ASSERT_FALSE(refused) << session.value_or("(none)");
    EXPECT_EQ(refused.error().code, "VNT-OPERATION-0004");
    EXPECT_EQ(refused.error().summary, "This branch is leased by an agent session.");
    EXPECT_TRUE(refused.error().what_happened.starts_with(
        "\"main\" is leased by another agent session (lease lease-1, expires " + expires + ")."))
        << refused.error().what_happened;
    // Neither the display text nor the JSON form of the error may contain the owner's id, because
    // a caller who learned it could present it as its own.
    EXPECT_EQ(refused.error().fmt_display().find("sess-owner"), std::string::npos);
    EXPECT_EQ(refused.error().to_json().find("sess-owner"), std::string::npos);
  }
  EXPECT_TRUE(testing::succeeded(check("main", "sess-owner")));
  EXPECT_TRUE(testing::succeeded(check("feature", std::nullopt)));
  // Branch names are matched with their case, and a lease holds in its own repository alone.
  EXPECT_TRUE(testing::succeeded(check("Main", std::nullopt)));
  EXPECT_TRUE(testing::succeeded(check("main", std::nullopt, "repo-2")));
}

// The first expiry is the current time, read before the check runs, so it is never later than the
// check's own clock. Equality therefore has to count as expired. Texts that are no timestamp, such
// as "tomorrow", mean no lease in force and not an error.
TEST_F(LeaseTest, ALeaseIsInForceOnlyStrictlyBeforeItsExpiry) {
  for (std::string expires :
       {now_utc_text(), utc_in(-60), std::string("tomorrow"), std::string("")}) {
    sql("DELETE FROM branch_leases");
    add_lease("lease-1", "main", "sess-owner", expires);
    EXPECT_TRUE(testing::succeeded(check("main", std::nullopt))) << expires;
    auto found = engine().find_active_lease("repo-1", "main");
    ASSERT_OK(found);
    EXPECT_EQ(*found, std::nullopt) << expires;
  }
  // Any form the timestamp parser accepts counts.
  sql("DELETE FROM branch_leases");
  // The fraction and the +02:00 offset differ from the form the other tests store, yet the lease
  // must still hold.
  add_lease("lease-1", "main", "sess-owner", "2999-01-01T00:00:00.250+02:00");
  EXPECT_FALSE(check("main", std::nullopt));
}

// With no stored owner there is nobody to match, so even a caller that gives a session is refused.
TEST_F(LeaseTest, ALeaseWithoutOwnerRefusesEverySession) {
  add_lease("lease-1", "main", std::nullopt, utc_in(3600));
  for (std::optional<std::string> session :
       {std::optional<std::string>(), std::optional<std::string>("sess-any")}) {
    auto refused = check("main", session);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "VNT-OPERATION-0004");
  }
}

TEST_F(LeaseTest, ReleasedLeasesAreIgnored) {
  add_lease("lease-1", "main", "sess-owner", utc_in(3600));
  // The lease still has an hour to run, so it is the release alone that lets the check through and
  // empties the listing.
  sql("UPDATE branch_leases SET released_at = '2026-01-01T00:00:00Z'");
  EXPECT_TRUE(testing::succeeded(check("main", std::nullopt)));
  auto listed = engine().list_branch_leases("repo-1");
  ASSERT_OK(listed);
  EXPECT_TRUE(listed->empty());
}

// lease-old comes first but has expired, so it is passed over and lease-b decides. The session
// sess-c is refused although it owns lease-c, which is also in force, because later leases are not
// consulted.
TEST_F(LeaseTest, TheFirstLeaseInForceInDatabaseOrderDecides) {
  add_lease("lease-old", "main", "sess-a", utc_in(-10));
  add_lease("lease-b", "main", "sess-b", utc_in(3600));
  add_lease("lease-c", "main", "sess-c", utc_in(7200));
  auto found = engine().find_active_lease("repo-1", "main");
  ASSERT_OK(found);
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->id, "lease-b");
  EXPECT_TRUE(testing::succeeded(check("main", "sess-b")));
  EXPECT_FALSE(check("main", "sess-c"));
}

TEST_F(LeaseTest, ListingDecodesTheStoredColumns) {
  // The operations text has white space around the JSON array, which decoding must accept. The
  // second lease belongs to repo-2 and must not appear in the listing.
  add_lease("lease-1", "main", "sess-owner", "2999-01-01T00:00:00Z", "repo-1",
            " [\"commit\", \"push\"]\n", "team-enforced");
  add_lease("lease-2", "main", "sess-owner", "2999-01-01T00:00:00Z", "repo-2");
  auto listed = engine().list_branch_leases("repo-1");
  ASSERT_OK(listed);
  EXPECT_EQ(*listed, (std::vector<BranchLease>{{"lease-1",
                                                "repo-1",
                                                "main",
                                                "sess-owner",
                                                "abc123",
                                                "2999-01-01T00:00:00Z",
                                                {"commit", "push"},
                                                LeaseScope::TeamEnforced}}));
}

// The bad lease is for another branch, expired long ago and belongs to the asking session. Each of
// these would let the check through if the lease could be decoded, so the failure shows that
// decoding comes before such filtering.
TEST_F(LeaseTest, OneUndecodableLeaseFailsEveryCheckOfItsRepository) {
  struct Case {
    std::string name;
    std::string operations;
    std::string scope;
    std::string what_happened;
  };
  // The expected texts are matched as prefixes, so the last two cases leave the JSON parser's own
  // wording open. Column 16 in the first is the length of the scope as a JSON text: 14 characters
  // and two quotes.
  const std::vector<Case> cases = {
      {"scope in other case", "[]", "Local-Advisory",
       "corrupt lease scope: unknown variant `Local-Advisory`, expected `local-advisory` or "
       "`team-enforced` at line 1 column 16"},
      {"operations not JSON", "commit,push", "local-advisory", "corrupt lease ops: "},
      {"operations not texts", "[1]", "local-advisory", "corrupt lease ops: invalid type: "},
  };
  for (const Case& c : cases) {
    sql("DELETE FROM branch_leases");
    add_lease("lease-bad", "elsewhere", "sess", "2000-01-01T00:00:00Z", "repo-1", c.operations,
              c.scope);
    for (std::string branch : {"main", "elsewhere"}) {
      auto refused = check(branch, "sess");
      ASSERT_FALSE(refused) << c.name;
      EXPECT_EQ(refused.error().code, "VNT-STORE-0001") << c.name;
      EXPECT_TRUE(refused.error().what_happened.starts_with(c.what_happened))
          << c.name << ": " << refused.error().what_happened;
    }
    // Leases of other repositories are not decoded for this check, so the damage stays within
    // repo-1.
    EXPECT_TRUE(testing::succeeded(check("main", std::nullopt, "repo-2"))) << c.name;
  }
}

TEST_F(LeaseTest, UnreadableLeasesRefuseWithTheStoreError) {
  add_lease("lease-1", "main", "sess", "2999-01-01T00:00:00Z");
  // Puts a blob where the engine reads text, so the row exists but its column cannot be read. The
  // check is for another branch and still has to be refused.
  sql("UPDATE branch_leases SET base_oid = X'00'");
  auto refused = check("feature", std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().what_happened.starts_with("cannot list branch leases: "))
      << refused.error().what_happened;

  // Without the table the query itself fails, and the check must refuse here as well and not take
  // it for "no leases".
  sql("DROP TABLE branch_leases");
  refused = check("feature", std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().what_happened,
            "cannot list branch leases: no such table: branch_leases");
}

}  // namespace
}  // namespace vnt::policy
