// The GitHub client against a fake GitHub over HTTPS: the device flow's two form posts, the
// identity reads, repository and pull-request reads with their paging rules, and the
// enrichment of a listed pull request, each with the requests the fake received.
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

// The value is distinctive text, and the identity test compares the whole Authorization header
// with "Bearer " followed by it.
constexpr const char* kToken = "ghp-recognisable-4d2e";
constexpr const char* kClientId = "Iv1.client";

// The two fakes listen on different loopback addresses, so they count as two origins. Tests serve
// replies on `server`; `elsewhere` exists to show that a link to another origin gets no request,
// so nothing is ever served on it.
struct GitHubFixture {
  ProviderServer server{"127.0.0.1"};
  ProviderServer elsewhere{"127.0.0.2"};

  // The API below "/api/v3", as on an Enterprise server; the web side at the root.
  GitHubClient client(std::optional<std::string> token = std::string(kToken)) const {
    // The client takes two bases: API reads go below /api/v3, while the device-flow posts go to
    // the root, as the paths served in the tests show. Passing std::nullopt builds a client
    // without a token. The callback ignores its number, so whatever the client hands to it has no
    // effect here.
    return GitHubClient(testing::test_ca_transport(), server.url("/api/v3"), server.url(""),
                        std::move(token), [](uint64_t) {});
  }
};

// Joins code and text with one space, so a table can hold either a success text or an error in the
// same expected string, and one comparison covers both.
std::string what(const VntError& error) { return error.code + " " + error.what_happened; }

TEST(GitHubDeviceFlow, StartPostsTheFormForJsonWithoutTokenAndReadsTheMembers) {
  GitHubFixture f;
  // Replies are handed out in order, one per request. The first carries every member; the second
  // leaves out interval and expires_in, so the second call shows the defaults of 5 and 900
  // seconds.
  f.server.serve_sequence(
      "POST", "/login/device/code",
      {json_reply(R"({"device_code":"dc","user_code":"ABCD-1234","verification_uri":"https://gh/device","interval":10,"expires_in":600})"),
       json_reply(R"({"device_code":"dc","user_code":"u","verification_uri":"v"})")});
  const GitHubClient client = f.client();
  auto started = client.start_device_flow(kClientId);
  ASSERT_TRUE(started) << what(started.error());
  EXPECT_EQ(started->device_code, "dc");
  EXPECT_EQ(started->user_code, "ABCD-1234");
  EXPECT_EQ(started->verification_uri, "https://gh/device");
  EXPECT_EQ(started->interval_secs, 10u);
  EXPECT_EQ(started->expires_in_secs, 600u);
  auto again = client.start_device_flow(kClientId);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->interval_secs, 5u);
  EXPECT_EQ(again->expires_in_secs, 900u);
  // 39 characters are the 3 of "df-" plus 36 generated ones. The id is made on the client's side,
  // since neither reply holds one, and two starts must not share it.
  for (const auto* id : {&started->attempt_id, &again->attempt_id}) {
    EXPECT_EQ(id->size(), 39u) << *id;
    EXPECT_TRUE(id->starts_with("df-")) << *id;
  }
  EXPECT_NE(started->attempt_id, again->attempt_id);

  const auto requests = f.server.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.method + " " + request.target, "POST /login/device/code");
    // The scope is the text "repo,read:org" after form encoding: the comma becomes %2C and the
    // colon %3A. An unencoded body would fail this comparison.
    EXPECT_EQ(request.body, "client_id=Iv1.client&scope=repo%2Cread%3Aorg");
    // GitHub answers form-encoded unless JSON is asked for.
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    // The fixture's client does hold a token here, so the missing header shows that the device
    // flow leaves it out on purpose rather than for want of one.
    EXPECT_EQ(request.header("Authorization"), std::nullopt);
  }
}

