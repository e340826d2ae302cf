// The bodies of organization creation, source reviews and source authority attempts: every
// member always written.
#include "wire/body_writer.h"

namespace vnt::share {

using namespace body;

// The preview id is passed as nullopt, so start() writes requestId alone and the body can hold no
// mutationPreviewId.
json::Value request_body(const ShareOrganizationCreate& r) {
  json::Value b = start(r.request_id, std::nullopt);
  always(b, "name", r.name);
  return b;
}

// Three times go out separately, fetchStartedAt, fetchCompletedAt and fetchedAt, each copied from
// the request as it stands.
json::Value request_body(const ShareSourceReviewRequest& r) {
  json::Value b = start(r.request_id, std::nullopt);
  always(b, "sourceAuthorityEvidenceId", r.source_authority_evidence_id);
  always(b, "providerRepositoryId", r.provider_repository_id);
  always(b, "instanceOrigin", r.instance_origin);
  always(b, "mode", r.mode);
  always(b, "draftNonce", r.draft_nonce);
  always(b, "localFetchOperationId", r.local_fetch_operation_id);
  always(b, "fetchStartedAt", r.fetch_started_at);
  always(b, "fetchCompletedAt", r.fetch_completed_at);
  always(b, "remoteName", r.remote_name);
  always(b, "sourceBranch", r.source_branch);
  always(b, "sourceOid", r.source_oid);
  always(b, "treeOid", r.tree_oid);
  always(b, "fetchedAt", r.fetched_at);
  return b;
}

// Each member is written whatever it holds, so an empty text goes out as "" rather than losing its
// key.
json::Value request_body(const ShareSourceAuthorityStart& r) {
  json::Value b = start(r.request_id, std::nullopt);
  always(b, "accountId", r.account_id);
  always(b, "orgId", r.org_id);
  always(b, "repositoryId", r.repository_id);
  always(b, "providerConnectionId", r.provider_connection_id);
  always(b, "providerRepositoryId", r.provider_repository_id);
  always(b, "instanceOrigin", r.instance_origin);
  always(b, "repositoryLinkEvidenceDigest", r.repository_link_evidence_digest);
  always(b, "mode", r.mode);
  return b;
}

// The body is the request id alone, {"requestId":"r1"} for a request r1.
json::Value request_body(const ShareSourceAuthorityCancel& r) {
  return start(r.request_id, std::nullopt);
}

}  // namespace vnt::share
