// The sharing service's changes (previews and applies of a share, its grants, invitations
// and received-share tokens) and its source review and source authority, sent through the
// core's client to the fake cloud on 127.0.0.1: what goes out, what is read back, what is
// refused before anything goes out, and where a token may never appear.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "share_service_fixture.h"
#include "vantorel/log/log.h"

namespace vnt::core::testing {
namespace {

using fakes::cloud_envelope;
using fakes::cloud_json;
using fakes::ProviderReply;

const std::string kPreview =
    R"({"id":"p1","orgId":"o1","shareId":"s1","action":"revoke","risk":"destructive",)"
    R"("requestDigest":"rd","impactDigest":"xd","issuedAt":"2026-01-01T00:00:00Z",)"
    R"("expiresAt":"2026-01-01T00:10:00Z"})";
const std::string kPreviewAnswer = R"({"preview":)" + kPreview + "}";
const std::string kMinted =
    R"({"tokenId":"tk1","token":"vnt_rt_mint","label":"ci","createdAt":"2026-01-01T00:00:00Z",)"
    R"("expiresAt":null})";
const std::string kReceiptAnswer =
    R"({"receipt":{"id":"rc1","orgId":"o1","provider":"github","instanceOrigin":"https://github.com",)"
    R"("providerRepositoryId":"12345","providerResolvedAt":"2026-01-01T00:00:00Z",)"
    R"("expiresAt":"2026-01-02T00:00:00Z","remoteName":"origin","sourceBranch":"main",)"
    R"("sourceOid":"c1","treeOid":"t1","fetchedAt":"2026-01-01T00:00:00Z"}})";
const std::string kAttemptAnswer =
    R"({"attempt":{"attemptId":"at1","orgId":"o1","provider":"github",)"
    R"("instanceOrigin":"https://github.com","providerRepositoryId":"12345","state":"pending",)"
    R"("usable":false,"createdAt":"2026-01-01T00:00:00Z","expiresAt":"2026-01-01T00:10:00Z",)"
    R"("completedAt":null}})";
const std::string kDigest(64, 'a');

// What a test compares of a result: the record's id, or the error.
std::string id_of(const share::ShareMutationPreview& read) { return "preview " + read.id; }
std::string id_of(const share::ShareOperation& read) { return "operation " + read.id; }
std::string id_of(const share::ShareAccessTokenMinted& read) { return "token " + read.token_id; }
std::string id_of(const share::ShareSourceReviewReceipt& read) { return "receipt " + read.id; }
std::string id_of(const share::ShareSourceAuthorityAttempt& read) {
  return "attempt " + read.attempt_id;
}
template <class T>
std::string read(const Result<T>& result) {
  return result ? id_of(*result) : outcome(result);
}

// A change as the fake records it, sent with the session of the fixture and "r1" as key.
std::string change(std::string_view method_and_target, std::string_view body) {
  return std::string(method_and_target) + "\nAuthorization: Bearer tok-1\nIdempotency-Key: r1\n" +
         std::string(body);
}

share::ShareCreateRequest creation(std::optional<std::string> preview) {
  share::ShareCreateRequest r;
  r.account_id = "acct-1";
  r.org_id = "o1";
  r.repository_id = "repo-1";
  r.request_id = "r1";
  r.name = "Demo";
  r.slug = "demo";
  r.source_authority_evidence_id = "ev1";
  r.source_review_receipt_id = "rc1";
  r.mutation_preview_id = std::move(preview);
  r.provider_repository_id = "12345";
  r.instance_origin = "https://github.com";
  r.source_branch = "main";
  r.observed_source_oid = "c1";
  r.reviewed_tree_oid = "t1";
  r.review_manifest_digest = "md";
  r.rules = {{"src/", ShareRuleKind::Include, true}};
  r.reviewed_findings_digest = "fd";
  r.recipients = {{std::nullopt, "b@example.test", share::ShareGrantRole::Read, std::nullopt}};
  r.transport_consent_id = "tc1";
  return r;
}
std::string creation_body(std::string_view preview_member) {
  return fakes::share_creation_body(preview_member);
}

share::ShareSettingsUpdate settings(std::optional<std::string> preview,
                                    std::optional<std::string> name = "New") {
  share::ShareSettingsUpdate r;
  r.request_id = "r1";
  r.change.name = std::move(name);
  r.mutation_preview_id = std::move(preview);
  return r;
}

share::ShareRulesUpdate rules(std::optional<std::string> preview,
                              std::vector<vnt::ShareRule> list = {
                                  {"src/", ShareRuleKind::Include, true}}) {
  return {"r1", std::move(list), 3, std::move(preview)};
}

share::ShareBranchAddRequest branch_addition(std::optional<std::string> preview) {
  return {"r1",        "dev", "c2", "t2", "md", "fd", {"ack1"}, "rc1", "ev1", std::move(preview),
          std::nullopt};
}
const std::string kBranchAdditionBody =
    R"({"acknowledgedFindingDigests":["ack1"],MPID"observedSourceOid":"c2",)"
    R"("requestId":"r1","reviewManifestDigest":"md","reviewedFindingsDigest":"fd",)"
    R"("reviewedTreeOid":"t2","sourceAuthorityEvidenceId":"ev1","sourceBranch":"dev",)"
    R"("sourceReviewReceiptId":"rc1"})";
std::string branch_addition_body(std::string_view preview_member) {
  std::string body = kBranchAdditionBody;
  body.replace(body.find("MPID"), 4, preview_member);
  return body;
}

share::ShareGrantAdd grant_addition(std::optional<std::string> preview) {
  return {"r1",         std::nullopt,      "b@example.test", share::ShareGrantRole::Read,
          std::nullopt, std::move(preview)};
}
// A pause that also clears the grant's end.
share::ShareGrantUpdate grant_update(std::optional<std::string> preview,
                                     std::string grant_id = "g1") {
  share::ShareGrantUpdate r;
  r.request_id = "r1";
  r.grant_id = std::move(grant_id);
  r.change.expires_at = std::optional<std::string>();
  r.change.action = share::ShareGrantAction::Pause;
  r.mutation_preview_id = std::move(preview);
  return r;
}

share::ShareAccessTokenMintRequest mint(std::optional<std::string> preview, std::string id = "r1") {
  return {std::move(id), "ci", std::nullopt, std::move(preview)};
}

share::ShareSourceReviewRequest review() {
  return {"r1",
          "ev1",
          "12345",
          "https://github.com",
          share::ShareCreateMode::ReadOnly,
          "nonce1",
          "fo1",
          "2026-01-01T00:00:00Z",
          "2026-01-01T00:00:05Z",
          "origin",
          "refs/heads/main",
          "c1",
          "t1",
          "2026-01-01T00:00:05Z"};
}

share::ShareSourceAuthorityStart authority(std::string origin, std::string digest = kDigest) {
  return {"acct-1",
          "o1",
          "repo 1 as given",
          "pc1",
          "12345",
          std::move(origin),
          std::move(digest),
          share::ShareCreateMode::PrBridge,
          "r1"};
}
std::string authority_body(std::string_view origin) {
  return R"({"accountId":"acct-1","instanceOrigin":")" + std::string(origin) +
         R"(","mode":"pr-bridge","orgId":"o1","providerConnectionId":"pc1",)"
         R"("providerRepositoryId":"12345","repositoryId":"repo 1 as given",)"
         R"("repositoryLinkEvidenceDigest":")" +
         kDigest + R"(","requestId":"r1"})";
}

