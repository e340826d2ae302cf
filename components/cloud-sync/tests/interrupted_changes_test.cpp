// A sign-in's store and a sign-out killed (kill -9, in a process of their own) before and
// after every keyring call, that is at every boundary between the keyring and app.db: the
// next start finishes or undoes what the kill left, so the device is wholly as before or
// wholly as after, and the local work is never touched.
#include <signal.h>

#include <atomic>
#include <cstdlib>

#include "session_fixture.h"
#include "vantorel/json/json.h"

namespace vnt::cloud::testing {
namespace {

namespace fs = std::filesystem;
using credentials::AccessResult;
using credentials::CredentialAccess;

using credentials::KillingAccess;

struct Device {
  store::AppStore store;
  std::shared_ptr<broker::CredentialBroker> broker;
  std::unique_ptr<CloudSync> cloud;
};

// The device of `folder`: its app.db and its keyring of files, the keyring's calls through
// `wrap`. No cloud endpoint: nothing here needs the network.
Device open_device(const fs::path& folder,
                   const std::function<std::shared_ptr<CredentialAccess>(
                       std::shared_ptr<CredentialAccess>)>& wrap = {}) {
  Device device;
  auto opened = store::open_app_db(folder / "app.db");
  if (!opened) return device;
  device.store = *opened;
  std::shared_ptr<CredentialAccess> keyring =
      std::make_shared<FolderCredentialAccess>(folder / "keyring");
  if (wrap) keyring = wrap(keyring);
  device.broker = std::make_shared<broker::CredentialBroker>(
      device.store, std::make_unique<broker::OsCredentialStore>(keyring));
  CloudSyncOptions options;
  options.now_utc = [] { return unix_secs_to_utc_text(kNow); };
  device.cloud = std::make_unique<CloudSync>(device.store, device.broker, CloudEndpoint{},
                                             nullptr, std::move(options));
  return device;
}

// The helper's part: "<change>:<moment>" runs the change with the kill armed.
int run_helper(const std::string& role, const fs::path& folder) {
  const std::string change = role.substr(0, role.find(':'));
  const int moment = std::atoi(role.substr(role.find(':') + 1).c_str());
  Device device = open_device(folder, [&](std::shared_ptr<CredentialAccess> inner) {
    return std::make_shared<KillingAccess>(std::move(inner), moment);
  });
  if (!device.cloud) return 10;
  if (change == "sign-in") {
    auto grant = read_sign_in_grant(*json::parse(SessionTest::grant_body("u1", "d1", "rt-new")),
                                    "approved sign-in", kNow);
    if (!grant) return 11;
    auto guard = device.cloud->lock_session();
    if (!guard) return 12;
    SessionHold second = device.cloud->lock_second();
    return device.cloud->persist_sign_in_grant(*std::move(grant)) ? 0 : 13;
  }
  if (change == "sign-out") return device.cloud->sign_out() ? 0 : 14;
  return 30;
}

TEST(InterruptedChangeHelper, RunsItsRoleWhenStartedAsAHelper) {
  const auto helper = helper_role();
  if (!helper) GTEST_SKIP() << "only a helper process runs this";
  end_helper(run_helper(helper->first, helper->second));
}

// What the device says about its sign-in: the session's refresh token (or "-") and its rows.
std::string sign_in_state(Device& device) {
  std::string out;
  auto session = device.cloud->read_stored_session();
  if (!session) return "unreadable session";
  out += *session ? (*session)->refresh_token : "-";
  for (std::string_view key : kAccountSettingKeys) {
    auto value = device.cloud->read_setting("cloud", key);
    if (!value) return "unreadable row";
    out += " " + std::string(key) + "=" + (*value ? (key == "profile" ? "p" : **value) : "-");
  }
  return out;
}

std::string scalar(const store::AppStore& store, const std::string& sql) {
  auto guard = store::lock_app_db(store);
  if (!guard) return "no lock";
  auto statement = (*guard)->prepare(sql);
  if (!statement || !statement->step()) return "no row";
  auto text = statement->column_optional_text(0);
  return text && *text ? **text : "NULL";
}

class InterruptedChangeTest : public SessionTest {
 public:
  // A fresh device folder with the local work and, when `signed_in`, the session of
  // refresh token rt-1 and its four rows.
  fs::path prepare(int round, bool signed_in) {
    const fs::path folder = dir_.path() / ("round-" + std::to_string(++rounds_) + "-" +
                                           std::to_string(round));
    fs::create_directories(folder);
    Device device = open_device(folder);
    {
      auto seeded = store::lock_app_db(device.store);
      EXPECT_TRUE(seeded);
      auto done = (*seeded)->execute_batch(R"(
      INSERT INTO repositories VALUES ('r1', 'h1', '{}', '2026-01-01T00:00:00Z');
      INSERT INTO capsules (id, repository_id, type, label, created_at, created_by, size_bytes,
        checksum, domains_json, integrity)
      VALUES ('cap-1', 'r1', 'standard', 'l', '2026-01-01T00:00:00Z', 'user', 1, 'c', '[]', 'ok');
      INSERT INTO provider_accounts (id, kind, login, display_name, scopes_json, state,
        organizations_json) VALUES ('c1', 'github', 'alice', 'Alice', '[]', 'connected', '[]');)");
      EXPECT_TRUE(done) << done.error().message;
    }
    EXPECT_TRUE(device.broker->store_provider_connection("c1", "ghp-local"));
    if (signed_in) {
      EXPECT_TRUE(device.broker->store(broker::CLOUD_SESSION_ENTRY,
                                       broker::write_stored_session(stored_session("rt-1"))));
      for (auto [key, value] : {std::pair{"profile", R"({"displayName":"","email":"e","userId":"u1"})"},
                                {"sessionExpiresAt", "2026-01-01T01:00:00Z"},
                                {"refreshExpiresAt", "2026-02-01T00:00:00Z"},
                                {"deviceId", "d1"}})
        EXPECT_TRUE(device.cloud->write_setting("cloud", key, value));
    }
    return folder;
  }

