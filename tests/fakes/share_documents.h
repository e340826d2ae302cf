// What the tests of sharing share about the sharing service: documents the fake cloud serves
// (one full share of 30 members and one opaque share, each complete enough to be read whole),
// the body one creation request is sent with, and a recorded request as the tests compare it.
#pragma once

#include <string>
#include <string_view>

#include "fakes/provider_server.h"

namespace vnt::fakes {

inline std::string share_document(std::string_view id, std::string_view org_id = "org-1") {
  return R"({"id":")" + std::string(id) + R"(","orgId":")" + std::string(org_id) +
         R"(","slug":"demo","name":"Demo","providerRepositoryId":"12345",)"
         R"("instanceOrigin":"https://github.com","provider":"github","sourceBranch":"main",)"
         R"("rootPath":null,"mode":"read-only","recipientPushTarget":"pull-request","status":"active",)"
         R"("statusDetail":null,"historyPolicy":"snapshot","latestRulesGeneration":2,)"
         R"("activeRulesGeneration":2,"policyGeneration":1,"authorizationGeneration":1,)"
         R"("backendGeneration":1,"sourceAuthorityGeneration":1,"authorizationPropagation":)"
         R"({"state":"current","requiredGeneration":1,"nativeGeneration":1,)"
         R"("updatedAt":"2026-01-01T00:00:00Z","errorCode":null},"defaultBranch":"main",)"
         R"("cloneUrl":"https://git.cloud.test/demo.git","createdBy":"acct-1",)"
         R"("createdAt":"2026-01-01T00:00:00Z","updatedAt":"2026-01-01T00:00:00Z","revokedAt":null,)"
         R"("sync":{"state":"idle","lastSyncedAt":null,"behindBy":null,"detail":null,)"
         R"("lastCheckedAt":null,"pausedReason":null},"counts":{"rules":1,"grants":0,)"
         R"("filesApprox":null},"branches":[]})";
}

inline std::string opaque_share_document(std::string_view id, std::string_view org_id = "org-1") {
  return R"({"id":")" + std::string(id) + R"(","orgId":")" + std::string(org_id) +
         R"(","status":"revoked","mode":"read-only","sourceAuthority":)"
         R"({"state":"lost"},"authorizationPropagation":{"state":"current","requiredGeneration":1,)"
         R"("nativeGeneration":1,"updatedAt":"2026-01-01T00:00:00Z"},"availableControls":["revoke"],)"
         R"("createdAt":"2026-01-01T00:00:00Z","updatedAt":"2026-01-01T00:00:00Z","revokedAt":null})";
}

// The body of the tests' creation request (organization "o1", repository "repo-1", one
// "src" rule, one reader by email) as the body writer sends it, keys in byte order;
// `preview_member` (the apply's "mutationPreviewId" member with its comma, or empty) goes in
// its place.
inline std::string share_creation_body(std::string_view preview_member) {
  return R"({"accountId":"acct-1","acknowledgedFindingDigests":[],"ciConsentId":null,)"
         R"("instanceOrigin":"https://github.com","mode":"read-only",)" +
         std::string(preview_member) +
         R"("name":"Demo","observedSourceOid":"c1","orgId":"o1","providerRepositoryId":"12345",)"
         R"("recipients":[{"email":"b@example.test","expiresAt":null,"role":"read"}],)"
         R"("repositoryId":"repo-1","requestId":"r1","reviewManifestDigest":"md",)"
         R"("reviewedFindingsDigest":"fd","reviewedTreeOid":"t1","rootPath":null,)"
         R"("rules":[{"isDir":true,"kind":"include","path":"src"}],"slug":"demo",)"
         R"("sourceAuthorityEvidenceId":"ev1","sourceBranch":"main","sourceReviewReceiptId":"rc1",)"
         R"("transportConsentId":"tc1"})";
}

// "{method} {target}", then "Authorization: …" and "Idempotency-Key: …" when sent, then the
// body when there is one, each on its own line.
inline std::string recorded_text(const RecordedRequest& request) {
  std::string out = request.method + " " + request.target;
  for (std::string_view name : {"Authorization", "Idempotency-Key"})
    if (auto value = request.header(name)) out += "\n" + std::string(name) + ": " + *value;
  if (!request.body.empty()) out += "\n" + request.body;
  return out;
}

}  // namespace vnt::fakes