TEST(GitHubDeviceFlow, StartIntervalsLifetimesAndMissingMembers) {
  struct Case {
    std::string members;  // added to the three required ones, or replacing them when "!"
    std::string expected;  // "interval/expires" or the error
  };
  const std::string required = R"("device_code":"dc","user_code":"u","verification_uri":"v")";
  // An interval below 5 is raised to 5, so 3 gives 5 while 6 stays 6. A lifetime has no such
  // floor: 0 is kept. A string, fraction, negative number or null counts as absent and gives the
  // default. Required members are checked in the order device_code, user_code, verification_uri:
  // the case that lacks the first two names device_code.
  const std::vector<Case> cases = {
      {R"("interval":3)", "5/900"},
      {R"("interval":5)", "5/900"},
      {R"("interval":6)", "6/900"},
      {R"("interval":10,"expires_in":0)", "10/0"},
      {R"("interval":"10")", "5/900"},
      {R"("interval":7.5,"expires_in":-1)", "5/900"},
      {R"("interval":null,"expires_in":"600")", "5/900"},
      {R"(!"device_code":"dc","verification_uri":"v")",
       "VNT-PROVIDER-0001 The API could not be reached: missing field \"user_code\" in provider response."},
      {R"(!"verification_uri":"v")",
       "VNT-PROVIDER-0001 The API could not be reached: missing field \"device_code\" in provider response."},
      {R"(!"device_code":"dc","user_code":"u","verification_uri":7)",
       "VNT-PROVIDER-0001 The API could not be reached: missing field \"verification_uri\" in provider response."},
  };
  GitHubFixture f;
  std::vector<ProviderReply> replies;
  for (const auto& c : cases) {
    // A leading "!" means the members stand alone, and substr(1) drops the mark before the braces
    // are added. Without it the members follow the three required ones.
    const bool replace = c.members.starts_with("!");
    replies.push_back(json_reply("{" + (replace ? c.members.substr(1) : required + "," + c.members) + "}"));
  }
  // The queue follows the order of the cases, so the loop below must make exactly one call per
  // case; an extra or skipped call would pair later cases with the wrong reply.
  f.server.serve_sequence("POST", "/login/device/code", std::move(replies));
  const GitHubClient client = f.client(std::nullopt);
  for (const auto& c : cases) {
    auto started = client.start_device_flow(kClientId);
    const std::string got = started ? std::to_string(started->interval_secs) + "/" +
                                          std::to_string(started->expires_in_secs)
                                    : what(started.error());
    EXPECT_EQ(got, c.expected) << c.members;
  }
}

