// The sharing service's executor and reads on a started core, against the fake cloud on
// 127.0.0.1 with its session model (the bearer it accepts, the grant a refresh issues).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fakes/share_documents.h"
#include "share_service_fixture.h"
#include "vantorel/app-core/sharing.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/credential-broker/credential-broker.h"
#include "vantorel/log/log.h"

namespace vnt::core::testing {
namespace {

using fakes::cloud_json;
using fakes::cloud_refusal;
using fakes::ProviderReply;
using fakes::RecordedRequest;

// The concrete form of the route templates registered on the fake: {orgId} is org-1 and {shareId}
// is share-1. Calls made with those two ids must produce this text, so changing it means changing
// the arguments in the tests as well.
const std::string kSharePath = "/v1/organizations/org-1/shares/share-1";

using fakes::opaque_share_document;
using fakes::share_document;

// Adds the sharing inputs to the service fixture. Tests that use it directly keep the base
// fixture's start, under which a refused session leads to no refresh; ShareClientRefresh below
// inherits these helpers and changes only how the core is started.
class ShareClientTest : public ShareServiceTest {
 protected:
  // Goes through the real encoder instead of a JSON literal, so the test that compares the sent
  // body also pins the encoded form. The request id is set once, in the struct;
  // share_mutation_request then finds it in the encoded body and uses it as the idempotency key.
  static Result<ShareServiceRequest> revoke_apply() {
    share::ShareRevokeRequest revoke;
    revoke.request_id = "req-1";
    revoke.mutation_preview_id = "mp-1";
    VNT_TRY(json::Value body, encode_share_request_body(revoke, "share revocation request"));
    return share_mutation_request(HttpMethod::Post, kSharePath + "/revoke", std::move(body));
  }

  // Flattens each cache row to one string, such as acct-1|org-1|repo-1|s1. The ORDER BY matters: a
  // list answered as s2, s1 is compared as s1, s2, so the expectations do not depend on the order
  // of insertion.
  std::vector<std::string> cached() {
    return rows("SELECT account_id || '|' || org_id || '|' || repository_id || '|' || share_id "
                "FROM share_cache ORDER BY share_id");
  }

