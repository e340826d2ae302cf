// The GitLab client against a fake GitLab over HTTPS: the API root under the base, the
// identity and group reads, project pages and lookups, merge-request lists with their limit
// and next-link rules, and the reads of one merge request, its notes and its pipelines.
#include <gtest/gtest.h>

#include "fake_provider_clients.h"
#include "json_text.h"

namespace vnt::provider_adapters {
namespace {

using fakes::ProviderReply;
using fakes::ProviderServer;
using testing::json_of;
using testing::json_reply;
using testing::next_link_header;
using testing::request_lines;

// The login test compares this value with the recorded Authorization headers.
constexpr const char* kGitlabToken = "glpat-recognisable-91ab";

// Two fake servers on different loopback addresses, so that a test can hand the client a next link
// that leaves its own host and then check that the second server heard nothing.
struct GitLabFixture {
  ProviderServer server{"127.0.0.1"};
  ProviderServer elsewhere{"127.0.0.2"};

  // Each call builds a new client against the first server, with base_path added to the server's
  // URL. The last argument is a callback whose number these tests ignore.
  GitLabClient client(std::string_view base_path = "") const {
    return GitLabClient(testing::test_ca_transport(), server.url(base_path), std::string(kGitlabToken),
                        [](uint64_t) {});
  }
};

// Code and text in one string, so a single comparison or failure message covers both.
std::string what_of(const VntError& error) { return error.code + " " + error.what_happened; }

TEST(GitLabClientReads, ApiRootUnderTheBaseWithoutItsSlashes) {
  GitLabFixture f;
  f.server.serve("GET", "/api/v4/user", json_reply(R"({"id":7,"username":"ann"})"));
  f.server.serve("GET", "/gitlab/api/v4/user", json_reply(R"({"id":8,"username":"bo"})"));
  // No slash, one slash and three slashes must all lead to the same path. A slash left on the base
  // would show up as a different request line in the log checked below.
  for (std::string_view base : {"", "/", "///"}) {
    auto user = f.client(base).current_user();
    ASSERT_TRUE(user) << what_of(user.error());
    EXPECT_EQ(user->login, "ann");
  }
  // Only the outer slash goes: the gitlab segment stays in front of the API root, and the
  // different login shows which path answered.
  EXPECT_EQ(f.client("/gitlab/").current_user().value().login, "bo");
  EXPECT_EQ(request_lines(f.server),
            (std::vector<std::string>{"GET /api/v4/user", "GET /api/v4/user", "GET /api/v4/user",
                                      "GET /gitlab/api/v4/user"}));
  for (const auto& request : f.server.requests())
    EXPECT_EQ(request.header("Authorization"), std::string("Bearer ") + kGitlabToken);
}

TEST(GitLabClientReads, CurrentUserAndGroups) {
  struct Case {
    std::string body;
    std::string expected;  // "id|login|display|avatar" or the error
  };
  const std::string cause = "VNT-PROVIDER-0001 The API could not be reached: ";
  // An empty username is accepted, but an absent one is an error. The display name falls back to
  // the username, so the first row gives ann twice. A string id counts as missing. The row with
  // neither id nor username reports the username, so that is the field looked at first.
  const std::vector<Case> cases = {
      {R"({"id":7,"username":"ann"})", "7|ann|ann|-"},
      {R"({"id":7,"username":"","name":"Ann","avatar_url":"https://a/7"})", "7||Ann|https://a/7"},
      {R"({"id":"7","username":"ann"})", cause + "missing immutable id in /user."},
      {R"({"name":"Ann"})", cause + "missing username in /user."},
      {R"({"id":7,"name":"Ann"})", cause + "missing username in /user."},
      {"<html>sign in</html>", cause + "invalid JSON from provider: "},
  };
  GitLabFixture f;
  // Replies are queued in the order of the cases, and the loop below makes one call per case, so
  // the two lists stay in step. An extra request inside current_user would shift every later row.
  std::vector<ProviderReply> replies;
  for (const auto& c : cases) replies.push_back(json_reply(c.body));
  f.server.serve_sequence("GET", "/api/v4/user", std::move(replies));
  const GitLabClient client = f.client();
  for (const auto& c : cases) {
    auto user = client.current_user();
    const std::string got = user ? user->id + "|" + user->login + "|" + user->display_name + "|" +
                                       user->avatar_url.value_or("-")
                                 : what_of(user.error());
    // A prefix match, because the JSON error goes on with the parser's own text after the colon.
    EXPECT_TRUE(got.starts_with(c.expected)) << c.body << " gave " << got;
  }

  // An object where a list is expected gives an empty list rather than an error, and an element
  // without full_path is skipped, so three elements give two groups.
  f.server.serve_sequence("GET", "/api/v4/groups",
                          {json_reply(R"({"full_path":"a"})"),
                           json_reply(R"([{"full_path":"a"},{"name":"x"},{"full_path":"b/c"}])")});
  EXPECT_EQ(client.groups().value(), std::vector<std::string>{});
  EXPECT_EQ(client.groups().value(), (std::vector<std::string>{"a", "b/c"}));
  EXPECT_EQ(request_lines(f.server).back(), "GET /api/v4/groups");
  f.server.serve("GET", "/api/v4/groups", json_reply("{}", 401));
  EXPECT_EQ(client.groups().error().code, "VNT-PROVIDER-0002");
}

TEST(GitLabClientReads, ProjectPagesAndLookups) {
  struct Case {
    std::optional<std::string> cursor;
    uint32_t limit;
    std::string query;
  };
  // The cursor is a page number: absent, empty, zero, negative, non-numeric and too large values
  // all start at page 1, while "7" is used as it is. The limit is brought into 1 to 100, so 0 asks
  // for 1 and 250 asks for 100.
  const std::vector<Case> cases = {
      {std::nullopt, 20, "per_page=20&page=1"}, {"", 20, "per_page=20&page=1"},
      {"0", 20, "per_page=20&page=1"},          {"1", 20, "per_page=20&page=1"},
      {"x", 0, "per_page=1&page=1"},            {"-3", 250, "per_page=100&page=1"},
      {"99999999999", 100, "per_page=100&page=1"}, {"7", 100, "per_page=100&page=7"},
  };
  GitLabFixture f;
  f.server.serve("GET", "/api/v4/projects", json_reply(R"([{"id":1,"path_with_namespace":"g/a"},{}])"));
  const GitLabClient client = f.client();
  // The empty object in the reply still counts as a repository, hence two. Without a next link
  // there is no next cursor.
  for (const auto& c : cases) {
    auto page = client.projects_page(c.cursor, c.limit);
    ASSERT_TRUE(page) << what_of(page.error());
    EXPECT_EQ(page->repositories.size(), 2u);
    EXPECT_EQ(page->next_cursor, std::nullopt);
    EXPECT_EQ(request_lines(f.server).back(),
              "GET /api/v4/projects?membership=true&simple=true&order_by=last_activity_at&sort=desc&" + c.query);
  }
  // Only the page number is taken from the next link, so a link to another host still gives cursor
  // "8". The next request is built from the client's own base and that number.
  f.server.serve("GET", "/api/v4/projects",
                 {.body = "[]", .headers = {next_link_header("https://other.test/projects?page=8")}});
  EXPECT_EQ(client.projects_page("7", 10).value().next_cursor, "8");

  f.server.serve("GET", "/api/v4/projects/group/sub/project",
                 json_reply(R"({"id":9,"path_with_namespace":"group/sub/project"})"));
  f.server.serve("GET", "/api/v4/projects/42", json_reply(R"({"id":42,"path_with_namespace":"g/p"})"));
  // The fake is set up with the decoded path, while the request line keeps what was sent. The
  // slashes must travel as %2F so that the whole project path is one segment. The namespace is
  // everything before the last slash.
  const auto by_path = client.project("group/sub/project");
  EXPECT_EQ(request_lines(f.server).back(), "GET /api/v4/projects/group%2Fsub%2Fproject");
  ASSERT_TRUE(by_path) << what_of(by_path.error());
  EXPECT_EQ(by_path->namespace_, "group/sub");
  EXPECT_EQ(client.project("42").value().provider_repository_id, "42");
  EXPECT_EQ(request_lines(f.server).back(), "GET /api/v4/projects/42");
}

TEST(GitLabClientReads, MergeRequestListLimitsAndMore) {
  // Builds a JSON array of n merge requests numbered from 1: items(2) is [{"iid":1},{"iid":2}].
  auto items = [](int n) {
    std::string body = "[";
    for (int i = 1; i <= n; ++i) body += (i > 1 ? "," : "") + std::string(R"({"iid":)") + std::to_string(i) + "}";
    return body + "]";
  };
  GitLabFixture f;
  const GitLabClient client = f.client();
  // Both values just outside the range are refused before anything is sent, which the empty
  // request log below confirms.
  for (uint64_t limit : {0u, 101u}) {
    auto refused = client.merge_requests("g/p", "opened", limit);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "VNT-OPERATION-0002");
    EXPECT_NE(refused.error().what_happened.find("merge request list limit must be between 1 and 100"),
              std::string::npos);
  }
  EXPECT_TRUE(f.server.requests().empty());

  struct Case {
    uint64_t limit;
    ProviderReply reply;
    std::string per_page;
    std::size_t items;
    bool has_more;
  };
  const std::string pinned_next = f.server.url("/api/v4/projects/g%2Fp/merge_requests?page=2");
  // The client asks for one more than the limit to learn whether more exist: limit 12 sends
  // per_page=13, and 13 answers give 12 items and has_more. At limit 100 the page size stays at
  // 100, so there is no extra item to notice. A next link on the same server also sets has_more,
  // even with only 5 items. A reply that is not a list gives no items.
  const std::vector<Case> cases = {
      {12, json_reply(items(13)), "13", 12, true},
      {12, json_reply(items(12)), "13", 12, false},
      {1, json_reply(items(2)), "2", 1, true},
      {99, json_reply(items(99)), "100", 99, false},
      {100, json_reply(items(100)), "100", 100, false},
      {12, {.body = items(5), .headers = {next_link_header(pinned_next)}}, "13", 5, true},
      {12, json_reply(R"({"iid":1})"), "13", 0, false},
  };
  for (const auto& c : cases) {
    f.server.serve("GET", "/api/v4/projects/g/p/merge_requests", c.reply);
    auto list = client.merge_requests("g/p", "opened", c.limit);
    ASSERT_TRUE(list) << what_of(list.error());
    EXPECT_EQ(list->items.size(), c.items) << c.limit;
    EXPECT_EQ(list->has_more, c.has_more) << c.limit;
    EXPECT_EQ(request_lines(f.server).back(), "GET /api/v4/projects/g%2Fp/merge_requests?state=opened&per_page=" +
                                                  c.per_page + "&order_by=updated_at&sort=desc");
  }
  // A next link to another host fails the whole call, although two usable items arrived with it.
  // The second server's empty log shows that the token was not sent there.
  f.server.serve("GET", "/api/v4/projects/g/p/merge_requests",
                 {.body = items(2), .headers = {next_link_header(f.elsewhere.url("/api/v4/projects?page=2"))}});
  auto refused = client.merge_requests("g/p", "opened", 12);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "VNT-OPERATION-0002");
  EXPECT_NE(refused.error().what_happened.find("refused to send provider credentials"), std::string::npos);
  EXPECT_TRUE(f.elsewhere.requests().empty());
}

TEST(GitLabClientReads, OneMergeRequestNotesAndPipelines) {
  GitLabFixture f;
  const GitLabClient client = f.client();
  // The single read hands back whatever JSON arrived, even a bare string. Notes keep system
  // entries, so two come back, and a reply that is not a list gives none.
  f.server.serve("GET", "/api/v4/projects/g/p/merge_requests/4", json_reply(R"("odd")"));
  f.server.serve("GET", "/api/v4/projects/g/p/merge_requests/4/notes", json_reply(R"([{"id":1},{"system":true}])"));
  f.server.serve("GET", "/api/v4/projects/g/p/merge_requests/5/notes", json_reply(R"({"id":1})"));
  f.server.serve("GET", "/api/v4/projects/g/p/pipelines", json_reply(R"([{"id":3,"status":"success"}])"));
  EXPECT_EQ(client.merge_request("g/p", 4).value(), json_of(R"("odd")"));
  EXPECT_EQ(client.merge_request_notes("g/p", 4).value().size(), 2u);
  EXPECT_EQ(client.merge_request_notes("g/p", 5).value().size(), 0u);
  EXPECT_EQ(client.pipelines_for_commit("g/p", "abc123").value().size(), 1u);
  // A commit id from an answer stays one query value.
  EXPECT_EQ(client.pipelines_for_commit("g/p", "x&ref=main").value().size(), 1u);
  // No reply is set up for number 6, and the failed lookup comes back as its own error code.
  EXPECT_EQ(client.merge_request("g/p", 6).error().code, "VNT-PROVIDER-0004");
  // Six calls, six requests in call order: none of these reads fetches anything further.
  EXPECT_EQ(request_lines(f.server),
            (std::vector<std::string>{
                "GET /api/v4/projects/g%2Fp/merge_requests/4", "GET /api/v4/projects/g%2Fp/merge_requests/4/notes",
                "GET /api/v4/projects/g%2Fp/merge_requests/5/notes", "GET /api/v4/projects/g%2Fp/pipelines?sha=abc123",
                "GET /api/v4/projects/g%2Fp/pipelines?sha=x%26ref%3Dmain", "GET /api/v4/projects/g%2Fp/merge_requests/6"}));
}

}  // namespace
}  // namespace vnt::provider_adapters
