// The pull or merge requests of a linked repository: the fan-out over worker threads keeps the
// provider's order whatever their timing, a live listing is cached and a failed one served
// from that cache; the comments of both GitHub reads come back by creation time.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "provider_service_fixture.h"
#include "vantorel/log/log.h"
#include "vantorel/provider-adapters/provider-adapters.h"

namespace vnt::core::providers::testing {
namespace {

using ::vnt::testing::GitRepo;

constexpr std::string_view kMergeRequests = "/api/v4/projects/group/proj/merge_requests";

class PullRequestsTest : public ProviderServiceTest {
 protected:
  PullRequestsTest() {
    add_repository("repo-1");
    repo_.commit("first", "a.txt", "a\n");
  }

  git::GitContext context() const { return git::GitContext{"/usr/bin/git", repo_.root(), false}; }
  void remote(std::string_view url) { repo_.git({"config", "remote.origin.url", std::string(url)}); }

  // A connection of `kind` on `server` with a token, and the repository's origin linked to
  // group/proj (GitLab) or owner/repo (GitHub) through it.
  pa::ProviderConnection linked(ProviderKind kind, fakes::ProviderServer& server,
                                std::optional<std::string> token = "tok-1") {
    const bool gitlab = kind == ProviderKind::Gitlab;
    pa::ProviderIdentity identity{"u-1", "ann", "Ann", std::nullopt};
    auto record = local_connection_record("conn-1", kind, server.origin(), identity,
                                          pa::AuthMethod::PersonalAccessToken, {},
                                          "2027-01-01T00:00:00Z", "2027-01-01T00:00:00Z");
    EXPECT_TRUE(done(service().connection_store().save_local_connection(record)));
    if (token) put_token("conn-1", *token);
    const std::string ns = gitlab ? "group" : "owner";
    const std::string name = gitlab ? "proj" : "repo";
    remote(server.url("/" + ns + "/" + name + ".git"));
    EXPECT_TRUE(done(service().link_store().upsert_repository_link(
        {"repo-1", "origin", "conn-1", "7", ns, name, std::nullopt, "2027-01-01T00:00:00Z"})));
    return record;
  }

