// The pull-request and comment commands of a started core on a catalogued repository whose
// origin is linked through a cloud-held connection: the gateway's pages read one after
// another within their bounds, what a bound cuts off said once, and the activity settled by id
// and creation time. Also the link commands' order of checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "provider_commands_fixture.h"
#include "vantorel/app-core/provider_commands.h"

namespace vnt::core::testing {
namespace {

// These are route templates for the fake gateway. The requests it records hold real values such as
// gw-1 and 101, so they are searched by a fragment of the path and not by these strings.
constexpr std::string_view kPulls = "/v1/oauth/connections/{connectionId}/repositories/{repositoryId}/pull-requests";
constexpr std::string_view kActivity =
    "/v1/oauth/connections/{connectionId}/repositories/{repositoryId}/pull-requests/{number}/activity";

// The number runs through every identifying member: 7 gives ref "f7", id "p7", title "t7" and an
// address ending in /pull/7. Entries from different pages therefore stay distinct as long as their
// numbers do.
std::string gateway_pull(int number) {
  const std::string n = std::to_string(number);
  return R"({"provider":"github","state":"open","source":{"ref":"f)" + n + R"(","oid":"abc"},)"
         R"("target":{"ref":"main"},"labels":[],"providerPullRequestId":"p)" + n +
         R"(","number":)" + n + R"(,"title":"t)" + n + R"(","author":{"login":"ann"},)"
         R"("createdAt":"2027-01-01T00:00:00Z","updatedAt":"2027-01-01T00:00:00Z",)"
         R"("webUrl":"https://github.com/octo/app/pull/)" + n + "\"}";
}

// A page of `count` pull requests from `first` on; `rest` ends the object's members.
ProviderReply pull_page(int first, int count, std::string rest = R"("partial":false,"warnings":[])") {
  // The comma goes before every item but the first, so a count of 0 still gives a valid empty
  // list. A caller that passes its own rest replaces the default whole and must supply "partial"
  // and "warnings" again.
  std::string items;
  for (int i = 0; i < count; ++i) items += (i ? "," : "") + gateway_pull(first + i);
  return cloud_json(200, R"({"pullRequests":[)" + items + "]," + rest + "}");
}

// The time is inserted as given. The tests use bare dates, and even day 00, because the expected
// order needs only text that sorts.
std::string comment(std::string_view id, std::string_view at) {
  return R"({"id":")" + std::string(id) + R"(","author":{"login":"ann"},"body":"b","createdAt":")" +
         std::string(at) + "\"}";
}

// Comments and reviews are the bare items, joined by commas and without brackets; an empty string
// makes an empty list.
ProviderReply activity_page(std::string comments, std::string reviews, std::string rest) {
  return cloud_json(200, R"({"comments":[)" + comments + R"(],"reviews":[)" + reviews + "]," + rest + "}");
}

// Starts each test with the repository's origin already linked through the connection gw-1, so a
// test only has to queue the gateway's pages and call a command. The recorded requests then show
// how many pages were fetched and with which cursor.
class ReviewCommandsTest : public CataloguedProviderTest {
 protected:
  void SetUp() override {
    CataloguedProviderTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so without this check the
    // link would be attempted on a half-built fixture.
    if (!HasFatalFailure()) link("gw-1");
  }

  // Callers include the question mark in the fragment: "/pull-requests?" matches the listing but
  // not "/pull-requests/3/activity?", so the two kinds of request are counted apart.
  std::vector<std::string> targets(std::string_view route) {
    std::vector<std::string> out;
    for (const auto& r : cloud_.requests())
      if (r.target.find(route) != std::string::npos) out.push_back(r.target);
    return out;
  }

};

