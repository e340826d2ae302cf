/*
 * Tests the settings rules at two levels: first the free functions that validate and parse single
 * values, then settings_get, settings_write and the single-setting readers on a running core. The
 * store tests share one SQLite settings table, which they fill either through settings_write or by
 * direct SQL when a row must hold something a write would refuse. That table also holds the cached
 * organization policy, so locks and ordinary values sit side by side in it. Results are mostly
 * compared as text, either the outcome of a call or rows joined with "|".
 */
#include "vantorel/app-core/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_core_fixture.h"
#include "vantorel/log/log.h"

namespace vnt::core {
namespace {

using testing::AppCoreTest;
using testing::outcome;

// A null pointer stands for a reset and becomes nullopt. It has to be tested first, because
// building a string_view from a null pointer is undefined.
std::optional<std::string_view> text(const char* value) {
  return value ? std::optional<std::string_view>(value) : std::nullopt;
}

// Trimming differs by setting: " hosted " passes for ai/provider, but "off " fails for ai/enabled
// and " unified" for diff-tools/viewMode. A null value passes even for the retired theme and the
// release-managed updates/baseUrl, so old rows can still be reset. The last two cases show that a
// free-form value and a group in another case are not refused by this function.
TEST(SettingChecks, ValidateSettingWriteAcceptsAndRefusesByGroupAndKey) {
  struct Case {
    const char* group;
    const char* key;
    const char* value;
    std::string expected;
  } cases[] = {
      {"appearance", "theme", nullptr, "ok"},
      {"appearance", "theme", "dark",
       "VNT-OPERATION-0002: this setting no longer changes any product behaviour and cannot be "
       "stored"},
      {"ai", "provider", " hosted ", "ok"},
      {"ai", "provider", "Hosted",
       "VNT-OPERATION-0002: unknown AI provider selection \"Hosted\"; expected none or hosted"},
      {"ai", "provider", " other ",
       "VNT-OPERATION-0002: unknown AI provider selection \"other\"; expected none or hosted"},
      {"ai", "enabled", "on", "ok"},
      {"ai", "enabled", "off", "ok"},
      {"ai", "enabled", nullptr, "ok"},
      {"ai", "enabled", "OFF", "VNT-OPERATION-0002: ai.enabled must be \"on\" or \"off\""},
      {"ai", "enabled", "false", "VNT-OPERATION-0002: ai.enabled must be \"on\" or \"off\""},
      {"ai", "enabled", "off ", "VNT-OPERATION-0002: ai.enabled must be \"on\" or \"off\""},
      {"cloud", "apiUrl", "https://example.test",
       "VNT-OPERATION-0002: cloud service endpoints are release-managed and cannot be changed "
       "in settings"},
      {"updates", "baseUrl", "x",
       "VNT-OPERATION-0002: cloud service endpoints are release-managed and cannot be changed "
       "in settings"},
      {"updates", "baseUrl", nullptr, "ok"},
      {"safety", "flightRetentionEvents", "5000", "ok"},
      {"safety", "flightRetentionEvents", "5001",
       "VNT-OPERATION-0002: flight retention must be between 20 and 5000 events per "
       "repository; 5001 would delete history that cannot be recovered"},
      {"appearance", "uiScale", "+150", "ok"},
      {"diff-tools", "viewMode", "unified", "ok"},
      {"diff-tools", "viewMode", " unified",
       "VNT-OPERATION-0002: diff view must be side-by-side, unified, or compact"},
      {"diff-tools", "whitespace", "ignore-all", "ok"},
      {"diff-tools", "whitespace", "hide",
       "VNT-OPERATION-0002: diff whitespace must be show, ignore-space-change, or ignore-all"},
      {"diff-tools", "contextLines", "10", "ok"},
      {"diff-tools", "contextLines", "5",
       "VNT-OPERATION-0002: diff context must be 3, 10, or 20 lines"},
      {"appearance", "reducedMotion", "anything", "ok"},
      {"Appearance", "theme", "dark", "ok"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(validate_setting_write(c.group, c.key, text(c.value))), c.expected)
        << c.group << "/" << c.key << " = " << (c.value ? c.value : "null");
  }
}

// Both parsers get the same input, so the table shows where their ranges part: 79 is too small for
// the scale (80 to 200) but fine for retention (20 to 5000), and 19 fails both. 4294967296 is one
// more than 32 unsigned bits can hold; the scale parser calls it no whole percent, while retention
// still reads it and reports it as out of range. The last case surrounds 5000 with a no-break
// space and an em space, and both are trimmed.
TEST(SettingChecks, ParsersTrimAndCheckTheirRanges) {
  // Ends inside the opening quote, so each case adds its input and the closing quote. The empty
  // input therefore reads: interface scale "" is not a whole percent.
  const std::string not_percent = "VNT-OPERATION-0002: interface scale \"";
  struct Case {
    std::string input;
    std::string scale;
    std::string retention;
  } cases[] = {
      {"+150", "150", "150"},
      {" 80 ", "80", "80"},
      {"19", "VNT-OPERATION-0002: interface scale 19% is outside the supported range 80\u2013200%",
       "VNT-OPERATION-0002: flight retention must be between 20 and 5000 events per "
       "repository; 19 would delete history that cannot be recovered"},
      {"200", "200", "200"},
      {"79", "VNT-OPERATION-0002: interface scale 79% is outside the supported range 80\u2013200%",
       "79"},
      {"201",
       "VNT-OPERATION-0002: interface scale 201% is outside the supported range 80\u2013200%",
       "201"},
      {"", not_percent + "\" is not a whole percent; expected 80 to 200",
       "VNT-OPERATION-0002: flight retention is a whole number of events per repository, "
       "between 20 and 5000"},
      {"-5", not_percent + "-5\" is not a whole percent; expected 80 to 200",
       "VNT-OPERATION-0002: flight retention is a whole number of events per repository, "
       "between 20 and 5000"},
      {"+", not_percent + "+\" is not a whole percent; expected 80 to 200",
       "VNT-OPERATION-0002: flight retention is a whole number of events per repository, "
       "between 20 and 5000"},
      {"4294967296", not_percent + "4294967296\" is not a whole percent; expected 80 to 200",
       "VNT-OPERATION-0002: flight retention must be between 20 and 5000 events per "
       "repository; 4294967296 would delete history that cannot be recovered"},
      {"\u00a0"
       "5000\u2003",
       "VNT-OPERATION-0002: interface scale 5000% is outside the "
       "supported range 80\u2013200%",
       "5000"},
  };
  for (const Case& c : cases) {
    auto scale = parse_ui_scale_percent(c.input);
    // A parsed number is turned into text and a failure into its outcome, so one expected string
    // covers both.
    EXPECT_EQ(scale ? std::to_string(*scale) : outcome(scale), c.scale) << "[" << c.input << "]";
    auto retention = parse_flight_retention_setting(c.input);
    EXPECT_EQ(retention ? std::to_string(*retention) : outcome(retention), c.retention)
        << "[" << c.input << "]";
  }
}

// The lookup is case-sensitive, and a setting still in use is not reported as retired.
TEST(SettingChecks, RetiredSettingsAreComparedExactly) {
  EXPECT_TRUE(is_retired_setting("telemetry", "crashReports"));
  EXPECT_FALSE(is_retired_setting("telemetry", "CrashReports"));
  EXPECT_FALSE(is_retired_setting("safety", "flightRetentionEvents"));
}

class SettingsStoreTest : public AppCoreTest {
 protected:
  void SetUp() override { start(); }

