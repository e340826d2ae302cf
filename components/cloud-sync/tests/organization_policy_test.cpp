/*
 * Exercises the lock check that CloudSync makes from the organization policy cached in the
 * settings table. The tests write rows of the 'cloud-policy' group with put() and then ask about
 * one setting, mostly through check() or allows(). Those two build a new CloudSync on the shared
 * store for each call, so the database rows carry the state from one step to the next. The
 * document names the pinned settings, and the expiresAt row can end their effect. A refusal comes
 * back as an error, so a successful result means the change is allowed.
 */
#include "vantorel/cloud-sync/cloud-sync.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/log/log.h"
#include "vantorel/testing/testing.h"

namespace vnt::cloud {
namespace {

using ::vnt::testing::TempDir;

class OrganizationPolicyTest : public ::testing::Test {
 protected:
  // Opens the database here and not in a constructor because a fatal assertion returns from its
  // function, and a failure in SetUp keeps the test body from running on an unopened store.
  void SetUp() override {
    auto opened = store::open_app_db(dir_ / "app.db");
    ASSERT_OK(opened);
    store_ = *opened;
  }

  // Writing a key again replaces its value, which the loops over cases rely on. The guard lives
  // until the function returns, so the store lock is released before the check that follows. A
  // failed assertion leaves only this helper, not the calling test.
  void put(std::string_view key, std::string_view value) {
    auto guard = store::lock_app_db(store_);
    ASSERT_OK(guard);
    auto done = (*guard)->execute(
        "INSERT OR REPLACE INTO settings (group_id, key, value, source) "
        "VALUES ('cloud-policy', ?1, ?2, 'global')",
        key, value);
    ASSERT_TRUE(done) << done.error().message;
  }

  // Asks whether group/key may be changed to value; nullopt stands for resetting the setting, not
  // for an empty text.
  Result<void> check(std::string_view group, std::string_view key,
                     std::optional<std::string_view> value) {
    return CloudSync(store_, std::make_shared<broker::CredentialBroker>(store_), CloudEndpoint{},
                     nullptr)
        .cached_organization_policy(group, key, value);
  }

  ::testing::AssertionResult allows(std::string_view group, std::string_view key,
                                    std::optional<std::string_view> value) {
    auto checked = check(group, key, value);
    // Success is handed over as a null pointer. Otherwise the pointer refers into checked, which
    // stays alive until the call has returned.
    return ::vnt::testing::is_ok(checked ? nullptr : &checked.error());
  }