TEST_F(ReviewCommandsTest, FivePagesOfPullRequestsAreReadAndASixthIsLeftWaiting) {
  std::vector<ProviderReply> pages;
  // Six pages of 12 are offered, starting at 1, 13, 25, 37, 49 and 61, and each one names a next
  // cursor. The listing can therefore end only at its own bound, never because the gateway ran
  // out.
  for (int p = 0; p < 6; ++p)
    pages.push_back(pull_page(p * 12 + 1, 12,
                              R"("partial":false,"warnings":[],"nextCursor":")" +
                                  std::to_string(p + 2) + "\""));
  cloud_.serve_sequence("GET", std::string(kPulls), pages);
  auto listed = core_->provider_commands().provider_prs(id_);
  ASSERT_OK(listed);
  EXPECT_EQ(listed->pull_requests.size(), 60u);
  // Five pages of 12 make 60. A last number of 60 shows that the page starting at 61 was not read.
  EXPECT_EQ(listed->pull_requests.back().number, 60u);
  // Gateway entries make a listing partial by themselves, as a case of the next test shows, so the
  // warning is what proves that the bound was reached.
  EXPECT_TRUE(listed->partial);
  EXPECT_EQ(listed->freshness, providers::DataFreshness::Live);
  ASSERT_EQ(listed->warnings.size(), 1u);
  EXPECT_EQ(listed->warnings[0].summary,
            "Only the newest 60 pull or merge requests were loaded. Older review history remains "
            "on the provider.");
  const auto sent = targets("/pull-requests?");
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[0],
            "/v1/oauth/connections/gw-1/repositories/101/pull-requests?state=all&limit=12");
  // The first request carries no cursor. The fifth sends the one from the fourth page, where p is
  // 3 and p + 2 gives 5.
  EXPECT_TRUE(sent[4].ends_with("&cursor=5")) << sent[4];
}

TEST_F(ReviewCommandsTest, ThePagesDecideFreshnessWarningsAndTheEnd) {
  const std::string warning = R"({"code":"W","summary":"s","recommendedAction":"r"})";
  // The defaults describe a live, complete answer without warnings, so a case spells out only what
  // differs. The request count applies to refused listings too.
  struct Case {
    const char* name;
    std::vector<ProviderReply> pages;
    std::size_t requests;
    std::string outcome;  // "ok" or the refusal
    providers::DataFreshness freshness = providers::DataFreshness::Live;
    std::optional<std::string> cached_at = std::nullopt;
    bool partial = false;
    std::size_t warnings = 0;
  };
  // Most cases use pages without entries, because a single gateway entry would already set partial
  // and hide what the page's own flag does. A page with a cachedAt but no freshness member counts
  // as cached, and one cached page makes the whole listing cached. With two cached pages the later
  // time, t2, is reported.
  const std::vector<Case> cases = {
      {"an empty cursor ends the listing",
       {pull_page(1, 0, R"("partial":false,"warnings":[],"nextCursor":"")")}, 1, "ok"},
      {"a cursor of another kind ends it",
       {pull_page(1, 0, R"("partial":false,"warnings":[],"nextCursor":2)")}, 1, "ok"},
      {"cached, then live, keeps the first time",
       {pull_page(1, 0, R"("partial":false,"warnings":[],"cachedAt":"t1","nextCursor":"2")"),
        pull_page(1, 0, R"("partial":false,"warnings":[],"freshness":"live")")},
       2, "ok", providers::DataFreshness::Cached, "t1"},
      {"two cached pages keep the second time",
       {pull_page(1, 0, R"("partial":false,"warnings":[],"cachedAt":"t1","nextCursor":"2")"),
        pull_page(1, 0, R"("partial":true,"warnings":[],"freshness":"cached","cachedAt":"t2")")},
       2, "ok", providers::DataFreshness::Cached, "t2", true},
      {"a warning on two pages is said once",
       {pull_page(1, 0, R"("partial":false,"warnings":[)" + warning + R"(],"nextCursor":"2")"),
        pull_page(1, 0, R"("partial":false,"warnings":[)" + warning + "]")},
       2, "ok", providers::DataFreshness::Live, std::nullopt, false, 1},
      {"a gateway entry is partial", {pull_page(1, 1)}, 1, "ok",
       providers::DataFreshness::Live, std::nullopt, true},
      {"cached without a time",
       {pull_page(1, 1, R"("partial":false,"warnings":[],"freshness":"cached")")}, 1,
       "VNT-CLOUD-0510: provider pull request list marked itself cached without a cache "
       "timestamp"},
      {"no list", {cloud_json(200, R"({"partial":false,"warnings":[]})")}, 1,
       "VNT-CLOUD-0510: provider response carried no pull request list"},
      {"a bad entry fails the whole listing",
       {pull_page(1, 1, R"("partial":false,"warnings":[],"nextCursor":"2")"),
        cloud_json(200, R"({"pullRequests":[{}],"partial":false,"warnings":[]})")},
       2, "VNT-CLOUD-0510: the provider pull request carried no valid provider"},
  };
  for (const Case& c : cases) {
    // Clears the queued pages and the recorded requests, so the count below belongs to this case
    // alone.
    cloud_.reset();
    cloud_.serve_sequence("GET", std::string(kPulls), c.pages);
    auto listed = core_->provider_commands().provider_prs(id_);
    EXPECT_EQ(outcome(listed), c.outcome) << c.name;
    // Checked before refusals are skipped: the bad entry sits on the second page, so two requests
    // must have gone out although the good first page is thrown away with it.
    EXPECT_EQ(targets("/pull-requests?").size(), c.requests) << c.name;
    if (!listed) continue;
    EXPECT_EQ(listed->freshness, c.freshness) << c.name;
    EXPECT_EQ(listed->cached_at, c.cached_at) << c.name;
    EXPECT_EQ(listed->partial, c.partial) << c.name;
    EXPECT_EQ(listed->warnings.size(), c.warnings) << c.name;
  }
}