  // `count` merge request entries, iid 1 upwards.
  static std::string merge_request_list(int count) {
    std::string out = "[";
    for (int i = 1; i <= count; ++i) {
      if (i > 1) out += ",";
      out += R"({"id":)" + std::to_string(100 + i) + R"(,"iid":)" + std::to_string(i) +
             R"(,"title":"list )" + std::to_string(i) + R"("})";
    }
    return out + "]";
  }
  // The detail of merge request `iid`, after `delay`.
  void serve_detail(int iid, std::chrono::milliseconds delay = {}) {
    fakes::ProviderReply reply = json_reply(R"({"id":)" + std::to_string(100 + iid) + R"(,"iid":)" +
                                            std::to_string(iid) + R"(,"title":"detail )" +
                                            std::to_string(iid) + R"(","sha":"sha)" +
                                            std::to_string(iid) + R"("})");
    reply.delay_head = delay;
    gitlab_.serve("GET", std::string(kMergeRequests) + "/" + std::to_string(iid), reply);
  }
  void serve_pipelines() {
    gitlab_.serve("GET", "/api/v4/projects/group/proj/pipelines",
                  json_reply(R"([{"id":9,"status":"success","web_url":"https://ci/9"}])"));
  }

  static std::vector<std::string> titles(const std::vector<pa::PullRequest>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.title);
    return out;
  }

  GitRepo repo_;
};

TEST_F(PullRequestsTest, TwelveItemsComeBackInTheProvidersOrderWhateverTheWorkersTiming) {
  linked(ProviderKind::Gitlab, gitlab_);
  gitlab_.serve("GET", std::string(kMergeRequests), json_reply(merge_request_list(12)));
  // The earlier an entry, the later its detail answers.
  for (int iid = 1; iid <= 12; ++iid) serve_detail(iid, std::chrono::milliseconds((12 - iid) * 25));
  serve_pipelines();

  auto listed = pull_requests(service(), "repo-1", context());
  ASSERT_OK(listed);
  EXPECT_EQ(listed->cached_at, std::nullopt);
  std::vector<std::string> expected;
  for (int iid = 1; iid <= 12; ++iid) expected.push_back("detail " + std::to_string(iid));
  EXPECT_EQ(titles(listed->items), expected);
  for (const auto& item : listed->items) {
    EXPECT_FALSE(item.details_partial) << item.title;
    ASSERT_EQ(item.checks.size(), 1u) << item.title;
    EXPECT_EQ(item.checks[0].id, "gl-pipe-9");
  }
  EXPECT_EQ(request_lines(gitlab_)[0],
            "GET /api/v4/projects/group%2Fproj/merge_requests?state=opened&per_page=13&order_by="
            "updated_at&sort=desc");
  EXPECT_EQ(rows("SELECT cache_key FROM provider_cache"),
            std::vector<std::string>{"prs:conn-1:repo-1:origin:7"});
}

TEST_F(PullRequestsTest, MoreOpenItemsThanReadMarkEveryItemPartialAndAFailedDetailItsOwn) {
  linked(ProviderKind::Gitlab, gitlab_);
  gitlab_.serve("GET", std::string(kMergeRequests), json_reply(merge_request_list(13)));
  for (int iid = 1; iid <= 13; ++iid) serve_detail(iid);
  serve_pipelines();
  auto listed = pull_requests(service(), "repo-1", context());
  ASSERT_OK(listed);
  ASSERT_EQ(listed->items.size(), 12u);
  for (const auto& item : listed->items) EXPECT_TRUE(item.details_partial) << item.title;

  // One of twelve detail reads refused: the item stands on its list entry, marked partial,
  // and no item goes missing.
  gitlab_.serve("GET", std::string(kMergeRequests), json_reply(merge_request_list(12)));
  gitlab_.serve("GET", std::string(kMergeRequests) + "/5", json_reply("{}", 500));
  listed = pull_requests(service(), "repo-1", context());
  ASSERT_OK(listed);
  ASSERT_EQ(listed->items.size(), 12u);
  for (const auto& item : listed->items) {
    EXPECT_EQ(item.details_partial, item.number == 5) << item.title;
  }
  EXPECT_EQ(listed->items[4].title, "list 5");
  EXPECT_TRUE(listed->items[4].checks.empty()) << "a list entry has no sha to read pipelines of";
}

TEST_F(PullRequestsTest, ALiveFailureIsServedFromTheCacheWithItsTime) {
  linked(ProviderKind::Gitlab, gitlab_);
  gitlab_.serve("GET", std::string(kMergeRequests), json_reply(merge_request_list(3)));
  for (int iid = 1; iid <= 3; ++iid) serve_detail(iid);
  serve_pipelines();
  auto live = pull_requests(service(), "repo-1", context());
  ASSERT_OK(live);

  gitlab_.serve("GET", std::string(kMergeRequests), json_reply(R"({"message":"down"})", 502));
  log::CapturingSink sink;
  auto cached = pull_requests(service(), "repo-1", context());
  ASSERT_OK(cached);
  const auto warned = sink.events("app_core::providers");
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned[0].level, log::Level::warn);
  EXPECT_NE(warned[0].text.find("provider down; serving cached PR data"), std::string::npos);
  EXPECT_NE(warned[0].text.find("VNT-PROVIDER-0001"), std::string::npos) << "it carries the live error";
  const auto stored_at = rows("SELECT cached_at FROM provider_cache");
  ASSERT_EQ(stored_at.size(), 1u);
  EXPECT_EQ(cached->cached_at, stored_at[0]);
  ASSERT_EQ(cached->items.size(), live->items.size());
  for (std::size_t i = 0; i < live->items.size(); ++i) {
    pa::PullRequest expected = live->items[i];
    for (auto& check : expected.checks) check.cached_at = stored_at[0];
    EXPECT_EQ(cached->items[i], expected) << i;
    ASSERT_FALSE(cached->items[i].checks.empty());
  }