  int rounds_ = 0;

  // Runs `change` killed at moment 1, 2, … until a run completes; after each, a start
  // settles the device, which must then be in `before` or `after`, with the local work and
  // the provider connection as they were. Returns how many runs were killed.
  int kill_at_every_moment(const std::string& change, bool signed_in, const std::string& before,
                           const std::string& after) {
    for (int moment = 1; moment < 60; ++moment) {
      SCOPED_TRACE(change + " killed at moment " + std::to_string(moment));
      const fs::path folder = prepare(moment, signed_in);
      HelperProcess helper("InterruptedChangeHelper.*", change + ":" + std::to_string(moment),
                           folder);
      const HelperProcess::Ending ending = helper.wait();
      Device device = open_device(folder);
      EXPECT_EQ(scalar(device.store, "PRAGMA integrity_check"), "ok");
      auto settled = device.cloud->finish_unfinished_changes();
      EXPECT_TRUE(settled) << settled.error().what_happened;
      const std::string state = sign_in_state(device);
      if (ending.code == 0) {
        EXPECT_EQ(state, after);
      } else {
        EXPECT_EQ(ending.signal, std::optional<int>(SIGKILL)) << "exit " << ending.code.value_or(-1);
        EXPECT_TRUE(state == before || state == after) << state;
      }
      auto left = device.broker->intents("");
      EXPECT_TRUE(left && left->empty()) << "an unfinished change is left";
      // Never a mix: the cached account agrees with the keyring.
      auto account = device.cloud->cached_account_id();
      EXPECT_TRUE(account && account->has_value() == (state[0] != '-')) << state;
      EXPECT_EQ(scalar(device.store,
                       "SELECT (SELECT count(*) FROM repositories) || (SELECT count(*) FROM "
                       "capsules) || (SELECT count(*) FROM provider_accounts)"),
                "111");
      auto token = device.broker->read_provider_connection("c1", ProviderKind::Github, "alice");
      EXPECT_TRUE(token && *token == std::optional<std::string>("ghp-local"));
      if (ending.code == 0) return moment - 1;
    }
    ADD_FAILURE() << change << " never completed";
    return 0;
  }
};

TEST_F(InterruptedChangeTest, ASignInKilledAnywhereEndsWhollyOldOrWhollyNew) {
  const std::string none = "- profile=- sessionExpiresAt=- refreshExpiresAt=- deviceId=-";
  const std::string signed_in =
      "rt-new profile=p sessionExpiresAt=2026-01-01T01:00:00Z "
      "refreshExpiresAt=2026-01-02T00:00:00Z deviceId=d1";
  EXPECT_GT(kill_at_every_moment("sign-in", false, none, signed_in), 3);
  // Over an older sign-in, as a refresh stores it.
  const std::string older = "rt-1 profile=p sessionExpiresAt=2026-01-01T01:00:00Z "
                            "refreshExpiresAt=2026-02-01T00:00:00Z deviceId=d1";
  EXPECT_GT(kill_at_every_moment("sign-in", true, older, signed_in), 3);
}

TEST_F(InterruptedChangeTest, ASignOutKilledAnywhereIsFinishedAtTheNextStart) {
  const std::string signed_in = "rt-1 profile=p sessionExpiresAt=2026-01-01T01:00:00Z "
                                "refreshExpiresAt=2026-02-01T00:00:00Z deviceId=d1";
  const std::string signed_out = "- profile=- sessionExpiresAt=- refreshExpiresAt=- deviceId=-";
  EXPECT_GT(kill_at_every_moment("sign-out", true, signed_in, signed_out), 2);
}

}  // namespace
}  // namespace vnt::cloud::testing
