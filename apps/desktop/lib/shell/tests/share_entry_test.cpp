// The sharing commands end to end through the dispatcher, against the fake cloud on
// 127.0.0.1 over HTTPS: for every command that reaches the service, from the page's JSON
// arguments (objects and array forms) to the request the service receives (method, path,
// bearer, Idempotency-Key, the body as the body writers give it) and the answer the page
// gets; the preview and the apply of one change under one request id, a repeated apply
// given its first outcome, a failure of the client as the envelope, and tokens that cross
// the boundary kept out of every log line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/share_documents.h"
#include "share_entry_fixture.h"
#include "vantorel/json/json.h"
#include "vantorel/log/log.h"

namespace vnt::shell::testing {
namespace {

using fakes::cloud_json;

// The path as the service receives it, with the ids filled in; the expected requests are built
// from it.
const std::string kShare = "/v1/organizations/o1/shares/s1";
// The same path as a template, by which the fake is told what to answer. The two must change
// together.
const std::string kShareRoute = "/v1/organizations/{orgId}/shares/{shareId}";
// Has no braces and no trailing comma, so callers can add further members after it.
const std::string kOrgAndShare = R"("orgId":"o1","shareId":"s1")";

// Serves as the answer to every preview, so its "revoke" says nothing about the change under test.
// It leaves out the optional members, which the page's form below must show.
const std::string kPreviewAnswer =
    R"({"preview":{"id":"p1","orgId":"o1","shareId":"s1","action":"revoke","risk":"destructive",)"
    R"("requestDigest":"rd","impactDigest":"xd","issuedAt":"2026-01-01T00:00:00Z",)"
    R"("expiresAt":"2026-01-01T00:10:00Z"}})";
// What the page gets for `kPreviewAnswer`: the "preview" wrapper is gone, and the seven members
// the service left out are written as null.
const std::string kPreviewPage =
    R"(ok {"id":"p1","orgId":"o1","shareId":"s1","action":"revoke","risk":"destructive",)"
    R"("requestDigest":"rd","impactDigest":"xd","expectedSourceOid":null,)"
    R"("expectedRulesGeneration":null,"expectedPolicyGeneration":null,)"
    R"("expectedAuthorizationGeneration":null,"expectedBackendGeneration":null,)"
    R"("expectedSourceAuthorityGeneration":null,"subjectDigest":null,)"
    R"("issuedAt":"2026-01-01T00:00:00Z","expiresAt":"2026-01-01T00:10:00Z"})";
// Already in the page's member order with its nulls written out, so the expected reply is this
// same text behind "ok ".
const std::string kOperation =
    R"({"id":"op-1","orgId":"o1","shareId":"s1","kind":"revoke","state":"pending",)"
    R"("resultCode":null,"errorCode":null,"createdAt":"2026-01-01T00:00:00Z",)"
    R"("updatedAt":"2026-01-01T00:00:00Z","completedAt":null})";
const std::string kSummary = R"({"id":"o1","slug":"team","name":"Team","role":"owner"})";
// The same record with "name" before "slug": the page's text is written anew from the record that
// was read, not passed through from the service.
const std::string kSummaryPage = R"({"id":"o1","name":"Team","slug":"team","role":"owner"})";
// The service sends this inside an "attempt" member and the page gets it bare, so the rows add the
// wrapper only on the answer's side.
const std::string kAttempt =
    R"({"attemptId":"at1","orgId":"o1","provider":"github","instanceOrigin":"https://github.com",)"
    R"("providerRepositoryId":"12345","state":"pending","usable":false,)"
    R"("createdAt":"2026-01-01T00:00:00Z","expiresAt":"2026-01-01T00:10:00Z","completedAt":null})";
// Comes wrapped in "receipt" and reaches the page without the wrapper.
const std::string kReceipt =
    R"({"id":"rc1","orgId":"o1","provider":"github","instanceOrigin":"https://github.com",)"
    R"("providerRepositoryId":"12345","providerResolvedAt":"2026-01-01T00:00:00Z",)"
    R"("expiresAt":"2026-01-02T00:00:00Z","remoteName":"origin","sourceBranch":"refs/heads/main",)"
    R"("sourceOid":"c1","treeOid":"t1","fetchedAt":"2026-01-01T00:00:00Z"})";
// The log test swaps the 11 characters of the token for one it can recognise, so a change of the
// token here must be followed there.
const std::string kMinted =
    R"({"tokenId":"tk1","token":"vnt_rt_mint","label":"ci","createdAt":"2026-01-01T00:00:00Z",)"
    R"("expiresAt":null})";
// 46 characters, none of which needs escaping in a query, so the expected target can carry the
// cursor as it stands.
const std::string kAuditCursor = "c1." + std::string(43, 'z');

// The creation request in the page's key order (its body: fakes::share_creation_body).
const std::string kCreation =
    R"({"accountId":"acct-1","orgId":"o1","repositoryId":"repo-1","requestId":"r1","name":"Demo",)"
    R"("slug":"demo","sourceAuthorityEvidenceId":"ev1","sourceReviewReceiptId":"rc1",MPID)"
    R"("providerRepositoryId":"12345","instanceOrigin":"https://github.com","sourceBranch":"main",)"
    R"("observedSourceOid":"c1","reviewedTreeOid":"t1","reviewManifestDigest":"md",)"
    R"("rules":[{"path":"src/","kind":"include","isDir":true}],"reviewedFindingsDigest":"fd",)"
    R"("acknowledgedFindingDigests":[],"recipients":[{"email":"b@example.test","role":"read",)"
    R"("expiresAt":null}],"mode":"read-only","rootPath":null,"transportConsentId":"tc1"})";
// The marker closes the object here, and the one user of this text removes it. The preview id of
// the apply is added by `add`, as for every pair.
const std::string kBranchAddition =
    R"({"requestId":"r1","sourceBranch":"dev","observedSourceOid":"c2","reviewedTreeOid":"t2",)"
    R"("reviewManifestDigest":"md","reviewedFindingsDigest":"fd",)"
    R"("acknowledgedFindingDigests":["ack1"],"sourceReviewReceiptId":"rc1",)"
    R"("sourceAuthorityEvidenceId":"ev1"MPID})";
// The same members in the order in which the body is written, sorted by name. The marker stands
// where "mutationPreviewId" sorts, between "acknowledgedFindingDigests" and "observedSourceOid".
const std::string kBranchAdditionBody =
    R"({"acknowledgedFindingDigests":["ack1"],MPID"observedSourceOid":"c2",)"
    R"("requestId":"r1","reviewManifestDigest":"md","reviewedFindingsDigest":"fd",)"
    R"("reviewedTreeOid":"t2","sourceAuthorityEvidenceId":"ev1","sourceBranch":"dev",)"
    R"("sourceReviewReceiptId":"rc1"})";
// Gives all 14 members of the record, in the page's order and not in the body's.
const std::string kReview =
    R"({"requestId":"r1","sourceAuthorityEvidenceId":"ev1","providerRepositoryId":"12345",)"
    R"("instanceOrigin":"https://github.com","mode":"read-only","draftNonce":"n1",)"
    R"("localFetchOperationId":"fo1","fetchStartedAt":"2026-01-01T00:00:00Z",)"
    R"("fetchCompletedAt":"2026-01-01T00:00:05Z","remoteName":"origin",)"
    R"("sourceBranch":"refs/heads/main","sourceOid":"c1","treeOid":"t1",)"
    R"("fetchedAt":"2026-01-01T00:00:05Z"})";
// The order is by byte, so capitals come before small letters: "fetchCompletedAt" and
// "fetchStartedAt" stand ahead of "fetchedAt".
const std::string kReviewBody =
    R"({"draftNonce":"n1","fetchCompletedAt":"2026-01-01T00:00:05Z",)"
    R"("fetchStartedAt":"2026-01-01T00:00:00Z","fetchedAt":"2026-01-01T00:00:05Z",)"
    R"("instanceOrigin":"https://github.com","localFetchOperationId":"fo1","mode":"read-only",)"
    R"("providerRepositoryId":"12345","remoteName":"origin","requestId":"r1",)"
    R"("sourceAuthorityEvidenceId":"ev1","sourceBranch":"refs/heads/main","sourceOid":"c1",)"
    R"("treeOid":"t1"})";

// Replaces the first marker and needs one to be there: without it `find` gives npos and `replace`
// throws. {MPID"requestId":"r1"} becomes {"requestId":"r1"} for an empty member. A member put
// before others must bring its own trailing comma, as in
// {"mutationPreviewId":"p1","requestId":"r1"}.
std::string with_preview(std::string text, std::string_view member) {
  text.replace(text.find("MPID"), 4, member);
  return text;
}

// One command through the dispatcher: its arguments, the answer the fake gives its route,
// what the fake receives and what the page gets back.
struct ShareRow {
  std::string command;
  std::string arguments;
  std::string method;
  // A template with names in braces, while the target inside `sent` has the real ids.
  std::string route;
  std::string answer;
  // The whole request as the fake's recorder writes it, so an extra header line or a body in
  // another order fails the comparison.
  std::string sent;
  // In the form of `shown`, with "ok " in front of the JSON.
  std::string reply;
};

// A read has neither an Idempotency-Key line nor a body, so one that carried either would not
// match this text.
std::string read(std::string_view target) {
  return "GET " + std::string(target) + "\nAuthorization: Bearer tok-1";
}
// A change: the body sent with the bearer and the request id as its Idempotency-Key.
std::string change(std::string_view method_and_target, std::string_view body,
                   std::string_view key = "r1") {
  // The key must be the request id that the body carries. Rows using another id than "r1" pass it
  // themselves, as the two grant updates with "r2" and "r3" do.
  return std::string(method_and_target) + "\nAuthorization: Bearer tok-1\nIdempotency-Key: " +
         std::string(key) + "\n" + std::string(body);
}

// The preview and the apply of one change: the same text arguments (`texts`, members with a
// comma after each) and the same request object, the apply's with its preview id added;
// "MPID" in `body` marks where the apply's "mutationPreviewId" member goes.
struct Pair {
  std::string preview;
  std::string apply;
  std::string texts;
  // Must be an object with at least one member, because the apply's extra member is put in behind
  // a comma.
  std::string request;
  // There is no method beside it, since each preview is a POST; only the apply's method varies.
  std::string preview_route;
  std::string preview_target;
  std::string apply_method;
  std::string apply_route;
  std::string apply_target;
  // Needs exactly one marker: both rows are made from this text, and a second marker would stay in
  // the expected body.
  std::string body;
};

// Turns one pair into two rows, so that the preview and the apply cannot drift apart in their
// arguments or in their bodies.
void add(std::vector<ShareRow>& rows, const Pair& p) {
  std::string applied = p.request;
  // Goes in just before the closing brace: {"requestId":"r1"} becomes
  // {"requestId":"r1","mutationPreviewId":"p1"}. Members are read by name, so the last place is as
  // good as any.
  applied.insert(applied.size() - 1, R"(,"mutationPreviewId":"p1")");
  // The preview is expected to send no trace of a preview id, so the marker is replaced by
  // nothing.
  rows.push_back({p.preview, "{" + p.texts + R"("request":)" + p.request + "}", "POST",
                  p.preview_route, kPreviewAnswer,
                  change("POST " + p.preview_target, with_preview(p.body, "")), kPreviewPage});
  // The apply is answered with an operation instead of a preview, and its body has the id at the
  // sorted place even though the page gave it last.
  rows.push_back({p.apply, "{" + p.texts + R"("request":)" + applied + "}", p.apply_method,
                  p.apply_route, kOperation,
                  change(p.apply_method + " " + p.apply_target,
                         with_preview(p.body, R"("mutationPreviewId":"p1",)")),
                  "ok " + kOperation});
}

// Takes the catalogued repository's id because the row for share_source_authority_start names it;
// the creation request gets by with a plain "repo-1".
std::vector<ShareRow> service_rows(const std::string& repo_id) {
  const std::string s = kShareRoute;
  const std::string texts = kOrgAndShare + ",";
  std::vector<ShareRow> rows = {
      {"share_organizations", "{}", "GET", "/v1/organizations",
       R"({"organizations":[)" + kSummary + "]}", read("/v1/organizations"),
       "ok [" + kSummaryPage + "]"},
      {"share_organization_get", R"({"orgId":"o1"})", "GET", "/v1/organizations/{orgId}",
       R"({"id":"o1","slug":"team","name":"Team","role":"owner","members":[]})",
       read("/v1/organizations/o1"),
       R"(ok {"id":"o1","name":"Team","slug":"team","role":"owner","members":[]})"},
      {"share_organization_create", R"({"request":{"requestId":"r1","name":"  Team  "}})", "POST",
       "/v1/organizations", kSummary,
       change("POST /v1/organizations", R"({"name":"Team","requestId":"r1"})"),
       "ok " + kSummaryPage},
      {"share_get_operation", "{" + texts + R"("operationId":"op-1"})", "GET",
       s + "/operations/{operationId}", kOperation, read(kShare + "/operations/op-1"),
       "ok " + kOperation},
      {"share_audit_page", "{" + texts + R"("cursor":")" + kAuditCursor + "\"}", "GET",
       s + "/audit", R"({"entries":[],"nextCursor":null})",
       read(kShare + "/audit?cursor=" + kAuditCursor), R"(ok {"entries":[],"nextCursor":null})"},
      {"share_received_list", "{}", "GET", "/v1/received-shares", R"({"receivedShares":[]})",
       read("/v1/received-shares"), "ok []"},
      {"share_source_authority_start",
       R"({"request":{"requestId":"r1","accountId":"acct-1","orgId":"o1","repositoryId":")" +
           repo_id +
           R"(","providerConnectionId":"pc1","providerRepositoryId":"12345",)"
           R"("instanceOrigin":"https://github.com","repositoryLinkEvidenceDigest":")" +
           std::string(64, 'a') + R"(","mode":"pr-bridge"}})",
       "POST", "/v1/organizations/{orgId}/source-authority-attempts/{provider}",
       R"({"attempt":)" + kAttempt + "}",
       change("POST /v1/organizations/o1/source-authority-attempts/github",
              R"({"accountId":"acct-1","instanceOrigin":"https://github.com","mode":"pr-bridge",)"
              R"("orgId":"o1","providerConnectionId":"pc1","providerRepositoryId":"12345",)"
              R"("repositoryId":")" +
                  repo_id + R"(","repositoryLinkEvidenceDigest":")" + std::string(64, 'a') +
                  R"(","requestId":"r1"})"),
       "ok " + kAttempt},
      {"share_source_authority_status", R"({"orgId":"o1","attemptId":"at1"})", "GET",
       "/v1/organizations/{orgId}/source-authority-attempts/{attemptId}",
       R"({"attempt":)" + kAttempt + "}",
       read("/v1/organizations/o1/source-authority-attempts/at1"), "ok " + kAttempt},
      // The array form of a request record.
      {"share_source_authority_cancel", R"({"orgId":"o1","attemptId":"at1","request":["r1"]})",
       "POST", "/v1/organizations/{orgId}/source-authority-attempts/{attemptId}/cancel",
       R"({"attempt":)" + kAttempt + "}",
       change("POST /v1/organizations/o1/source-authority-attempts/at1/cancel",
              R"({"requestId":"r1"})"),
       "ok " + kAttempt},
      {"share_source_review", R"({"orgId":"o1","request":)" + kReview + "}", "POST",
       "/v1/organizations/{orgId}/source-reviews", R"({"receipt":)" + kReceipt + "}",
       change("POST /v1/organizations/o1/source-reviews", kReviewBody), "ok " + kReceipt},
      // A grant update's three states of "expiresAt" reach the body as they came.
      {"share_preview_grant_update",
       "{" + texts + R"("request":{"requestId":"r2","grantId":"g1","expiresAt":null}})", "POST",
       s + "/grants/{grantId}/preview", kPreviewAnswer,
       change("POST " + kShare + "/grants/g1/preview", R"({"expiresAt":null,"requestId":"r2"})",
              "r2"),
       kPreviewPage},
      {"share_preview_grant_update",
       "{" + texts + R"("request":{"requestId":"r3","grantId":"g1","role":"write"}})", "POST",
       s + "/grants/{grantId}/preview", kPreviewAnswer,
       change("POST " + kShare + "/grants/g1/preview", R"({"requestId":"r3","role":"write"})",
              "r3"),
       kPreviewPage},
      // The grant addition's apply in its array form.
      {"share_grant_add", "{" + texts + R"("request":["r1",null,"b@example.test","read",null,"p1"]})",
       "POST", s + "/grants", kOperation,
       change("POST " + kShare + "/grants",
              R"({"email":"b@example.test","expiresAt":null,"mutationPreviewId":"p1",)"
              R"("requestId":"r1","role":"read"})"),
       "ok " + kOperation},
      {"share_preview_grant_add",
       "{" + texts + R"("request":{"requestId":"r1","email":"b@example.test","role":"read"}})",
       "POST", s + "/grants/preview", kPreviewAnswer,
       change("POST " + kShare + "/grants/preview",
              R"({"email":"b@example.test","expiresAt":null,"requestId":"r1","role":"read"})"),
       kPreviewPage},
      {"share_received_token_mint",
       R"({"grantId":"g1","request":{"requestId":"r1","label":"ci","mutationPreviewId":"p1"}})",
       "POST", "/v1/received-shares/{grantId}/tokens", kMinted,
       change("POST /v1/received-shares/g1/tokens",
              R"({"expiresAt":null,"label":"ci","mutationPreviewId":"p1","requestId":"r1"})"),
       "ok " + kMinted},
      {"share_preview_received_token_mint",
       R"({"grantId":"g1","request":{"requestId":"r1","label":"ci"}})", "POST",
       "/v1/received-shares/{grantId}/tokens/preview", kPreviewAnswer,
       change("POST /v1/received-shares/g1/tokens/preview",
              R"({"expiresAt":null,"label":"ci","requestId":"r1"})"),
       kPreviewPage},
  };
  // There are no text arguments: the organization in the path comes from the "orgId" inside the
  // request.
  add(rows, {"share_preview_create", "share_create", "",
             with_preview(kCreation, ""), "/v1/organizations/{orgId}/shares/preview",
             "/v1/organizations/o1/shares/preview", "POST", "/v1/organizations/{orgId}/shares",
             "/v1/organizations/o1/shares", fakes::share_creation_body("MPID")});
  // Two rules go in and one comes out. "src/" loses its slash, is then equal to "src" with the
  // same kind and isDir, and is sent once. The members of a rule are sorted as well.
  add(rows, {"share_preview_rules", "share_update_rules", texts,
             R"({"requestId":"r1","rules":[{"path":"src/","kind":"include","isDir":true},)"
             R"({"path":"src","kind":"include","isDir":true}],"expectedLatestGeneration":3})",
             s + "/preview/rules", kShare + "/preview/rules", "PUT", s + "/rules", kShare + "/rules",
             R"({"expectedLatestGeneration":3,MPID"requestId":"r1",)"
             R"("rules":[{"isDir":true,"kind":"include","path":"src"}]})"});
  // The apply goes to the share's own path and is told apart by its method, PATCH here and DELETE
  // in the next pair; their previews have paths of their own. The settings that were not given
  // stay out of the body.
  add(rows, {"share_preview_settings", "share_update_settings", texts,
             R"({"requestId":"r1","name":"New"})", s + "/preview/settings",
             kShare + "/preview/settings", "PATCH", s, kShare,
             R"({MPID"name":"New","requestId":"r1"})"});
  // This DELETE carries a body and an Idempotency-Key like any other change.
  add(rows, {"share_preview_delete", "share_delete", texts,
             R"({"requestId":"r1","removeRetired":true})", s + "/preview/delete",
             kShare + "/preview/delete", "DELETE", s, kShare,
             R"({MPID"removeRetired":true,"requestId":"r1"})"});
  // The smallest request, whose body is the request id alone or the id with the preview's.
  add(rows, {"share_preview_revoke", "share_revoke", texts, R"({"requestId":"r1"})",
             s + "/preview/revoke", kShare + "/preview/revoke", "POST", s + "/revoke",
             kShare + "/revoke", R"({MPID"requestId":"r1"})"});
  add(rows, {"share_preview_sync", "share_sync_now", texts, R"({"requestId":"r1"})",
             s + "/preview/sync", kShare + "/preview/sync", "POST", s + "/sync", kShare + "/sync",
             R"({MPID"requestId":"r1"})"});
  // The full ref name is sent as it was given. "branch" sorts before the preview id, so the marker
  // comes second.
  add(rows, {"share_preview_delivery_retry", "share_delivery_retry", texts,
             R"({"requestId":"r1","branch":"refs/heads/topic"})", s + "/preview/delivery-retry",
             kShare + "/preview/delivery-retry", "POST", s + "/delivery-retry",
             kShare + "/delivery-retry", R"({"branch":"refs/heads/topic",MPID"requestId":"r1"})"});
  // The request text has a marker of its own, which must go before `add` appends the preview id,
  // or the arguments would not be JSON.
  add(rows, {"share_preview_branch_add", "share_branch_add", texts,
             with_preview(kBranchAddition, ""), s + "/preview/branches",
             kShare + "/preview/branches", "POST", s + "/branches", kShare + "/branches",
             kBranchAdditionBody});
  // The branch id is a text argument beside the request, so it shows up in the path and not in the
  // body. The preview's path hangs below the branch and not below /preview.
  add(rows, {"share_preview_branch_remove", "share_branch_remove", texts + R"("branchId":"b1",)",
             R"({"requestId":"r1"})", s + "/branches/{branchId}/preview",
             kShare + "/branches/b1/preview", "DELETE", s + "/branches/{branchId}",
             kShare + "/branches/b1", R"({MPID"requestId":"r1"})"});
  // The finding id comes from inside the request and is used twice: in the path, and again in the
  // body.
  add(rows, {"share_preview_finding_acknowledge", "share_finding_acknowledge", texts,
             R"({"requestId":"r1","findingId":"f1","expectedSubjectDigest":"sd",)"
             R"("riskPreviewDigest":"sd"})",
             s + "/findings/{findingId}/acknowledge/preview",
             kShare + "/findings/f1/acknowledge/preview", "POST",
             s + "/findings/{findingId}/acknowledge", kShare + "/findings/f1/acknowledge",
             R"({"expectedSubjectDigest":"sd","findingId":"f1",MPID"requestId":"r1",)"
             R"("riskPreviewDigest":"sd"})"});
  // Here the grant id from the request goes into the path only and is left out of the body, unlike
  // the finding id above. The row also gives "expiresAt" a value, the third state beside the null
  // and the absence in the rows written by hand.
  add(rows, {"share_preview_grant_update", "share_grant_update", texts,
             R"({"requestId":"r1","grantId":"g1","expiresAt":"2027-01-01T00:00:00Z","action":"pause"})",
             s + "/grants/{grantId}/preview", kShare + "/grants/g1/preview", "PATCH",
             s + "/grants/{grantId}", kShare + "/grants/g1",
             R"({"action":"pause","expiresAt":"2027-01-01T00:00:00Z",MPID"requestId":"r1"})"});
  // The grant id is an argument of its own for this pair, so the request keeps nothing but its
  // request id.
  add(rows, {"share_preview_invite_resend", "share_invite_resend", texts + R"("grantId":"g1",)",
             R"({"requestId":"r1"})", s + "/grants/{grantId}/resend-invite/preview",
             kShare + "/grants/g1/resend-invite/preview", "POST", s + "/grants/{grantId}/resend-invite",
             kShare + "/grants/g1/resend-invite", R"({MPID"requestId":"r1"})"});
  // Accepting names no organization and no share, so the paths have no ids and the invitation's
  // token travels in the body.
  add(rows, {"share_preview_invitation_accept", "share_invitation_accept", "",
             R"({"requestId":"r1","token":"inv-1"})", "/v1/share-invitations/accept/preview",
             "/v1/share-invitations/accept/preview", "POST", "/v1/share-invitations/accept",
             "/v1/share-invitations/accept", R"({MPID"requestId":"r1","token":"inv-1"})"});
  // Both ids go into the path, in the order grant and then token.
  add(rows, {"share_preview_received_token_revoke", "share_received_token_revoke",
             R"("grantId":"g1","tokenId":"t1",)", R"({"requestId":"r1"})",
             "/v1/received-shares/{grantId}/tokens/{tokenId}/preview",
             "/v1/received-shares/g1/tokens/t1/preview", "DELETE",
             "/v1/received-shares/{grantId}/tokens/{tokenId}", "/v1/received-shares/g1/tokens/t1",
             R"({MPID"requestId":"r1"})"});
  return rows;
}