TEST(GitHubDeviceFlow, PollOutcomes) {
  using Kind = GitHubDevicePoll::Kind;
  struct Case {
    ProviderReply reply;
    std::string expected;  // "kind token" or the error
  };
  // The switch has no default, which lets a compiler warn when a new kind is added. The "?" after
  // it covers a value outside the enumeration.
  auto kind_text = [](Kind kind) {
    switch (kind) {
      case Kind::Pending: return "pending";
      case Kind::SlowDown: return "slow-down";
      case Kind::Authorized: return "authorized";
      case Kind::Expired: return "expired";
      case Kind::Denied: return "denied";
    }
    return "?";
  };
  // Shared start of the errors for a JSON answer that fits no known outcome. What follows is the
  // error member, as Some("...") with quotes, backslashes and newlines escaped, or None when it is
  // absent or not a string.
  const std::string unexpected = "VNT-PROVIDER-0001 The API could not be reached: unexpected device-flow response: ";
  // A string access_token decides before the error member does: "tok" beside authorization_pending
  // is Authorized, and even an empty token is. A null token counts as absent, so the error is
  // read. Error names match by exact case, so AUTHORIZATION_PENDING is unexpected.
  const std::vector<Case> cases = {
      {json_reply(R"({"error":"authorization_pending","error_description":"wait","interval":5})"), "pending "},
      {json_reply(R"({"error":"slow_down"})"), "slow-down "},
      {json_reply(R"({"error":"expired_token"})"), "expired "},
      {json_reply(R"({"error":"access_denied"})"), "denied "},
      {json_reply(R"({"access_token":"gho_abc","token_type":"bearer"})"), "authorized gho_abc"},
      {json_reply(R"({"access_token":"","error":"slow_down"})"), "authorized "},
      {json_reply(R"({"access_token":"tok","error":"authorization_pending"})"), "authorized tok"},
      {json_reply(R"({"access_token":null,"error":"authorization_pending"})"), "pending "},
      {json_reply(R"({"error":"AUTHORIZATION_PENDING"})"), unexpected + "Some(\"AUTHORIZATION_PENDING\")."},
      {json_reply(R"({})"), unexpected + "None."},
      {json_reply(R"({"error":42})"), unexpected + "None."},
      {json_reply(R"({"error":"bad \"quote\" \\ and\nline"})"),
       unexpected + "Some(\"bad \\\"quote\\\" \\\\ and\\nline\")."},
      {ProviderReply{.body = "error=authorization_pending", .content_type = "application/x-www-form-urlencoded"},
       "VNT-PROVIDER-0001 The API could not be reached: invalid JSON from provider: "},
  };
  GitHubFixture f;
  std::vector<ProviderReply> replies;
  for (const auto& c : cases) replies.push_back(c.reply);
  f.server.serve_sequence("POST", "/login/oauth/access_token", std::move(replies));
  const GitHubClient client = f.client(std::nullopt);
  for (const auto& c : cases) {
    auto poll = client.poll_device_flow(kClientId, "dc/1");
    if (poll) {
      // Kinds other than Authorized must leave the token empty, which is why their expected texts
      // end in a space, as in "pending ".
      EXPECT_EQ(std::string(kind_text(poll->kind)) + " " + poll->access_token, c.expected) << c.reply.body;
    } else {
      // Only the start is compared, because the invalid JSON error goes on with the parser's own
      // detail, which the table does not fix. For the other error cases this means text after the
      // expected part would go unnoticed.
      EXPECT_TRUE(what(poll.error()).starts_with(c.expected)) << what(poll.error());
    }
  }
  for (const auto& request : f.server.requests()) {
    EXPECT_EQ(request.target, "/login/oauth/access_token");
    // The device code "dc/1" holds a slash so that its encoding shows: it must arrive as dc%2F1,
    // and the colons of the grant type as %3A.
    EXPECT_EQ(request.body,
              "client_id=Iv1.client&device_code=dc%2F1&grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code");
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("Authorization"), std::nullopt);
  }
}

TEST(GitHubDeviceFlow, ClientIdComesOnlyFromTheVariable) {
  struct Case {
    std::optional<std::string> value;
    std::optional<std::string> expected;
  };
  // An unset and an empty variable both mean no client id. Spaces are kept rather than trimmed.
  // The byte 0xff can't occur in UTF-8, and a value holding it is treated as unset.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {" Iv1.spaced ", " Iv1.spaced "},
      {"Iv1.abc", "Iv1.abc"},
      {"bad\xff", std::nullopt},
  };
  for (const auto& c : cases) {
    std::vector<std::string> asked;
    // The lookup is passed in as a function, so the test needs no real environment variable and
    // can record each name asked for. The list must hold exactly one name, so a fallback to a
    // second variable would fail.
    const auto id = github_device_client_id([&](const std::string& name) {
      asked.push_back(name);
      return c.value;
    });
    EXPECT_EQ(id, c.expected);
    EXPECT_EQ(asked, std::vector<std::string>{"VANTOREL_DESKTOP_PROVIDER_GITHUB_DEVICE_OAUTH_CLIENT_ID"});
  }
}

