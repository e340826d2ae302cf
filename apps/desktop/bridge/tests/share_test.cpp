// The sharing commands through the real bridge program: all fifty served, the argument and
// emergency-stop refusals a user meets through scripts/ipc (nothing reaching the fake cloud),
// and, signed in with a private Secret Service, a share list of a repository linked to a
// self-managed GitLab on another port, with the tokens that cross the commands found in no
// log line, file or standard error of the program.
#include <gtest/gtest.h>

#include <httplib.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "catalogued_bridge.h"
#include "fakes/share_documents.h"
#include "provider_bridge.h"
#include "vantorel/testing/private_keyring.h"

namespace vnt::bridge::testing {
namespace {

namespace fs = std::filesystem;
using fakes::cloud_json;
using ::vnt::testing::GitRepo;

// The names are matched against the running program's own command list, so renaming a command
// there must be followed here.
const std::vector<std::string> kSharingCommands = {
    "share_organizations", "share_organization_create", "share_organization_get", "share_list",
    "share_get", "share_get_operation", "share_source_authority_start",
    "share_source_authority_status", "share_source_authority_cancel", "share_preview_create",
    "share_create", "share_preview_rules", "share_update_rules", "share_preview_settings",
    "share_update_settings", "share_preview_grant_add", "share_grant_add",
    "share_preview_grant_update", "share_grant_update", "share_preview_revoke", "share_revoke",
    "share_preview_delete", "share_delete", "share_preview_sync", "share_sync_now",
    "share_preview_delivery_retry", "share_delivery_retry", "share_preview_branch_add",
    "share_branch_add", "share_preview_branch_remove", "share_branch_remove",
    "share_preview_finding_acknowledge", "share_finding_acknowledge",
    "share_preview_invite_resend", "share_invite_resend", "share_preview_invitation_accept",
    "share_invitation_accept", "share_received_list", "share_preview_received_token_mint",
    "share_received_token_mint", "share_preview_received_token_revoke",
    "share_received_token_revoke", "share_audit_page", "share_source_review_snapshot",
    "share_source_review", "share_tree_children", "share_tree_search", "share_preview_manifest",
    "share_tree_cancel", "permission_settings_open"};

// Directs the program's cloud traffic to the fake: the first flag carries the fake's port, the
// second the CA file that vouches for its certificate. The cloud object must outlive the session
// built from these options, because the program keeps talking to that port.
BridgeOptions cloud_flags(fakes::CloudServer& cloud) {
  BridgeOptions options;
  options.extra_arguments = {"--cloud-connect-to", std::to_string(cloud.api().port()),
                             "--cloud-ca", cloud.api().ca_file().string()};
  options.through_scripts = true;
  return options;
}

// Asks the program for its command list over HTTP with the session's bearer token, then sends
// three hand-written calls through the script path. The fake cloud's request log is read at the
// very end, so it covers all of them.
TEST(ShareBridge, EverySharingCommandIsServedAndRefusesByHandAsTheFrameSays) {
  fakes::CloudServer cloud;
  BridgeSession bridge(cloud_flags(cloud));
  ASSERT_TRUE(bridge.started()) << bridge.failure();

  httplib::Client client(bridge.origin());
  auto listed = client.Get("/__vantorel/test/commands",
                           httplib::Headers{{"Authorization", "Bearer " + bridge.token()}});
  // A connection that failed gives a result that tests false, so it is checked before the status
  // is read through it.
  ASSERT_TRUE(listed && listed->status == 200);
  auto names = json::parse(listed->body);
  ASSERT_TRUE(names && names->is_array()) << listed->body;
  std::set<std::string> served;
  for (const json::Value& name : names->as_array()) served.insert(name.as_string());
  // The check runs one way: a name listed above but not served fails and is printed, while a
  // served command outside the list passes.
  for (const std::string& name : kSharingCommands) EXPECT_TRUE(served.contains(name)) << name;

  // An empty object leaves out orgId, and the refusal has to name both that key and the command.
  IpcAnswer missing = bridge.call_through_script("share_get", "{}");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(refused_argument_text(missing),
            "invalid args `orgId` for command `share_get`: command share_get missing required key "
            "orgId")
      << missing.body;
  // The key is present and holds a string, so this call gets past the missing-key refusal above.
  // Three spaces still name no organization, and the command has to answer that itself before
  // calling the cloud.
  IpcAnswer stop = bridge.call_through_script(
      "share_revoke",
      R"({"orgId":"   ","shareId":"s1","request":{"requestId":"r1","mutationPreviewId":"p1"}})");
  EXPECT_FALSE(stop.ok);
  EXPECT_EQ(text_member(stop.value, "whatHappened"),
            "an emergency stop names the organization that owns the share")
      << stop.body;
  EXPECT_EQ(text_member(stop.value, "code"), "VNT-OPERATION-0002");
  // No listing was started under q1, yet the cancel succeeds with null: cancelling an unknown
  // request is not an error.
  IpcAnswer cancelled = bridge.call_through_script("share_tree_cancel", R"({"requestId":"q1"})");
  EXPECT_TRUE(cancelled.ok) << cancelled.body;
  EXPECT_EQ(cancelled.reply, "null");
  // Has to stay after the calls above, or a request sent by one of them would go unnoticed.
  EXPECT_TRUE(cloud.requests().empty());
}

// Port 8443 is part of the instance's identity, not the port the fake listens on;
// --provider-connect-to carries that one. The port must survive into the share list query, where
// it appears as %3A8443.
constexpr std::string_view kGitLab = "https://gitlab.example.test:8443";
// The two token values are distinctive on purpose: they are searched for as plain text, so neither
// may turn up in an answer or a file for another reason.
constexpr std::string_view kInvitation = "inv_Bridge_Invitation_Secret_31";
constexpr std::string_view kMinted = "vnt_rt_Bridge_Minted_Secret_77";

// The certificates are made on first use and shared from then on, so the fake provider and the
// --provider-ca flag refer to the same set. The certificate has to cover the host name in kGitLab,
// since that is the name the program connects to.
const fakes::TestCertificates& gitlab_certificates() {
  static const fakes::TestCertificates certificates("DNS:gitlab.example.test,IP:127.0.0.1");
  return certificates;
}

// What exists before the program starts: its secret store, both fakes, where its standard
// error goes.
class SignedInWorld {
 protected:
  // The recorder stands in for xdg-open, because options() puts this folder first in PATH.
  SignedInWorld() { write_recorder(bin_.path() / "xdg-open"); }