  // The context that cached rows are filed under. The account has to equal the signed-in one
  // exactly, or list_shares refuses before sending. The source identity beside it goes into the
  // query string and does not appear in the cached columns read above.
  const share::ShareCacheKey key_{"acct-1", "org-1", "repo-1"};
  const share::ShareSourceIdentity source_{"github", "https://github.com", "12345"};
};

// -- The executor ------------------------------------------------------------------------

class ShareClientRefresh : public ShareClientTest {
 protected:
  // Replaces the base start so that the session's expiry is kPast. The stored token is still tried
  // first: the expectations below show tok-1 being sent and refused before any refresh, so the
  // expiry alone does not start one.
  void SetUp() override { start_core(kPast); }
};

TEST_F(ShareClientRefresh, ARevocationRefusedForItsSessionIsRefreshedOnceAndSentAgain) {
  // The stored tok-1 is refused and only the token issued by the refresh is accepted. The revoke
  // answer is registered once, so success needs exactly one send to get past the bearer check.
  server_.accept_only_bearer("tok-2");
  server_.issue_on_refresh(grant("tok-2"));
  server_.serve_once("POST", "/v1/organizations/{orgId}/shares/{shareId}/revoke",
                     cloud_json(202, kOperation));

  auto request = revoke_apply();
  ASSERT_TRUE(request) << outcome(request);
  auto operation = share_service_execute(client().cloud(), std::move(*request));
  ASSERT_TRUE(operation) << outcome(operation);
  auto read = read_share_operation(std::move(*operation));
  ASSERT_TRUE(read) << outcome(read);
  EXPECT_EQ(read->id, "op-1");

  const std::string revoke = "POST " + kSharePath + "/revoke";
  const std::string body = R"({"mutationPreviewId":"mp-1","requestId":"req-1"})";
  // The order is the point: refused send, refresh, second send. Both sends carry the same
  // Idempotency-Key and the same body, so the service can recognise the second as the same
  // mutation. A new key on the second send could let one revocation be applied twice.
  EXPECT_EQ(sent(), (std::vector<std::string>{
                        revoke + "\nAuthorization: Bearer tok-1\nIdempotency-Key: req-1\n" + body,
                        "POST /v1/session/refresh\n{\"refreshToken\":\"rt-1\"}",
                        revoke + "\nAuthorization: Bearer tok-2\nIdempotency-Key: req-1\n" + body}));
  EXPECT_EQ(server_.refresh_count(), 1u);
}

TEST_F(ShareClientRefresh, TwoRequestsRefusedAtOnceShareOneRefresh) {
  server_.accept_only_bearer("tok-2");
  // The refresh lands only once both first sends were refused.
  server_.issue_on_refresh(grant("tok-2"), 2);
  // Registered for repeated use, unlike the single answer in the revocation test, because both
  // threads end with a successful send.
  server_.serve("GET", "/v1/organizations/{orgId}/shares/{shareId}/operations/{operationId}",
                cloud_json(200, kOperation));

  // Sized before the threads start, so each thread writes its own element and the vector never
  // reallocates under them. The elements are read only after both joins, which is why no lock is
  // needed.
  std::vector<std::string> outcomes(2);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < 2; ++i)
    threads.emplace_back([&, i] {
      outcomes[i] = outcome(client().get_operation("org-1", "share-1", "op-1"));
    });
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(outcomes, (std::vector<std::string>{"ok", "ok"}));
  EXPECT_EQ(server_.refresh_count(), 1u);
  // Thread interleaving makes the arrival order vary, so the bearers are sorted before comparison.
  // Two of each token prove that both requests were refused and both were sent again. The refresh
  // itself is a POST and is left out by the method filter.
  std::vector<std::string> bearers;
  for (const RecordedRequest& request : server_.requests())
    if (request.method == "GET") bearers.push_back(request.header("Authorization").value_or("-"));
  std::sort(bearers.begin(), bearers.end());
  EXPECT_EQ(bearers, (std::vector<std::string>{"Bearer tok-1", "Bearer tok-1", "Bearer tok-2",
                                               "Bearer tok-2"}));
}

TEST_F(ShareClientTest, WithTheExpiryFarAheadARefusedSessionIsSentAgainOnceAndNoMore) {
  // No token the client can obtain here is accepted, and no refresh answer is set up. This drives
  // the path where the stored session does not look expired and yet is refused.
  server_.accept_only_bearer("tok-other");
  std::vector<std::string> outcomes(2);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < 2; ++i)
    threads.emplace_back([&, i] {
      outcomes[i] = outcome(client().get_operation("org-1", "share-1", "op-1"));
    });
  for (std::thread& thread : threads) thread.join();

  // After the second refusal the caller gets the client's own sign-in error, the same text that a
  // missing session gives in a later test.
  const std::string refused = "VNT-CLOUD-0401: " + cloud_sign_in_required_error().what_happened;
  EXPECT_EQ(outcomes, (std::vector<std::string>{refused, refused}));
  EXPECT_EQ(server_.refresh_count(), 0u);
  const std::string get = "GET " + kSharePath + "/operations/op-1\nAuthorization: Bearer tok-1";
  // Two requests with two sends each make four entries, with no refresh between them. They are
  // identical, so the order in which the threads reached the server does not affect the
  // comparison.
  EXPECT_EQ(sent(), (std::vector<std::string>{get, get, get, get}));
  // The refusal removed nothing: the session is still stored.
  EXPECT_TRUE(secrets_->get(broker::CLOUD_SESSION_ENTRY));
}

TEST_F(ShareClientTest, OnlyTheSessionRefusalIsRefreshedAndOtherErrorsPassThrough) {
  // The three answers are handed out in order, one per call. If the executor repeated a send, for
  // example after the 503, the following codes would shift by one and the total below would exceed
  // three.
  server_.serve_sequence("GET", "/v1/organizations/{orgId}/shares/{shareId}/operations/{operationId}",
                         {cloud_refusal(404, "VNT-CLOUD-0404", "No such operation."),
                          cloud_refusal(503, "VNT-CLOUD-0503", "Down for maintenance."),
                          cloud_refusal(409, "VNT-SHARE-0009", "The share moved on.")});
  for (std::string_view code : {"VNT-CLOUD-0404", "VNT-CLOUD-0503", "VNT-SHARE-0009"}) {
    auto failed = client().get_operation("org-1", "share-1", "op-1");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, code);
  }
  EXPECT_EQ(server_.requests().size(), 3u);
  EXPECT_EQ(server_.refresh_count(), 0u);
}