TEST_F(ReviewCommandsTest, TenPagesOfActivityAreSettledByIdAndTime) {
  std::vector<ProviderReply> pages;
  // Eleven pages of 100 are offered, dated from day 20 down to day 10. The days all have two
  // digits, so comparing them as text gives their order in time.
  for (int p = 0; p < 11; ++p) {
    std::string comments;
    for (int i = 0; i < 100; ++i) {
      // Page times run backwards, so only the final sort puts the pages in order.
      const std::string at = "2027-01-" + std::to_string(20 - p);
      comments += (i ? "," : "") + comment("c" + std::to_string(p * 100 + i), at);
    }
    pages.push_back(activity_page(comments, "",
                                  R"("partial":false,"warnings":[],"nextCursor":")" +
                                      std::to_string(p + 2) + "\""));
  }
  cloud_.serve_sequence("GET", std::string(kActivity), pages);
  auto page = core_->provider_commands().provider_pr_comments(id_, 3);
  ASSERT_OK(page);
  // Ten pages of 100 reach the bound. The eleventh page, c1000 onwards on day 10, would sort first
  // if it were read.
  ASSERT_EQ(page->comments.size(), 1000u);
  EXPECT_TRUE(page->partial);
  ASSERT_EQ(page->warnings.size(), 1u);
  EXPECT_EQ(page->warnings[0].summary,
            "Only the newest 1,000 comments and reviews were loaded. Older activity remains on "
            "the provider.");
  EXPECT_EQ(targets("/activity?").size(), 10u);
  // Equal times keep the order they came in.
  EXPECT_EQ(page->comments.front().id, "c900");
  // The tenth page is the oldest one read: p = 9 gives c900 to c999, all on day 11. They fill the
  // first hundred places in the order they arrived.
  EXPECT_EQ(page->comments[99].id, "c999");
  // The first page has the latest date, day 20, so its last comment closes the list.
  EXPECT_EQ(page->comments.back().id, "c99");
  // Neighbours may be equal, since a hundred comments share each date; a strict comparison would
  // fail within the first page.
  for (std::size_t i = 1; i < page->comments.size(); ++i)
    ASSERT_LE(page->comments[i - 1].created_at, page->comments[i].created_at) << i;
}