  // Reads ports, file paths and the keyring address from the members below, so it can be called
  // only once they are constructed.
  BridgeOptions options() {
    BridgeOptions out;
    out.extra_arguments = {"--cloud-connect-to", std::to_string(cloud_.api().port()),
                           "--cloud-ca", cloud_.api().ca_file().string(),
                           "--provider-connect-to", std::to_string(provider_.port()),
                           "--provider-ca", gitlab_certificates().ca_file().string()};
    out.environment["PATH"] = bin_.path().string() + ":/usr/bin:/bin";
    out.environment["DBUS_SESSION_BUS_ADDRESS"] = keyring_.address();
    // The log sits in bin_, one of the folders files_holding() walks, so standard error is
    // searched along with the files.
    out.stderr_file = bin_.path() / "stderr.log";
    return out;
  }

  ::vnt::testing::PrivateKeyring keyring_;
  fakes::CloudServer cloud_;
  fakes::ProviderServer provider_{"127.0.0.1", gitlab_certificates()};
  ::vnt::testing::TempDir bin_;
};

// The order of the bases matters. SignedInWorld comes first, so its servers and keyring exist when
// options() is evaluated for the CataloguedBridgeTest constructor, and they are destroyed after
// that base. Swapping the two would read members that are not yet constructed.
class ShareBridgeSignedInTest : protected SignedInWorld, public CataloguedBridgeTest {
 protected:
  ShareBridgeSignedInTest() : CataloguedBridgeTest(options()) {}
  void SetUp() override {
    // A failed assertion here keeps the test body from running, so the tests can rely on a
    // keyring, a started program and a signed-in account.
    ASSERT_TRUE(keyring_.ready()) << "the private keyring did not come up";
    ASSERT_TRUE(bridge_.started()) << bridge_.failure();
    ASSERT_EQ(sign_in(bridge_, cloud_), "");
  }

