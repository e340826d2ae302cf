// The bodies of a share's creation and of the changes to a share itself.
#include "wire/body_writer.h"

namespace vnt::share {

using namespace body;

// Absent optionals go two ways here: rootPath, ciConsentId and a recipient's expiresAt are written
// as null, while mutationPreviewId, recipientPushTarget, snapshotMessage and a recipient's userId
// or email lose their keys. Exchanging the helpers changes the body's text.
json::Value request_body(const ShareCreateRequest& r) {
  json::Value b = start(r.request_id, r.mutation_preview_id);
  always(b, "accountId", r.account_id);
  always(b, "orgId", r.org_id);
  always(b, "repositoryId", r.repository_id);
  always(b, "name", r.name);
  always(b, "slug", r.slug);
  always(b, "sourceAuthorityEvidenceId", r.source_authority_evidence_id);
  always(b, "sourceReviewReceiptId", r.source_review_receipt_id);
  always(b, "providerRepositoryId", r.provider_repository_id);
  always(b, "instanceOrigin", r.instance_origin);
  always(b, "sourceBranch", r.source_branch);
  always(b, "observedSourceOid", r.observed_source_oid);
  always(b, "reviewedTreeOid", r.reviewed_tree_oid);
  always(b, "reviewManifestDigest", r.review_manifest_digest);
  rules(b, r.rules);
  always(b, "reviewedFindingsDigest", r.reviewed_findings_digest);
  texts(b, "acknowledgedFindingDigests", r.acknowledged_finding_digests);
  json::Value::Array recipients;
  recipients.reserve(r.recipients.size());
  for (const ShareCreateRecipient& recipient : r.recipients) {
    // A fresh object per recipient, because the last step of the loop moves it into the list. An
    // empty list of recipients still goes out as [].
    json::Value element = json::Value::object();
    left_out(element, "userId", recipient.user_id);
    left_out(element, "email", recipient.email);
    always(element, "role", recipient.role);
    null_when_absent(element, "expiresAt", recipient.expires_at);
    recipients.push_back(std::move(element));
  }
  b.set("recipients", json::Value(std::move(recipients)));
  always(b, "mode", r.mode);
  null_when_absent(b, "rootPath", r.root_path);
  always(b, "transportConsentId", r.transport_consent_id);
  null_when_absent(b, "ciConsentId", r.ci_consent_id);
  left_out(b, "recipientPushTarget", r.recipient_push_target);
  left_out(b, "snapshotMessage", r.snapshot_message);
  return b;
}

// Only what changes.
json::Value request_body(const ShareSettingsUpdate& r) {
  // A setting with no value leaves no key, so a rename alone gives only name and requestId.
  // ciConsentId follows this too, unlike in creation, where its absence is written as null.
  json::Value b = start(r.request_id, r.mutation_preview_id);
  left_out(b, "name", r.change.name);
  left_out(b, "mode", r.change.mode);
  left_out(b, "action", r.change.action);
  left_out(b, "sourceAuthorityEvidenceId", r.change.source_authority_evidence_id);
  left_out(b, "ciConsentId", r.change.ci_consent_id);
  left_out(b, "recipientPushTarget", r.change.recipient_push_target);
  return b;
}

json::Value request_body(const ShareRulesUpdate& r) {
  json::Value b = start(r.request_id, r.mutation_preview_id);
  // The rules go out as the full list in the request's order; an empty one is written as [], not
  // dropped.
  rules(b, r.rules);
  always(b, "expectedLatestGeneration", r.expected_latest_generation);
  return b;
}

// No member beyond the ids that start() writes: the preview id appears once the request holds one.
json::Value request_body(const ShareMutationConfirmation& r) {
  return start(r.request_id, r.mutation_preview_id);
}

json::Value request_body(const ShareDeleteRequest& r) {
  json::Value b = start(r.request_id, r.mutation_preview_id);
  // The key appears only when the flag is true; a false one leaves just the ids, never
  // removeRetired set to false.
  if (r.remove_retired) always(b, "removeRetired", true);
  return b;
}

json::Value request_body(const ShareDeliveryRetryRequest& r) {
  json::Value b = start(r.request_id, r.mutation_preview_id);
  always(b, "branch", r.branch);
  return b;
}

// A branch carries its own review digests, receipt and authority evidence, under the same keys as
// creation. No acknowledged findings means an empty list, whereas a missing snapshot message drops
// its key.
json::Value request_body(const ShareBranchAddRequest& r) {
  json::Value b = start(r.request_id, r.mutation_preview_id);
  always(b, "sourceBranch", r.source_branch);
  always(b, "observedSourceOid", r.observed_source_oid);
  always(b, "reviewedTreeOid", r.reviewed_tree_oid);
  always(b, "reviewManifestDigest", r.review_manifest_digest);
  always(b, "reviewedFindingsDigest", r.reviewed_findings_digest);
  texts(b, "acknowledgedFindingDigests", r.acknowledged_finding_digests);
  always(b, "sourceReviewReceiptId", r.source_review_receipt_id);
  always(b, "sourceAuthorityEvidenceId", r.source_authority_evidence_id);
  left_out(b, "snapshotMessage", r.snapshot_message);
  return b;
}

}  // namespace vnt::share