TEST_F(ShareEntryTest, EachCommandSendsItsRequestAndAnswersItsRecord) {
  for (const ShareRow& row : service_rows(repo_id_)) {
    SCOPED_TRACE(row.command + " " + row.arguments);
    // Clears what the row before left in the fake. Several rows use the same route, and `sent()`
    // has to hold this row's request alone.
    server_.reset();
    // The answer is given for one request only, fitting the single request expected below.
    server_.serve_once(row.method, row.route, cloud_json(200, row.answer));
    EXPECT_EQ(shown(call(row.command, row.arguments)), row.reply);
    // Comparing with a list of one also catches a command that sends its request twice or asks for
    // something else first.
    EXPECT_EQ(sent(), std::vector<std::string>{row.sent});
  }
}

TEST_F(ShareEntryTest, AShareIsAnsweredWholeAndAnEmptyIdIsTheClientsRefusal) {
  std::string detail = fakes::share_document("s1", "o1");
  // Put before the closing brace, the three empty lists turn the plain share document into the
  // detailed one that this route answers with.
  detail.insert(detail.size() - 1, R"(,"rules":[],"grants":[],"findings":[])");
  server_.serve_once("GET", kShareRoute, cloud_json(200, detail));
  const CommandReply got = call("share_get", "{" + kOrgAndShare + "}");
  ASSERT_TRUE(got.ok) << got.json;
  // Only the two ids, side by side and in this order, are looked for; the rest of the record is
  // not compared.
  EXPECT_NE(got.json.find(R"("id":"s1","orgId":"o1")"), std::string::npos) << got.json;
  EXPECT_EQ(sent(), std::vector<std::string>{read(kShare)});

  // An empty string passes the argument reader, being a string, and is stopped one layer further
  // in. The failure is therefore an envelope with a code and not the frame's plain text.
  const CommandReply refused = call("share_get", R"({"orgId":"","shareId":"s1"})");
  ASSERT_FALSE(refused.ok);
  auto envelope = json::parse(refused.json);
  ASSERT_TRUE(envelope && envelope->is_object()) << refused.json;
  EXPECT_EQ(envelope->find("code")->as_string(), "VNT-OPERATION-0002");
  EXPECT_EQ(envelope->find("whatHappened")->as_string(),
            "the organization id must be between 1 and 128 characters");
  EXPECT_EQ(envelope->find("details"), nullptr) << refused.json;
  // Still the one request of the first call: the empty id was refused before anything was sent.
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(ShareEntryTest, APairSharesItsRequestIdAndARepeatedApplyGetsTheFirstOutcome) {
  server_.serve_once("POST", kShareRoute + "/preview/revoke", cloud_json(200, kPreviewAnswer));
  // A second operation that differs only in its id, so the reply tells which of the two answers
  // the page was given.
  std::string second = kOperation;
  second.replace(second.find("op-1"), 4, "op-2");
  server_.serve_sequence("POST", kShareRoute + "/revoke",
                         {cloud_json(200, kOperation), cloud_json(200, second)});
  // Holds the opening brace as well, unlike the `texts` of a `Pair`.
  const std::string texts = "{" + kOrgAndShare + ",";
  EXPECT_EQ(shown(call("share_preview_revoke", texts + R"("request":{"requestId":"r1"}})")),
            kPreviewPage);
  // Both rounds send the same request id and must give "op-1". An "op-2" in the second would mean
  // that the repeat had been taken for a new change.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(shown(call("share_revoke",
                         texts + R"("request":{"requestId":"r1","mutationPreviewId":"p1"}})")),
              "ok " + kOperation)
        << i;
  const std::vector<std::string> keys = {"r1", "r1", "r1"};
  std::vector<std::string> sent_keys, targets;
  for (const fakes::RecordedRequest& request : server_.requests()) {
    // A request without the header would show as "none" and fail the comparison, instead of
    // dropping out of the list.
    sent_keys.push_back(request.header("Idempotency-Key").value_or("none"));
    targets.push_back(request.target);
  }
  EXPECT_EQ(sent_keys, keys);
  // The third target shows that the repeated apply does go out to the service again and is not
  // answered from memory on this side.
  EXPECT_EQ(targets, (std::vector<std::string>{kShare + "/preview/revoke", kShare + "/revoke",
                                               kShare + "/revoke"}));
}