  std::string settings_json() {
    auto got = core_->settings().settings_get();
    EXPECT_OK(got);
    return got ? got->dump() : "";
  }
  // Sorted by group and key, so the expected lists do not depend on the order of the writes.
  std::vector<std::string> stored() {
    return rows("SELECT group_id, key, value, source FROM settings ORDER BY group_id, key");
  }
  Result<void> write(std::vector<SettingsWritePatch> patch) { return core_->settings().settings_write(patch); }
  // The lock is itself a settings row, a JSON document under cloud-policy/doc. It is inserted with
  // SQL because settings_write refuses that group. Tests that use it must leave the row out when
  // they compare the whole table.
  void lock_ui_scale_to_150() {
    exec(R"sql(INSERT INTO settings (group_id, key, value, source) VALUES
        ('cloud-policy', 'doc',
         '{"lockedSettings":[{"groupId":"appearance","key":"uiScale","value":"150"}]}', 'global'))sql");
  }
};

// The comparison is exact, so it also fixes the order: groups are sorted by id, but entries within
// a group are not alphabetical, as reducedMotion comes before highContrast. Numbers and booleans
// are reported as strings.
TEST_F(SettingsStoreTest, AnEmptyTableGivesTheEightDefaultsInFourSortedGroups) {
  EXPECT_EQ(
      settings_json(),
      R"([{"entries":[)"
      R"({"key":"reducedMotion","lockedByPolicy":false,"source":"default","value":"false"},)"
      R"({"key":"highContrast","lockedByPolicy":false,"source":"default","value":"false"},)"
      R"({"key":"uiScale","lockedByPolicy":false,"source":"default","value":"100"}],)"
      R"("id":"appearance","titleKey":"settings.groups.appearance"},)"
      R"({"entries":[)"
      R"({"key":"viewMode","lockedByPolicy":false,"source":"default","value":"side-by-side"},)"
      R"({"key":"whitespace","lockedByPolicy":false,"source":"default","value":"show"},)"
      R"({"key":"contextLines","lockedByPolicy":false,"source":"default","value":"3"}],)"
      R"("id":"diff-tools","titleKey":"settings.groups.diff-tools"},)"
      R"({"entries":[)"
      R"({"key":"flightRetentionEvents","lockedByPolicy":false,"source":"default","value":"200"}],)"
      R"("id":"safety","titleKey":"settings.groups.safety"},)"
      R"({"entries":[)"
      R"({"key":"autoCheck","lockedByPolicy":false,"source":"default","value":"true"}],)"
      R"("id":"updates","titleKey":"settings.groups.updates"}])");
}

// An unparsable retention ("abc") and a NULL highContrast both fall back to the default, and their
// source changes to default too. The retired theme is left out. An uiScale of 999 is reported
// although it is out of range, and its policy source marks it as locked. The unknown fontSize
// follows the known entries of its group, and the cloud group takes its sorted place.
TEST_F(SettingsStoreTest, StoredRowsAreReportedAsStoredExceptWhereTheRulesSayOtherwise) {
  // Inserted directly because settings_write would refuse some of these rows, such as
  // appearance/fontSize.
  exec(R"sql(INSERT INTO settings (group_id, key, value, source) VALUES
      ('safety', 'flightRetentionEvents', 'abc', 'global'),
      ('appearance', 'uiScale', '999', 'organization-policy'),
      ('appearance', 'highContrast', NULL, 'global'),
      ('appearance', 'theme', 'dark', 'global'),
      ('appearance', 'fontSize', '14', 'global'),
      ('cloud', 'deviceId', 'dev-1', 'global'))sql");
  auto got = core_->settings().settings_get();
  ASSERT_OK(got);
  std::vector<std::string> lines;
  for (const json::Value& group : got->as_array()) {
    for (const json::Value& entry : group.find("entries")->as_array()) {
      lines.push_back(group.find("id")->as_string() + "/" + entry.find("key")->as_string() + "=" +
                      entry.find("value")->as_string() + " " + entry.find("source")->as_string() +
                      (entry.find("lockedByPolicy")->as_bool() ? " locked" : ""));
    }
  }
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "appearance/reducedMotion=false default",
                       "appearance/highContrast=false default",
                       "appearance/uiScale=999 organization-policy locked",
                       "appearance/fontSize=14 global",
                       "cloud/deviceId=dev-1 global",
                       "diff-tools/viewMode=side-by-side default",
                       "diff-tools/whitespace=show default",
                       "diff-tools/contextLines=3 default",
                       "safety/flightRetentionEvents=200 default",
                       "updates/autoCheck=true default",
                   }));
}

