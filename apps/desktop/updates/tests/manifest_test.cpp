/*
 * Tests the reading of release manifests, the choice of an update from them and the JSON forms
 * written for the result. Many cases go through one helper that parses a body, selects an entry
 * for the Linux keys against version 0.1.18 and then filters by the stable channel, so an empty
 * result can come from the version, the platform or the channel. Other tests fix the error texts
 * and the channel name taken from the manifest address.
 */
#include <gtest/gtest.h>

#include "vantorel/updates/updates.h"

namespace vnt::updates {
namespace {

// The order is a preference: the appimage entry wins over the plain one when a manifest has both.
const std::vector<std::string> kKeys{"linux-x86_64-appimage", "linux-x86_64"};

SemanticVersion current() { return *parse_semantic_version("0.1.18"); }

// The update the manifest offers this program, through the same steps as a check.
std::optional<FoundUpdate> offered(const std::string& manifest) {
  auto release = read_release_manifest(manifest);
  // The streamed text is evaluated only when the expectation fails, so error() is not called on a
  // release that was read.
  EXPECT_TRUE(release) << manifest << ": " << release.error();
  // EXPECT_TRUE does not leave the function, so without this return a failed read would be
  // dereferenced below.
  if (!release) return std::nullopt;
  return filter_release_channel(select_update(*release, current(), kKeys), "stable");
}

// The product text is pasted in as raw JSON, so a case can pass an object, a number or a quoted
// string.
std::string with_product(const std::string& product) {
  return R"({"version":"0.2.0","url":"https://h/p","signature":"s","vantorel":)" + product + "}";
}

TEST(ReleaseManifest, FailsWithTheReaderText) {
  struct Case {
    std::string name, body, error;
  } cases[] = {
      {"not json", "{", ""},
      {"no version", R"({"url":"u","signature":"s"})", "missing field `version`"},
      {"bad version", R"({"version":"1.2","url":"u","signature":"s"})",
       "invalid semantic version `1.2`: expected major.minor.patch"},
      {"no url", R"({"version":"1.0.0","signature":"s"})",
       "the `url` field was not set on the updater response"},
      {"no signature", R"({"version":"1.0.0","url":"u"})",
       "the `signature` field was not set on the updater response"},
      {"bad date", R"({"version":"1.0.0","url":"u","signature":"s","pub_date":"yesterday"})",
       "invalid value for `pub_date`: invalid year"},
      {"entry without url", R"({"version":"1.0.0","platforms":{"linux-x86_64":{"signature":"s"}}})",
       "missing field `url`"},
  };
  for (const auto& c : cases) {
    auto release = read_release_manifest(c.body);
    ASSERT_FALSE(release) << c.name;
    // An empty expected text means that only the failure counts; the malformed JSON case does not
    // fix the wording.
    if (!c.error.empty()) {
      EXPECT_EQ(release.error(), c.error) << c.name;
    }
  }
}

TEST(ReleaseManifest, PicksThePlatformEntryInKeyOrder) {
  // The program's key order decides, not the manifest's: the first case lists the plain key first
  // and still yields "a". A name field can stand in for version, a body without platforms uses its
  // top-level url, and a leading v is accepted. Since the running version is 0.1.18, 0.1.18-rc.1
  // ranks below it and is not offered, while 0.1.19-beta.1 ranks above it and is.
  struct Case {
    std::string name, body;
    std::optional<std::string> url;
  } cases[] = {
      {"appimage first",
       R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"b","signature":"s"},
          "linux-x86_64-appimage":{"url":"a","signature":"s"}}})",
       "a"},
      {"plain key", R"({"name":"0.2.0","platforms":{"linux-x86_64":{"url":"b","signature":"s"}}})",
       "b"},
      {"other system only",
       R"({"version":"0.2.0","platforms":{"windows-x86_64-nsis":{"url":"w","signature":"s"}}})",
       std::nullopt},
      {"top level", R"({"version":"v0.2.0","url":"t","signature":"s"})", "t"},
      {"equal version", R"({"version":"0.1.18","url":"t","signature":"s"})", std::nullopt},
      {"pre-release of ours", R"({"version":"0.1.18-rc.1","url":"t","signature":"s"})",
       std::nullopt},
      {"pre-release of next", R"({"version":"0.1.19-beta.1","url":"t","signature":"s"})", "t"},
  };
  for (const auto& c : cases) {
    auto found = offered(c.body);
    // No update and no expected url are both empty optionals, so one comparison covers either
    // outcome.
    EXPECT_EQ(found ? std::optional(found->package.url) : std::nullopt, c.url) << c.name;
  }
}