TEST(GitHubIdentity, CurrentUserAndOrganizations) {
  struct Case {
    std::string body;
    std::string expected;  // "id|login|display|avatar" or the error
  };
  const std::string cause = "VNT-PROVIDER-0001 The API could not be reached: ";
  // A non-negative number in id wins even beside a node_id: 12 with U_kg gives "12". The string
  // "12" isn't accepted as an id, so node_id stands in, and -1 without a node_id is an error. A
  // null name falls back to the login, but an empty one is kept. The body with neither login nor
  // id reports login, so that is checked first.
  const std::vector<Case> cases = {
      {R"({"id":0,"login":"ann","name":"Ann A","avatar_url":"https://a/1"})", "0|ann|Ann A|https://a/1"},
      {R"({"id":"12","node_id":"U_kg","login":"ann","name":null})", "U_kg|ann|ann|-"},
      {R"({"id":12,"node_id":"U_kg","login":"ann","name":""})", "12|ann||-"},
      {R"({"id":-1,"login":"ann"})", cause + "missing immutable id in /user."},
      {R"({"name":"x"})", cause + "missing field \"login\" in provider response."},
      {R"({"id":1,"login":null})", cause + "missing field \"login\" in provider response."},
  };
  GitHubFixture f;
  std::vector<ProviderReply> replies;
  for (const auto& c : cases) replies.push_back(json_reply(c.body));
  f.server.serve_sequence("GET", "/api/v3/user", std::move(replies));
  const GitHubClient client = f.client();
  for (const auto& c : cases) {
    auto user = client.current_user();
    const std::string got = user ? user->id + "|" + user->login + "|" + user->display_name + "|" +
                                       user->avatar_url.value_or("-")
                                 : what(user.error());
    EXPECT_EQ(got, c.expected) << c.body;
  }

  // Three answers for three calls. An object instead of an array gives an empty list, not an
  // error. In the array, entries whose login is missing or not a string are skipped, leaving "a"
  // and "b". Only text that isn't JSON fails the call.
  f.server.serve_sequence("GET", "/api/v3/user/orgs",
                          {json_reply(R"({"login":"solo"})"),
                           json_reply(R"([{"login":"a"},{"id":2},{"login":7},{"login":"b"}])"),
                           json_reply("<html>")});
  EXPECT_EQ(client.organizations().value(), std::vector<std::string>{});
  EXPECT_EQ(client.organizations().value(), (std::vector<std::string>{"a", "b"}));
  auto broken = client.organizations();
  ASSERT_FALSE(broken);
  EXPECT_TRUE(what(broken.error()).starts_with(cause + "invalid JSON from provider: "));

  const auto requests = f.server.requests();
  ASSERT_FALSE(requests.empty());
  // This covers the failed reads too: each request on these two paths carries the token, whatever
  // its answer was.
  for (const auto& request : requests) {
    EXPECT_TRUE(request.target == "/api/v3/user" || request.target == "/api/v3/user/orgs") << request.target;
    EXPECT_EQ(request.header("Authorization"), std::string("Bearer ") + kToken);
  }
}

TEST(GitHubReads, RepositoryPagesAndLookup) {
  struct Case {
    std::optional<std::string> cursor;
    uint32_t limit;
    std::string query;  // per_page and page asked
  };
  // The cursor is a page number that fits 32 bits. Absent, empty, zero, negative or unreadable
  // text means page 1; "+3" is read as 3. 4294967295 is the largest value kept, and 4294967296
  // overflows to page 1. The limit is clamped to 1 to 100 rather than refused: 0 asks for 1 and
  // 250 for 100.
  const std::vector<Case> cases = {
      {std::nullopt, 30, "per_page=30&page=1"}, {"", 30, "per_page=30&page=1"},
      {"0", 30, "per_page=30&page=1"},          {"1", 30, "per_page=30&page=1"},
      {"abc", 0, "per_page=1&page=1"},          {"-2", 250, "per_page=100&page=1"},
      {"4294967296", 100, "per_page=100&page=1"}, {"+", 5, "per_page=5&page=1"},
      {"+3", 5, "per_page=5&page=3"},           {"4294967295", 5, "per_page=5&page=4294967295"},
  };
  GitHubFixture f;
  f.server.serve("GET", "/api/v3/user/repos", json_reply(R"([{"id":1,"full_name":"o/a"},{"full_name":"o/b"}])"));
  const GitHubClient client = f.client();
  for (const auto& c : cases) {
    auto page = client.repositories_page(c.cursor, c.limit);
    ASSERT_TRUE(page) << what(page.error());
    EXPECT_EQ(page->repositories.size(), 2u);
    // The number of entries doesn't decide about another page. With limit 0 the client asks for
    // one entry, gets two, and still reports no next cursor, since the answer has no link.
    EXPECT_EQ(page->next_cursor, std::nullopt);
    EXPECT_EQ(request_lines(f.server).back(),
              "GET /api/v3/user/repos?affiliation=owner,collaborator,organization_member&sort=updated"
              "&direction=desc&" + c.query)
        << c.cursor.value_or("(none)");
  }
  // Only a next link makes another page, and its URL is not used.
  f.server.serve("GET", "/api/v3/user/repos",
                 {.body = R"([{"id":1,"full_name":"o/a"}])",
                  .headers = {next_link_header("https://elsewhere.test/page/99")}});
  auto linked = client.repositories_page("7", 1);
  ASSERT_TRUE(linked);
  // The next cursor is the asked page plus one, 7 + 1 = 8, although the link names page 99 on
  // another host. Unlike the pull-request list below, a foreign link is no error here, because it
  // only serves as a sign that more exists.
  EXPECT_EQ(linked->next_cursor, "8");
  EXPECT_EQ(linked->repositories.at(0), github_repository_from_json(json_of(R"({"id":1,"full_name":"o/a"})")));

  f.server.serve("GET", "/api/v3/repos/my org/a/b", json_reply(R"({"id":5,"full_name":"my org/a/b"})"));
  auto repo = client.repository("my org", "a/b");
  // Owner and name are encoded as one path segment each: the space becomes %20 and the slash
  // inside "a/b" becomes %2F. Left as it is, that slash would split the name into two segments and
  // ask for a different path.
  EXPECT_EQ(request_lines(f.server).back(), "GET /api/v3/repos/my%20org/a%2Fb");
  ASSERT_TRUE(repo) << what(repo.error());
  EXPECT_EQ(repo->provider_repository_id, "5");
  // No reply is served for this path, and the fake's answer to an unknown path must reach the
  // caller as VNT-PROVIDER-0004. Other tests count on the same behaviour to make a read fail.
  auto missing = client.repository("o", "gone");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "VNT-PROVIDER-0004");
}