// Checking may trim, but storing does not: " 150" is a valid scale and keeps its leading space in
// the table. An empty patch succeeds, and so does resetting theme, which has no row.
TEST_F(SettingsStoreTest, WritesStoreValuesAsWrittenAndResetsDeleteRows) {
  ASSERT_EQ(testing::outcome(write({})), "ok");
  ASSERT_EQ(
      testing::outcome(write({{"appearance", "uiScale", " 150"}, {"updates", "autoCheck", "x"}})),
      "ok");
  // Gives the row a policy source without any policy document. The next write still goes through
  // and sets the source back to global, so the source column alone does not lock a setting against
  // writing.
  exec("UPDATE settings SET source = 'organization-policy' WHERE key = 'autoCheck'");
  ASSERT_EQ(testing::outcome(
                write({{"updates", "autoCheck", "y"}, {"appearance", "theme", std::nullopt}})),
            "ok");
  EXPECT_EQ(stored(), (std::vector<std::string>{"appearance|uiScale| 150|global",
                                                "updates|autoCheck|y|global"}));
  EXPECT_NE(settings_json().find(R"("value":" 150")"), std::string::npos);

  ASSERT_EQ(testing::outcome(write({{"appearance", "uiScale", std::nullopt}})), "ok");
  EXPECT_EQ(stored(), (std::vector<std::string>{"updates|autoCheck|y|global"}));
}

