// Documents of the sharing service as the fake cloud serves them to the tests: one full share
// of 30 members and one opaque share, each complete enough to be read whole.
#pragma once

#include <string>
#include <string_view>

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

}  // namespace vnt::fakes