TEST_F(ShareClientTest, NothingIsSentWithoutASessionOrWithABadRequestId) {
  // The secret is removed while the core is running, so the call has to notice the missing session
  // when it is made, not rely on what was there at start.
  secrets_->delete_secret(broker::CLOUD_SESSION_ENTRY);
  EXPECT_EQ(outcome(client().list_received_shares()),
            "VNT-CLOUD-0401: " + cloud_sign_in_required_error().what_happened);

  const std::string missing =
      "VNT-OPERATION-0002: a share mutation must carry a requestId in its body; that value is "
      "the idempotency key the service replays against";
  struct Case {
    std::string body;
    std::string expected;
  };
  // The first three bodies give one text because a number, an array and an absent member all yield
  // no string requestId. An empty string is a string, so it passes that step and fails on length
  // instead. The last case is the upper bound, 128 characters, and is accepted.
  const std::vector<Case> cases = {
      {R"({"requestId":7})", missing},
      {R"(["req-1"])", missing},
      {R"({})", missing},
      {R"({"requestId":"req.1"})",
       "VNT-OPERATION-0002: the request id may contain only letters, digits, hyphen, and underscore"},
      {R"({"requestId":""})", "VNT-OPERATION-0002: the request id must be between 1 and 128 characters"},
      {R"({"requestId":")" + std::string(128, 'r') + "\"}", "ok"},
  };
  // The bodies must parse first, so that a failure can only concern the request id. Requests are
  // built here and not executed, which is why even the accepted case leaves the server's record
  // empty.
  for (const Case& c : cases) {
    auto body = json::parse(c.body);
    ASSERT_TRUE(body);
    EXPECT_EQ(outcome(share_mutation_request(HttpMethod::Post, "organizations", *body)), c.expected)
        << c.body;
  }
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ShareClientTest, RequestsAreBuiltUnderTheApiRoot) {
  // The root is added unless the path is already /v1 itself or continues with a slash after it. A
  // bare prefix comparison would leave /v1x unchanged; it has to become /v1/v1x, with its leading
  // slash not doubled.
  for (auto [given, path] : std::vector<std::pair<std::string, std::string>>{
           {"organizations", "/v1/organizations"},
           {"/v1/organizations", "/v1/organizations"},
           {"/v1", "/v1"},
           {"/v1x", "/v1/v1x"}}) {
    const ShareServiceRequest get = share_get_request(given);
    EXPECT_EQ(get.path(), path);
    EXPECT_EQ(get.method(), HttpMethod::Get);
    EXPECT_FALSE(get.body());
  }
  // A DELETE is a mutation too, so it goes through the same builder and needs a requestId in its
  // body.
  auto post = share_mutation_request(HttpMethod::Delete, "organizations/o/shares/s",
                                     *json::parse(R"({"requestId":"r"})"));
  ASSERT_TRUE(post);
  EXPECT_EQ(post->path(), "/v1/organizations/o/shares/s");
  EXPECT_EQ(http_method_text(post->method()), "DELETE");
}

TEST_F(ShareClientTest, AnswersOfTwoHundredsGiveTheirBodyAndNoContentGivesNull) {
  // One success with a JSON body and one without any. The executor must not try to parse the empty
  // 204 body as JSON; it returns a null value, which dumps as "null".
  server_.serve_sequence("POST", "/v1/organizations/{orgId}/shares/{shareId}/sync",
                         {cloud_json(201, R"({"a":1})"), ProviderReply{.status = 204}});
  for (std::string_view id : {"req-1", "req-2"}) {
    auto request = share_mutation_request(HttpMethod::Post, kSharePath + "/sync",
                                          *json::parse(R"({"requestId":")" + std::string(id) + "\"}"));
    ASSERT_TRUE(request);
    auto answer = share_service_execute(client().cloud(), std::move(*request));
    ASSERT_TRUE(answer) << outcome(answer);
    EXPECT_EQ(answer->dump(), id == "req-1" ? R"({"a":1})" : "null");
  }
}

