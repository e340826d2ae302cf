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

constexpr std::string_view kLink = "https://app.cloud.test/device/authorize#code=WXYZ-2345";

class CloudOpenersTest : public ::testing::Test {
 protected:
  CloudOpenersTest() {
    auto opened = store::open_app_db(dir_ / "app.db");
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().what_happened);
    if (opened) store_ = *opened;
    auto broker = std::make_shared<broker::CredentialBroker>(
        store_, std::make_unique<broker::OsCredentialStore>(
                    std::make_shared<credentials::MemoryCredentialAccess>()));
    const cloud::CloudEndpoint endpoint = server_.endpoint();
    cloud_.emplace(store_, broker, endpoint, cloud::HttpCloudTransport::for_endpoint(endpoint));
  }

  std::optional<std::string> record(std::string_view url) {
    opened_.emplace_back(url);
    return failure_;
  }
  CoreCloudOpeners openers() {
    return CoreCloudOpeners(*cloud_, [this](std::string_view url) { return record(url); });
  }

  ::vnt::testing::TempDir dir_;
  store::AppStore store_;
  fakes::CloudServer server_;
  std::optional<cloud::CloudSync> cloud_;
  std::vector<std::string> opened_;
  std::optional<std::string> failure_;
};

TEST_F(CloudOpenersTest, TheApprovalLinkOfThePendingSignInIsOpenedExactlyAsReceived) {
  auto none = openers().open_cloud_sign_in_approval();
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code, "VNT-CLOUD-0510");
  EXPECT_EQ(none.error().what_happened, "there is no sign-in waiting to be approved");

  server_.serve("POST", "/v1/device/code",
                fakes::cloud_json(200, R"({"deviceCode":"dc-1","userCode":"WXYZ-2345","verificationUri":")" +
                                           std::string(kLink) + "\"}"));
  auto started = cloud_->start_sign_in("attempt-1", "Desk");
  ASSERT_OK(started);
  auto opened = openers().open_cloud_sign_in_approval();
  ASSERT_OK(opened);
  EXPECT_EQ(*opened, std::nullopt);
  EXPECT_EQ(opened_, std::vector<std::string>{std::string(kLink)});

  // The command names no attempt: a newer one is the one opened.
  auto newer = cloud_->start_sign_in("attempt-2", "Desk");
  ASSERT_OK(newer);
  failure_ = "xdg-open could not be started";
  auto failed = openers().open_cloud_sign_in_approval();
  ASSERT_OK(failed);
  EXPECT_EQ(*failed, failure_);
  EXPECT_EQ(opened_.size(), 2u);

  // Another id than the pending one opens nothing.
  auto other = cloud_->open_sign_in_approval("attempt-1", [this](std::string_view url) { return record(url); });
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().what_happened, cloud::attempt_replaced_error().what_happened);
  EXPECT_EQ(opened_.size(), 2u);
}

TEST_F(CloudOpenersTest, NoProviderAuthorizationIsEverPendingHere) {
  auto malformed = openers().open_provider_authorization_page("bad id");
  ASSERT_FALSE(malformed);
  EXPECT_EQ(malformed.error().code, "VNT-OPERATION-0002");
  auto unknown = openers().open_provider_authorization_page("state-1");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, "VNT-CLOUD-0510");
  EXPECT_EQ(unknown.error().what_happened, "this provider authorization attempt is no longer pending");
  EXPECT_TRUE(opened_.empty());
}

}  // namespace
}  // namespace vnt::shell