  // A token connection to the self-managed GitLab, and the repository's origin linked to
  // its project 42 there.
  std::string linked_repository() {
    // The replies are set before the connect call, which has to find them in place.
    provider_.serve("GET", "/api/v4/user", {200, R"({"username":"lab","id":5,"name":"Lab"})"});
    provider_.serve("GET", "/api/v4/groups", {200, "[]"});
    // The cloud keeps no copy of this token: the connection stays on this device.
    cloud_.serve_once("POST", "/v1/oauth/{provider}/pat",
                      fakes::cloud_refusal(422, "VNT-CLOUD-0510", "not enrolled"));
    IpcAnswer connected = bridge_.call(
        "provider_connect_token", R"({"request":{"kind":"gitlab","token":"glpat-Share-1","baseUrl":")" +
                                      std::string(kGitLab) + R"("}})");
    // EXPECT is used because the ASSERT macros return without a value and would not compile in a
    // function that returns a string.
    EXPECT_TRUE(connected.ok) << connected.body;
    repo_.commit("first", "a.txt", "a\n");
    repo_.git({"remote", "add", "origin", std::string(kGitLab) + "/group/app.git"});
    const std::string id = catalogue(repo_);
    // The project's id 42 is the number sent as the text "42" in the link request below, and it
    // comes back as providerRepositoryId in the share list query.
    provider_.serve("GET", "/api/v4/projects/group/app",
                    {200, R"({"id":42,"path_with_namespace":"group/app","web_url":")" +
                              std::string(kGitLab) + R"(/group/app"})"});
    IpcAnswer linked = bridge_.call(
        "provider_repository_link",
        R"({"request":{"repositoryId":")" + id + R"(","remoteName":"origin","connectionId":")" +
            text_member(connected.value, "id") +
            R"(","providerRepositoryId":"42","namespace":"group","name":"app"}})");
    EXPECT_TRUE(linked.ok) << linked.body;
    return id;
  }

  // Every file the program may have written to: its folders and its standard error.
  std::vector<std::string> files_holding(std::string_view secret) {
    std::vector<std::string> out;
    for (const fs::path& root : {bridge_.home(), bridge_.data_home(), bin_.path()}) {
      // Without this option an unreadable folder would throw and end the test.
      for (const auto& entry : fs::recursive_directory_iterator(
               root, fs::directory_options::skip_permission_denied)) {
        // Reading is limited to regular files; a pipe, for example, could block the read.
        if (!entry.is_regular_file()) continue;
        if (::vnt::testing::read_file(entry.path()).find(secret) != std::string::npos)
          out.push_back(entry.path().string());
      }
    }
    return out;
  }

  GitRepo repo_;
};

TEST_F(ShareBridgeSignedInTest, ASelfManagedGitLabSourceListsItsFullSharesFirst) {
  const std::string id = linked_repository();
  // The cloud's answer puts the opaque share x1 before the full share s1, so the expected order
  // below can come only from the program.
  cloud_.serve_once("GET", "/v1/organizations/{orgId}/shares",
                    cloud_json(200, R"({"opaqueShares":[)" + fakes::opaque_share_document("x1", "o1") +
                                        R"(],"shares":[)" + fakes::share_document("s1", "o1") + "]}"));
  IpcAnswer listed = bridge_.call("share_list", with_repo(id, R"(,"accountId":"acct-1","orgId":"o1")"));
  ASSERT_TRUE(listed.ok && listed.value.is_array()) << listed.body;
  std::vector<std::string> kinds;
  for (const json::Value& entry : listed.value.as_array())
    kinds.push_back(text_member(entry, "kind") + " " + text_member(member(entry, "share"), "id"));
  EXPECT_EQ(kinds, (std::vector<std::string>{"full s1", "opaque x1"}));
  const auto sent = cloud_.requests("GET", "/v1/organizations/o1/shares");
  // Stops the test before sent[0] is read from an empty list.
  ASSERT_EQ(sent.size(), 1u);
  // The origin travels percent-encoded with scheme and port: "://" becomes %3A%2F%2F and ":8443"
  // becomes %3A8443.
  EXPECT_EQ(sent[0].target,
            "/v1/organizations/o1/shares?provider=gitlab&instanceOrigin=https%3A%2F%2F"
            "gitlab.example.test%3A8443&providerRepositoryId=42");
}