TEST(GitHubReads, PullRequestListLimitsAndMore) {
  // Builds an array of n entries numbered from 1, so items(2) is [{"number":1},{"number":2}].
  auto items = [](int n) {
    std::string body = "[";
    for (int i = 1; i <= n; ++i) body += (i > 1 ? "," : "") + std::string(R"({"number":)") + std::to_string(i) + "}";
    return body + "]";
  };
  GitHubFixture f;
  const GitHubClient client = f.client();
  // These are the values just outside both ends of the range. The limit is refused here, whereas
  // repositories_page clamps it.
  for (uint64_t limit : {0u, 101u}) {
    auto refused = client.pull_requests("o", "r", "open", limit);
    ASSERT_FALSE(refused);
    // 18 is the length of the code, so this compares just the code in front of the space that
    // what() adds.
    EXPECT_EQ(what(refused.error()).substr(0, 18), "VNT-OPERATION-0002");
    EXPECT_NE(refused.error().what_happened.find("pull request list limit must be between 1 and 100"),
              std::string::npos);
  }
  // The limit is checked before anything is sent, so a refused call costs no request.
  EXPECT_TRUE(f.server.requests().empty());

  struct Case {
    uint64_t limit;
    ProviderReply reply;
    std::string per_page;
    std::size_t items;
    bool has_more;
  };
  // The link must point at the fake's own origin, whose address is known only at run time. A fixed
  // host would make the call fail as the last part of this test does.
  const std::string pinned_next = f.server.url("/api/v3/repos/o/r/pulls?page=2");
  // The client asks for one entry more than the limit and uses the surplus as the sign of more:
  // for 12 it asks for 13, and 13 received give 12 items and has_more. At 100 the request stays at
  // 100, so a full page proves nothing and only a next link tells. A link counts with a short page
  // too: 5 items can still have more.
  const std::vector<Case> cases = {
      {12, json_reply(items(13)), "13", 12, true},
      {12, json_reply(items(12)), "13", 12, false},
      {1, json_reply(items(1)), "2", 1, false},
      {98, json_reply(items(3)), "99", 3, false},
      {99, json_reply(items(100)), "100", 99, true},
      {100, json_reply(items(100)), "100", 100, false},
      {100, {.body = items(100), .headers = {next_link_header(pinned_next)}}, "100", 100, true},
      {12, {.body = items(5), .headers = {next_link_header(pinned_next)}}, "13", 5, true},
      {12, json_reply(R"({"message":"not a list"})"), "13", 0, false},
  };
  for (const auto& c : cases) {
    f.server.serve("GET", "/api/v3/repos/o/r/pulls", c.reply);
    auto list = client.pull_requests("o", "r", "open", c.limit);
    ASSERT_TRUE(list) << what(list.error());
    EXPECT_EQ(list->items.size(), c.items) << c.limit;
    EXPECT_EQ(list->has_more, c.has_more) << c.limit;
    EXPECT_EQ(request_lines(f.server).back(),
              "GET /api/v3/repos/o/r/pulls?state=open&per_page=" + c.per_page + "&sort=updated&direction=desc");
  }
  // A next link off the pinned origin fails the call although the page was read.
  f.server.serve("GET", "/api/v3/repos/o/r/pulls",
                 {.body = items(2), .headers = {next_link_header(f.elsewhere.url("/api/v3/repos/o/r/pulls?page=2"))}});
  auto refused = client.pull_requests("o", "r", "open", 12);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "VNT-OPERATION-0002");
  EXPECT_NE(refused.error().what_happened.find("refused to send provider credentials"), std::string::npos)
      << refused.error().what_happened;
  // The refusal must come before any contact: the second fake sees no request at all, so the token
  // never reaches that origin.
  EXPECT_TRUE(f.elsewhere.requests().empty());
}

