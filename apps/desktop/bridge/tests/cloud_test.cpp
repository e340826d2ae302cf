// The cloud account's commands through the real bridge program: its cloud flags (the test
// endpoint reached only with the fake cloud's CA, TLS never relaxed), a started and cancelled
// sign-in, the fixed web pages of a build without web hosts, and the policy listings.
#include <gtest/gtest.h>

#include <string>

#include "bridge_session.h"
#include "fakes/cloud_server.h"

namespace vnt::bridge::testing {
namespace {

using fakes::cloud_json;

constexpr std::string_view kLink = "https://app.cloud.test/device/authorize#code=WXYZ-2345";

// The bridge's cloud flags for `server`: its API listener's port, and its CA when asked.
BridgeOptions cloud_options(fakes::CloudServer& server, bool with_ca) {
  BridgeOptions options;
  options.extra_arguments = {"--cloud-connect-to", std::to_string(server.api().port())};
  if (with_ca) {
    options.extra_arguments.push_back("--cloud-ca");
    options.extra_arguments.push_back(server.api().ca_file().string());
  }
  return options;
}

std::string what_happened(const IpcAnswer& answer) {
  const json::Value* text = answer.value.find("whatHappened");
  return text && text->is_string() ? text->as_string() : answer.body;
}

TEST(CloudBridge, ASignInStartsAgainstTheTestEndpointAndIsCancelled) {
  fakes::CloudServer server;
  server.serve_once("POST", "/v1/device/code",
                    cloud_json(200, R"({"deviceCode":"dc-1","userCode":"WXYZ-2345","verificationUri":")" +
                                        std::string(kLink) + R"(","expiresIn":600,"interval":5})"));
  BridgeSession bridge(cloud_options(server, true));
  ASSERT_TRUE(bridge.started()) << bridge.failure();

  IpcAnswer started =
      bridge.call("cloud_sign_in_start", R"({"attemptId":"attempt-1","deviceName":"Desk"})");
  ASSERT_TRUE(started.ok) << started.body;
  EXPECT_EQ(started.value.find("userCode")->dump(), R"("WXYZ-2345")");
  const auto sent = server.requests("POST", "/v1/device/code");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Host"), "api.cloud.test");

  IpcAnswer other = bridge.call("cloud_sign_in_cancel", R"({"attemptId":"attempt-2"})");
  EXPECT_EQ(other.reply, "false");
  IpcAnswer cancelled = bridge.call("cloud_sign_in_cancel", R"({"attemptId":"attempt-1"})");
  EXPECT_EQ(cancelled.reply, "true");
  IpcAnswer again = bridge.call("cloud_sign_in_cancel", R"({"attemptId":"attempt-1"})");
  EXPECT_EQ(again.reply, "false");
  IpcAnswer nothing = bridge.call("cloud_sign_in_open_browser");
  ASSERT_FALSE(nothing.ok);
  EXPECT_EQ(what_happened(nothing), "there is no sign-in waiting to be approved");
}

TEST(CloudBridge, WithoutTheCaEveryCloudRequestFailsOnTheCertificateAndNothingIsStored) {
  fakes::CloudServer server({.unscripted_fails_test = false});
  BridgeSession bridge(cloud_options(server, false));
  ASSERT_TRUE(bridge.started()) << bridge.failure();
  IpcAnswer refused =
      bridge.call("cloud_sign_in_start", R"({"attemptId":"attempt-1","deviceName":"Desk"})");
  ASSERT_FALSE(refused.ok) << refused.body;
  EXPECT_EQ(refused.value.find("code")->dump(), R"("VNT-CLOUD-0503")") << refused.body;
  EXPECT_TRUE(server.requests().empty());
  // The attempt was dropped with its failure: nothing is waiting.
  IpcAnswer nothing = bridge.call("cloud_sign_in_open_browser");
  EXPECT_EQ(what_happened(nothing), "there is no sign-in waiting to be approved");
}

TEST(CloudBridge, AFlagWithoutAPortIsRefusedAtStart) {
  BridgeOptions options;
  options.extra_arguments = {"--cloud-ca", "/nonexistent.pem"};
  BridgeSession bridge(options);
  EXPECT_FALSE(bridge.started());
}

TEST(CloudBridge, TheWebPagesOfABuildWithoutWebHostsOpenNothing) {
  BridgeSession bridge;
  ASSERT_TRUE(bridge.started()) << bridge.failure();
  for (const char* target : {"website", "onboarding", "releases", "security", "accountDevices"}) {
    IpcAnswer answer =
        bridge.call("external_link_open", std::string(R"({"target":")") + target + "\"}");
    EXPECT_FALSE(answer.ok) << target;
    EXPECT_EQ(answer.reply, R"("the web cloud endpoint was not included in this build")") << target;
  }
  IpcAnswer address = bridge.call("external_link_open", R"({"target":"https://x"})");
  ASSERT_FALSE(address.ok);
  ASSERT_TRUE(address.value.is_string()) << address.body;
  EXPECT_TRUE(address.value.as_string().starts_with(
      "invalid args `target` for command `external_link_open`: "))
      << address.body;

  IpcAnswer listed = bridge.call("policy_list");
  EXPECT_TRUE(listed.ok) << listed.body;
  for (const char* arguments : {"{}", R"({"operationId":null})", R"({"operationId":"op-1"})"}) {
    IpcAnswer overrides = bridge.call("policy_overrides", arguments);
    EXPECT_TRUE(overrides.ok) << overrides.body;
    EXPECT_EQ(overrides.reply, "[]") << arguments;
  }
}

}  // namespace
}  // namespace vnt::bridge::testing
