// The shell's cloud openers over a real cloud service on a fresh app.db and the fake cloud,
// with a recording opener in place of the browser.
#include <gtest/gtest.h>

#include "fakes/cloud_server.h"
#include "vantorel/app-store/app-store.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/credential-broker/credential-broker.h"
#include "vantorel/credentials/memory_access.h"
#include "vantorel/shell/openers.h"
#include "vantorel/testing/testing.h"

namespace vnt::shell {
namespace {

// The code sits in the fragment, so an opener that cut or rewrote the URL would fail the exact
// comparison further down.
constexpr std::string_view kDeviceLink = "https://app.cloud.test/device/authorize#code=WXYZ-2345";

// The tests steer the cloud service from three sides: `server_` supplies the replies, `secrets_`
// decides whether a session exists, and `failure_` decides whether a launch works. `dir_` is
// declared first and so destroyed last, after the store whose file lies in it.
class CloudOpenersTest : public ::testing::Test {
 protected:
  CloudOpenersTest() {
    auto opened = store::open_app_db(dir_ / "app.db");
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().what_happened);
    if (opened) store_ = *opened;
    // The broker shares `secrets_` with the fixture, so a test can sign in or out by writing or
    // deleting the session entry itself.
    auto broker = std::make_shared<broker::CredentialBroker>(
        store_, std::make_unique<broker::OsCredentialStore>(secrets_));
    const cloud::CloudEndpoint endpoint = server_.endpoint();
    // The service needs the opened store and the server's endpoint, so it is built here in the
    // body; the optional lets it stay empty until then.
    cloud_.emplace(store_, broker, endpoint, cloud::HttpCloudTransport::for_endpoint(endpoint));
  }

  // The URL is noted before the outcome is returned, so a failed launch counts in `opened_` too.
  // An empty result means the launch worked.
  std::optional<std::string> record(std::string_view url) {
    opened_.emplace_back(url);
    return failure_;
  }
  // Each call builds new openers over the same `cloud_`, so a pending attempt has to be remembered
  // by the service, not by the openers.
  CoreCloudOpeners openers() {
    return CoreCloudOpeners(*cloud_, [this](std::string_view url) { return record(url); });
  }

  ::vnt::testing::TempDir dir_;
  store::AppStore store_;
  fakes::CloudServer server_;
  std::shared_ptr<credentials::MemoryCredentialAccess> secrets_ =
      std::make_shared<credentials::MemoryCredentialAccess>();
  std::optional<cloud::CloudSync> cloud_;
  std::vector<std::string> opened_;
  std::optional<std::string> failure_;
};

TEST_F(CloudOpenersTest, TheApprovalLinkOfThePendingSignInIsOpenedExactlyAsReceived) {
  auto none = openers().open_cloud_sign_in_approval();
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code, "VNT-CLOUD-0510");
  EXPECT_EQ(none.error().what_happened, "there is no sign-in waiting to be approved");

  // Both sign-ins below are answered with this reply, so attempt-1 and attempt-2 carry the same
  // link.
  server_.serve("POST", "/v1/device/code",
                fakes::cloud_json(200, R"({"deviceCode":"dc-1","userCode":"WXYZ-2345","verificationUri":")" +
                                           std::string(kDeviceLink) + "\"}"));
  auto started = cloud_->start_sign_in("attempt-1", "Desk");
  ASSERT_OK(started);
  auto opened = openers().open_cloud_sign_in_approval();
  ASSERT_OK(opened);
  // The result has two layers: the outer one says whether there was a link to open, the inner
  // optional holds the launcher's failure text.
  EXPECT_EQ(*opened, std::nullopt);
  EXPECT_EQ(opened_, std::vector<std::string>{std::string(kDeviceLink)});

  // The command names no attempt: a newer one is the one opened.
  auto newer = cloud_->start_sign_in("attempt-2", "Desk");
  ASSERT_OK(newer);
  failure_ = "xdg-open could not be started";
  auto failed = openers().open_cloud_sign_in_approval();
  ASSERT_OK(failed);
  // A launcher that fails is still a successful call; its text is passed through unchanged.
  EXPECT_EQ(*failed, failure_);
  EXPECT_EQ(opened_.size(), 2u);

  // Another id than the pending one opens nothing.
  auto other = cloud_->open_sign_in_approval("attempt-1", [this](std::string_view url) { return record(url); });
  ASSERT_FALSE(other);
  // attempt-2 has replaced attempt-1, so the old id is refused even though it was once valid.
  EXPECT_EQ(other.error().what_happened, cloud::attempt_replaced_error().what_happened);
  EXPECT_EQ(opened_.size(), 2u);
}