TEST_F(ReviewCommandsTest, RepeatsGoAndReviewsJoinTheComments) {
  const std::string review = R"({"id":"r1","author":{"login":"bob"},"state":"pending","submittedAt":"2027-01-02"})";
  // This one has no submittedAt, and it must be missing from the result without failing the page.
  const std::string draft = R"({"id":"r2","author":{"login":"bob"},"state":"approved"})";
  // The second page repeats c1 with an earlier time. If the repeat won, c1 would move from the end
  // of the list to the front, so the expected order also shows which copy was kept.
  cloud_.serve_sequence(
      "GET", std::string(kActivity),
      {activity_page(comment("c1", "2027-01-03") + "," + comment("c2", "2027-01-01"), review + "," + draft,
                     R"("partial":false,"warnings":[],"nextCursor":"2")"),
       activity_page(comment("c1", "2027-01-00") + "," + comment("c3", "2027-01-02"), "",
                     R"("partial":true,"warnings":[],"freshness":"cached","cachedAt":"t")")});
  auto page = core_->provider_commands().provider_pr_comments(id_, 3);
  ASSERT_OK(page);
  std::vector<std::string> ids;
  for (const auto& c : page->comments) ids.push_back(c.id + "@" + c.created_at);
  // The first c1 stays; r1 and c3 share a time and keep their page order.
  EXPECT_EQ(ids, (std::vector<std::string>{"c2@2027-01-01", "r1@2027-01-02", "c3@2027-01-02",
                                           "c1@2027-01-03"}));
  // The entry at index 1 is r1, whose state "pending" has to come out as ReviewRequired.
  EXPECT_EQ(page->comments[1].review_state, pa::ReviewDecision::ReviewRequired);
  // The gateway's entries carry no pull request number; the 3 is the one passed to the command.
  EXPECT_EQ(page->comments[1].pr_number, 3u);
  // The first page says false and the second true, so one partial page is enough to make the whole
  // answer partial.
  EXPECT_TRUE(page->partial);

  cloud_.reset();
  // The missing author is on a review and not on a comment, so the refusal must come from the
  // reading of reviews. Unlike the draft above, this entry has a time and is not passed over.
  cloud_.serve_once("GET", std::string(kActivity),
                    activity_page("", R"({"id":"r1","submittedAt":"2027-01-02"})",
                                  R"("partial":false,"warnings":[])"));
  EXPECT_EQ(outcome(core_->provider_commands().provider_pr_comments(id_, 3)),
            "VNT-CLOUD-0510: provider review carried no author");
  // A page that leaves out the review list altogether is refused, whereas an empty list is
  // accepted.
  cloud_.serve_once("GET", std::string(kActivity), cloud_json(200, R"({"comments":[]})"));
  EXPECT_EQ(outcome(core_->provider_commands().provider_pr_comments(id_, 3)),
            "VNT-CLOUD-0510: provider activity carried no review list");
  // No reply is queued for this call: zero is refused for the number itself.
  EXPECT_EQ(outcome(core_->provider_commands().provider_pr_comments(id_, 0)),
            "VNT-OPERATION-0002: provider pull request number must be positive");
}

TEST_F(ReviewCommandsTest, AConnectionTheGatewayCannotUseIsRefusedBeforeAnyRequest) {
  const auto& store = core_->provider_service().connection_store();
  const std::string reconnect = "the linked provider connection must be reconnected in Settings";
  const std::vector<std::tuple<pa::ConnectionState, std::string, std::string>> cases = {
      {pa::ConnectionState::SsoRequired, "VNT-PROVIDER-0002",
       "the linked provider connection needs additional authorization; reconnect it in Settings"},
      {pa::ConnectionState::InsufficientScope, "VNT-PROVIDER-0002",
       "the linked provider connection needs additional authorization; reconnect it in Settings"},
      {pa::ConnectionState::TlsError, "VNT-PROVIDER-0001",
       "the linked provider server is not currently reachable; test the connection in Settings"},
      {pa::ConnectionState::Unreachable, "VNT-PROVIDER-0001",
       "the linked provider server is not currently reachable; test the connection in Settings"},
      {pa::ConnectionState::Expired, "VNT-PROVIDER-0002", reconnect},
      {pa::ConnectionState::Revoked, "VNT-PROVIDER-0002", reconnect},
      {pa::ConnectionState::Pending, "VNT-PROVIDER-0002", reconnect},
      {pa::ConnectionState::ReconnectRequired, "VNT-PROVIDER-0002", reconnect},
  };
  for (const auto& [state, code, text] : cases) {
    // Each pass writes the same connection id again with another state. The link made in SetUp
    // keeps pointing at it, so the state is the only thing that changes between passes.
    auto connection = record("gw-1", ProviderKind::Github, "https://github.com", "gw",
                             pa::CredentialLocation::Gateway);
    connection.state = state;
    // A connection that could not be stored would leave the previous state in place and make the
    // checks below judge the wrong case, so the test stops here.
    ASSERT_EQ(outcome(store.reconcile_gateway_connection(connection, "acct-1")), "ok");
    // Both commands must refuse in the same way, whichever of the two meets the connection first.
    for (const std::string& refused :
         {outcome(core_->provider_commands().provider_prs(id_)), outcome(core_->provider_commands().provider_pr_comments(id_, 1))}) {
      EXPECT_TRUE(refused.starts_with(code + ": ")) << refused;
      // The text is searched for anywhere after the code, so wording around it does not matter.
      EXPECT_NE(refused.find(text), std::string::npos) << refused;
    }
  }
  // Checked once after all the states: none of the sixteen calls may have reached the gateway.
  EXPECT_TRUE(cloud_.requests().empty());
}