// The faulty entry comes second in both patches. If each entry were checked just before it was
// stored, the first would already be in the table, so the whole patch has to be checked before the
// first statement runs.
TEST_F(SettingsStoreTest, ARefusedEntryAnywhereInThePatchWritesNothing) {
  auto refused = write({{"appearance", "uiScale", "150"}, {"diff-tools", "viewMode", "tabs"}});
  EXPECT_EQ(outcome(refused),
            "VNT-OPERATION-0002: diff view must be side-by-side, unified, or compact");
  auto retired = write({{"appearance", "reducedMotion", "true"}, {"updates", "channel", "beta"}});
  EXPECT_EQ(retired.error().code, "VNT-OPERATION-0002");
  EXPECT_TRUE(stored().empty());
}

// Only the settings the program keeps can be named, values are bounded, and a refusal
// anywhere in the patch writes nothing; a long or unprintable name is not echoed back.
TEST_F(SettingsStoreTest, NamesOutsideTheCatalogueAndUnboundedValuesAreRefused) {
  // Exactly at the limit, which the messages below give as 4096 characters. One more "x" makes
  // 4097 and is refused, while this length is accepted at the end of the test.
  const std::string longest(MAX_FREE_TEXT_CHARS, 'x');
  struct Case {
    std::string name;
    SettingsWritePatch entry;
    std::string expected;
  };
  // The key with a NUL is built with its length, 8, because the constructor without one would stop
  // at the NUL and yield just "ui". The climbing group "../" is printable and short, so it is
  // echoed, and joined with "/" it reads "..//uiScale". Resets are held to the catalogue as well.
  const std::vector<Case> cases = {
      {"a climbing group", {"../", "uiScale", "120"},
       R"(VNT-OPERATION-0002: "..//uiScale" is not a setting that Vantorel keeps)"},
      {"a NUL in the key", {"appearance", std::string("ui\0Scale", 8), "120"},
       "VNT-OPERATION-0002: the named setting is not a setting that Vantorel keeps"},
      {"an unknown key of a known group", {"appearance", "fontSize", "14"},
       R"(VNT-OPERATION-0002: "appearance/fontSize" is not a setting that Vantorel keeps)"},
      {"a reset outside the catalogue", {"custom", "note", std::nullopt},
       R"(VNT-OPERATION-0002: "custom/note" is not a setting that Vantorel keeps)"},
      {"a megabyte group", {std::string(1 << 20, 'g'), "k", std::nullopt},
       "VNT-OPERATION-0002: the named setting is not a setting that Vantorel keeps"},
      {"a value one character too long", {"updates", "autoCheck", longest + "x"},
       "VNT-OPERATION-0002: a setting value must be 4096 characters or fewer"},
      {"a megabyte value", {"updates", "autoCheck", std::string(1 << 20, 'v')},
       "VNT-OPERATION-0002: a setting value must be 4096 characters or fewer"},
  };
  for (const Case& c : cases) {
    // A valid entry goes first, so the empty table checked below shows that nothing in front of
    // the refused entry was stored.
    auto refused = write({{"appearance", "reducedMotion", "true"}, c.entry});
    EXPECT_EQ(outcome(refused), c.expected) << c.name;
    // EXPECT_EQ lets the test go on, so this check keeps error() from being called on a write that
    // wrongly succeeded.
    if (!refused) {
      EXPECT_EQ(refused.error().summary, "The request was invalid.") << c.name;
      EXPECT_FALSE(refused.error().recommended_action.empty()) << c.name;
    }
    EXPECT_TRUE(stored().empty()) << c.name;
  }

  ASSERT_EQ(testing::outcome(write({{"updates", "autoCheck", longest},
                                    {"ai-features", "explain-commit", "on"}})),
            "ok");
  EXPECT_EQ(stored().size(), 2u);
}

// The patch names the same key twice. Each entry is checked for itself, so the valid "off" does
// not excuse the "OFF" after it, and neither is stored.
TEST_F(SettingsStoreTest, TheAiSwitchTakesOnlyOnOrOff) {
  EXPECT_EQ(outcome(write({{"ai", "enabled", "off"}, {"ai", "enabled", "OFF"}})),
            "VNT-OPERATION-0002: ai.enabled must be \"on\" or \"off\"");
  EXPECT_TRUE(stored().empty());
  ASSERT_EQ(testing::outcome(write({{"ai", "enabled", "off"}})), "ok");
  EXPECT_EQ(stored(), (std::vector<std::string>{"ai|enabled|off|global"}));
}

// The all-or-nothing rule covers the checks, not the statements. All three entries here are valid,
// so writing begins: reducedMotion is stored and stays, highContrast is aborted by the trigger,
// and autoCheck is not written.
TEST_F(SettingsStoreTest, AFailingStatementLeavesTheEntriesBeforeItWritten) {
  exec(R"sql(CREATE TRIGGER refuse_b BEFORE INSERT ON settings WHEN NEW.key = 'highContrast'
             BEGIN SELECT RAISE(ABORT, 'b is refused'); END)sql");
  auto failed = write({{"appearance", "reducedMotion", "1"},
                       {"appearance", "highContrast", "2"},
                       {"updates", "autoCheck", "3"}});
  EXPECT_EQ(outcome(failed), "VNT-STORE-0001: cannot write setting: b is refused");
  EXPECT_EQ(stored(), (std::vector<std::string>{"appearance|reducedMotion|1|global"}));

  // A reset deletes the row, and SQLite fires this trigger only for a row that is really deleted.
  // The test therefore needs the reducedMotion row that the failed patch left behind.
  exec(R"sql(CREATE TRIGGER refuse_reset BEFORE DELETE ON settings
             BEGIN SELECT RAISE(ABORT, 'no resets'); END)sql");
  EXPECT_EQ(outcome(write({{"appearance", "reducedMotion", std::nullopt}})),
            "VNT-STORE-0001: cannot reset setting: no resets");
}

// Writing the locked value itself is allowed and stores an ordinary global row. Another value is
// refused, and so is a reset.
TEST_F(SettingsStoreTest, ALockedSettingTakesOnlyItsLockedValue) {
  lock_ui_scale_to_150();
  ASSERT_EQ(testing::outcome(write({{"appearance", "uiScale", "150"}})), "ok");
  for (const std::optional<std::string>& value :
       {std::optional<std::string>("120"), std::optional<std::string>()}) {
    // The unlocked autoCheck comes first, so the final row check also shows that a policy refusal
    // stops the entries before it from being stored.
    auto refused = write({{"updates", "autoCheck", "1"}, {"appearance", "uiScale", value}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "VNT-POLICY-0001");
  }
  // The lock comes before the value check: an invalid value is refused by the policy.
  EXPECT_EQ(write({{"appearance", "uiScale", "999"}}).error().code, "VNT-POLICY-0001");
  // The policy document is filtered out. What remains is the 150 of the first, permitted write.
  EXPECT_EQ(
      rows("SELECT group_id, key, value, source FROM settings WHERE group_id != 'cloud-policy'"),
      (std::vector<std::string>{"appearance|uiScale|150|global"}));
}

// A policy that cannot be parsed does not block writing: the scale of 120 is stored, and a single
// warning tells that no lock applies.
TEST_F(SettingsStoreTest, ACachedPolicyThatIsNotJsonLocksNothingButIsNotSilent) {
  exec(R"sql(INSERT INTO settings (group_id, key, value, source)
             VALUES ('cloud-policy', 'doc', 'not json', 'global'))sql");
  log::CapturingSink logs;
  EXPECT_EQ(outcome(write({{"appearance", "uiScale", "120"}})), "ok");
  const auto warnings = logs.events("cloud_sync::sync");
  // An assertion that ends the test, because the checks below read warnings[0].
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].level, log::Level::warn);
  // Just the start is compared, since the text after "reason=" depends on the parser's message.
  EXPECT_TRUE(warnings[0].text.starts_with(
      "cached organization policy is not valid JSON; no setting is locked reason="))
      << warnings[0];
  // The log may say that the document is broken but must not repeat its content.
  EXPECT_EQ(warnings[0].text.find("not json"), std::string::npos) << warnings[0];
  EXPECT_EQ(rows("SELECT value FROM settings WHERE key = 'uiScale'"),
            std::vector<std::string>{"120"});
}

