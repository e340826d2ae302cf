// The account overview against the fake cloud: each list read degrading on its own into an
// "unavailable" entry, the organization elements kept or dropped, and the local facts.
#include "session_fixture.h"
#include "vantorel/json/json.h"

namespace vnt::cloud::testing {
namespace {

using fakes::cloud_json;
using fakes::cloud_refusal;
using fakes::ProviderReply;

class AccountOverviewTest : public SessionTest {
 protected:
  // The overview's text; a failure or none fails the test.
  std::string overview() {
    auto document = cloud().account_overview();
    if (!document) return "error: " + document.error().what_happened;
    if (!*document) return "none";
    return (*document)->dump();
  }
};

constexpr const char* kAccount =
    R"("account":{"displayName":"","email":"u1@example.com","id":"u1","state":"signed-in"})";
constexpr const char* kSession =
    R"("session":{"deviceId":"d1","lastSyncAt":null,"refreshExpiresAt":"2026-02-01T00:00:00Z","sessionExpiresAt":"2026-01-01T01:00:00Z"})";

TEST_F(AccountOverviewTest, NobodySignedInAnswersNoneAndSendsNothing) {
  EXPECT_EQ(overview(), "none");
  store_session(session());  // a session without a cached profile
  EXPECT_EQ(overview(), "none");
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(AccountOverviewTest, EachListFailsOnItsOwnAndTheRestIsStillAnswered) {
  const std::string devices = R"({"devices":[{"id":"d1","name":"Laptop","extra":{"b":1,"a":2}}]})";
  const std::string organizations = R"({"organizations":[{"id":"org-1","name":"Acme","role":"owner"}]})";
  const std::string devices_read =
      R"("devices":{"items":[{"extra":{"a":2,"b":1},"id":"d1","name":"Laptop"}]})";
  const std::string organizations_read =
      R"("organizations":[{"canCreateShares":null,"id":"org-1","kind":null,"lifecycleState":null,"name":"Acme","role":"owner","slug":null}])";
  struct Case {
    const char* name;
    ProviderReply devices;
    ProviderReply organizations;
    std::string devices_member;
    std::string organizations_member;
    std::string unavailable;
  };
  const Case cases[] = {
      {"both read", cloud_json(200, devices), cloud_json(200, organizations), devices_read,
       organizations_read, "[]"},
      {"devices failing alone", cloud_refusal(500, "VNT-CLOUD-0503", "down"),
       cloud_json(200, organizations), R"("devices":null)", organizations_read,
       R"([{"reason":"The Vantorel cloud is unavailable.","section":"devices"}])"},
      {"organizations failing alone", cloud_json(200, devices),
       cloud_json(404, R"({"summary":"No organizations here."})"), devices_read,
       R"("organizations":[])",
       R"([{"reason":"No organizations here.","section":"organizations"}])"},
      {"both failing, in reading order", fakes::cloud_dropped(),
       cloud_json(300, R"({"organizations":[]})"), R"("devices":null)", R"("organizations":[])",
       R"([{"reason":"The Vantorel cloud is unavailable.","section":"devices"},)"
       R"({"reason":"The cloud sync could not complete.","section":"organizations"}])"},
      {"lists that are no arrays", cloud_json(200, R"({"devices":{}})"),
       cloud_json(200, R"({"organizations":"none"})"), R"("devices":{"items":[]})",
       R"("organizations":[])", "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.reset();
    sign_in();
    server_.serve_once("GET", "/v1/devices", c.devices);
    server_.serve_once("GET", "/v1/organizations", c.organizations);
    EXPECT_EQ(overview(), "{" + std::string(kAccount) + "," + c.devices_member +
                              R"(,"fetchedAt":"2026-01-01T00:00:00Z",)" + c.organizations_member +
                              "," + kSession + R"(,"unavailable":)" + c.unavailable + "}");
    const auto sent = server_.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].target, "/v1/devices");
    EXPECT_EQ(sent[1].target, "/v1/organizations");
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer st-rt-1");
  }
}

TEST_F(AccountOverviewTest, OrganizationsWithoutAUsableIdAreDroppedAndTheirMembersCopiedAsReceived) {
  sign_in();
  put_cloud_row("lastSyncAt", "2025-12-31T23:00:00Z");
  server_.serve_once("GET", "/v1/devices", cloud_json(200, R"({"devices":[]})"));
  server_.serve_once("GET", "/v1/organizations", cloud_json(200, R"({"organizations":[
      {"id":7,"name":"number id"},
      {"id":"../x","name":"path id"},
      {"id":"has space"},
      {"id":")" + std::string(129, 'a') + R"("},
      {"name":"no id"},
      "not an object",
      {"id":"org-2","role":5,"kind":"team","slug":"acme","lifecycleState":{"s":1},
       "canCreateShares":false,"unknown":true},
      {"id":"org_3","name":null}]})"));
  auto document = cloud().account_overview();
  ASSERT_OK(document);
  ASSERT_TRUE(document->has_value());
  EXPECT_EQ((*document)->find("organizations")->dump(),
            R"([{"canCreateShares":false,"id":"org-2","kind":"team","lifecycleState":{"s":1},"name":null,"role":"member","slug":"acme"},)"
            R"({"canCreateShares":null,"id":"org_3","kind":null,"lifecycleState":null,"name":null,"role":"member","slug":null}])");
  EXPECT_EQ((*document)->find("unavailable")->dump(), "[]");
  EXPECT_EQ((*document)->find("session")->find("lastSyncAt")->dump(), R"("2025-12-31T23:00:00Z")");
}

TEST_F(AccountOverviewTest, ASessionRejectedOnTheDeviceListLeavesTheOrganizationsToSayWhy) {
  sign_in();
  server_.serve_sequence("GET", "/v1/devices", {cloud_json(401, ""), cloud_json(401, "")});
  server_.serve_once("POST", "/v1/session/refresh", cloud_json(200, grant_body()));
  // The sign-in is gone before the organizations are read: nothing more is sent and the
  // session rows read afterwards are absent.
  EXPECT_EQ(overview(),
            "{" + std::string(kAccount) +
                R"(,"devices":null,"fetchedAt":"2026-01-01T00:00:00Z","organizations":[],)"
                R"("session":{"deviceId":null,"lastSyncAt":null,"refreshExpiresAt":null,"sessionExpiresAt":null},)"
                R"("unavailable":[{"reason":"Sign in to use this cloud feature.","section":"devices"},)"
                R"({"reason":"Sign in to use this cloud feature.","section":"organizations"}]})");
  EXPECT_TRUE(server_.requests("GET", "/v1/organizations").empty());
  EXPECT_EQ(overview(), "none");
}

TEST_F(AccountOverviewTest, AFailedLocalReadFailsTheWholeCall) {
  sign_in();
  put_cloud_row("profile", R"({"email":"u1@example.com","userId":"u1"})");
  auto broken = cloud().account_overview();
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().what_happened, "the cached profile carried an invalid display name");
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace vnt::cloud::testing