// The comparison is case-sensitive, so "Stable" is hidden. A channel that is absent or not a
// string hides nothing, and neither does a product value that is not an object.
TEST(ReleaseManifest, ChannelOfTheProductObjectHidesOtherChannels) {
  struct Case {
    std::string product;
    bool shown;
  } cases[] = {
      {R"({"channel":"stable"})", true},  {R"({"channel":"beta"})", false},
      {R"({"channel":"Stable"})", false}, {R"({"channel":7})", true},
      {R"({})", true},                    {R"("stable-but-not-an-object")", true},
  };
  for (const auto& c : cases) EXPECT_EQ(offered(with_product(c.product)).has_value(), c.shown) << c.product;
}

TEST(UpdateInfo, MandatoryFromTheProductObject) {
  struct Case {
    std::string product;
    bool mandatory;
  } cases[] = {
      {R"({"minSupportedVersion":"0.1.19"})", true},
      {R"({"minSupportedVersion":"0.1.18"})", false},
      {R"({"minSupportedVersion":" 0.1.19 "})", true},
      {R"({"minSupportedVersion":"0.1.19.4"})", true},
      {R"({"minSupportedVersion":"0.2"})", false},
      {R"({"minSupportedVersion":"0.1.19-beta"})", false},
      {R"({"mandatory":true,"minSupportedVersion":"0.0.1"})", true},
      {R"({"mandatory":"true"})", false},
      {R"({"minSupportedVersion":1})", false},
  };
  for (const auto& c : cases) {
    auto found = offered(with_product(c.product));
    // The product fields here change only the flag, so the update must be offered in each case
    // before the flag can be read.
    ASSERT_TRUE(found) << c.product;
    EXPECT_EQ(UpdateInfo::from_update(*found).mandatory, c.mandatory) << c.product;
  }
}

TEST(UpdateForms, WriteKeysInOrderWithNulls) {
  auto found = offered(R"({"version":"v0.2.0","url":"u","signature":"s"})");
  ASSERT_TRUE(found);
  UpdateInfo bare = UpdateInfo::from_update(*found);
  // The leading v of the manifest's version is gone, and absent notes and date are written as null
  // rather than left out.
  EXPECT_EQ(to_json(bare),
            R"({"currentVersion":"0.1.18","version":"0.2.0","notes":null,"pubDate":null,"mandatory":false})");

  // The date is rewritten on the way out: the hour loses its leading zero, the fraction its
  // trailing one, and the offset gains seconds, so 09:05:07.250+02:00 becomes 9:05:07.25
  // +02:00:00.
  found = offered(R"({"version":"0.2.0","notes":"Fixes","pub_date":"2025-03-01T09:05:07.250+02:00",
                      "url":"u","signature":"s"})");
  ASSERT_TRUE(found);
  UpdateInfo full = UpdateInfo::from_update(*found);
  EXPECT_EQ(to_json(UpdateCheckResult{"0.1.18", true, full}),
            R"({"currentVersion":"0.1.18","updateAvailable":true,"update":{"currentVersion":"0.1.18",)"
            R"("version":"0.2.0","notes":"Fixes","pubDate":"2025-03-01 9:05:07.25 +02:00:00","mandatory":false}})");
  EXPECT_EQ(to_json(UpdateCheckResult{"0.1.18", false, std::nullopt}),
            R"({"currentVersion":"0.1.18","updateAvailable":false,"update":null})");
  // An unknown total keeps its key and is written as null.
  EXPECT_EQ(to_json(DownloadProgress{10, std::nullopt}), R"({"downloaded":10,"total":null})");
  EXPECT_EQ(to_json(DownloadProgress{10, 20}), R"({"downloaded":10,"total":20})");
}

TEST(ReleaseChannel, IsTheFolderOfTheManifest) {
  EXPECT_EQ(release_channel(update_manifest_url()), "stable");
  EXPECT_EQ(release_channel("https://h/releases/beta/latest.json"), "beta");
  EXPECT_EQ(release_channel("https://h/latest.json"), "stable");
  EXPECT_EQ(release_channel("https://h"), "stable");
  EXPECT_TRUE(update_manifest_url().starts_with("https://"));
  EXPECT_TRUE(update_manifest_url().ends_with("/releases/stable/latest.json"));
}

}  // namespace
}  // namespace vnt::updates