TEST(GitHubReads, ListReadsTakeArraysOrTheirMember) {
  GitHubFixture f;
  const GitHubClient client = f.client();
  // Reviews and both kinds of comments are expected as a bare array, while check runs and statuses
  // sit in a member of an object. Any other shape, such as an object, null, or a statuses member
  // that is no array, reads as an empty list and not as a failure.
  f.server.serve("GET", "/api/v3/repos/o/r/pulls/3/reviews", json_reply(R"([{"id":1},{"id":2}])"));
  f.server.serve("GET", "/api/v3/repos/o/r/issues/3/comments", json_reply(R"({"id":1})"));
  f.server.serve("GET", "/api/v3/repos/o/r/pulls/3/comments", json_reply("null"));
  f.server.serve("GET", "/api/v3/repos/o/r/commits/abc/check-runs",
                 json_reply(R"({"total_count":1,"check_runs":[{"id":4}]})"));
  f.server.serve("GET", "/api/v3/repos/o/r/commits/abc/status", json_reply(R"({"statuses":{"id":4}})"));
  f.server.serve("GET", "/api/v3/repos/o/r/pulls/3", json_reply(R"("text")"));
  EXPECT_EQ(client.pull_request_reviews("o", "r", 3).value().size(), 2u);
  EXPECT_EQ(client.issue_comments("o", "r", 3).value().size(), 0u);
  EXPECT_EQ(client.review_comments("o", "r", 3).value().size(), 0u);
  EXPECT_EQ(client.check_runs("o", "r", "abc").value(), std::vector<json::Value>{json_of(R"({"id":4})")});
  EXPECT_EQ(client.commit_statuses("o", "r", "abc").value().size(), 0u);
  // A single pull request is handed on as the JSON value received, with no check of its shape;
  // even a plain string passes. The conversion to a record has to cope with that.
  EXPECT_EQ(client.pull_request("o", "r", 3).value(), json_of(R"("text")"));
  // Number 4 isn't served. A failed request stays an error, so callers can tell it from an empty
  // list.
  EXPECT_EQ(client.pull_request_reviews("o", "r", 4).error().code, "VNT-PROVIDER-0004");
}

