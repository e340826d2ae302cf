// A repository's review surface through the real bridge, started and called as a user does
// (scripts/bridge, scripts/ipc): a token connection to the provider fake, the origin linked to
// its repository, two pull requests listed live, their comments, a pull request's page handed
// to the browser exactly as sent (and one on another port refused), then the provider gone and
// the list served from the cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "catalogued_bridge.h"
#include "provider_bridge.h"
#include "vantorel/testing/private_keyring.h"

namespace vnt::bridge::testing {
namespace {

namespace fs = std::filesystem;
using ::vnt::testing::GitRepo;

// One scenario drives the bridge from an unlinked repository to a linked, listed and then offline
// one, and each stage relies on the state the earlier ones left. ReviewWorld sets up what the
// bridge's start options point at, and the fixture on top of it turns those into a running bridge.
// Replies are registered on the provider fake before the command that needs them is called through
// ipc(). Near the end the fake itself is destroyed, so the same list command has to answer from
// what was kept.
fakes::ProviderReply ok(std::string body) { return {200, std::move(body)}; }

// The number goes into the id, title, branch, page address and dates: pull(1, "aaa") has id 501,
// title "Change 1", branch topic-1 and the date 2027-01-01. It must be a single digit from 1 to 9,
// because the day is written as 0 followed by the number.
std::string pull(int number, std::string_view sha) {
  const std::string n = std::to_string(number);
  return R"({"id":)" + std::to_string(500 + number) + R"(,"number":)" + n +
         R"(,"title":"Change )" + n + R"(","state":"open","user":{"login":"octo"},)"
         R"("head":{"ref":"topic-)" + n + R"(","sha":")" + std::string(sha) + R"("},)"
         R"("base":{"ref":"main"},"html_url":"https://github.com/octo/app/pull/)" + n + R"(",)"
         R"("created_at":"2027-01-0)" + n + R"(T00:00:00Z","updated_at":"2027-01-0)" + n +
         R"(T00:00:00Z"})";
}

// What exists before the program starts: its secret store, both fakes, its PATH.
class ReviewWorld {
 protected:
  // The members are built before this body runs, so bin_ already exists. The recorder is in place
  // before the bridge starts with this folder first on its PATH.
  ReviewWorld() { write_recorder(bin_.path() / "xdg-open"); }

  ::vnt::testing::PrivateKeyring keyring_;
  fakes::CloudServer cloud_;
  // Held in an optional so that the test can destroy the server halfway through with reset().
  std::optional<fakes::ProviderServer> provider_{std::in_place, "127.0.0.1", public_certificates()};
  // Members are initialised in the order they are declared, so this must stay below provider_,
  // whose port it reads. The copy also outlives the reset of the server.
  const uint16_t provider_port_ = provider_->port();
  ::vnt::testing::TempDir bin_;
};

// The order of the bases matters. ReviewWorld is built first, because the options handed to
// CataloguedBridgeTest need its ports, folder and keyring address; it is destroyed last, so the
// fakes and the keyring outlive the other base.
class ProviderReviewsBridgeTest : protected ReviewWorld, public CataloguedBridgeTest {
 protected:
  ProviderReviewsBridgeTest()
      : CataloguedBridgeTest(scripted(fake_services(cloud_, provider_port_, bin_.path(),
                                                    keyring_.address()))) {}
  // Static because it runs while the arguments for a base class are still being worked out, when a
  // non-static member function must not be called yet.
  static BridgeOptions scripted(BridgeOptions options) {
    options.through_scripts = true;
    return options;
  }
  void SetUp() override {
    // Checked before the bridge, so that a missing keyring is reported as such and not as a failed
    // connection later. A failed assertion here keeps the test body from running.
    ASSERT_TRUE(keyring_.ready()) << "the private keyring did not come up";
    ASSERT_TRUE(bridge_.started()) << bridge_.failure();
  }

  // The call through scripts/ipc: its reply's value, or its error envelope.
  IpcAnswer ipc(const std::string& command, const std::string& arguments) {
    return bridge_.call_through_script(command, arguments);
  }

