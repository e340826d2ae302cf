// The client of the sharing service (src/sharing): the one way every request reaches the
// service (the executor: checked request ids sent again as the Idempotency-Key, the stored
// cloud session's bearer token, one session refresh and one resend when the service says the
// session expired), the readers of its typed answers, and `ShareServiceClient`, one method
// per endpoint. Requests go through the cloud account service's transport, so its origin,
// redirect rule and size limits hold for every one of them; nothing here has a road of its
// own to the network.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-engine/git-engine.h"
#include "vantorel/json/value.h"
#include "vantorel/share-engine/share-engine.h"

namespace vnt::cloud {
class CloudSync;
}

namespace vnt::core {

// ---------------------------------------------------------------------------------------
// Requests

enum class HttpMethod { Get, Post, Put, Patch, Delete };
// "GET", "POST", "PUT", "PATCH", "DELETE": what is sent and what a refusal names.
std::string_view http_method_text(HttpMethod method);

// One request to the sharing service, its path already under "/v1" (a query may follow). A
// change always carries a JSON object body whose "requestId" passed the identifier rule; a
// read carries no body. Built only by `share_get_request` and `share_mutation_request`.
class ShareServiceRequest {
 public:
  HttpMethod method() const { return method_; }
  const std::string& path() const { return path_; }
  const std::optional<json::Value>& body() const { return body_; }

  // The request taken apart, for the executor.
  struct Parts {
    HttpMethod method;
    std::string path;
    std::optional<json::Value> body;
  };
  Parts parts() && { return {method_, std::move(path_), std::move(body_)}; }

 private:
  friend ShareServiceRequest share_get_request(std::string path);
  friend Result<ShareServiceRequest> share_mutation_request(HttpMethod method, std::string path,
                                                            json::Value body);
  ShareServiceRequest(HttpMethod method, std::string path, std::optional<json::Value> body)
      : method_(method), path_(std::move(path)), body_(std::move(body)) {}

  HttpMethod method_;
  std::string path_;
  std::optional<json::Value> body_;
};

// A GET of `path` (put under "/v1" by the cloud path rule): no body, no Idempotency-Key.
// Checks nothing.
ShareServiceRequest share_get_request(std::string path);
// A change: the body's "requestId" must be a text ("a share mutation must carry a requestId
// in its body; that value is the idempotency key the service replays against", also for a
// body that is no object) that passes the identifier rule as "request id".
Result<ShareServiceRequest> share_mutation_request(HttpMethod method, std::string path,
                                                   json::Value body);

// The service form of a request record (share-engine's `request_body`: members in byte order
// of their keys, "mutationPreviewId" only when the record names a preview). A record holding
// a text that is not UTF-8 is refused, VNT-OPERATION-0002 "cannot encode the {label}: …",
// rather than sent with that text replaced.
Result<json::Value> checked_share_request_body(json::Value body, std::string_view label);
template <class Record>
Result<json::Value> encode_share_request_body(const Record& record, std::string_view label) {
  return checked_share_request_body(share::request_body(record), label);
}

// ---------------------------------------------------------------------------------------
// The executor

// Sends `request` with the stored cloud session and returns the body of a 2xx answer (JSON
// null for 204 and 205). Nothing is sent when the base URL, the request id as an idempotency
// key or the path is refused, or when no session is stored (VNT-CLOUD-0401). An error whose
// code is exactly "VNT-CLOUD-0401" takes the session locks and refreshes the session when a
// refresh is due (never forced, so the sign-in is kept), then resends once with the session
// read again: at most two sends and one refresh, and the second send's error is the answer
// whatever it is. Transport, session and refresh errors pass through unchanged. Blocks the
// calling thread; holds no lock while sending.
Result<json::Value> share_service_execute(const cloud::CloudSync& cloud,
                                          ShareServiceRequest request);
// `share_service_execute`, then the answer's member "preview" read as a mutation preview
// (VNT-CLOUD-0510 "the sharing service answered without a mutation preview" when the answer
// has none).
Result<share::ShareMutationPreview> share_service_execute_preview(const cloud::CloudSync& cloud,
                                                                  ShareServiceRequest request);
// The error of an answer outside 200 to 299 that the transport passed on: the service's
// envelope when the body is one, else VNT-CLOUD-0510 "the sharing service refused {method}
// {path} with HTTP {status}".
VntError share_refusal_error(std::uint16_t status, const json::Value& body, HttpMethod method,
                             std::string_view path);

// Answers read as their records, an object by key and an array by position; anything else,
// or an unreadable one, is VNT-CLOUD-0510 "the sharing service answered with something that
// is not a {share operation|share mutation preview|source authority attempt}: {reason}".
Result<share::ShareOperation> read_share_operation(json::Value answer);
Result<share::ShareMutationPreview> read_share_mutation_preview(json::Value answer);
Result<share::ShareSourceAuthorityAttempt> read_share_source_authority_attempt(json::Value answer);

// ---------------------------------------------------------------------------------------
// The client

// Held by the core for the life of the process; every method blocks its calling thread for
// at most two sends and one session refresh and may run on any thread at once with the
// others. Local refusals come first, in each method's order, and send nothing.
class ShareServiceClient {
 public:
  ShareServiceClient(share::ShareCache cache, std::shared_ptr<cloud::CloudSync> cloud,
                     engine::tree::TreeReadLimits limits = {});
  ~ShareServiceClient();
  ShareServiceClient(const ShareServiceClient&) = delete;
  ShareServiceClient& operator=(const ShareServiceClient&) = delete;