// The list's version of the pull request. Its title and body differ from those of the detail, so a
// test can tell which of the two made the record. Its sha "abc" names the commit whose checks are
// read when the detail fails.
const char* kEntry = R"({"id":70,"number":7,"title":"from list","head":{"sha":"abc"},"body":"list body"})";

// Serves the detail and one approving review. The sha is put into the JSON text without escaping,
// so it must hold no quote or backslash. An empty sha keeps the check reads from being made.
void serve_pull_request(ProviderServer& server, std::string_view sha) {
  server.serve("GET", "/api/v3/repos/o/r/pulls/7",
               json_reply(R"({"id":70,"number":7,"title":"from detail","head":{"sha":")" + std::string(sha) +
                          R"("},"body":"Fixes #2","additions":5})"));
  server.serve("GET", "/api/v3/repos/o/r/pulls/7/reviews",
               json_reply(R"([{"user":{"login":"bo"},"state":"APPROVED"}])"));
}

TEST(GitHubEnrichment, AReadEachAndTheRecord) {
  GitHubFixture f;
  serve_pull_request(f.server, "abc");
  f.server.serve("GET", "/api/v3/repos/o/r/commits/abc/check-runs", json_reply(R"({"check_runs":[{"id":1},{"id":2}]})"));
  f.server.serve("GET", "/api/v3/repos/o/r/commits/abc/status", json_reply(R"({"statuses":[{"id":3}]})"));
  const GitHubClient client = f.client();
  // With each read answered, nothing in this call makes the record partial, so the flag must equal
  // what the caller passed in: a caller's true is not cleared by good answers.
  for (bool caller_partial : {false, true}) {
    auto [index, pr] = github_enrich_pull_request(client, "o", "r", "repo-1", caller_partial, 4, json_of(kEntry));
    // The index plays no part in the reads and comes back unchanged, so a caller can match each
    // result to its place in the list.
    EXPECT_EQ(index, 4u);
    EXPECT_EQ(pr.title, "from detail");
    EXPECT_EQ(pr.additions, 5u);
    EXPECT_EQ(pr.linked_issue_keys, std::vector<std::string>{"#2"});
    EXPECT_EQ(pr.review_decision, ReviewDecision::Approved);
    // Two check runs and one status make three checks, the runs first.
    ASSERT_EQ(pr.checks.size(), 3u);
    EXPECT_EQ(pr.checks[0].id, "gh-check-1");
    EXPECT_EQ(pr.checks[2].id, "gh-status-3");
    EXPECT_EQ(pr.details_partial, caller_partial);
  }
  // Two rounds of the loop give the same four reads twice. The detail has to be read before the
  // checks, because its head sha is part of their paths.
  EXPECT_EQ(request_lines(f.server),
            (std::vector<std::string>{
                "GET /api/v3/repos/o/r/pulls/7", "GET /api/v3/repos/o/r/pulls/7/reviews",
                "GET /api/v3/repos/o/r/commits/abc/check-runs", "GET /api/v3/repos/o/r/commits/abc/status",
                "GET /api/v3/repos/o/r/pulls/7", "GET /api/v3/repos/o/r/pulls/7/reviews",
                "GET /api/v3/repos/o/r/commits/abc/check-runs", "GET /api/v3/repos/o/r/commits/abc/status"}));
}

