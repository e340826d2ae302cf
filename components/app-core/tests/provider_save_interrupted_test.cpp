// A token connection's save, replacement and disconnect killed (kill -9, in a process of their
// own) before and after every keyring call: the next start gives every token that reached the
// keyring its rows and finishes a disconnect whose token went, so no token is left that no
// list shows and no disconnect reaches, and no connection is listed without its token.
#include <signal.h>

#include <cstdlib>

#include "provider_service_fixture.h"
#include "vantorel/credentials/folder_access.h"
#include "vantorel/testing/helper_process.h"

namespace vnt::core::providers::testing {
namespace {

namespace fs = std::filesystem;
using ::vnt::testing::end_helper;
using ::vnt::testing::helper_role;
using ::vnt::testing::HelperProcess;

struct Device {
  store::AppStore store;
  std::shared_ptr<broker::CredentialBroker> broker;
  std::unique_ptr<ProviderService> service;
};

Device open_device(const fs::path& folder, int kill_at = 0) {
  Device device;
  auto opened = store::open_app_db(folder / "app.db");
  if (!opened) return device;
  device.store = *opened;
  std::shared_ptr<credentials::CredentialAccess> keyring =
      std::make_shared<credentials::FolderCredentialAccess>(folder / "keyring");
  if (kill_at > 0) keyring = std::make_shared<credentials::KillingAccess>(keyring, kill_at);
  device.broker = std::make_shared<broker::CredentialBroker>(
      device.store, std::make_unique<broker::OsCredentialStore>(keyring));
  device.service = std::make_unique<ProviderService>(ProviderStores::clones_of(device.store),
                                                     device.broker, default_github_client,
                                                     default_gitlab_client, ProviderWorld{});
  return device;
}

pa::ProviderConnection connection(std::string id) {
  return github_record(std::move(id), "octo", "101", "https://github.com");
}

int run_helper(const std::string& role, const fs::path& folder) {
  const std::string change = role.substr(0, role.find(':'));
  Device device = open_device(folder, std::atoi(role.substr(role.find(':') + 1).c_str()));
  if (!device.service) return 10;
  if (change == "save")
    return save_connection_with_credential(*device.service, connection("pa-1"), "tok-new") ? 0 : 11;
  if (change == "disconnect") return disconnect(*device.service, "pa-1", std::nullopt) ? 0 : 13;
  if (change == "replace")
    return replace_connection_with_credential(*device.service, "pa-old", connection("pa-1"),
                                              "tok-new", "u1")
               ? 0
               : 12;
  return 30;
}

TEST(ProviderSaveHelper, RunsItsRoleWhenStartedAsAHelper) {
  const auto helper = helper_role();
  if (!helper) GTEST_SKIP() << "only a helper process runs this";
  end_helper(run_helper(helper->first, helper->second));
}

// "<token of pa-1 or -> <listed ids>" after a start settled the device.
std::string state_of(Device& device) {
  auto token = device.broker->read("vantorel/provider/connection/pa-1");
  if (!token) return "unreadable token";
  std::string out = *token ? **token : "-";
  auto listed = device.service->connection_store().list_connections();
  if (!listed) return "unreadable list";
  for (const auto& stored : *listed) out += " " + stored.connection.id;
  return out;
}

TEST(ProviderSaveInterrupted, ASaveOrReplacementKilledAnywhereEndsWhollyOldOrWhollyNew) {
  struct Case {
    std::string change;
    bool old_connection;  // "pa-old" stands before, without a token of pa-1
    bool saved = false;   // pa-1 stands before with the token "tok-old"
    std::string before;
    std::string after;
  };
  const Case cases[] = {{"save", false, false, "-", "tok-new pa-1"},
                        {"replace", true, false, "- pa-old", "tok-new pa-1"},
                        {"disconnect", false, true, "tok-old pa-1", "-"}};
  ::vnt::testing::TempDir dir;
  int round = 0;
  for (const Case& c : cases) {
    int killed = 0;
    for (int moment = 1; moment < 40; ++moment) {
      SCOPED_TRACE(c.change + " killed at moment " + std::to_string(moment));
      const fs::path folder = dir.path() / std::to_string(++round);
      fs::create_directories(folder);
      {
        Device seeded = open_device(folder);
        ASSERT_TRUE(seeded.service);
        if (c.old_connection) {
          auto old = connection("pa-old");
          old.credential_location = pa::CredentialLocation::Gateway;
          ASSERT_TRUE(done(seeded.service->connection_store().reconcile_gateway_connection(old, "u1")));
        }
        if (c.saved)
          ASSERT_TRUE(done(save_connection_with_credential(*seeded.service, connection("pa-1"), "tok-old")));
      }
      HelperProcess helper("ProviderSaveHelper.*", c.change + ":" + std::to_string(moment), folder);
      const HelperProcess::Ending ending = helper.wait();
      Device device = open_device(folder);
      ASSERT_TRUE(done(finish_unfinished_connection_saves(*device.service)));
      const std::string state = state_of(device);
      if (ending.code == 0) {
        EXPECT_EQ(state, c.after);
        break;
      }
      EXPECT_EQ(ending.signal, std::optional<int>(SIGKILL));
      EXPECT_TRUE(state == c.before || state == c.after) << state;
      auto left = device.broker->intents("");
      EXPECT_TRUE(left && left->empty());
      ++killed;
    }
    EXPECT_GT(killed, 3) << c.change;
  }
}

}  // namespace
}  // namespace vnt::core::providers::testing