TEST_F(ShareClientTest, ARedirectIsRefusedAndItsTargetSeesNothing) {
  // The Location names a different host, for which the fake keeps a separate record. Following the
  // redirect would leave a trace in that record, and trying the original address again would raise
  // the request count above one.
  ProviderReply moved = cloud_json(302, "");
  moved.headers = {{"Location", "https://elsewhere.cloud.test/v1/organizations/org-1/shares/share-1"}};
  server_.serve_once("GET", "/v1/organizations/{orgId}/shares/{shareId}", moved);

  auto detail = client().get_share("org-1", "share-1");
  EXPECT_EQ(outcome(detail),
            "VNT-CLOUD-0510: the cloud answered GET " + kSharePath +
                " with a redirect, and this request is not redirected: a redirect chooses where an "
                "already-authorized request goes. Nothing was sent to the second location and the "
                "request was not retried");
  EXPECT_TRUE(server_.elsewhere().requests().empty());
  EXPECT_EQ(server_.requests().size(), 1u);
}

// No fixture is needed: share_refusal_error works from its arguments alone. The body supplies just
// a code and a summary, so the two remaining texts checked below are the defaults filled in by the
// function.
TEST(ShareClientRefusal, TheServiceEnvelopeIsPreferredOverTheStatus) {
  auto envelope = share_refusal_error(409, *json::parse(R"({"code":"VNT-SHARE-0001","summary":"s"})"),
                                      HttpMethod::Post, "/v1/organizations/o/shares?x=1");
  EXPECT_EQ(envelope.code, "VNT-SHARE-0001");
  EXPECT_EQ(envelope.what_happened, "s");
  EXPECT_EQ(envelope.what_remains_safe, "Nothing was changed by the request that was refused.");
  EXPECT_EQ(envelope.recommended_action, "Review the cause and try again.");

  // None of these bodies is taken as a service envelope: a code without the VNT- prefix, a code
  // with no summary, a string and a null. The error is then built from the method, path and
  // status, and the path keeps its query string.
  for (std::string_view body : {R"({"code":"SHARE-1","summary":"s"})", R"({"code":"VNT-1"})",
                                R"("text")", "null"}) {
    auto plain = share_refusal_error(302, *json::parse(body), HttpMethod::Patch,
                                     "/v1/organizations/o/shares?x=1");
    EXPECT_EQ(plain.code, "VNT-CLOUD-0510") << body;
    EXPECT_EQ(plain.what_happened,
              "the sharing service refused PATCH /v1/organizations/o/shares?x=1 with HTTP 302")
        << body;
  }
}

TEST_F(ShareClientTest, PreviewsAndOperationsAreReadWithTheirOwnTexts) {
  // Presence and type are separate checks. An empty object and an array both count as having no
  // preview member. An explicit null is a member that is present, so it reaches the decoder and
  // fails there with the type error.
  server_.serve_sequence("POST", "/v1/organizations/{orgId}/shares/{shareId}/preview/revoke",
                         {cloud_json(200, "{}"), cloud_json(200, "[]"),
                          cloud_json(200, R"({"preview":null})")});
  const std::vector<std::string> expected = {
      "VNT-CLOUD-0510: the sharing service answered without a mutation preview",
      "VNT-CLOUD-0510: the sharing service answered without a mutation preview",
      "VNT-CLOUD-0510: the sharing service answered with something that is not a share mutation "
      "preview: invalid type: null, expected struct ShareMutationPreview"};
  // The index ties three things together: the answer next in the sequence, the expected text and
  // the request id, which is req-0, req-1 and req-2 in turn.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    auto request = share_mutation_request(HttpMethod::Post, kSharePath + "/preview/revoke",
                                          *json::parse(R"({"requestId":"req-)" + std::to_string(i) + "\"}"));
    ASSERT_TRUE(request);
    EXPECT_EQ(outcome(share_service_execute_preview(client().cloud(), std::move(*request))), expected[i]);
  }
  EXPECT_EQ(outcome(read_share_operation(*json::parse(R"("op")"))),
            "VNT-CLOUD-0510: the sharing service answered with something that is not a share "
            "operation: invalid type: string \"op\", expected struct ShareOperation");
}

// -- The reads ---------------------------------------------------------------------------