TEST(GitHubEnrichment, FailedReadsMarkTheRecordPartial) {
  {  // The detail is gone: the list entry stands in, and the other reads still run.
    GitHubFixture f;
    f.server.serve("GET", "/api/v3/repos/o/r/pulls/7/reviews", json_reply("[]"));
    f.server.serve("GET", "/api/v3/repos/o/r/commits/abc/check-runs", json_reply(R"({"check_runs":[]})"));
    f.server.serve("GET", "/api/v3/repos/o/r/commits/abc/status", json_reply(R"({"statuses":[]})"));
    // The detail isn't served, so the title, the id 70 and the sha "abc" come from the list entry.
    // The four requests are the failed detail and the three reads that follow it.
    auto [index, pr] = github_enrich_pull_request(f.client(), "o", "r", "repo-1", false, 0, json_of(kEntry));
    EXPECT_EQ(pr.title, "from list");
    EXPECT_EQ(pr.id, "gh-pr-70");
    EXPECT_TRUE(pr.details_partial);
    EXPECT_EQ(request_lines(f.server).size(), 4u);
  }
  {  // The check runs fail: only the statuses remain.
    GitHubFixture f;
    serve_pull_request(f.server, "abc");
    f.server.serve("GET", "/api/v3/repos/o/r/commits/abc/check-runs", json_reply("{}", 500));
    f.server.serve("GET", "/api/v3/repos/o/r/commits/abc/status", json_reply(R"({"statuses":[{"id":3}]})"));
    // The status read still happens after the failed check-run read, and its result is kept; the
    // failure shows only in the partial flag.
    auto [index, pr] = github_enrich_pull_request(f.client(), "o", "r", "repo-1", false, 0, json_of(kEntry));
    ASSERT_EQ(pr.checks.size(), 1u);
    EXPECT_EQ(pr.checks[0].id, "gh-status-3");
    EXPECT_TRUE(pr.details_partial);
  }
  {  // The reviews fail: no reviewers and no decision.
    GitHubFixture f;
    // The empty sha rules out check reads, so the partial flag at the end can come only from the
    // reviews. The next line has to follow this call, because it replaces the approving review
    // served by it.
    serve_pull_request(f.server, "");
    f.server.serve("GET", "/api/v3/repos/o/r/pulls/7/reviews", json_reply("not json"));
    auto [index, pr] = github_enrich_pull_request(f.client(), "o", "r", "repo-1", false, 0, json_of(kEntry));
    EXPECT_EQ(pr.review_decision, ReviewDecision::None);
    EXPECT_TRUE(pr.reviewers.empty());
    EXPECT_TRUE(pr.details_partial);
  }
}

TEST(GitHubEnrichment, HeadShaDecidesTheCheckReadsAndStaysInItsPath) {
  {  // No head commit known: no check requests, and nothing partial.
    GitHubFixture f;
    serve_pull_request(f.server, "");
    // The detail's empty sha counts even though the list entry holds "abc". The entry replaces a
    // detail that failed as a whole and doesn't fill gaps in one that was read.
    auto [index, pr] = github_enrich_pull_request(f.client(), "o", "r", "repo-1", false, 0, json_of(kEntry));
    EXPECT_TRUE(pr.checks.empty());
    EXPECT_FALSE(pr.details_partial);
    EXPECT_EQ(request_lines(f.server),
              (std::vector<std::string>{"GET /api/v3/repos/o/r/pulls/7", "GET /api/v3/repos/o/r/pulls/7/reviews"}));
  }
  {  // A sha from the answer cannot move the token-carrying request elsewhere.
    GitHubFixture f;
    serve_pull_request(f.server, "../../user?x=1");
    // This path is served so that a request which did climb out of the commits path would get a
    // good answer, and would show up in the request lines instead of failing quietly.
    f.server.serve("GET", "/api/v3/user", json_reply(R"({"id":1,"login":"victim"})"));
    auto [index, pr] = github_enrich_pull_request(f.client(), "o", "r", "repo-1", false, 0, json_of(kEntry));
    const auto lines = request_lines(f.server);
    ASSERT_EQ(lines.size(), 4u);
    // Slashes, the question mark and the equals sign are all encoded, so the whole sha stays one
    // segment below commits/ and can start no query.
    EXPECT_EQ(lines[2], "GET /api/v3/repos/o/r/commits/..%2F..%2Fuser%3Fx%3D1/check-runs");
    EXPECT_EQ(lines[3], "GET /api/v3/repos/o/r/commits/..%2F..%2Fuser%3Fx%3D1/status");
    EXPECT_TRUE(pr.details_partial);  // the fake knows no such commit
  }
}

}  // namespace
}  // namespace vnt::provider_adapters