  const share::ShareCache& cache() const { return cache_; }
  cloud::CloudSync& cloud() const { return *cloud_; }
  // The open folder listings of pinned trees, with the tree-read limits.
  engine::tree::TreeSessionRegistry& folder_listings() const { return *folder_listings_; }

  // The signed-in account (the cached profile) must be `account_id`, byte for byte:
  // VNT-CLOUD-0401 with nobody signed in, else VNT-OPERATION-0002 "this request names a
  // different Vantorel account than the one signed in on this computer".
  Result<void> check_account(std::string_view account_id) const;

  // GET /organizations, member "organizations" (an array).
  Result<std::vector<share::ShareOrganizationSummary>> list_organizations() const;
  // GET /organizations/{orgId}, the whole answer (an object).
  Result<share::ShareOrganizationDetail> get_organization(std::string_view org_id) const;
  // POST /organizations with {requestId, name}, the name trimmed first.
  Result<share::ShareOrganizationSummary> create_organization(
      share::ShareOrganizationCreate request) const;
  // The shares of one source: the account checked, then GET of the organization's shares
  // with the query provider, instanceOrigin, providerRepositoryId (percent-encoded); full
  // shares first, then the opaque ones, each in the service's order. The full shares replace
  // the context's cached rows; a cache write that fails is logged ("share list could not be
  // cached: …", target "app_core::sharing") and the list still returned, the old rows kept.
  Result<share::ShareList> list_shares(
      const share::ShareCacheKey& key, const share::ShareSourceIdentity& source) const;
  // GET on the share path, the whole answer (an object).
  Result<share::ShareDetail> get_share(std::string_view org_id, std::string_view share_id) const;
  // GET share path + /operations/{operationId}; the operation id is checked first.
  Result<share::ShareOperation> get_operation(std::string_view org_id, std::string_view share_id,
                                              std::string_view operation_id) const;
  // GET share path + /audit, with "?cursor=" and the checked cursor only when one is given.
  Result<share::ShareAuditPage> audit_page(std::string_view org_id, std::string_view share_id,
                                           std::optional<std::string_view> cursor) const;
  // GET /received-shares, member "receivedShares" (an array).
  Result<std::vector<share::ReceivedShare>> list_received_shares() const;

  // -- Changes -----------------------------------------------------------------------------
  // Every change is a pair. The preview refuses a request that names an earlier preview ("a
  // {label} preview request cannot carry an earlier preview") and answers the service's
  // mutation preview (member "preview"); the apply requires the preview's id ("{label}
  // requires a server-issued mutation preview", the id checked as "mutation preview id") and
  // answers the whole answer as a share operation. Then the ids a path names, in the path's
  // order with the share path last, then the record's own checks, all before anything is
  // sent; the body is the record's service form with its requestId as the Idempotency-Key.