const std::string kShare = "/v1/organizations/o1/shares/s1";
const std::string kShareRoute = "/v1/organizations/{orgId}/shares/{shareId}";
const std::string kTokensRoute = "/v1/received-shares/{grantId}/tokens";
const std::string kAttemptsRoute = "/v1/organizations/{orgId}/source-authority-attempts";
const std::string kConfirm = R"({"requestId":"r1"})";
const std::string kConfirmed = R"({"mutationPreviewId":"p1","requestId":"r1"})";

// One endpoint: the record and ids in, the fake's answer, the request it records, the id of
// the record read back.
struct Endpoint {
  std::string name;
  std::string method;
  std::string route;  // as the fake's table writes it
  std::string answer;
  std::function<std::string(ShareServiceClient&)> call;
  std::string request;
  std::string read;
};
void PrintTo(const Endpoint& row, std::ostream* out) { *out << row.name; }

const std::vector<Endpoint>& endpoints() {
  static const std::vector<Endpoint> rows = {
      {"creation preview", "POST", "/v1/organizations/{orgId}/shares/preview", kPreviewAnswer,
       [](ShareServiceClient& c) { return read(c.preview_create(creation(std::nullopt))); },
       change("POST /v1/organizations/o1/shares/preview", creation_body("")), "preview p1"},
      // Only present: the creation's preview id is the one that is not put through the rule.
      {"creation", "POST", "/v1/organizations/{orgId}/shares", kOperation,
       [](ShareServiceClient& c) { return read(c.create_share(creation("p/1"))); },
       change("POST /v1/organizations/o1/shares", creation_body(R"("mutationPreviewId":"p/1",)")),
       "operation op-1"},
      {"settings preview", "POST", kShareRoute + "/preview/settings", kPreviewAnswer,
       [](ShareServiceClient& c) {
         return read(c.preview_settings("o1", "s1", settings(std::nullopt)));
       },
       change("POST " + kShare + "/preview/settings", R"({"name":"New","requestId":"r1"})"),
       "preview p1"},
      {"settings", "PATCH", kShareRoute, kOperation,
       [](ShareServiceClient& c) { return read(c.update_settings("o1", "s1", settings("p1"))); },
       change("PATCH " + kShare, R"({"mutationPreviewId":"p1","name":"New","requestId":"r1"})"),
       "operation op-1"},
      {"rules preview", "POST", kShareRoute + "/preview/rules", kPreviewAnswer,
       [](ShareServiceClient& c) { return read(c.preview_rules("o1", "s1", rules(std::nullopt))); },
       change("POST " + kShare + "/preview/rules",
              R"({"expectedLatestGeneration":3,"requestId":"r1",)"
              R"("rules":[{"isDir":true,"kind":"include","path":"src"}]})"),
       "preview p1"},
      {"rules", "PUT", kShareRoute + "/rules", kOperation,
       [](ShareServiceClient& c) { return read(c.update_rules("o1", "s1", rules("p1"))); },
       change("PUT " + kShare + "/rules",
              R"({"expectedLatestGeneration":3,"mutationPreviewId":"p1","requestId":"r1",)"
              R"("rules":[{"isDir":true,"kind":"include","path":"src"}]})"),
       "operation op-1"},
      {"deletion preview", "POST", kShareRoute + "/preview/delete", kPreviewAnswer,
       [](ShareServiceClient& c) {
         return read(c.preview_delete("o1", "s1", {"r1", std::nullopt, false}));
       },
       change("POST " + kShare + "/preview/delete", kConfirm), "preview p1"},
      {"deletion", "DELETE", kShareRoute, kOperation,
       [](ShareServiceClient& c) {
         return read(c.delete_share("o1", "s1", {"r1", "p1", true}));
       },
       change("DELETE " + kShare,
              R"({"mutationPreviewId":"p1","removeRetired":true,"requestId":"r1"})"),
       "operation op-1"},
      {"revocation preview", "POST", kShareRoute + "/preview/revoke", kPreviewAnswer,
       [](ShareServiceClient& c) {
         return read(
             c.preview_revoke("o1", "s1", confirmation<share::ShareRevokeRequest>(std::nullopt)));
       },
       change("POST " + kShare + "/preview/revoke", kConfirm), "preview p1"},
      {"revocation", "POST", kShareRoute + "/revoke", kOperation,
       [](ShareServiceClient& c) {
         return read(c.revoke_share("o1", "s1", confirmation<share::ShareRevokeRequest>("p1")));
       },
       change("POST " + kShare + "/revoke", kConfirmed), "operation op-1"},
      {"sync preview", "POST", kShareRoute + "/preview/sync", kPreviewAnswer,
       [](ShareServiceClient& c) {
         return read(
             c.preview_sync("o1", "s1", confirmation<share::ShareSyncRequest>(std::nullopt)));
       },
       change("POST " + kShare + "/preview/sync", kConfirm), "preview p1"},
      {"sync", "POST", kShareRoute + "/sync", kOperation,
       [](ShareServiceClient& c) {
         return read(c.sync_share("o1", "s1", confirmation<share::ShareSyncRequest>("p1")));
       },
       change("POST " + kShare + "/sync", kConfirmed), "operation op-1"},
      {"delivery retry preview", "POST", kShareRoute + "/preview/delivery-retry", kPreviewAnswer,
       [](ShareServiceClient& c) {
         return read(c.preview_delivery_retry("o1", "s1", {"r1", "main", std::nullopt}));
       },
       change("POST " + kShare + "/preview/delivery-retry",
              R"({"branch":"main","requestId":"r1"})"),
       "preview p1"},
      {"delivery retry", "POST", kShareRoute + "/delivery-retry", kOperation,
       [](ShareServiceClient& c) {
         return read(c.retry_delivery("o1", "s1", {"r1", "main", "p1"}));
       },
       change("POST " + kShare + "/delivery-retry",
              R"({"branch":"main","mutationPreviewId":"p1","requestId":"r1"})"),
       "operation op-1"},
      {"branch addition preview", "POST", kShareRoute + "/preview/branches", kPreviewAnswer,
       [](ShareServiceClient& c) {
         return read(c.preview_branch_add("o1", "s1", branch_addition(std::nullopt)));
       },
       change("POST " + kShare + "/preview/branches", branch_addition_body("")), "preview p1"},
      {"branch addition", "POST", kShareRoute + "/branches", kOperation,
       [](ShareServiceClient& c) { return read(c.add_branch("o1", "s1", branch_addition("p1"))); },
       change("POST " + kShare + "/branches", branch_addition_body(R"("mutationPreviewId":"p1",)")),
       "operation op-1"},
      {"branch removal preview", "POST", kShareRoute + "/branches/{branchId}/preview",
       kPreviewAnswer,
       [](ShareServiceClient& c) {
         return read(c.preview_branch_remove(
             "o1", "s1", "b1", confirmation<share::ShareBranchRemoveRequest>(std::nullopt)));
       },
       change("POST " + kShare + "/branches/b1/preview", kConfirm), "preview p1"},
      {"branch removal", "DELETE", kShareRoute + "/branches/{branchId}", kOperation,
       [](ShareServiceClient& c) {
         return read(c.remove_branch("o1", "s1", "b1",
                                     confirmation<share::ShareBranchRemoveRequest>("p1")));
       },
       change("DELETE " + kShare + "/branches/b1", kConfirmed), "operation op-1"},
      {"finding acknowledgement preview", "POST",
       kShareRoute + "/findings/{findingId}/acknowledge/preview", kPreviewAnswer,
       [](ShareServiceClient& c) {
         return read(
             c.preview_finding_acknowledge("o1", "s1", {"r1", "f1", "sd", "rp", std::nullopt}));
       },
       change(
           "POST " + kShare + "/findings/f1/acknowledge/preview",
           R"({"expectedSubjectDigest":"sd","findingId":"f1","requestId":"r1","riskPreviewDigest":"rp"})"),
       "preview p1"},
      {"finding acknowledgement", "POST", kShareRoute + "/findings/{findingId}/acknowledge",
       kOperation,
       [](ShareServiceClient& c) {
         return read(c.acknowledge_finding("o1", "s1", {"r1", "f1", "sd", "rp", "p1"}));
       },
       change("POST " + kShare + "/findings/f1/acknowledge",
              R"({"expectedSubjectDigest":"sd","findingId":"f1","mutationPreviewId":"p1",)"
              R"("requestId":"r1","riskPreviewDigest":"rp"})"),
       "operation op-1"},
      {"grant addition preview", "POST", kShareRoute + "/grants/preview", kPreviewAnswer,
       [](ShareServiceClient& c) {
         return read(c.preview_grant_add("o1", "s1", grant_addition(std::nullopt)));
       },
       change("POST " + kShare + "/grants/preview",
              R"({"email":"b@example.test","expiresAt":null,"requestId":"r1","role":"read"})"),
       "preview p1"},
      {"grant addition", "POST", kShareRoute + "/grants", kOperation,
       [](ShareServiceClient& c) { return read(c.change_grant("o1", "s1", grant_addition("p1"))); },
       change("POST " + kShare + "/grants",
              R"({"email":"b@example.test","expiresAt":null,"mutationPreviewId":"p1",)"
              R"("requestId":"r1","role":"read"})"),
       "operation op-1"},
      // The grant id goes in the path only.
      {"grant update preview", "POST", kShareRoute + "/grants/{grantId}/preview", kPreviewAnswer,
       [](ShareServiceClient& c) {
         return read(c.preview_grant_update("o1", "s1", grant_update(std::nullopt)));
       },
       change("POST " + kShare + "/grants/g1/preview",
              R"({"action":"pause","expiresAt":null,"requestId":"r1"})"),
       "preview p1"},
      {"grant update", "PATCH", kShareRoute + "/grants/{grantId}", kOperation,
       [](ShareServiceClient& c) { return read(c.change_grant("o1", "s1", grant_update("p1"))); },
       change("PATCH " + kShare + "/grants/g1",
              R"({"action":"pause","expiresAt":null,"mutationPreviewId":"p1","requestId":"r1"})"),
       "operation op-1"},
      {"invitation resend preview", "POST", kShareRoute + "/grants/{grantId}/resend-invite/preview",
       kPreviewAnswer,
       [](ShareServiceClient& c) {
         return read(c.preview_invite_resend(
             "o1", "s1", "g1", confirmation<share::ShareInvitationResendRequest>(std::nullopt)));
       },
       change("POST " + kShare + "/grants/g1/resend-invite/preview", kConfirm), "preview p1"},
      {"invitation resend", "POST", kShareRoute + "/grants/{grantId}/resend-invite", kOperation,
       [](ShareServiceClient& c) {
         return read(c.resend_invite("o1", "s1", "g1",
                                     confirmation<share::ShareInvitationResendRequest>("p1")));
       },
       change("POST " + kShare + "/grants/g1/resend-invite", kConfirmed), "operation op-1"},
      {"invitation acceptance preview", "POST", "/v1/share-invitations/accept/preview",
       kPreviewAnswer,
       [](ShareServiceClient& c) {
         return read(c.preview_invitation_accept({"r1", "inv-1", std::nullopt}));
       },
       change("POST /v1/share-invitations/accept/preview", R"({"requestId":"r1","token":"inv-1"})"),
       "preview p1"},
      {"invitation acceptance", "POST", "/v1/share-invitations/accept", kOperation,
       [](ShareServiceClient& c) {
         return read(c.accept_invitation({"r1", "inv-1", "p1"}));
       },
       change("POST /v1/share-invitations/accept",
              R"({"mutationPreviewId":"p1","requestId":"r1","token":"inv-1"})"),
       "operation op-1"},
      {"token mint preview", "POST", kTokensRoute + "/preview", kPreviewAnswer,
       [](ShareServiceClient& c) { return read(c.preview_token_mint("g1", mint(std::nullopt))); },
       change("POST /v1/received-shares/g1/tokens/preview",
              R"({"expiresAt":null,"label":"ci","requestId":"r1"})"),
       "preview p1"},
      {"token mint", "POST", kTokensRoute, kMinted,
       [](ShareServiceClient& c) { return read(c.mint_token("g1", mint("p1"))); },
       change("POST /v1/received-shares/g1/tokens",
              R"({"expiresAt":null,"label":"ci","mutationPreviewId":"p1","requestId":"r1"})"),
       "token tk1"},
      {"token revocation preview", "POST", kTokensRoute + "/{tokenId}/preview", kPreviewAnswer,
       [](ShareServiceClient& c) {
         return read(c.preview_token_revoke(
             "g1", "tk1", confirmation<share::ShareAccessTokenRevokeRequest>(std::nullopt)));
       },
       change("POST /v1/received-shares/g1/tokens/tk1/preview", kConfirm), "preview p1"},
      {"token revocation", "DELETE", kTokensRoute + "/{tokenId}", kOperation,
       [](ShareServiceClient& c) {
         return read(
             c.revoke_token("g1", "tk1", confirmation<share::ShareAccessTokenRevokeRequest>("p1")));
       },
       change("DELETE /v1/received-shares/g1/tokens/tk1", kConfirmed), "operation op-1"},
      {"source review", "POST", "/v1/organizations/{orgId}/source-reviews", kReceiptAnswer,
       [](ShareServiceClient& c) { return read(c.submit_source_review("o1", review())); },
       change(
           "POST /v1/organizations/o1/source-reviews",
           R"({"draftNonce":"nonce1","fetchCompletedAt":"2026-01-01T00:00:05Z",)"
           R"("fetchStartedAt":"2026-01-01T00:00:00Z","fetchedAt":"2026-01-01T00:00:05Z",)"
           R"("instanceOrigin":"https://github.com","localFetchOperationId":"fo1",)"
           R"("mode":"read-only","providerRepositoryId":"12345","remoteName":"origin",)"
           R"("requestId":"r1","sourceAuthorityEvidenceId":"ev1","sourceBranch":"refs/heads/main",)"
           R"("sourceOid":"c1","treeOid":"t1"})"),
       "receipt rc1"},
      {"source authority on the public GitHub", "POST", kAttemptsRoute + "/{provider}",
       kAttemptAnswer,
       [](ShareServiceClient& c) {
         return read(c.start_source_authority(authority("https://github.com")));
       },
       change("POST /v1/organizations/o1/source-authority-attempts/github",
              authority_body("https://github.com")),
       "attempt at1"},
      {"source authority elsewhere", "POST", kAttemptsRoute + "/{provider}", kAttemptAnswer,
       [](ShareServiceClient& c) {
         return read(c.start_source_authority(authority("https://gitlab.example.test:8443")));
       },
       change("POST /v1/organizations/o1/source-authority-attempts/gitlab",
              authority_body("https://gitlab.example.test:8443")),
       "attempt at1"},
      {"source authority cancellation", "POST", kAttemptsRoute + "/{attemptId}/cancel",
       kAttemptAnswer,
       [](ShareServiceClient& c) { return read(c.cancel_source_authority("o1", "at1", {"r1"})); },
       change("POST /v1/organizations/o1/source-authority-attempts/at1/cancel", kConfirm),
       "attempt at1"},
      {"source authority status", "GET", kAttemptsRoute + "/{attemptId}", kAttemptAnswer,
       [](ShareServiceClient& c) { return read(c.source_authority_status("o1", "at1")); },
       "GET /v1/organizations/o1/source-authority-attempts/at1\nAuthorization: Bearer tok-1",
       "attempt at1"},
  };
  return rows;
}