TEST_F(CloudOpenersTest, ThePendingProviderAuthorizationPageIsOpenedOnlyWhileSignedIn) {
  constexpr std::string_view kPage = "https://gitlab.com/oauth/authorize?client_id=c&state=a1";
  // The id is checked before anything else.
  auto malformed = openers().open_provider_authorization_page("bad id");
  ASSERT_FALSE(malformed);
  EXPECT_EQ(malformed.error().code, "VNT-OPERATION-0002");
  EXPECT_EQ(malformed.error().what_happened, "invalid provider authorization attempt id");
  // "a1" is well formed, and neither a session nor an attempt exists yet. The 0401 answer shows
  // that the session is checked before the attempt.
  auto signed_out = openers().open_provider_authorization_page("a1");
  ASSERT_FALSE(signed_out);
  EXPECT_EQ(signed_out.error().code, "VNT-CLOUD-0401");

  // Storing a session directly signs the fixture in without a sign-in exchange, which moves the
  // refusal on to the missing attempt.
  secrets_->put(broker::CLOUD_SESSION_ENTRY,
                broker::write_stored_session({"st-1", "rt-1", "u1", "d1", "2026-02-01T00:00:00Z"}));
  auto none = openers().open_provider_authorization_page("a1");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().what_happened, "this provider authorization attempt is no longer pending");

  // Each of these two replies is served a single time: the refresh hands out new tokens, and the
  // start call creates attempt "a1".
  server_.serve_once("POST", "/v1/session/refresh",
                     fakes::cloud_json(200, R"({"user":{"id":"u1","email":"e"},"sessionToken":"st-2",)"
                                            R"("refreshToken":"rt-2","expiresAt":"2099-01-01T00:00:00Z",)"
                                            R"("refreshExpiresAt":"2099-02-01T00:00:00Z","deviceId":"d1"})"));
  server_.serve_once("POST", "/v1/oauth/gitlab/start",
                     fakes::cloud_json(200, R"({"attempt":{"state":"a1","authorizationUrl":")" +
                                                std::string(kPage) +
                                                R"(","expiresAt":"2099-01-01T00:10:00Z"}})"));
  auto started = cloud_->gateway_authorization_start("gitlab");
  ASSERT_OK(started);
  auto other = openers().open_provider_authorization_page("a2");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().what_happened, "this provider authorization attempt is no longer pending");
  // None of the four refusals so far reached the launcher.
  EXPECT_TRUE(opened_.empty());

  // The page as the gateway named it, and a failed launch handed back as it came.
  auto opened = openers().open_provider_authorization_page("a1");
  ASSERT_OK(opened);
  EXPECT_EQ(*opened, std::nullopt);
  failure_ = "xdg-open could not be started";
  auto failed = openers().open_provider_authorization_page("a1");
  ASSERT_OK(failed);
  EXPECT_EQ(*failed, failure_);
  // Opening does not use the attempt up: the same id opens the page twice, and the failed second
  // launch is recorded as well.
  EXPECT_EQ(opened_, (std::vector<std::string>{std::string(kPage), std::string(kPage)}));

  // Signed out again, the attempt stays but its page is not opened.
  secrets_->delete_secret(broker::CLOUD_SESSION_ENTRY);
  auto gone = openers().open_provider_authorization_page("a1");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().code, "VNT-CLOUD-0401");
  EXPECT_EQ(opened_.size(), 2u);
}

}  // namespace
}  // namespace vnt::shell