TEST_F(ShareBridgeSignedInTest, TokensCrossingTheCommandsAreKeptNowhere) {
  const std::string op =
      R"({"id":"op-1","orgId":"o1","shareId":null,"kind":"invite-resend","state":"pending",)"
      R"("resultCode":null,"errorCode":null,"createdAt":"2026-01-01T00:00:00Z",)"
      R"("updatedAt":"2026-01-01T00:00:00Z","completedAt":null})";
  // The replies are used in order: r1 is accepted, and r2 gets a refusal whose message quotes the
  // invitation, which tempts the program to pass it on or log it.
  cloud_.serve_sequence("POST", "/v1/share-invitations/accept",
                        {cloud_json(200, op),
                         fakes::cloud_refusal(409, "VNT-SHARE-0409",
                                              "invitation " + std::string(kInvitation) + " was used")});
  // The second reply is a 502 whose body still carries the minted token, so an error built from
  // the raw body would expose it.
  cloud_.serve_sequence(
      "POST", "/v1/received-shares/{grantId}/tokens",
      {cloud_json(200, R"({"tokenId":"tk1","token":")" + std::string(kMinted) +
                           R"(","label":"ci","createdAt":"2026-01-01T00:00:00Z","expiresAt":null})"),
       cloud_json(502, R"({"token":")" + std::string(kMinted) + R"("})")});

  for (std::string_view request_id : {"r1", "r2"}) {
    IpcAnswer accepted = bridge_.call(
        "share_invitation_accept", R"({"request":{"requestId":")" + std::string(request_id) +
                                       R"(","token":")" + std::string(kInvitation) +
                                       R"(","mutationPreviewId":"p1"}})");
    EXPECT_EQ(accepted.ok, request_id == "r1") << accepted.body;
    EXPECT_EQ(accepted.body.find(kInvitation), std::string::npos) << accepted.body;
  }
  // Here the request is a bare string instead of an object, so reading the arguments fails while
  // the token is in hand. The error must not quote the value it could not read.
  IpcAnswer unread = bridge_.call("share_invitation_accept",
                                  R"({"request":")" + std::string(kInvitation) + "\"}");
  EXPECT_EQ(unread.body.find(kInvitation), std::string::npos) << unread.body;
  for (std::string_view request_id : {"r1", "r2"}) {
    IpcAnswer minted = bridge_.call(
        "share_received_token_mint", R"({"grantId":"g1","request":{"requestId":")" +
                                         std::string(request_id) +
                                         R"(","label":"ci","mutationPreviewId":"p1"}})");
    EXPECT_EQ(minted.ok, request_id == "r1") << minted.body;
    // Shown once, to the page that asked; never in a failure.
    EXPECT_EQ(minted.body.find(kMinted) != std::string::npos, request_id == "r1") << minted.body;
  }
  // Two requests, for r1 and r2, show that the malformed call never reached the cloud.
  EXPECT_EQ(cloud_.requests("POST", "/v1/share-invitations/accept").size(), 2u);

  // Searched after all the calls, so traces left by successes and by failures are both covered.
  EXPECT_EQ(files_holding(kInvitation), std::vector<std::string>{});
  EXPECT_EQ(files_holding(kMinted), std::vector<std::string>{});
  // The capture holds what the program logged, so a token written there would be found.
  EXPECT_NE(::vnt::testing::read_file(bin_.path() / "stderr.log").find("WARN"), std::string::npos);
}

}  // namespace
}  // namespace vnt::bridge::testing