TEST_F(ReviewCommandsTest, WithoutAUsableLinkTheAnswersAreEmptyAndNobodyIsAsked) {
  // Signed out, the cloud-held link is not this device's to use.
  exec("DELETE FROM settings WHERE group_id = 'cloud'");
  auto listed = core_->provider_commands().provider_prs(id_);
  ASSERT_OK(listed);
  // The answer is a success equal to a default list, not an error, so a caller cannot tell this
  // state from a repository without pull requests by the result alone.
  EXPECT_EQ(*listed, providers::PullRequestList{});
  auto page = core_->provider_commands().provider_pr_comments(id_, 1);
  ASSERT_OK(page);
  EXPECT_EQ(*page, providers::PrCommentsPage{});
  EXPECT_TRUE(cloud_.requests().empty());
  EXPECT_TRUE(provider_.requests().empty());
  // The test deletes only settings rows, yet the listing of links comes back empty as well.
  auto links = core_->provider_commands().provider_repository_links(id_);
  ASSERT_OK(links);
  EXPECT_TRUE(links->empty());
}

TEST_F(ReviewCommandsTest, TheLinkCommandsCheckTheRepositoryAndTheConnectionFirst) {
  const std::string unknown = "VNT-REPO-DISCOVERY-0001";
  // Takes any result type and keeps only the code, so the three commands with different return
  // types share one check.
  auto code = [](const auto& result) { return result ? std::string("ok") : result.error().code; };
  EXPECT_EQ(code(core_->provider_commands().provider_repository_links("repo-x")), unknown);
  EXPECT_EQ(code(core_->provider_commands().provider_repository_unlink("repo-x", "origin")), unknown);
  // Both the repository and the connection in this request are unknown. The repository's error
  // must win, which fixes the order of the two checks.
  providers::ProviderRepositoryLinkRequest request{"repo-x", "origin", "gw-other", "101", "octo",
                                                   "app", std::nullopt};
  EXPECT_EQ(code(core_->provider_commands().provider_repository_link(request)), unknown);
  // With a known repository the same request gets as far as the connection, and gw-other is
  // refused there.
  request.repository_id = id_;
  EXPECT_EQ(outcome(core_->provider_commands().provider_repository_link(request)),
            "VNT-OPERATION-0002: the provider connection is not available for the signed-in "
            "product account");

  auto links = core_->provider_commands().provider_repository_links(id_);
  ASSERT_OK(links);
  // The refused requests and the failed unlink have left the link from SetUp as it was.
  ASSERT_EQ(links->size(), 1u);
  EXPECT_EQ((*links)[0].connection_id, "gw-1");
  // Linked again through the gateway, which confirms the repository.
  cloud_.serve_once("GET", "/v1/oauth/connections/{connectionId}/repositories/{repositoryId}",
                    cloud_json(200, R"({"repository":{"providerRepositoryId":"101","owner":"octo",)"
                                    R"("name":"app","fullName":"octo/app","webUrl":"https://github.com/octo/app",)"
                                    R"("isPrivate":false,"permissions":{"read":true,"write":false,"admin":false}}})"));
  // gw-1 belongs to the signed-in account, so this request passes both checks and uses the queued
  // confirmation.
  request.connection_id = "gw-1";
  auto linked = core_->provider_commands().provider_repository_link(request);
  ASSERT_OK(linked);
  // No member of the request holds this address; it can only come from the gateway's reply.
  EXPECT_EQ(linked->web_url, "https://github.com/octo/app");
  // The first unlink removes the link and the second must report that it is gone, so unlinking
  // twice is an error and not a silent success.
  ASSERT_EQ(outcome(core_->provider_commands().provider_repository_unlink(id_, "origin")), "ok");
  EXPECT_EQ(outcome(core_->provider_commands().provider_repository_unlink(id_, "origin")),
            "VNT-OPERATION-0002: the provider repository link no longer exists");
  // Read from the table itself, so a link that is merely hidden from the listing would still be
  // noticed.
  EXPECT_TRUE(rows("SELECT * FROM repository_provider_links").empty());
}

}  // namespace
}  // namespace vnt::core::testing