// Tokens cross this boundary in an argument (an invitation's) and in an answer (a minted
// one, shown once): neither reaches a log line, whether the call succeeds, is refused by the
// service quoting it, or is refused by the frame.
TEST_F(ShareEntryTest, TokensCrossingTheCommandsReachNoLogLine) {
  const std::string invitation = "inv_Recognisable_Invitation_4711";
  const std::string minted = "vnt_rt_Recognisable_Minted_0815";
  // Has to exist before the first call, so that the lines of every call below are caught.
  log::CapturingSink logs;
  // One answer for each accepted call, in order: a success, then a refusal whose message quotes
  // the token.
  server_.serve_sequence(
      "POST", "/v1/share-invitations/accept",
      {cloud_json(200, kOperation),
       fakes::cloud_refusal(409, "VNT-SHARE-0409", "invitation " + invitation + " was used")});
  std::string minted_answer = kMinted;
  // 11 is the length of "vnt_rt_mint", the token in the shared answer.
  minted_answer.replace(minted_answer.find("vnt_rt_mint"), 11, minted);
  // The second answer is an error whose body holds the token, so the failing path handles it too.
  server_.serve_sequence("POST", "/v1/received-shares/{grantId}/tokens",
                         {cloud_json(200, minted_answer),
                          cloud_json(500, R"({"token":")" + minted + R"("})")});

  // The request id varies because a repeat under the same one would get the first outcome again
  // and never reach the second answer.
  auto accept = [&](std::string_view request_id) {
    return call("share_invitation_accept",
                R"({"request":{"requestId":")" + std::string(request_id) + R"(","token":")" +
                    invitation + R"(","mutationPreviewId":"p1"}})");
  };
  EXPECT_TRUE(accept("r1").ok);
  const CommandReply quoted = accept("r2");
  EXPECT_FALSE(quoted.ok);
  // The page's copy of the refusal is held to the same rule as the log: the service's quoting must
  // not come through.
  EXPECT_EQ(quoted.json.find(invitation), std::string::npos) << quoted.json;
  // The token stands where the record belongs, so the frame refuses the call before the service is
  // asked. The count of four requests below depends on that.
  EXPECT_FALSE(call("share_invitation_accept", R"({"request":")" + invitation + "\"}").ok);

  auto mint = [&](std::string_view request_id) {
    return call("share_received_token_mint",
                R"({"grantId":"g1","request":{"requestId":")" + std::string(request_id) +
                    R"(","label":"ci","mutationPreviewId":"p1"}})");
  };
  const CommandReply shown_once = mint("r1");
  ASSERT_TRUE(shown_once.ok) << shown_once.json;
  // The one place where the token has to appear: the page could not show it otherwise.
  EXPECT_NE(shown_once.json.find(minted), std::string::npos);
  const CommandReply failed = mint("r2");
  EXPECT_FALSE(failed.ok);
  // An answer that failed must not hand the token on, although its body contained it.
  EXPECT_EQ(failed.json.find(minted), std::string::npos) << failed.json;

  // Two accepts and two mints. This makes sure that the calls meant to reach the service did so
  // before the log is judged.
  ASSERT_EQ(server_.requests().size(), 4u);
  // Checks each line for both tokens, whichever call wrote it. The loop comes last so that it
  // covers the failures as well as the successes.
  for (const log::Event& event : logs.events()) {
    EXPECT_EQ(event.text.find(invitation), std::string::npos) << event;
    EXPECT_EQ(event.text.find(minted), std::string::npos) << event;
  }
}

}  // namespace
}  // namespace vnt::shell::testing