  // Declared before store_ so that it is destroyed after it: members go in reverse order, and the
  // database handle is released before the directory that holds its file.
  TempDir dir_;
  store::AppStore store_;
};

constexpr std::string_view kScaleLock =
    R"({"lockedSettings":[{"groupId":"appearance","key":"uiScale","value":"150","reason":"brand"}]})";

TEST_F(OrganizationPolicyTest, NothingIsLockedWithoutADocumentWhateverExpiresAtHolds) {
  put("expiresAt", "9999-01-01T00:00:00Z");
  EXPECT_TRUE(allows("appearance", "uiScale", std::nullopt));
}

TEST_F(OrganizationPolicyTest, APinnedSettingTakesOnlyItsPinnedValue) {
  // No expiresAt row is written in this test, and the pin still holds: a document without a stored
  // expiry does not lapse.
  put("doc", kScaleLock);
  EXPECT_TRUE(allows("appearance", "uiScale", "150"));
  // Group names are compared with their case. "Appearance" is another group than "appearance", so
  // 90 passes here although the pinned group refuses it below.
  EXPECT_TRUE(allows("Appearance", "uiScale", "90"));
  EXPECT_TRUE(allows("other", "uiScale", "90"));

  auto other = check("appearance", "uiScale", "90");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().code, "VNT-POLICY-0001");
  EXPECT_EQ(other.error().what_happened,
            "The signed policy locks \"appearance/uiScale\" to \"150\" (brand). Local changes "
            "to locked settings are refused. Silently weakening an org policy is never allowed.");
  // A reset would drop the pinned value, so it is refused like any other differing value.
  auto reset = check("appearance", "uiScale", std::nullopt);
  ASSERT_FALSE(reset);
  EXPECT_EQ(reset.error().code, "VNT-POLICY-0001");
}

// The texts sort in time order because the format has fixed width. A bare date shows the
// comparison is textual: "2026-01-15" is a prefix of "2026-01-15T08:00:00Z", sorts before it and
// so counts as expired during that day. The last case puts the expiry five seconds ahead of the
// wall clock, so its check must run within that time.
TEST_F(OrganizationPolicyTest, ExpiryIsABytewiseTextComparisonWithNow) {
  put("doc", kScaleLock);
  struct Case {
    std::string name;
    std::string expires_at;
    bool locks;
  } cases[] = {
      {"in the past", "2000-01-01T00:00:00Z", false},
      {"a date prefix of today", now_utc_text().substr(0, 10), false},
      {"far future", "9999-12-31T23:59:59Z", true},
      {"one second from now", unix_secs_to_utc_text(now_unix_secs() + 5), true},
  };
  for (const Case& c : cases) {
    put("expiresAt", c.expires_at);
    EXPECT_EQ(!check("appearance", "uiScale", "90").has_value(), c.locks) << c.name;
  }
}

// The CloudSync's own clock decides, as it does for every other time it reads: the same
// document locks before its expiry and not after it, whatever the wall clock says.
TEST_F(OrganizationPolicyTest, ExpiryIsReadAgainstTheInjectedClock) {
  put("doc", R"({"orgId":"org-1","lockedSettings":[{"groupId":"appearance","key":"uiScale","value":"150"}]})");
  put("expiresAt", "2030-01-01T00:00:00Z");
  // The lock holds only while now is before the expiry. At 2030-01-01T00:00:00Z, equal to
  // expiresAt, it has already ended.
  for (const auto& [now, locks] : {std::pair{"2029-12-31T23:59:59Z", true},
                                   std::pair{"2030-01-01T00:00:00Z", false}}) {
    CloudSyncOptions options;
    options.now_utc = [at = std::string(now)] { return at; };
    const CloudSync cloud(store_, std::make_shared<broker::CredentialBroker>(store_),
                          CloudEndpoint{}, nullptr, options);
    EXPECT_EQ(!cloud.cached_organization_policy("appearance", "uiScale", "90").has_value(), locks)
        << now;
    auto organization = cloud.cached_organization_id();
    ASSERT_OK(organization);
    // The organization id obeys the same expiry as the locks. After it the read still succeeds,
    // but holds no id.
    EXPECT_EQ(*organization, locks ? std::optional<std::string>("org-1") : std::nullopt) << now;
  }
}

// An entry takes part only if it is an object with a text value. The number 150 is not converted
// to "150", so that entry is passed over and 90 is allowed.
TEST_F(OrganizationPolicyTest, AnUnreadableDocumentOrMalformedEntriesLockNothing) {
  struct Case {
    std::string name;
    std::string doc;
  } cases[] = {
      {"not JSON", "{not json"},
      {"lockedSettings not an array", R"({"lockedSettings":{"groupId":"appearance"}})"},
      {"entry without value", R"({"lockedSettings":[{"groupId":"appearance","key":"uiScale"}]})"},
      {"entry value not a text",
       R"({"lockedSettings":[{"groupId":"appearance","key":"uiScale","value":150}]})"},
      {"entry not an object", R"({"lockedSettings":["appearance/uiScale"]})"},
  };
  for (const Case& c : cases) {
    put("doc", c.doc);
    EXPECT_TRUE(allows("appearance", "uiScale", "90")) << c.name;
  }
}

// Fail-open, but never silent: one warning with the parser's reason, never the document.
TEST_F(OrganizationPolicyTest, ADocumentThatIsNotJsonLocksNothingAndSaysSoOnce) {
  // The lock entry is complete and the text breaks only after it, so a parser that kept what it
  // had read so far would refuse 90.
  put("doc", R"({"lockedSettings":[{"groupId":"appearance","key":"uiScale","value":"150"}] secret-marker)");
  log::CapturingSink logs;
  EXPECT_TRUE(allows("appearance", "uiScale", "90"));
  const auto events = logs.events("cloud_sync::sync");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, log::Level::warn);
  EXPECT_TRUE(events[0].text.starts_with(
      "cached organization policy is not valid JSON; no setting is locked"))
      << events[0];
  EXPECT_NE(events[0].text.find("reason="), std::string::npos) << events[0];
  // The marker stands where parsing fails and uiScale in the part before it, so a message quoting
  // either side of the failure is caught.
  EXPECT_EQ(events[0].text.find("secret-marker"), std::string::npos) << events[0];
  EXPECT_EQ(events[0].text.find("uiScale"), std::string::npos) << events[0];
}

// Entries are tried in order and the first whose value differs gives the refusal. Asking for 120
// fails on the entry for 150; asking for 150 passes that one and fails on 120. Two conflicting
// pins therefore leave no acceptable value. The reason 7 is not a text, so the message has no
// parentheses.
TEST_F(OrganizationPolicyTest, TheFirstDifferingEntryIsNamedAndANonTextReasonCountsAsEmpty) {
  put("doc", R"({"lockedSettings":[
      {"groupId":"appearance","key":"uiScale","value":"150","reason":7},
      {"groupId":"appearance","key":"uiScale","value":"120"}]})");
  auto first = check("appearance", "uiScale", "120");
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().what_happened.rfind(
                "The signed policy locks \"appearance/uiScale\" to \"150\". Local changes", 0),
            0u)
      << first.error().what_happened;
  auto second = check("appearance", "uiScale", "150");
  ASSERT_FALSE(second);
  EXPECT_NE(second.error().what_happened.find("to \"120\"."), std::string::npos);
}

TEST_F(OrganizationPolicyTest, AFailedReadIsAStoreErrorNamingTheStep) {
  {
    // The guard stays inside this block so that the lock is free again when check() reads the
    // store.
    auto guard = store::lock_app_db(store_);
    ASSERT_OK(guard);
    ASSERT_TRUE((*guard)->execute_batch("DROP TABLE settings"));
  }
  // Unlike an unreadable document, which locks nothing, a failed read refuses the change, with the
  // store's code and not the policy's.
  auto checked = check("appearance", "uiScale", "90");
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().code, "VNT-STORE-0001");
  EXPECT_EQ(checked.error().what_happened.rfind("cannot read setting: ", 0), 0u)
      << checked.error().what_happened;
}

}  // namespace
}  // namespace vnt::cloud