  // Serves the user and an empty list of organisations, then connects with a token. The returned
  // id is what the link request later passes as connectionId.
  std::string connect() {
    provider_->serve("GET", "/user", ok(R"({"login":"octo","id":9,"name":"Octo"})"));
    provider_->serve("GET", "/user/orgs", ok("[]"));
    IpcAnswer connected =
        ipc("provider_connect_token", R"({"request":{"kind":"github","token":"ghp_Reviews_1"}})");
    EXPECT_TRUE(connected.ok) << connected.body;
    return text_member(connected.value, "id");
  }

  // Registers the list and then, for each pull request, its own page, reviews, check runs and
  // statuses. The commit routes contain the head sha that pull() puts in the body, so number 2
  // goes with /commits/bbb/check-runs. The numbers and shas in the list must match those in the
  // loop.
  void serve_pulls() {
    provider_->serve("GET", "/repos/octo/app/pulls", ok("[" + pull(1, "aaa") + "," + pull(2, "bbb") + "]"));
    for (auto [n, sha] : {std::pair{1, "aaa"}, std::pair{2, "bbb"}}) {
      const std::string path = "/repos/octo/app/pulls/" + std::to_string(n);
      provider_->serve("GET", path, ok(pull(n, sha)));
      provider_->serve("GET", path + "/reviews", ok("[]"));
      const std::string commit = "/repos/octo/app/commits/" + std::string(sha);
      provider_->serve("GET", commit + "/check-runs",
                       ok(R"({"check_runs":[{"id":7,"name":"ci","status":"completed",)"
                          R"("conclusion":"success","html_url":"https://github.com/octo/app/runs/7"}]})"));
      // With no statuses, the "ci" run is the one check served for the commit, and the test reads
      // its state as the first entry.
      provider_->serve("GET", commit + "/status", ok(R"({"statuses":[]})"));
    }
  }

  std::string opened() {
    const fs::path log = bin_.path() / "xdg-open.log";
    // The browser command may still be running when the bridge has answered, hence the wait. The
    // recorder renames a finished file into place, so a log that exists is complete.
    vnt::testing::eventually([&] { return fs::exists(log); });
    std::string text = vnt::testing::read_file(log);
    // Removing the log makes each later look at it speak only of pages opened since.
    fs::remove(log);
    return text;
  }
};

TEST_F(ProviderReviewsBridgeTest, LinkListReadOpenAndServeFromTheCache) {
  GitRepo repo;
  repo.commit("first", "a.txt", "a\n");
  // The link request further down refers to this remote by its name, origin.
  repo.git({"remote", "add", "origin", "https://github.com/octo/app.git"});
  const std::string id = catalogue(repo);
  const std::string connection = connect();

  // Not linked yet: an empty live list, and no page opens.
  IpcAnswer empty = ipc("provider_prs", with_repo(id));
  ASSERT_TRUE(empty.ok) << empty.body;
  EXPECT_EQ(empty.value.dump(), R"({"freshness":"live","partial":false,"pullRequests":[],"warnings":[]})");
  IpcAnswer unlinked = ipc("provider_resource_open", with_repo(id, R"(,"url":"https://github.com/octo/app")"));
  EXPECT_EQ(text_member(unlinked.value, "whatHappened"),
            "connect and link this repository to its provider before opening provider pages");

  // The link request has to agree with this reply: the numeric id 1 is sent as the string "1",
  // with the owner as namespace octo and the name app.
  provider_->serve("GET", "/repos/octo/app",
                   ok(R"({"id":1,"name":"app","full_name":"octo/app","owner":{"login":"octo"},)"
                      R"("html_url":"https://github.com/octo/app","private":false,)"
                      R"("permissions":{"pull":true,"push":false,"admin":false}})"));
  IpcAnswer linked = ipc("provider_repository_link",
                         R"({"request":{"repositoryId":")" + id + R"(","remoteName":"origin",)"
                         R"("connectionId":")" + connection + R"(","providerRepositoryId":"1",)"
                         R"("namespace":"octo","name":"app"}})");
  ASSERT_TRUE(linked.ok) << linked.body;
  EXPECT_EQ(text_member(linked.value, "webUrl"), "https://github.com/octo/app");
  IpcAnswer links = ipc("provider_repository_links", with_repo(id));
  ASSERT_TRUE(links.ok && links.value.is_array()) << links.body;
  ASSERT_EQ(links.value.as_array().size(), 1u);
  EXPECT_EQ(text_member(links.value.as_array()[0], "connectionId"), connection);

  serve_pulls();
  IpcAnswer live = ipc("provider_prs", with_repo(id));
  ASSERT_TRUE(live.ok) << live.body;
  EXPECT_EQ(text_member(live.value, "freshness"), "live");
  // A live answer leaves cachedAt out altogether, while the cached one below carries a time.
  EXPECT_EQ(live.value.find("cachedAt"), nullptr);
  const auto& pulls = member(live.value, "pullRequests").as_array();
  ASSERT_EQ(pulls.size(), 2u);
  EXPECT_EQ(text_member(pulls[0], "title"), "Change 1");
  EXPECT_EQ(text_member(member(pulls[1], "checks").as_array().at(0), "state"), "success");

  // Comments come from two routes. The one served first is dated 3 January and the other 2
  // January, so simply joining them in this order would put "nit" first; the test expects
  // "thanks", which shows they are sorted by time.
  provider_->serve("GET", "/repos/octo/app/pulls/1/comments",
                   ok(R"([{"id":31,"user":{"login":"ann"},"body":"nit","created_at":"2027-01-03T00:00:00Z",)"
                      R"("path":"a.txt","line":1}])"));
  provider_->serve("GET", "/repos/octo/app/issues/1/comments",
                   ok(R"([{"id":32,"user":{"login":"bob"},"body":"thanks","created_at":"2027-01-02T00:00:00Z"}])"));
  IpcAnswer comments = ipc("provider_pr_comments", with_repo(id, R"(,"number":1)"));
  ASSERT_TRUE(comments.ok) << comments.body;
  const auto& items = member(comments.value, "comments").as_array();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(text_member(items[0], "body"), "thanks") << "oldest first";
  EXPECT_EQ(member(comments.value, "partial").as_bool(), false);

  // The browser gets the address byte for byte; another port never reaches it.
  const std::string page = "HTTPS://GitHub.com:443/octo/app/pull/1?tab=files#r31";
  // The address has capitals in its scheme and host, the default port written out, a query and a
  // fragment. Any tidying on the way would change at least one of them and fail the comparison.
  IpcAnswer shown = ipc("provider_resource_open", with_repo(id, R"(,"url":")" + page + "\""));
  EXPECT_TRUE(shown.ok) << shown.body;
  EXPECT_TRUE(shown.value.is_null());
  // The recorder prints one argument per line, so equality also shows that the address arrived as
  // a single argument.
  EXPECT_EQ(opened(), page + "\n");
  // The second address begins with a dash, which a command could take for an option.
  for (const std::string url : {"https://github.com:444/octo/app/pull/1", "-x https://github.com/"}) {
    IpcAnswer refused = ipc("provider_resource_open", with_repo(id, R"(,"url":")" + url + "\""));
    EXPECT_EQ(text_member(refused.value, "code"), "VNT-OPERATION-0002") << refused.body;
  }

  // The provider gone: the last list, marked with the time it was kept.
  provider_.reset();
  // The same command as before, now with no server on the port. The two pull requests can only
  // come from the earlier live answer.
  IpcAnswer cached = ipc("provider_prs", with_repo(id));
  ASSERT_TRUE(cached.ok) << cached.body;
  EXPECT_EQ(text_member(cached.value, "freshness"), "cached");
  EXPECT_FALSE(text_member(cached.value, "cachedAt").empty());
  const auto& kept = member(cached.value, "pullRequests").as_array();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(member(member(kept[0], "checks").as_array().at(0), "cachedAt").is_null(), true)
      << "the list carries the time, not its checks";
  // opened() removed the log of the accepted page, so a file here could only come from one of the
  // refused addresses.
  EXPECT_FALSE(fs::exists(bin_.path() / "xdg-open.log")) << "a refused page opened nothing";

  // Unlinking and listing the links both work with the provider gone.
  EXPECT_EQ(ipc("provider_repository_unlink", with_repo(id, R"(,"remoteName":"origin")")).value.dump(),
            "null");
  IpcAnswer after = ipc("provider_repository_links", with_repo(id));
  EXPECT_EQ(after.value.dump(), "[]");
}

}  // namespace
}  // namespace vnt::bridge::testing
