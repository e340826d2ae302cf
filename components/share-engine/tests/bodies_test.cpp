// The bodies the sharing service receives: golden texts per record and state (the preview,
// the apply naming it, and a change that clears a value), compared as strings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vantorel/share-engine/share-engine.h"

namespace vnt::share {
namespace {

// One case: the body a request gave and the exact text it must dump to. The name appears only in a
// failure message, to tell the cases of one test apart.
struct Golden {
  std::string name;
  json::Value body;
  std::string expected;
};

// Runs every case even after a mismatch, since EXPECT records a failure and carries on. Besides
// the text, each body must hold requestId as a string.
void expect_bodies(const std::vector<Golden>& goldens) {
  for (const Golden& g : goldens) {
    // The dumped text is compared, not parsed values, so key order, a null against a missing key
    // and the form of a number are all pinned.
    EXPECT_EQ(g.body.dump(), g.expected) << g.name;
    const json::Value* request_id = g.body.find("requestId");
    EXPECT_TRUE(request_id && request_id->is_string()) << g.name;
  }
}

// Turns a preview request into the apply that names it. The request is taken by value, so the
// caller's own stays without the id and can still serve as the preview case.
template <class T>
T applying(T request) {
  request.mutation_preview_id = "p1";
  return request;
}

// Sets just the plain text members and leaves mode, rules, recipients, acknowledged digests and
// the optionals at their defaults, so kBareCreate also pins those defaults: read-only, empty
// lists, and null or no key.
ShareCreateRequest bare_create() {
  ShareCreateRequest r;
  r.account_id = "a1";
  r.org_id = "o1";
  r.repository_id = "repo";
  r.request_id = "r1";
  r.name = "Docs";
  r.slug = "docs";
  r.source_authority_evidence_id = "ev";
  r.source_review_receipt_id = "rc";
  r.provider_repository_id = "42";
  r.instance_origin = "https://github.com";
  r.source_branch = "refs/heads/main";
  r.observed_source_oid = "c1";
  r.reviewed_tree_oid = "t1";
  r.review_manifest_digest = "md";
  r.reviewed_findings_digest = "fd";
  r.transport_consent_id = "tc";
  return r;
}

// Adjacent raw literals join into one string, so the line breaks here are not part of the text.
// rootPath and ciConsentId stand as null, while mutationPreviewId, recipientPushTarget and
// snapshotMessage must not appear.
const std::string kBareCreate =
    R"({"accountId":"a1","acknowledgedFindingDigests":[],"ciConsentId":null,"instanceOrigin":)"
    R"("https://github.com","mode":"read-only","name":"Docs","observedSourceOid":"c1",)"
    R"("orgId":"o1","providerRepositoryId":"42","recipients":[],"repositoryId":"repo",)"
    R"("requestId":"r1","reviewManifestDigest":"md","reviewedFindingsDigest":"fd",)"
    R"("reviewedTreeOid":"t1","rootPath":null,"rules":[],"slug":"docs",)"
    R"("sourceAuthorityEvidenceId":"ev","sourceBranch":"refs/heads/main",)"
    R"("sourceReviewReceiptId":"rc","transportConsentId":"tc"})";

// The two extremes of a creation body: every optional empty, then every top-level optional filled.
TEST(ShareBodyCreate, GoldenTexts) {
  ShareCreateRequest full = applying(bare_create());
  // Keys are sorted inside each rule, but the list keeps this order: docs is included before
  // docs/private is excluded.
  full.rules = {{"docs", vnt::ShareRuleKind::Include, true},
                {"docs/private", vnt::ShareRuleKind::Exclude, true}};
  full.acknowledged_finding_digests = {"d1", "d2"};
  // Between them the two recipients cover both ways of being absent: the first has no userId key
  // and a null expiresAt, the second no email key and t9 as its expiry.
  full.recipients = {{std::nullopt, "a@x", ShareGrantRole::Write, std::nullopt},
                     {"u2", std::nullopt, ShareGrantRole::Read, "t9"}};
  full.mode = ShareCreateMode::PrBridge;
  full.root_path = "docs";
  full.ci_consent_id = "ci";
  full.recipient_push_target = ShareRecipientPushTarget::Direct;
  full.snapshot_message = "First";
  expect_bodies({
      {"the preview of an empty share", request_body(bare_create()), kBareCreate},
      {"the apply of a full one", request_body(full),
       R"({"accountId":"a1","acknowledgedFindingDigests":["d1","d2"],"ciConsentId":"ci",)"
       R"("instanceOrigin":"https://github.com","mode":"pr-bridge","mutationPreviewId":"p1",)"
       R"("name":"Docs","observedSourceOid":"c1","orgId":"o1","providerRepositoryId":"42",)"
       R"("recipientPushTarget":"direct","recipients":[{"email":"a@x","expiresAt":null,)"
       R"("role":"write"},{"expiresAt":"t9","role":"read","userId":"u2"}],)"
       R"("repositoryId":"repo","requestId":"r1","reviewManifestDigest":"md",)"
       R"("reviewedFindingsDigest":"fd","reviewedTreeOid":"t1","rootPath":"docs",)"
       R"("rules":[{"isDir":true,"kind":"include","path":"docs"},{"isDir":true,)"
       R"("kind":"exclude","path":"docs/private"}],"slug":"docs","snapshotMessage":"First",)"
       R"("sourceAuthorityEvidenceId":"ev","sourceBranch":"refs/heads/main",)"
       R"("sourceReviewReceiptId":"rc","transportConsentId":"tc"})"},
  });
}

TEST(ShareBodyChanges, GoldenTexts) {
  // Only name is set, so the other settings must leave no trace in the body.
  ShareSettingsUpdate rename{"r1", {.name = "New"}};
  // Filled by position: name, mode, action, evidence, CI consent, push target, and then the
  // preview id outside the change. The expected text has them in key order instead.
  ShareSettingsUpdate every{"r1",
                            {"N", ShareCreateMode::PrBridge, ShareSettingsAction::RebindAuthority,
                             "ev", "ci", ShareRecipientPushTarget::PullRequest},
                            "p1"};
  // 4294967295 is the largest uint32_t and must come out in full as a positive integer. The
  // cleared rules below use the other end, 0, which is still written.
  ShareRulesUpdate rules{"r1", {{"vendor", vnt::ShareRuleKind::Exclude, true}}, 4294967295u};
  // The empty braces are the acknowledged digests, expected as []. After them the receipt rc comes
  // before the evidence ev, and a swap would show in the text.
  ShareBranchAddRequest branch{"r1", "refs/heads/dev", "c1", "t1", "md", "fd", {}, "rc", "ev"};
  ShareBranchAddRequest branch_applied = applying(branch);
  branch_applied.snapshot_message = "Snap";
  expect_bodies({
      {"a rename, previewed", request_body(rename), R"({"name":"New","requestId":"r1"})"},
      {"a rename, applied", request_body(applying(rename)),
       R"({"mutationPreviewId":"p1","name":"New","requestId":"r1"})"},
      {"every setting", request_body(every),
       R"({"action":"rebind-authority","ciConsentId":"ci","mode":"pr-bridge",)"
       R"("mutationPreviewId":"p1","name":"N","recipientPushTarget":"pull-request",)"
       R"("requestId":"r1","sourceAuthorityEvidenceId":"ev"})"},
      {"rules, previewed", request_body(rules),
       R"({"expectedLatestGeneration":4294967295,"requestId":"r1",)"
       R"("rules":[{"isDir":true,"kind":"exclude","path":"vendor"}]})"},
      {"rules cleared, applied", request_body(applying(ShareRulesUpdate{"r1", {}, 0})),
       R"({"expectedLatestGeneration":0,"mutationPreviewId":"p1","requestId":"r1","rules":[]})"},
      {"a delete that retires", request_body(ShareDeleteRequest{"r1"}), R"({"requestId":"r1"})"},
      {"a delete that removes, applied", request_body(ShareDeleteRequest{"r1", "p1", true}),
       R"({"mutationPreviewId":"p1","removeRetired":true,"requestId":"r1"})"},
      {"a delivery retry", request_body(ShareDeliveryRetryRequest{"r1", "topic"}),
       R"({"branch":"topic","requestId":"r1"})"},
      {"a branch, previewed", request_body(branch),
       R"({"acknowledgedFindingDigests":[],"observedSourceOid":"c1","requestId":"r1",)"
       R"("reviewManifestDigest":"md","reviewedFindingsDigest":"fd","reviewedTreeOid":"t1",)"
       R"("sourceAuthorityEvidenceId":"ev","sourceBranch":"refs/heads/dev",)"
       R"("sourceReviewReceiptId":"rc"})"},
      {"a branch, applied with a message", request_body(branch_applied),
       R"({"acknowledgedFindingDigests":[],"mutationPreviewId":"p1","observedSourceOid":"c1",)"
       R"("requestId":"r1","reviewManifestDigest":"md","reviewedFindingsDigest":"fd",)"
       R"("reviewedTreeOid":"t1","snapshotMessage":"Snap","sourceAuthorityEvidenceId":"ev",)"
       R"("sourceBranch":"refs/heads/dev","sourceReviewReceiptId":"rc"})"},
  });
}

// The inner braces fill the nested part with the request id and the preview id, so {{"r1", "p1"}}
// gives both keys and {{"r1"}} only requestId.
TEST(ShareBodyConfirmations, GoldenTexts) {
  expect_bodies({
      {"a revoke, previewed", request_body(ShareRevokeRequest{{"r1"}}), R"({"requestId":"r1"})"},
      {"a revoke, applied", request_body(ShareRevokeRequest{{"r1", "p1"}}),
       R"({"mutationPreviewId":"p1","requestId":"r1"})"},
      {"a sync", request_body(ShareSyncRequest{{"r2"}}), R"({"requestId":"r2"})"},
      {"a branch removal", request_body(ShareBranchRemoveRequest{{"r3", "p3"}}),
       R"({"mutationPreviewId":"p3","requestId":"r3"})"},
      {"a resend", request_body(ShareInvitationResendRequest{{"r4"}}), R"({"requestId":"r4"})"},
      {"a token revoke", request_body(ShareAccessTokenRevokeRequest{{"r5"}}),
       R"({"requestId":"r5"})"},
  });
}

// The grant id g1 is given to the updates but stands in no expected body.
TEST(ShareBodyGrants, GoldenTexts) {
  ShareGrantAdd full{"r1", "u1", "a@x", ShareGrantRole::Write, "t9", "p1"};
  // No change is given, so the outer optional of the expiry is empty and expiresAt is left out.
  ShareGrantUpdate untouched{"r1", "g1"};
  // An empty optional string, not nullopt, fills the expiry: it becomes the value of the outer
  // optional, which is then set and writes null. A nullopt there would empty the outer one and
  // drop the key, as in the case before.
  ShareGrantUpdate cleared{"r1", "g1", {std::nullopt, std::optional<std::string>(), std::nullopt}};
  ShareGrantUpdate set{"r1", "g1",
                       {ShareGrantRole::Read, std::optional<std::string>("t9"),
                        ShareGrantAction::Revoke},
                       "p1"};
  expect_bodies({
      {"an address, no end", request_body(ShareGrantAdd{"r1", std::nullopt, "a@x"}),
       R"({"email":"a@x","expiresAt":null,"requestId":"r1","role":"read"})"},
      {"every member in key order", request_body(full),
       R"({"email":"a@x","expiresAt":"t9","mutationPreviewId":"p1","requestId":"r1",)"
       R"("role":"write","userId":"u1"})"},
      {"a change that leaves the end", request_body(untouched), R"({"requestId":"r1"})"},
      {"a change that removes the end", request_body(cleared),
       R"({"expiresAt":null,"requestId":"r1"})"},
      {"a change that sets it, applied", request_body(set),
       R"({"action":"revoke","expiresAt":"t9","mutationPreviewId":"p1","requestId":"r1",)"
       R"("role":"read"})"},
      {"an acknowledgement",
       request_body(FindingAcknowledgement{"r1", "f1", "sd", "sd"}),
       R"({"expectedSubjectDigest":"sd","findingId":"f1","requestId":"r1",)"
       R"("riskPreviewDigest":"sd"})"},
      {"an acceptance, applied", request_body(ShareInvitationAcceptRequest{"r1", "tok", "p1"}),
       R"({"mutationPreviewId":"p1","requestId":"r1","token":"tok"})"},
      {"a mint without end", request_body(ShareAccessTokenMintRequest{"r1", "ci"}),
       R"({"expiresAt":null,"label":"ci","requestId":"r1"})"},
  });
}

TEST(ShareBodySource, GoldenTexts) {
  // Each time and id has its own short text, so a key fed from the wrong member shows: s and e are
  // the start and end of the fetch, z is fetchedAt.
  ShareSourceReviewRequest review{"r1", "ev", "42", "https://github.com",
                                  ShareCreateMode::PrBridge, "n", "f", "s", "e", "origin",
                                  "refs/heads/main", "c1", "t1", "z"};
  // The request id is the last member here, not the first as in the review, so r1 ends the list.
  ShareSourceAuthorityStart start{"a1", "o1", "repo", "pc", "42", "https://gitlab.com", "dg",
                                  ShareCreateMode::ReadOnly, "r1"};
  // None of these expected texts holds mutationPreviewId, as the writers of these bodies pass no
  // preview id to start().
  expect_bodies({
      {"an organization", request_body(ShareOrganizationCreate{"r1", "Acme"}),
       R"({"name":"Acme","requestId":"r1"})"},
      {"a review", request_body(review),
       R"({"draftNonce":"n","fetchCompletedAt":"e","fetchStartedAt":"s","fetchedAt":"z",)"
       R"("instanceOrigin":"https://github.com","localFetchOperationId":"f","mode":"pr-bridge",)"
       R"("providerRepositoryId":"42","remoteName":"origin","requestId":"r1",)"
       R"("sourceAuthorityEvidenceId":"ev","sourceBranch":"refs/heads/main",)"
       R"("sourceOid":"c1","treeOid":"t1"})"},
      {"an authority start", request_body(start),
       R"({"accountId":"a1","instanceOrigin":"https://gitlab.com","mode":"read-only",)"
       R"("orgId":"o1","providerConnectionId":"pc","providerRepositoryId":"42",)"
       R"("repositoryId":"repo","repositoryLinkEvidenceDigest":"dg","requestId":"r1"})"},
      {"an authority cancel", request_body(ShareSourceAuthorityCancel{"r1"}),
       R"({"requestId":"r1"})"},
  });
}

}  // namespace
}  // namespace vnt::share