  // POST /organizations/{orgId}/shares[/preview]. The account and the organization id come
  // first; the preview id is only present or absent here ("a creation preview request cannot
  // carry an earlier preview", "share creation requires a server-issued mutation preview");
  // then the push target against the mode and the rule set, whose normalised rules are sent.
  Result<share::ShareMutationPreview> preview_create(share::ShareCreateRequest request) const;
  Result<share::ShareOperation> create_share(share::ShareCreateRequest request) const;
  // POST share path + /preview/settings, PATCH share path; the change is checked before the
  // share path on the preview and after it on the apply.
  Result<share::ShareMutationPreview> preview_settings(std::string_view org_id,
                                                       std::string_view share_id,
                                                       share::ShareSettingsUpdate request) const;
  Result<share::ShareOperation> update_settings(std::string_view org_id, std::string_view share_id,
                                                share::ShareSettingsUpdate request) const;
  // POST share path + /preview/rules, PUT share path + /rules; the rules normalised after the
  // share path (VNT-SHARE-0001 to 0005) and sent as normalised.
  Result<share::ShareMutationPreview> preview_rules(std::string_view org_id,
                                                    std::string_view share_id,
                                                    share::ShareRulesUpdate request) const;
  Result<share::ShareOperation> update_rules(std::string_view org_id, std::string_view share_id,
                                             share::ShareRulesUpdate request) const;
  // POST share path + /preview/delete, DELETE share path with the body.
  Result<share::ShareMutationPreview> preview_delete(std::string_view org_id,
                                                     std::string_view share_id,
                                                     share::ShareDeleteRequest request) const;
  Result<share::ShareOperation> delete_share(std::string_view org_id, std::string_view share_id,
                                             share::ShareDeleteRequest request) const;
  // POST share path + /preview/revoke, POST share path + /revoke.
  Result<share::ShareMutationPreview> preview_revoke(std::string_view org_id,
                                                     std::string_view share_id,
                                                     share::ShareRevokeRequest request) const;
  Result<share::ShareOperation> revoke_share(std::string_view org_id, std::string_view share_id,
                                             share::ShareRevokeRequest request) const;
  // POST share path + /preview/sync, POST share path + /sync.
  Result<share::ShareMutationPreview> preview_sync(std::string_view org_id,
                                                   std::string_view share_id,
                                                   share::ShareSyncRequest request) const;
  Result<share::ShareOperation> sync_share(std::string_view org_id, std::string_view share_id,
                                           share::ShareSyncRequest request) const;
  // POST share path + /preview/delivery-retry, POST share path + /delivery-retry.
  Result<share::ShareMutationPreview> preview_delivery_retry(
      std::string_view org_id, std::string_view share_id,
      share::ShareDeliveryRetryRequest request) const;
  Result<share::ShareOperation> retry_delivery(std::string_view org_id, std::string_view share_id,
                                               share::ShareDeliveryRetryRequest request) const;
  // POST share path + /preview/branches, POST share path + /branches.
  Result<share::ShareMutationPreview> preview_branch_add(std::string_view org_id,
                                                         std::string_view share_id,
                                                         share::ShareBranchAddRequest request) const;
  Result<share::ShareOperation> add_branch(std::string_view org_id, std::string_view share_id,
                                           share::ShareBranchAddRequest request) const;
  // POST share path + /branches/{branchId}/preview, DELETE share path + /branches/{branchId}
  // with the body; the branch id ("share branch id") before the share path.
  Result<share::ShareMutationPreview> preview_branch_remove(
      std::string_view org_id, std::string_view share_id, std::string_view branch_id,
      share::ShareBranchRemoveRequest request) const;
  Result<share::ShareOperation> remove_branch(std::string_view org_id, std::string_view share_id,
                                              std::string_view branch_id,
                                              share::ShareBranchRemoveRequest request) const;
  // POST share path + /findings/{findingId}/acknowledge[/preview]; the record's finding id
  // ("finding id") before the share path.
  Result<share::ShareMutationPreview> preview_finding_acknowledge(
      std::string_view org_id, std::string_view share_id,
      share::FindingAcknowledgement request) const;
  Result<share::ShareOperation> acknowledge_finding(std::string_view org_id,
                                                    std::string_view share_id,
                                                    share::FindingAcknowledgement request) const;

  // -- Grants, invitations and received-share tokens ----------------------------------------