// The lock lives in the same table as ordinary settings, so removing or replacing
// cloud-policy/doc, or backdating expiresAt, would be a way around it. Resets are refused here
// just like new values.
TEST_F(SettingsStoreTest, TheCloudGroupsCannotBeWrittenOrResetSoALockCannotBeLifted) {
  lock_ui_scale_to_150();
  constexpr std::string_view managed =
      "VNT-OPERATION-0002: this setting is managed by Vantorel and cannot be changed here";
  EXPECT_EQ(outcome(write({{"cloud-policy", "doc", std::nullopt}})), managed);
  EXPECT_EQ(outcome(write({{"cloud-policy", "doc", "{}"}})), managed);
  EXPECT_EQ(outcome(write({{"cloud-policy", "expiresAt", "2000-01-01T00:00:00Z"}})), managed);
  EXPECT_EQ(outcome(write({{"cloud", "profile", std::nullopt}})), managed);
  // The release-managed refusal keeps its own text.
  EXPECT_EQ(outcome(write({{"cloud", "apiUrl", "https://example.test"}})),
            "VNT-OPERATION-0002: cloud service endpoints are release-managed and cannot be "
            "changed in settings");

  // After all the refused attempts the lock must still hold and its row must still be there.
  EXPECT_EQ(write({{"appearance", "uiScale", "120"}}).error().code, "VNT-POLICY-0001");
  EXPECT_EQ(rows("SELECT key FROM settings WHERE group_id = 'cloud-policy'"),
            std::vector<std::string>{"doc"});
}