TEST_F(ShareClientTest, TheShareListKeysItsQueryAndCachesOnlyTheFullShares) {
  // The shares are deliberately out of order. The returned list must keep the service's order, s2
  // then s1, and put the opaque share after the full ones.
  server_.serve_once("GET", "/v1/organizations/{orgId}/shares",
                     cloud_json(200, R"({"shares":[)" + share_document("s2") + "," + share_document("s1") +
                                         R"(],"opaqueShares":[)" + opaque_share_document("o1") + "]}"));
  // A custom port and scheme exercise the escaping: the colons and slashes of the origin must
  // arrive as %3A and %2F, while the underscore in g_1 stays as it is.
  const share::ShareSourceIdentity gitlab{"gitlab", "https://gitlab.example.test:8443", "g_1"};
  auto listed = client().list_shares(key_, gitlab);
  ASSERT_TRUE(listed) << outcome(listed);
  std::vector<std::string> ids;
  // An entry holds one of several share types, so the id is read through a generic visitor that
  // works for full and opaque shares alike.
  for (const share::ShareListEntry& entry : *listed)
    ids.push_back(std::visit([](const auto& s) { return s.id; }, entry.share));
  EXPECT_EQ(ids, (std::vector<std::string>{"s2", "s1", "o1"}));
  EXPECT_EQ(sent(), (std::vector<std::string>{
                        "GET /v1/organizations/org-1/shares?provider=gitlab&instanceOrigin=https%3A%2F%2F"
                        "gitlab.example.test%3A8443&providerRepositoryId=g_1\nAuthorization: Bearer tok-1"}));
  EXPECT_EQ(cached(), (std::vector<std::string>{"acct-1|org-1|repo-1|s1", "acct-1|org-1|repo-1|s2"}));

  // The next answer replaces the context's rows; an empty list clears them.
  server_.serve_sequence("GET", "/v1/organizations/{orgId}/shares",
                         {cloud_json(200, R"({"shares":[)" + share_document("s3") + R"(],"opaqueShares":null})"),
                          cloud_json(200, R"({"shares":[]})")});
  ASSERT_TRUE(client().list_shares(key_, source_));
  EXPECT_EQ(cached(), (std::vector<std::string>{"acct-1|org-1|repo-1|s3"}));
  auto empty = client().list_shares(key_, source_);
  ASSERT_TRUE(empty) << outcome(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_TRUE(cached().empty());
}

TEST_F(ShareClientTest, AShareListThatCannotBeReadLeavesTheCacheAlone) {
  // The first answer fills the cache so that there is something to lose. The last one matters
  // most: its shares list is valid and empty, which alone would clear the rows, but opaqueShares
  // is a map. Both lists therefore have to be decoded before the cache is touched.
  server_.serve_sequence("GET", "/v1/organizations/{orgId}/shares",
                         {cloud_json(200, R"({"shares":[)" + share_document("s1") + "]}"),
                          cloud_json(200, R"({"opaqueShares":[]})"),
                          cloud_json(200, R"({"shares":null})"),
                          cloud_json(200, R"([])"),
                          cloud_json(200, R"({"shares":[],"opaqueShares":{}})")});
  ASSERT_TRUE(client().list_shares(key_, source_));
  const std::vector<std::string> expected = {
      "VNT-CLOUD-0510: the sharing service answered without a share list",
      "VNT-CLOUD-0510: the sharing service answered with something that is not a share list: "
      "invalid type: null, expected a sequence",
      "VNT-CLOUD-0510: the sharing service answered without a share list",
      "VNT-CLOUD-0510: the sharing service answered with something that is not a opaque share "
      "list: invalid type: map, expected a sequence"};
  for (const std::string& text : expected) EXPECT_EQ(outcome(client().list_shares(key_, source_)), text);
  EXPECT_EQ(cached(), (std::vector<std::string>{"acct-1|org-1|repo-1|s1"}));
}

TEST_F(ShareClientTest, AFailedCacheWriteIsLoggedAndTheListStillReturned) {
  // The second answer repeats s2, which the cache cannot store twice, though the caller still gets
  // both entries. At the end s1 is still cached and s2 is not, so the replacement has to be all or
  // nothing: removing the old rows must be undone when an insert fails.
  server_.serve_sequence("GET", "/v1/organizations/{orgId}/shares",
                         {cloud_json(200, R"({"shares":[)" + share_document("s1") + "]}"),
                          cloud_json(200, R"({"shares":[)" + share_document("s2") + "," + share_document("s2") + "]}"),
                          cloud_json(200, R"({"shares":[)" + share_document("s3") + "]}")});
  ASSERT_TRUE(client().list_shares(key_, source_));

  // Created after the successful list, so the two warnings counted below belong to the two failed
  // writes.
  log::CapturingSink log;
  auto doubled = client().list_shares(key_, source_);
  ASSERT_TRUE(doubled) << outcome(doubled);
  EXPECT_EQ(doubled->size(), 2u);
  // A repository that left the catalogue before the write.
  auto gone = client().list_shares({"acct-1", "org-1", "repo-gone"}, source_);
  ASSERT_TRUE(gone) << outcome(gone);
  EXPECT_EQ(gone->size(), 1u);

  const auto warnings = log.events("app_core::sharing");
  ASSERT_EQ(warnings.size(), 2u);
  for (const log::Event& warning : warnings) {
    EXPECT_EQ(warning.level, log::Level::warn);
    EXPECT_TRUE(warning.text.starts_with("share list could not be cached: cannot cache a share: "))
        << warning.text;
    EXPECT_EQ(warning.text.find("Demo"), std::string::npos) << "no share content: " << warning.text;
  }
  EXPECT_EQ(cached(), (std::vector<std::string>{"acct-1|org-1|repo-1|s1"}));
}

TEST_F(ShareClientTest, TheAccountAndTheIdsAreCheckedBeforeAnythingIsSent) {
  struct Case {
    std::string name;
    std::function<std::string()> call;
    std::string expected;
  };
  const std::string other_account =
      "VNT-OPERATION-0002: this request names a different Vantorel account than the one signed "
      "in on this computer";
  // Several cases pass more than one bad value to pin the order of the checks: get_operation
  // reports the operation id although the other ids are empty, and get_share reports the
  // organization before s/1. Reordering the checks changes which text the caller sees. The calls
  // are wrapped in lambdas so that they run in the loop, next to their names.
  const std::vector<Case> cases = {
      {"another account", [&] { return outcome(client().list_shares({"acct-2", "org-1", "repo-1"}, source_)); },
       other_account},
      {"the account in another case",
       [&] { return outcome(client().list_shares({"ACCT-1", "org-1", "repo-1"}, source_)); }, other_account},
      {"a bad organization", [&] { return outcome(client().list_shares({"acct-1", "org 1", "repo-1"}, source_)); },
       "VNT-OPERATION-0002: the organization id may contain only letters, digits, hyphen, and underscore"},
      {"the operation id first", [&] { return outcome(client().get_operation("", "", "op.1")); },
       "VNT-OPERATION-0002: the share operation id may contain only letters, digits, hyphen, and underscore"},
      {"the organization before the share", [&] { return outcome(client().get_share("", "s/1")); },
       "VNT-OPERATION-0002: the organization id must be between 1 and 128 characters"},
      {"an organization to read", [&] { return outcome(client().get_organization("o/1")); },
       "VNT-OPERATION-0002: the organization id may contain only letters, digits, hyphen, and underscore"},
      {"a cursor one short",
       [&] { return outcome(client().audit_page("org-1", "share-1", "a." + std::string(42, 'b'))); },
       "VNT-OPERATION-0002: the audit cursor is not in the shape this service issues; request the "
       "first page again"},
      {"an empty cursor", [&] { return outcome(client().audit_page("org-1", "share-1", "")); },
       "VNT-OPERATION-0002: the audit cursor must be between 1 and 512 characters"},
      {"a blank organization name",
       [&] { return outcome(client().create_organization({"req-1", " \t "})); },
       "VNT-OPERATION-0002: an organization needs a name; this is the name recipients see on the share"},
      {"an organization without a request id",
       [&] { return outcome(client().create_organization({"", "Acme"})); },
       "VNT-OPERATION-0002: the request id must be between 1 and 128 characters"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.name;

  // Done after the loop because the account cases need a stored profile to compare against. The
  // session secret is still present, so this shows that a session without a profile also counts as
  // not signed in.
  exec("DELETE FROM settings WHERE group_id = 'cloud' AND key = 'profile'");
  EXPECT_EQ(outcome(client().list_shares(key_, source_)),
            "VNT-CLOUD-0401: " + cloud_sign_in_required_error().what_happened);
  // Placed last so that it covers the whole table and the missing profile together.
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ShareClientTest, EachReadSendsItsRouteAndReadsItsMember) {
  const std::string summary = R"({"id":"org-1","name":"Acme","slug":"acme","role":"owner"})";
  // The second answer holds the same organization in a bare array. It is refused because the list
  // is looked up under the organizations member, not taken from the top level.
  server_.serve_sequence("GET", "/v1/organizations",
                         {cloud_json(200, R"({"organizations":[)" + summary + "]}"),
                          cloud_json(200, "[" + summary + "]")});
  server_.serve_once("POST", "/v1/organizations", cloud_json(201, summary));
  server_.serve_once("GET", "/v1/organizations/{orgId}/shares/{shareId}", cloud_json(200, "[]"));
  // The second page is written as an array, with its entries first and its cursor second, and the
  // reader accepts that form as well as the object. An empty array for the share detail, in
  // contrast, is a type error.
  server_.serve_sequence("GET", "/v1/organizations/{orgId}/shares/{shareId}/audit",
                         {cloud_json(200, R"({"entries":[],"nextCursor":null})"),
                          cloud_json(200, R"([[],"c.x"])")});
  server_.serve_sequence("GET", "/v1/received-shares",
                         {cloud_json(200, R"({"receivedShares":[]})"), cloud_json(200, "{}")});

  auto organizations = client().list_organizations();
  ASSERT_TRUE(organizations) << outcome(organizations);
  ASSERT_EQ(organizations->size(), 1u);
  EXPECT_EQ((*organizations)[0].name, "Acme");
  EXPECT_EQ(outcome(client().list_organizations()),
            "VNT-CLOUD-0510: the account service answered without an organizations list");
  // The surrounding spaces are trimmed before sending, so the body below holds "Acme". The blank
  // name refused in the previous test is the case where nothing remains after trimming.
  auto created = client().create_organization({"req-9", "  Acme  "});
  EXPECT_EQ(outcome(created), "ok");
  EXPECT_EQ(outcome(client().get_share("org-1", "share-1")),
            "VNT-CLOUD-0510: the sharing service answered with something that is not a share "
            "detail: invalid type: sequence, expected struct ShareDetail");
  EXPECT_EQ(outcome(client().audit_page("org-1", "share-1", std::nullopt)), "ok");
  // The accepted shape, with 43 characters after the dot; the refused cursor in the previous test
  // has 42. The cursor then appears unescaped in the query, as it contains only letters and a dot.
  const std::string cursor = "a." + std::string(43, 'b');
  auto page = client().audit_page("org-1", "share-1", cursor);
  ASSERT_TRUE(page) << outcome(page);
  EXPECT_EQ(page->next_cursor, "c.x");
  EXPECT_EQ(outcome(client().list_received_shares()), "ok");
  EXPECT_EQ(outcome(client().list_received_shares()),
            "VNT-CLOUD-0510: the sharing service answered without received shares");

  const std::string bearer = "\nAuthorization: Bearer tok-1";
  // Passing nullopt leaves the cursor parameter out entirely. Calls whose answers could not be
  // read appear once each, so an unreadable answer does not cause another send.
  EXPECT_EQ(sent(), (std::vector<std::string>{
                        "GET /v1/organizations" + bearer,
                        "GET /v1/organizations" + bearer,
                        "POST /v1/organizations" + bearer + "\nIdempotency-Key: req-9\n" +
                            R"({"name":"Acme","requestId":"req-9"})",
                        "GET " + kSharePath + bearer,
                        "GET " + kSharePath + "/audit" + bearer,
                        "GET " + kSharePath + "/audit?cursor=" + cursor + bearer,
                        "GET /v1/received-shares" + bearer,
                        "GET /v1/received-shares" + bearer}));
}

// -- Construction ------------------------------------------------------------------------

class ShareClientBuild : public AppCoreTest {};

TEST_F(ShareClientBuild, ACacheThatCannotBeMadeEndsTheBuild) {
  // The view takes the cache's name before the core is built, so preparing the cache fails.
  // Construction has to return that error instead of giving back a core whose share cache cannot
  // be used.
  seed("CREATE VIEW share_cache AS SELECT 1 AS x;");
  auto built = construct();
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().code, "VNT-STORE-0001");
  EXPECT_TRUE(built.error().what_happened.starts_with("cannot prepare share cache: "))
      << built.error().what_happened;
}

// The table is looked up straight after start, before any list call, so it has to be created
// during construction and not on the first write.
TEST_F(ShareClientBuild, TheClientHasTheDefaultTreeLimitsAndItsTable) {
  AppCore& core = start();
  const auto& limits = core.share_client().folder_listings().limits();
  EXPECT_EQ(limits.default_page_size, 200u);
  EXPECT_EQ(limits.max_page_size, 500u);
  EXPECT_EQ(limits.max_search_results, 200u);
  EXPECT_EQ(rows("SELECT name FROM sqlite_master WHERE name = 'share_cache'"),
            (std::vector<std::string>{"share_cache"}));
}

}  // namespace
}  // namespace vnt::core::testing