  // A payload that no longer reads is no answer: the provider's failure, saying the kept list
  // is unreadable too, never an empty list that says there are no pull requests.
  for (const char* payload : {R"({"not":"a list"})", "[{\"number\":", R"([{"number":"seven"}])"}) {
    sql("UPDATE provider_cache SET payload_json = '" + std::string(payload) + "'");
    log::CapturingSink unreadable;
    auto failed = pull_requests(service(), "repo-1", context());
    ASSERT_FALSE(failed) << payload;
    EXPECT_EQ(failed.error().code, "VNT-PROVIDER-0001") << payload;
    EXPECT_NE(failed.error().what_happened.find("could not be read either"), std::string::npos)
        << failed.error().what_happened;
    EXPECT_NE(failed.error().recommended_action.find("replaces the unreadable copy"), std::string::npos);
    const auto logged = unreadable.events("app_core::providers");
    ASSERT_EQ(logged.size(), 1u) << payload;
    EXPECT_NE(logged[0].text.find("the cached pull request list cannot be read"), std::string::npos);
  }
  // The next listing that reaches the provider writes the entry afresh.
  gitlab_.serve("GET", std::string(kMergeRequests), json_reply(merge_request_list(3)));
  auto relisted = pull_requests(service(), "repo-1", context());
  ASSERT_OK(relisted);
  gitlab_.serve("GET", std::string(kMergeRequests), json_reply(R"({"message":"down"})", 502));
  cached = pull_requests(service(), "repo-1", context());
  ASSERT_OK(cached);
  EXPECT_EQ(titles(cached->items), titles(live->items));

  // Without an entry the provider's error is the answer.
  sql("DELETE FROM provider_cache");
  auto failed = pull_requests(service(), "repo-1", context());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "VNT-PROVIDER-0001");
}

// The client factory of a service whose third client (the second worker's) cannot be made.
std::atomic<int> g_gitlab_clients{0};
pa::GitLabClient failing_second_worker(std::shared_ptr<http::HttpTransport> transport,
                                       std::string_view base_url, std::optional<std::string> token) {
  if (++g_gitlab_clients == 3) throw std::runtime_error("no client for this worker");
  return default_gitlab_client(std::move(transport), base_url, std::move(token));
}

TEST_F(PullRequestsTest, AWorkerThatFailsFailsTheLiveReadAndTheCacheAnswers) {
  linked(ProviderKind::Gitlab, gitlab_);
  gitlab_.serve("GET", std::string(kMergeRequests), json_reply(merge_request_list(6)));
  for (int iid = 1; iid <= 6; ++iid) serve_detail(iid);
  serve_pipelines();
  ProviderService failing(ProviderStores::clones_of(app_store_), broker_, default_github_client,
                          failing_second_worker,
                          ProviderWorld{.transport = test_ca_transport()});
  g_gitlab_clients = 0;
  auto refused = pull_requests(failing, "repo-1", context());
  ASSERT_FALSE(refused) << "never a list with items missing";
  EXPECT_EQ(refused.error().code, "VNT-PROVIDER-0001");

  auto live = pull_requests(service(), "repo-1", context());
  ASSERT_OK(live);
  g_gitlab_clients = 0;
  auto cached = pull_requests(failing, "repo-1", context());
  ASSERT_OK(cached);
  EXPECT_TRUE(cached->cached_at);
  EXPECT_EQ(titles(cached->items), titles(live->items));
}

TEST_F(PullRequestsTest, NoLinkNoTokenAndOtherKindsAnswerBeforeAnyRequest) {
  auto empty = pull_requests(service(), "repo-1", context());
  ASSERT_OK(empty);
  EXPECT_TRUE(empty->items.empty());
  EXPECT_EQ(empty->cached_at, std::nullopt);
  auto none = pr_comments(service(), "repo-1", 1, context());
  ASSERT_OK(none);
  EXPECT_TRUE(none->empty());

  linked(ProviderKind::Gitlab, gitlab_, std::nullopt);
  auto untokened = pull_requests(service(), "repo-1", context());
  ASSERT_FALSE(untokened);
  EXPECT_EQ(untokened.error().code, "VNT-PROVIDER-0002");
  EXPECT_EQ(untokened.error().what_happened, "the local credential is missing");
  auto untokened_comments = pr_comments(service(), "repo-1", 1, context());
  ASSERT_FALSE(untokened_comments);
  EXPECT_EQ(untokened_comments.error().what_happened, "the local credential is missing");
  EXPECT_TRUE(gitlab_.requests().empty());

  sql("UPDATE provider_accounts SET kind = 'bitbucket'; UPDATE provider_connection_metadata SET kind = 'bitbucket'");
  put_token("conn-1", "tok-1");
  auto listing = pull_requests(service(), "repo-1", context());
  ASSERT_FALSE(listing);
  EXPECT_EQ(listing.error().what_happened, "review integration currently supports GitHub and GitLab");
  auto comments = pr_comments(service(), "repo-1", 1, context());
  ASSERT_FALSE(comments);
  EXPECT_EQ(comments.error().what_happened, "review comments currently support GitHub and GitLab");
  EXPECT_TRUE(gitlab_.requests().empty());
}