// Runs each reader through a missing row, a usable value and a bad one. They differ in how they
// fail: an unknown provider is an error, while an uiScale of 999 quietly gives the default of 100.
TEST_F(SettingsStoreTest, SingleSettingReaders) {
  EXPECT_EQ(*core_->settings().ai_provider_setting(), AiProviderSetting::None);
  EXPECT_TRUE(core_->settings().update_auto_check_enabled());
  EXPECT_EQ(*core_->settings().initial_ui_scale(), 100u);

  // Both values need the lenient parsing: ' hosted ' is trimmed, and '+150' is read as 150.
  exec(R"sql(INSERT INTO settings VALUES ('ai', 'provider', ' hosted ', 'global'),
                                        ('appearance', 'uiScale', '+150', 'global'))sql");
  EXPECT_EQ(*core_->settings().ai_provider_setting(), AiProviderSetting::Hosted);
  EXPECT_EQ(*core_->settings().initial_ui_scale(), 150u);

  exec(R"sql(UPDATE settings SET value = 'Hosted' WHERE key = 'provider';
             UPDATE settings SET value = '999' WHERE key = 'uiScale')sql");
  EXPECT_EQ(
      outcome(core_->settings().ai_provider_setting()),
      "VNT-OPERATION-0002: unknown AI provider selection \"Hosted\"; expected none or hosted");
  EXPECT_EQ(*core_->settings().initial_ui_scale(), 100u);

  // NULL separates the two readers again, the other way round: the provider counts as None, as if
  // no row existed, while the scale now reports a failed read.
  exec("UPDATE settings SET value = NULL WHERE key IN ('provider', 'uiScale')");
  EXPECT_EQ(*core_->settings().ai_provider_setting(), AiProviderSetting::None);
  auto unreadable = core_->settings().initial_ui_scale();
  ASSERT_FALSE(unreadable);
  // Searching backwards from position 0 can match at the very start alone, so this tests the
  // prefix and leaves the rest of the message open.
  EXPECT_EQ(unreadable.error().what_happened.rfind("settings read failed: ", 0), 0u);
}

// The automatic check stays on unless the stored text is exactly "false". Other case, a leading
// space, "no" and "0" all leave it on.
TEST_F(SettingsStoreTest, OnlyAnExactFalseTurnsTheAutomaticCheckOff) {
  exec("INSERT INTO settings VALUES ('updates', 'autoCheck', 'x', 'global')");
  for (const std::string value : {"False", "no", " false", "0"}) {
    exec("UPDATE settings SET value = '" + value + "' WHERE key = 'autoCheck'");
    EXPECT_TRUE(core_->settings().update_auto_check_enabled()) << value;
  }
  exec("UPDATE settings SET value = 'false' WHERE key = 'autoCheck'");
  EXPECT_FALSE(core_->settings().update_auto_check_enabled());
  // With the table gone the read fails, and the reader still answers true, since its plain yes or
  // no cannot carry an error. This has to be the last step, as nothing can be stored afterwards.
  exec("DROP TABLE settings");
  EXPECT_TRUE(core_->settings().update_auto_check_enabled());
}

}  // namespace
}  // namespace vnt::core
