// The four reads of a gateway-held connection: the targets they send, compared as text, the
// order of their checks (the first failure wins, nothing locked or sent), and their labels.
#include <functional>

#include "session_fixture.h"
#include "vantorel/json/json.h"

namespace vnt::cloud::testing {
namespace {

using fakes::cloud_json;

using Read = std::function<Result<json::Value>(const CloudSync&)>;

// This is 2^64 - 1, the top of std::uint64_t. A path built through a signed type or a double would
// not print these twenty digits, so the case that uses it shows that the number keeps its full
// width.
constexpr std::uint64_t kLargest = 18446744073709551615u;

// Each test starts with a session in the store, because the constructor signs in before the test
// body runs. The last test has to delete that session itself to see the signed-out answer.
class GatewayReadsTest : public SessionTest {
 protected:
  GatewayReadsTest() { sign_in(); }
};

TEST_F(GatewayReadsTest, EachReadSendsItsTargetWithTheQueryKeysInOrderAndACursorOnlyWhenGiven) {
  struct Case {
    const char* name;
    Read read;
    // Path and query are kept as one text, so a changed key order or a stray empty key fails the
    // comparison even where a server would read both the same way.
    std::string target;
  };
  // The query keys come as state, limit, cursor. An empty cursor counts as none: "" with size 1
  // gives "?limit=1" and no "&cursor=". The cursor "000" goes out as written, so it is not turned
  // into a number on the way. Sizes 100 and 12 are the upper bounds that the next test steps over
  // by one.
  const Case cases[] = {
      {"lookup", [](const CloudSync& c) { return c.gateway_repository_lookup("gw-1", "101"); },
       "/v1/oauth/connections/gw-1/repositories/101"},
      {"discovery", [](const CloudSync& c) { return c.gateway_repository_discovery("gw-1", std::nullopt, 100); },
       "/v1/oauth/connections/gw-1/repositories?limit=100"},
      {"discovery, an empty cursor",
       [](const CloudSync& c) { return c.gateway_repository_discovery("gw-1", "", 1); },
       "/v1/oauth/connections/gw-1/repositories?limit=1"},
      {"discovery, a cursor of zeros",
       [](const CloudSync& c) { return c.gateway_repository_discovery("gw-1", "000", 30); },
       "/v1/oauth/connections/gw-1/repositories?limit=30&cursor=000"},
      {"pull requests",
       [](const CloudSync& c) { return c.gateway_pull_request_list("gw-1", "101", "all", std::nullopt, 12); },
       "/v1/oauth/connections/gw-1/repositories/101/pull-requests?state=all&limit=12"},
      {"pull requests, a cursor",
       [](const CloudSync& c) { return c.gateway_pull_request_list("gw-1", "101", "merged", "12", 1); },
       "/v1/oauth/connections/gw-1/repositories/101/pull-requests?state=merged&limit=1&cursor=12"},
      {"activity",
       [](const CloudSync& c) { return c.gateway_pull_request_activity("gw-1", "101", 7, std::nullopt, 100); },
       "/v1/oauth/connections/gw-1/repositories/101/pull-requests/7/activity?limit=100"},
      {"activity of the largest number, a cursor",
       [](const CloudSync& c) { return c.gateway_pull_request_activity("gw-1", "9", kLargest, "5", 1); },
       "/v1/oauth/connections/gw-1/repositories/9/pull-requests/18446744073709551615/activity?limit=1&cursor=5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The count of one request below holds only if the requests of the previous case are gone.
    server_.reset();
    // The fake is given the path alone. For a target ending in "/repositories?limit=100" the cut
    // falls at the question mark; the lookup target has none, so find returns npos and substr
    // keeps the whole text.
    const std::string path = c.target.substr(0, c.target.find('?'));
    // The body names repositories first, while the dump expected below has nextCursor first: dump
    // writes the keys sorted, so the comparison is of content and not of the received bytes.
    server_.serve_once("GET", path, cloud_json(200, R"({"repositories":[],"nextCursor":null})"));
    auto answer = c.read(cloud());
    ASSERT_OK(answer);
    // The body comes back whole, whatever it holds.
    EXPECT_EQ(answer->dump(), R"({"nextCursor":null,"repositories":[]})");
    const auto sent = server_.requests();
    // This is an assertion that stops the test, since sent[0] below would be out of range if
    // nothing had been sent.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].target, c.target);
    EXPECT_EQ(sent[0].body, "");
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer st-rt-1");
  }
}

// Cases with several bad arguments pin the order of the checks, since only the text of the first
// failing one may come back. Cases with a single bad argument show that the check is there at all.
TEST_F(GatewayReadsTest, TheFirstFailingCheckIsReturnedBeforeAnythingIsLockedOrSent) {
  struct Case {
    const char* name;
    Read read;
    std::string refusal;
  };
  // With "a/b" and "0" both ids are bad, and the text about the connection is expected. The
  // repository id "01" is refused although the cursor "000" passes in the test above, so the two
  // follow different rules. Sizes 0 and 101, or 0 and 13 for the pull request list, lie just
  // outside the ranges. "Open" is refused where "open" passes, so the state is matched with its
  // case.
  const Case cases[] = {
      // Lookup: connection, repository.
      {"lookup, both bad", [](const CloudSync& c) { return c.gateway_repository_lookup("a/b", "0"); },
       "invalid provider connection id"},
      {"lookup, the repository", [](const CloudSync& c) { return c.gateway_repository_lookup("gw-1", "01"); },
       "invalid provider repository id"},
      // Discovery: connection, page size, cursor.
      {"discovery, size and cursor bad",
       [](const CloudSync& c) { return c.gateway_repository_discovery("gw-1", "x", 0); },
       "provider repository page size must be between 1 and 100"},
      {"discovery, 101", [](const CloudSync& c) { return c.gateway_repository_discovery("gw-1", std::nullopt, 101); },
       "provider repository page size must be between 1 and 100"},
      {"discovery, the cursor", [](const CloudSync& c) { return c.gateway_repository_discovery("gw-1", "1a", 5); },
       "invalid provider page cursor"},
      {"discovery, the connection first",
       [](const CloudSync& c) { return c.gateway_repository_discovery("..", "x", 0); },
       "invalid provider connection id"},
      // Pull-request list: connection, repository, state, page size, cursor.
      {"list, repository before state",
       [](const CloudSync& c) { return c.gateway_pull_request_list("gw-1", "", "draft", "x", 13); },
       "invalid provider repository id"},
      {"list, state before size",
       [](const CloudSync& c) { return c.gateway_pull_request_list("gw-1", "1", "Open", "x", 13); },
       "invalid pull request state"},
      {"list, 13", [](const CloudSync& c) { return c.gateway_pull_request_list("gw-1", "1", "open", "x", 13); },
       "provider pull request page size must be between 1 and 12"},
      {"list, 0", [](const CloudSync& c) { return c.gateway_pull_request_list("gw-1", "1", "open", std::nullopt, 0); },
       "provider pull request page size must be between 1 and 12"},
      {"list, the cursor", [](const CloudSync& c) { return c.gateway_pull_request_list("gw-1", "1", "open", std::string(33, '1'), 12); },
       "invalid provider page cursor"},
      // Activity: connection, repository, number, page size, cursor.
      {"activity, number before size",
       [](const CloudSync& c) { return c.gateway_pull_request_activity("gw-1", "1", 0, "x", 0); },
       "provider pull request number must be positive"},
      {"activity, 101", [](const CloudSync& c) { return c.gateway_pull_request_activity("gw-1", "1", 1, "x", 101); },
       "provider activity page size must be between 1 and 100"},
      {"activity, the cursor", [](const CloudSync& c) { return c.gateway_pull_request_activity("gw-1", "1", 1, "x", 100); },
       "invalid provider page cursor"},
      {"activity, the repository", [](const CloudSync& c) { return c.gateway_pull_request_activity("gw-1", "1 ", 0, "x", 0); },
       "invalid provider repository id"},
  };
  // Signed in, a read that went past its checks would reach the fake, which has no answer.
  for (const Case& c : cases) {
    auto refused = c.read(cloud());
    ASSERT_FALSE(refused) << c.name;
    EXPECT_EQ(refused.error().code, "VNT-OPERATION-0002") << c.name;
    EXPECT_EQ(refused.error().what_happened, c.refusal) << c.name;
  }
  // Nothing resets the server inside the loop, so this one check covers the requests of all the
  // cases together.
  EXPECT_TRUE(server_.requests().empty());
}

// Each read runs twice with valid arguments: signed in against an HTTP 300, which brings its label
// into the error text, and then with the session gone.
TEST_F(GatewayReadsTest, WithoutASessionEveryValidReadIsSignInRequiredAndRefusalsNameTheRead) {
  const std::pair<const char*, Read> reads[] = {
      {"provider repository lookup", [](const CloudSync& c) { return c.gateway_repository_lookup("gw-1", "1"); }},
      {"provider repository discovery",
       [](const CloudSync& c) { return c.gateway_repository_discovery("gw-1", std::nullopt, 1); }},
      {"provider pull request list",
       [](const CloudSync& c) { return c.gateway_pull_request_list("gw-1", "1", "open", std::nullopt, 1); }},
      {"provider pull request activity",
       [](const CloudSync& c) { return c.gateway_pull_request_activity("gw-1", "1", 1, std::nullopt, 1); }},
  };
  for (const auto& [label, read] : reads) {
    server_.reset();
    // The previous round ended by deleting the session, so every round has to sign in again.
    sign_in();
    // All four routes answer 300 in each round, so one setup serves whichever read is running. The
    // status is not a success, which makes the read build the refusal text that carries its label.
    server_.serve("GET", "/v1/oauth/connections/{connectionId}/repositories", cloud_json(300, "{}"));
    server_.serve("GET", "/v1/oauth/connections/{connectionId}/repositories/{repositoryId}",
                  cloud_json(300, "{}"));
    server_.serve("GET", "/v1/oauth/connections/{connectionId}/repositories/{repositoryId}/pull-requests",
                  cloud_json(300, "{}"));
    server_.serve("GET",
                  "/v1/oauth/connections/{connectionId}/repositories/{repositoryId}/pull-requests/"
                  "{number}/activity",
                  cloud_json(300, "{}"));
    auto refused = read(cloud());
    ASSERT_FALSE(refused) << label;
    EXPECT_EQ(refused.error().what_happened, "the gateway refused " + std::string(label) + " with HTTP 300");

    // The request sent by the signed-in half must be dropped here, or the check for no requests at
    // the end of the round would count it.
    server_.reset();
    // Only the secret store entry is removed, so its absence alone must be enough for the read to
    // report that a sign-in is required.
    secrets_->delete_secret(broker::CLOUD_SESSION_ENTRY);
    auto signed_out = read(cloud());
    ASSERT_FALSE(signed_out) << label;
    // The whole error is compared, and it is the same one for all four reads: unlike the refusal
    // above, it carries no label.
    EXPECT_EQ(signed_out.error(), cloud_sign_in_required_error()) << label;
    EXPECT_TRUE(server_.requests().empty()) << label;
  }
}

}  // namespace
}  // namespace vnt::cloud::testing