TEST_F(PullRequestsTest, GitHubCommentsOfBothReadsComeBackByCreationTime) {
  linked(ProviderKind::Github, github_);
  github_.serve("GET", "/repos/owner/repo/pulls/5/comments", json_reply(R"([
      {"id":1,"body":"r1","created_at":"2026-01-02T00:00:00Z","user":{"login":"a"}},
      {"id":2,"body":"r2","created_at":"2026-01-01T00:00:00Z","user":{"login":"b"}}])"));
  github_.serve("GET", "/repos/owner/repo/issues/5/comments", json_reply(R"([
      {"id":3,"body":"i3","created_at":"2026-01-02T00:00:00Z","user":{"login":"c"}},
      {"id":4,"body":"i4","created_at":"2026-01-01T12:00:00Z","user":{"login":"d"}}])"));
  auto comments = pr_comments(service(), "repo-1", 5, context());
  ASSERT_OK(comments);
  std::vector<std::string> ids;
  for (const auto& comment : *comments) ids.push_back(comment.id);
  // Equal times keep the review comment before the issue comment.
  EXPECT_EQ(ids, (std::vector<std::string>{"gh-rc-2", "gh-ic-4", "gh-rc-1", "gh-ic-3"}));
  for (const auto& comment : *comments) EXPECT_EQ(comment.pr_number, 5u);
  EXPECT_TRUE(rows("SELECT cache_key FROM provider_cache").empty()) << "comments are never cached";

  github_.serve("GET", "/repos/owner/repo/issues/5/comments", json_reply("{}", 500));
  EXPECT_FALSE(pr_comments(service(), "repo-1", 5, context())) << "no partial answer";
}

TEST_F(PullRequestsTest, GitLabNotesComeBackSortedWhateverTheirOrder) {
  linked(ProviderKind::Gitlab, gitlab_);
  gitlab_.serve("GET", std::string(kMergeRequests) + "/3/notes", json_reply(R"([
      {"id":1,"body":"late","created_at":"2026-01-03T00:00:00Z","author":{"username":"a"}},
      {"id":2,"body":"early","created_at":"2026-01-01T00:00:00Z","author":{"username":"b"}}])"));
  auto comments = pr_comments(service(), "repo-1", 3, context());
  ASSERT_OK(comments);
  ASSERT_EQ(comments->size(), 2u);
  EXPECT_EQ((*comments)[0].id, "gl-note-2");
  EXPECT_EQ((*comments)[1].id, "gl-note-1");
}

TEST_F(PullRequestsTest, GitHubListingsAreEnrichedInOrderToo) {
  linked(ProviderKind::Github, github_);
  std::string list = "[";
  for (int n = 1; n <= 5; ++n) {
    if (n > 1) list += ",";
    list += R"({"number":)" + std::to_string(n) + R"(,"title":"pr )" + std::to_string(n) +
            R"(","head":{"sha":"s)" + std::to_string(n) + R"("}})";
  }
  github_.serve("GET", "/repos/owner/repo/pulls", json_reply(list + "]"));
  for (int n = 1; n <= 5; ++n) {
    fakes::ProviderReply detail = json_reply(R"({"number":)" + std::to_string(n) +
                                             R"(,"title":"detail )" + std::to_string(n) +
                                             R"(","head":{"sha":"s)" + std::to_string(n) + R"("}})");
    detail.delay_head = std::chrono::milliseconds((5 - n) * 30);
    github_.serve("GET", "/repos/owner/repo/pulls/" + std::to_string(n), detail);
    github_.serve("GET", "/repos/owner/repo/pulls/" + std::to_string(n) + "/reviews", json_reply("[]"));
    github_.serve("GET", "/repos/owner/repo/commits/s" + std::to_string(n) + "/check-runs",
                  json_reply(R"({"check_runs":[]})"));
    github_.serve("GET", "/repos/owner/repo/commits/s" + std::to_string(n) + "/status",
                  json_reply(R"({"statuses":[]})"));
  }
  auto listed = pull_requests(service(), "repo-1", context());
  ASSERT_OK(listed);
  EXPECT_EQ(titles(listed->items),
            (std::vector<std::string>{"detail 1", "detail 2", "detail 3", "detail 4", "detail 5"}));
  for (const auto& item : listed->items) EXPECT_FALSE(item.details_partial) << item.title;
}

}  // namespace
}  // namespace vnt::core::providers::testing