  // POST share path + /grants/preview.
  Result<share::ShareMutationPreview> preview_grant_add(std::string_view org_id,
                                                        std::string_view share_id,
                                                        share::ShareGrantAdd request) const;
  // POST share path + /grants/{grantId}/preview; the record's grant id first.
  Result<share::ShareMutationPreview> preview_grant_update(std::string_view org_id,
                                                           std::string_view share_id,
                                                           share::ShareGrantUpdate request) const;
  // The apply of both: POST share path + /grants, or PATCH share path + /grants/{grantId}
  // (the grant id in the path only). Unlike every other apply, the share path is checked
  // before the preview id.
  Result<share::ShareOperation> change_grant(std::string_view org_id, std::string_view share_id,
                                             share::ShareGrantApplyRequest request) const;
  // POST share path + /grants/{grantId}/resend-invite[/preview].
  Result<share::ShareMutationPreview> preview_invite_resend(
      std::string_view org_id, std::string_view share_id, std::string_view grant_id,
      share::ShareInvitationResendRequest request) const;
  Result<share::ShareOperation> resend_invite(std::string_view org_id, std::string_view share_id,
                                              std::string_view grant_id,
                                              share::ShareInvitationResendRequest request) const;
  // POST /share-invitations/accept[/preview]. The invitation's token goes to the service
  // only: an error of these calls holds it nowhere, not even where the service quoted it.
  Result<share::ShareMutationPreview> preview_invitation_accept(
      share::ShareInvitationAcceptRequest request) const;
  Result<share::ShareOperation> accept_invitation(share::ShareInvitationAcceptRequest request) const;
  // POST /received-shares/{grantId}/tokens[/preview] ("received share grant id"). The mint
  // answers the new token, read whole ("new recipient access token"); it is handed to the
  // caller and kept, logged or quoted nowhere.
  Result<share::ShareMutationPreview> preview_token_mint(
      std::string_view grant_id, share::ShareAccessTokenMintRequest request) const;
  Result<share::ShareAccessTokenMinted> mint_token(std::string_view grant_id,
                                                   share::ShareAccessTokenMintRequest request) const;
  // POST /received-shares/{grantId}/tokens/{tokenId}/preview, DELETE
  // /received-shares/{grantId}/tokens/{tokenId} with the body ("recipient token id").
  Result<share::ShareMutationPreview> preview_token_revoke(
      std::string_view grant_id, std::string_view token_id,
      share::ShareAccessTokenRevokeRequest request) const;
  Result<share::ShareOperation> revoke_token(std::string_view grant_id, std::string_view token_id,
                                             share::ShareAccessTokenRevokeRequest request) const;

  // -- Source review and source authority (no previews) -------------------------------------

  // POST /organizations/{orgId}/source-reviews, member "receipt" ("the sharing service
  // answered without a source review receipt").
  Result<share::ShareSourceReviewReceipt> submit_source_review(
      std::string_view org_id, share::ShareSourceReviewRequest request) const;
  // POST /organizations/{orgId}/source-authority-attempts/{github|gitlab}, member "attempt"
  // ("the sharing service answered without an authority attempt"). In order: the account,
  // the organization, provider connection and provider repository ids; the origin, which
  // must begin "https://" ("source authority requires an HTTPS provider origin") and be
  // canonical, and goes to "github" only when it is exactly the public GitHub origin of the
  // build; the evidence digest, 64 lower-case hexadecimal digits. The repository id is sent
  // as given.
  Result<share::ShareSourceAuthorityAttempt> start_source_authority(
      share::ShareSourceAuthorityStart request) const;
  // POST attempt path + /cancel with {requestId}, member "attempt".
  Result<share::ShareSourceAuthorityAttempt> cancel_source_authority(
      std::string_view org_id, std::string_view attempt_id,
      share::ShareSourceAuthorityCancel request) const;
  // GET /organizations/{orgId}/source-authority-attempts/{attemptId}, member "attempt".
  Result<share::ShareSourceAuthorityAttempt> source_authority_status(
      std::string_view org_id, std::string_view attempt_id) const;

  // -- Local reads of a repository's pinned tree (nothing is sent) --------------------------

  // One page of one folder. The listing stays open in `folder_listings()` under the request's
  // requestId for the signed-in account (the cached profile's id, empty when nobody is
  // signed in), so a listing of another account is ended first and its cursor refused; a
  // profile that cannot be read is the error, before any Git runs.
  Result<share::ShareTreePage> list_tree_children(const git::GitContext& repository,
                                                  const share::ShareTreeRequest& request) const;
  // A whole walk each, under the registry's limits, kept in no registry.
  Result<share::ShareTreeSearchResult> search_tree(
      const git::GitContext& repository, const share::ShareTreeSearchRequest& request) const;
  Result<share::ShareManifestPreview> preview_manifest(
      const git::GitContext& repository, const share::ShareManifestRequest& request) const;
  Result<share::ShareSourceReviewSnapshot> source_review_snapshot(
      const git::GitContext& repository, std::string_view remote_name,
      std::string_view source_branch) const;

 private:
  share::ShareCache cache_;
  std::shared_ptr<cloud::CloudSync> cloud_;
  std::unique_ptr<engine::tree::TreeSessionRegistry> folder_listings_;
};

}  // namespace vnt::core