// A test name of the row's name.
template <class Row>
std::string row_name(const ::testing::TestParamInfo<Row>& info) {
  std::string name;
  for (char ch : info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

class ShareChangesEndpoint : public ShareServiceTest,
                             public ::testing::WithParamInterface<Endpoint> {};

TEST_P(ShareChangesEndpoint, SendsItsRequestAndReadsItsAnswer) {
  const Endpoint& e = GetParam();
  server_.serve_once(e.method, e.route, cloud_json(200, e.answer));
  EXPECT_EQ(e.call(client()), e.read);
  EXPECT_EQ(sent(), std::vector<std::string>{e.request});
}

INSTANTIATE_TEST_SUITE_P(, ShareChangesEndpoint, ::testing::ValuesIn(endpoints()),
                         row_name<Endpoint>);

const std::string kRefused = "VNT-OPERATION-0002: ";
const std::string kOtherAccount =
    kRefused +
    "this request names a different Vantorel account than the one signed in on this computer";
const std::string kNotHttps = kRefused + "source authority requires an HTTPS provider origin";
const std::string kNotCanonical =
    kRefused + "the source instance origin must be a canonical https origin";
const std::string kBadDigest =
    kRefused + "the repository link evidence digest must be 64 lower-case hexadecimal digits";
const std::string kEmptyRules =
    "VNT-SHARE-0005: Every rule was removed, so this share would contain nothing.";

share::ShareCreateRequest with_org(share::ShareCreateRequest r, std::string org) {
  r.org_id = std::move(org);
  return r;
}
share::ShareSourceAuthorityStart with_account(share::ShareSourceAuthorityStart r,
                                              std::string account, std::string org) {
  r.account_id = std::move(account);
  r.org_id = std::move(org);
  return r;
}
share::ShareSourceAuthorityStart with_connection(share::ShareSourceAuthorityStart r,
                                                 std::string connection) {
  r.provider_connection_id = std::move(connection);
  return r;
}

// A request that cannot be right, and the refusal it meets before anything is sent.
struct Refusal {
  std::string name;
  std::function<std::string(ShareServiceClient&)> call;
  std::string expected;
};
void PrintTo(const Refusal& row, std::ostream* out) { *out << row.name; }

const std::vector<Refusal>& refusals() {
  static const std::vector<Refusal> rows = {
      // The preview-id gates, first of every change but creation and the grant apply.
      {"a sync applied without its preview",
       [](ShareServiceClient& c) {
         return outcome(
             c.sync_share("o1", "s1", confirmation<share::ShareSyncRequest>(std::nullopt)));
       },
       kRefused + "share sync requires a server-issued mutation preview"},
      {"a sync preview carrying one",
       [](ShareServiceClient& c) {
         return outcome(c.preview_sync("o1", "s1", confirmation<share::ShareSyncRequest>("p1")));
       },
       kRefused + "a share sync preview request cannot carry an earlier preview"},
      {"a deletion preview carrying one",
       [](ShareServiceClient& c) {
         return outcome(c.preview_delete("o1", "s1", {"r1", "p1", false}));
       },
       kRefused + "a share deletion preview request cannot carry an earlier preview"},
      {"the gate before the ids",
       [](ShareServiceClient& c) {
         return outcome(
             c.revoke_share("o 1", "s1", confirmation<share::ShareRevokeRequest>(std::nullopt)));
       },
       kRefused + "share revocation requires a server-issued mutation preview"},
      {"an applied preview id holding a space",
       [](ShareServiceClient& c) {
         return outcome(c.revoke_share("o1", "s1", confirmation<share::ShareRevokeRequest>("p 1")));
       },
       kRefused +
           "the mutation preview id may contain only letters, digits, hyphen, and underscore"},
      {"a malformed id on a preview is still an earlier preview",
       [](ShareServiceClient& c) {
         return outcome(c.preview_branch_remove(
             "o1", "s1", "b1", confirmation<share::ShareBranchRemoveRequest>("p 1")));
       },
       kRefused + "a branch removal preview request cannot carry an earlier preview"},
      {"an empty request id",
       [](ShareServiceClient& c) {
         auto sync = confirmation<share::ShareSyncRequest>("p1");
         sync.request_id.clear();
         return outcome(c.sync_share("o1", "s1", sync));
       },
       kRefused + "the request id must be between 1 and 128 characters"},
      {"a text that is no UTF-8",
       [](ShareServiceClient& c) {
         auto addition = branch_addition("p1");
         addition.snapshot_message = "\xff";
         return outcome(c.add_branch("o1", "s1", addition));
       },
       kRefused + "cannot encode the branch addition request: a text is not UTF-8"},
      // The ids below the share path come before it.
      {"the branch before the share",
       [](ShareServiceClient& c) {
         return outcome(
             c.remove_branch("", "s1", "b/1", confirmation<share::ShareBranchRemoveRequest>("p1")));
       },
       kRefused + "the share branch id may contain only letters, digits, hyphen, and underscore"},
      {"the finding before the share",
       [](ShareServiceClient& c) {
         return outcome(
             c.preview_finding_acknowledge("", "s1", {"r1", "", "sd", "rp", std::nullopt}));
       },
       kRefused + "the finding id must be between 1 and 128 characters"},
      {"the share path",
       [](ShareServiceClient& c) {
         return outcome(c.sync_share("o1", "s/1", confirmation<share::ShareSyncRequest>("p1")));
       },
       kRefused + "the share id may contain only letters, digits, hyphen, and underscore"},
      // Creation.
      {"a creation for another account first",
       [](ShareServiceClient& c) {
         auto r = with_org(creation("p1"), "o/1");
         r.account_id = "acct-2";
         return outcome(c.create_share(r));
       },
       kOtherAccount},
      {"the creation's organization before its preview id",
       [](ShareServiceClient& c) {
         return outcome(c.preview_create(with_org(creation("p1"), "o/1")));
       },
       kRefused + "the organization id may contain only letters, digits, hyphen, and underscore"},
      {"a creation preview carrying one",
       [](ShareServiceClient& c) { return outcome(c.preview_create(creation("p1"))); },
       kRefused + "a creation preview request cannot carry an earlier preview"},
      {"a creation applied without one",
       [](ShareServiceClient& c) { return outcome(c.create_share(creation(std::nullopt))); },
       kRefused + "share creation requires a server-issued mutation preview"},
      {"a direct push into a read-only share",
       [](ShareServiceClient& c) {
         auto r = creation(std::nullopt);
         r.recipient_push_target = share::ShareRecipientPushTarget::Direct;
         return outcome(c.preview_create(r));
       },
       kRefused + "pushing straight to the source branch needs a share that lets recipients push"},
      {"a creation that shares nothing",
       [](ShareServiceClient& c) {
         auto r = creation("p1");
         r.rules.clear();
         return outcome(c.create_share(r));
       },
       kEmptyRules},
      // Rules and settings.
      {"rules after the share path",
       [](ShareServiceClient& c) { return outcome(c.update_rules("o1", "", rules("p1", {}))); },
       kRefused + "the share id must be between 1 and 128 characters"},
      {"an empty rule set",
       [](ShareServiceClient& c) {
         return outcome(c.preview_rules("o1", "s1", rules(std::nullopt, {})));
       },
       kEmptyRules},
      {"a rule that steps out",
       [](ShareServiceClient& c) {
         return outcome(
             c.update_rules("o1", "s1", rules("p1", {{"../x", ShareRuleKind::Include, false}})));
       },
       "VNT-SHARE-0001: \"../x\" was rejected: the path uses \"..\" to step up out of a folder."},
      {"a settings preview that alters nothing, before the ids",
       [](ShareServiceClient& c) {
         return outcome(c.preview_settings("", "s1", settings(std::nullopt, std::nullopt)));
       },
       kRefused + "a share settings change must alter at least one of the name, the mode, where "
                  "recipient pushes go, or the share's lifecycle"},
      {"a settings apply that alters nothing, after the share path",
       [](ShareServiceClient& c) {
         return outcome(c.update_settings("", "s1", settings("p1", std::nullopt)));
       },
       kRefused + "the organization id must be between 1 and 128 characters"},
      {"a blank name",
       [](ShareServiceClient& c) {
         return outcome(c.update_settings("o1", "s1", settings("p1", "   ")));
       },
       kRefused + "a share name cannot be blank; leave the name out of the change to keep the "
                  "current one"},
      // Grants, invitations and tokens.
      {"the grant apply checks its share first",
       [](ShareServiceClient& c) {
         return outcome(c.change_grant("o1", "s 1", grant_addition(std::nullopt)));
       },
       kRefused + "the share id may contain only letters, digits, hyphen, and underscore"},
      {"then its preview id",
       [](ShareServiceClient& c) {
         return outcome(c.change_grant("o1", "s1", grant_update(std::nullopt, "g 1")));
       },
       kRefused + "recipient access change requires a server-issued mutation preview"},
      {"then the grant it changes",
       [](ShareServiceClient& c) {
         return outcome(c.change_grant("o1", "s1", grant_update("p1", "g 1")));
       },
       kRefused + "the grant id may contain only letters, digits, hyphen, and underscore"},
      {"a resend checks its preview id first",
       [](ShareServiceClient& c) {
         return outcome(c.resend_invite(
             "o1", "s 1", "g 1", confirmation<share::ShareInvitationResendRequest>(std::nullopt)));
       },
       kRefused + "invitation resend requires a server-issued mutation preview"},
      {"a grant update preview names its grant",
       [](ShareServiceClient& c) {
         return outcome(c.preview_grant_update("o1", "s1", grant_update(std::nullopt, "")));
       },
       kRefused + "the grant id must be between 1 and 128 characters"},
      {"an acceptance preview carrying one",
       [](ShareServiceClient& c) {
         return outcome(c.preview_invitation_accept({"r1", "inv-1", "p1"}));
       },
       kRefused + "a invitation acceptance preview request cannot carry an earlier preview"},
      {"a received share grant id of 129",
       [](ShareServiceClient& c) {
         return outcome(c.mint_token(std::string(129, 'g'), mint("p1")));
       },
       kRefused + "the received share grant id must be between 1 and 128 characters"},
      {"a token id with a dot",
       [](ShareServiceClient& c) {
         return outcome(c.preview_token_revoke(
             "g1", "tk.1", confirmation<share::ShareAccessTokenRevokeRequest>(std::nullopt)));
       },
       kRefused +
           "the recipient token id may contain only letters, digits, hyphen, and underscore"},
      // Source review and source authority.
      {"a review's organization",
       [](ShareServiceClient& c) { return outcome(c.submit_source_review("", review())); },
       kRefused + "the organization id must be between 1 and 128 characters"},
      {"an authority start for another account, before its organization",
       [](ShareServiceClient& c) {
         return outcome(
             c.start_source_authority(with_account(authority("https://github.com"), "acct-2", "")));
       },
       kOtherAccount},
      {"an authority start's connection",
       [](ShareServiceClient& c) {
         return outcome(c.start_source_authority(with_connection(authority("http://x"), "pc 1")));
       },
       kRefused +
           "the provider connection id may contain only letters, digits, hyphen, and underscore"},
      {"plain http",
       [](ShareServiceClient& c) {
         return outcome(c.start_source_authority(authority("http://gitlab.example.test")));
       },
       kNotHttps},
      {"shorter than a scheme",
       [](ShareServiceClient& c) {
         return outcome(c.start_source_authority(authority("https:/")));
       },
       kNotHttps},
      {"GitHub with a trailing slash",
       [](ShareServiceClient& c) {
         return outcome(c.start_source_authority(authority("https://github.com/")));
       },
       kNotCanonical},
      {"GitHub in other letters",
       [](ShareServiceClient& c) {
         return outcome(c.start_source_authority(authority("https://GitHub.com")));
       },
       kNotCanonical},
      {"a digest of 63",
       [](ShareServiceClient& c) {
         return outcome(
             c.start_source_authority(authority("https://github.com", std::string(63, 'a'))));
       },
       kBadDigest},
      {"a digest in upper case",
       [](ShareServiceClient& c) {
         return outcome(
             c.start_source_authority(authority("https://github.com", std::string(64, 'A'))));
       },
       kBadDigest},
      {"a digest with a letter beyond f",
       [](ShareServiceClient& c) {
         return outcome(
             c.start_source_authority(authority("https://github.com", std::string(63, 'a') + "g")));
       },
       kBadDigest},
      {"a status of an attempt id of 129",
       [](ShareServiceClient& c) {
         return outcome(c.source_authority_status("o1", std::string(129, 'a')));
       },
       kRefused + "the source authority attempt id must be between 1 and 128 characters"},
      {"a cancellation's organization first",
       [](ShareServiceClient& c) { return outcome(c.cancel_source_authority("o.1", "", {"r1"})); },
       kRefused + "the organization id may contain only letters, digits, hyphen, and underscore"},
  };
  return rows;
}

class ShareChangesRefusal : public ShareServiceTest,
                            public ::testing::WithParamInterface<Refusal> {};

TEST_P(ShareChangesRefusal, IsMadeBeforeAnythingIsSent) {
  EXPECT_EQ(GetParam().call(client()), GetParam().expected);
  EXPECT_TRUE(server_.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(, ShareChangesRefusal, ::testing::ValuesIn(refusals()), row_name<Refusal>);

class ShareChangesTest : public ShareServiceTest {};

TEST_F(ShareChangesTest, NobodySignedInIsRefusedBeforeAnythingIsSent) {
  exec("DELETE FROM settings WHERE group_id = 'cloud' AND key = 'profile'");
  const std::string signed_out = "VNT-CLOUD-0401: " + cloud_sign_in_required_error().what_happened;
  EXPECT_EQ(outcome(client().create_share(creation("p1"))), signed_out);
  EXPECT_EQ(outcome(client().start_source_authority(authority("https://github.com"))), signed_out);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ShareChangesTest, AnAnswerWithoutItsRecordFailsWithItsOwnText) {
  server_.serve_sequence("POST", "/v1/organizations/{orgId}/source-reviews",
                         {cloud_json(200, "{}"), cloud_json(200, R"({"receipt":null})")});
  server_.serve_once("POST", kAttemptsRoute + "/{provider}", cloud_json(200, R"({"attempt":7})"));
  server_.serve_once("GET", kAttemptsRoute + "/{attemptId}", cloud_json(200, "[]"));
  server_.serve_once("POST", "/v1/received-shares/{grantId}/tokens",
                     cloud_json(200, R"("vnt_rt_x")"));
  server_.serve_once("POST", "/v1/organizations/{orgId}/shares/{shareId}/preview/sync",
                     cloud_json(200, R"({"operation":{}})"));

  ShareServiceClient& c = client();
  auto second = review();
  second.request_id = "r2";
  const std::string answered = "VNT-CLOUD-0510: the sharing service answered ";
  EXPECT_EQ(outcome(c.submit_source_review("o1", review())),
            answered + "without a source review receipt");
  EXPECT_EQ(outcome(c.submit_source_review("o1", second)),
            answered +
                "with something that is not a source review receipt: invalid type: null, "
                "expected struct ShareSourceReviewReceipt");
  EXPECT_EQ(outcome(c.start_source_authority(authority("https://github.com"))),
            answered +
                "with something that is not a source authority attempt: invalid type: "
                "integer `7`, expected struct ShareSourceAuthorityAttempt");
  EXPECT_EQ(outcome(c.source_authority_status("o1", "at1")),
            answered + "without an authority attempt");
  EXPECT_EQ(outcome(c.mint_token("g1", mint("p1"))),
            answered +
                "with something that is not a new recipient access token: invalid type: "
                "string \"<redacted>\", expected struct ShareAccessTokenMinted");
  EXPECT_EQ(
      outcome(c.preview_sync("o1", "s1", confirmation<share::ShareSyncRequest>(std::nullopt))),
      answered + "without a mutation preview");
}

// The invitation's token and a minted token reach the service and the caller, and nothing
// else: no log line, no error text or detail, no byte of app.db, whatever the service said.
TEST_F(ShareChangesTest, TokensReachNoLogErrorOrStoredFile) {
  const std::string invitation = "inv-SECRET-7f3c";
  const std::string minted = "vnt_rt_SECRET-91ab";
  log::CapturingSink log;
  ShareServiceClient& c = client();

  // The service quoting the invitation back, refusing it, failing, and never taking the
  // session.
  server_.serve_sequence(
      "POST", "/v1/share-invitations/accept",
      {cloud_json(500, cloud_envelope("VNT-CLOUD-0503", "invitation " + invitation + " failed")),
       cloud_json(409, cloud_envelope("VNT-SHARE-0040", "invitation " + invitation + " is spent",
                                      R"("whatHappened":")" + invitation +
                                          R"(","details":{"token":")" + invitation + R"("})"))});
  server_.serve_once("POST", "/v1/share-invitations/accept/preview",
                     cloud_json(422, cloud_envelope("VNT-SHARE-0041", "bad " + invitation)));
  std::vector<VntError> errors;
  for (std::string id : {"r1", "r2"}) {
    auto accepted = c.accept_invitation({id, invitation, "p1"});
    ASSERT_FALSE(accepted) << id;
    errors.push_back(accepted.error());
  }
  auto previewed = c.preview_invitation_accept({"r3", invitation, std::nullopt});
  ASSERT_FALSE(previewed);
  errors.push_back(previewed.error());
  server_.accept_only_bearer("tok-other");
  auto unsigned_accept = c.accept_invitation({"r4", invitation, "p1"});
  ASSERT_FALSE(unsigned_accept);
  EXPECT_EQ(unsigned_accept.error().code, "VNT-CLOUD-0401");
  errors.push_back(unsigned_accept.error());
  server_.accept_only_bearer(std::nullopt);
  EXPECT_EQ(errors[0].code, "VNT-CLOUD-0503");
  EXPECT_EQ(errors[1].code, "VNT-SHARE-0040");
  EXPECT_EQ(errors[1].what_happened, "<redacted>");
  EXPECT_EQ(errors[1].details, R"({"token":"<redacted>"})");

  // A mint: read and handed over, then unreadable with the token in it, then a failure.
  const std::string unreadable = R"({"tokenId":"tk2","token":")" + minted +
                                 R"(","label":7,"createdAt":"2026-01-01T00:00:00Z"})";
  std::string answer = kMinted;
  answer.replace(answer.find("vnt_rt_mint"), 11, minted);
  server_.serve_sequence("POST", "/v1/received-shares/{grantId}/tokens",
                         {cloud_json(201, answer), cloud_json(200, unreadable),
                          cloud_json(500, R"({"token":")" + minted + R"("})")});
  auto first = c.mint_token("g1", mint("p1", "r1"));
  ASSERT_TRUE(first) << outcome(first);
  EXPECT_EQ(first->token, minted);
  for (std::string id : {"r2", "r3"}) {
    auto failed = c.mint_token("g1", mint("p1", id));
    ASSERT_FALSE(failed) << id;
    errors.push_back(failed.error());
  }
  server_.accept_only_bearer("tok-other");
  auto unsigned_mint = c.mint_token("g1", mint("p1", "r4"));
  ASSERT_FALSE(unsigned_mint);
  EXPECT_EQ(unsigned_mint.error().code, "VNT-CLOUD-0401");
  errors.push_back(unsigned_mint.error());
  EXPECT_EQ(server_.requests().size(), 10u);

  for (const VntError& error : errors) {
    const std::string whole = error.to_json();
    EXPECT_EQ(whole.find(invitation), std::string::npos) << whole;
    EXPECT_EQ(whole.find(minted), std::string::npos) << whole;
  }
  for (const log::Event& event : log.events()) {
    EXPECT_EQ(event.text.find(invitation), std::string::npos) << event;
    EXPECT_EQ(event.text.find(minted), std::string::npos) << event;
  }
  // Nothing of either in the database, its journal or anything beside it.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(db_path().parent_path())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find(invitation), std::string::npos) << entry.path();
    EXPECT_EQ(bytes.find(minted), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace vnt::core::testing
