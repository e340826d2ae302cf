// Changes to a share itself, each a preview and an apply: creation, settings, rules,
// deletion, revocation, sync, delivery retry, branch addition and removal, and the
// acknowledgement of a finding.
#include <string>
#include <utility>
#include <vector>

#include "change_steps.h"
#include "vantorel/app-core/sharing.h"
#include "vantorel/cloud-sync/cloud-sync.h"

namespace vnt::core {
namespace {

using sharing::ChangeRoute;
using sharing::ShareAt;
using sharing::Side;

// The empty apply path means the change goes to the share's own path. kDeletion has an empty one
// too, so the method alone, PATCH here and DELETE there, tells the two applies apart.
constexpr ChangeRoute kSettings{.label = "share settings change",
                                .preview_path = "/preview/settings",
                                .apply_method = HttpMethod::Patch,
                                .apply_path = "",
                                .preview_encode_label = "share settings preview request",
                                .apply_encode_label = "share settings change"};
// Both rule methods read this route, so the preview and the PUT that follows it cannot drift apart
// in path or label. Each request carries the full list that checked_rules returns.
constexpr ChangeRoute kRules{.label = "rule update",
                             .preview_path = "/preview/rules",
                             .apply_method = HttpMethod::Put,
                             .apply_path = "/rules",
                             .preview_encode_label = "rule update preview request",
                             .apply_encode_label = "rule update"};
// The preview has a path of its own, "/preview/delete", while the apply has none and relies on
// DELETE. Changing the method here would turn the apply into a different request on the same share
// path.
constexpr ChangeRoute kDeletion{.label = "share deletion",
                                .preview_path = "/preview/delete",
                                .apply_method = HttpMethod::Delete,
                                .apply_path = "",
                                .preview_encode_label = "share deletion preview request",
                                .apply_encode_label = "delete"};
// Unlike deletion, revocation is told apart by its path, "/revoke", and not by its method, since
// several other applies are POST as well.
constexpr ChangeRoute kRevocation{.label = "share revocation",
                                  .preview_path = "/preview/revoke",
                                  .apply_method = HttpMethod::Post,
                                  .apply_path = "/revoke",
                                  .preview_encode_label = "share revocation preview request",
                                  .apply_encode_label = "revoke"};
constexpr ChangeRoute kSync{.label = "share sync",
                            .preview_path = "/preview/sync",
                            .apply_method = HttpMethod::Post,
                            .apply_path = "/sync",
                            .preview_encode_label = "share sync preview request",
                            .apply_encode_label = "share sync request"};
// Neither path holds a "{}", so the two methods that use this route pass an empty id list. A path
// that gained a placeholder would need an id added in both calls.
constexpr ChangeRoute kDeliveryRetry{.label = "share delivery retry",
                                     .preview_path = "/preview/delivery-retry",
                                     .apply_method = HttpMethod::Post,
                                     .apply_path = "/delivery-retry",
                                     .preview_encode_label = "share delivery retry preview request",
                                     .apply_encode_label = "share delivery retry request"};
// The addition's paths have no slot for a branch id, whereas the removal's have one in both the
// preview and the apply. That is why only the removal methods take a branch_id argument.
constexpr ChangeRoute kBranchAddition{.label = "branch addition",
                                      .preview_path = "/preview/branches",
                                      .apply_method = HttpMethod::Post,
                                      .apply_path = "/branches",
                                      .preview_encode_label = "branch addition preview request",
                                      .apply_encode_label = "branch addition request"};
// These two previews go below the apply's own path.
constexpr ChangeRoute kBranchRemoval{.label = "branch removal",
                                     .preview_path = "/branches/{}/preview",
                                     .apply_method = HttpMethod::Delete,
                                     .apply_path = "/branches/{}",
                                     .preview_encode_label = "branch removal preview request",
                                     .apply_encode_label = "branch removal request"};
// The single "{}" in each path is matched by the single id, the request's finding_id, that both
// acknowledgement methods pass along with this route.
constexpr ChangeRoute kFindingAcknowledgement{
    .label = "finding acknowledgement",
    .preview_path = "/findings/{}/acknowledge/preview",
    .apply_method = HttpMethod::Post,
    .apply_path = "/findings/{}/acknowledge",
    .preview_encode_label = "finding acknowledgement preview request",
    .apply_encode_label = "finding acknowledgement"};

// The rules as the service is to receive them: normalised, or the VNT-SHARE refusal.
Result<std::vector<vnt::ShareRule>> checked_rules(const std::vector<vnt::ShareRule>& rules) {
  // Compiling is what validates the rules: a refusal returns from here, and the callers pass it on
  // before anything is sent. Of the compiled set only the rules are kept, moved out because the
  // set is a local about to end.
  VNT_TRY(CompiledRuleSet compiled, share_rules::compile_rule_set(rules));
  return std::move(compiled.rules);
}

}  // namespace

// -- Creation: the record names the account and the organization, and no share exists yet.

Result<share::ShareMutationPreview> ShareServiceClient::preview_create(
    share::ShareCreateRequest request) const {
  // The account is checked before anything else in the record, so a request for the wrong account
  // gets that refusal even when its organization id or rules are wrong too.
  VNT_TRY_VOID(check_account(request.account_id));
  VNT_TRY_VOID(share::check_share_identifier(request.org_id, "organization id"));
  // The two sides of a creation ask for opposite things: a preview must have no preview id, and
  // create_share refuses the same record without one. A caller therefore adds the id between the
  // two calls and cannot send one unchanged record to both.
  if (request.mutation_preview_id)
    return invalid_request_error("a creation preview request cannot carry an earlier preview");
  VNT_TRY_VOID(share::check_share_creation(request));
  // The caller's rules are overwritten in this method's own copy of the request, which is why it
  // is taken by value. The encoding below then sees the normalised list, and the caller's record
  // stays as it was.
  VNT_TRY(request.rules, checked_rules(request.rules));
  // Creation uses no ChangeRoute, as there is no share path to hang one on. The preview goes to
  // the organization's share collection with "/preview" added, and the apply to the collection
  // itself.
  return sharing::send_preview(*cloud_, share::share_collection_path(request.org_id) + "/preview",
                               request, "share creation preview request");
}

// Runs the same checks in the same order as preview_create, with only the preview id test
// reversed. Keep the two in step: a check present on one side alone would let a creation pass its
// preview and fail its apply, or the other way round.
Result<share::ShareOperation> ShareServiceClient::create_share(
    share::ShareCreateRequest request) const {
  VNT_TRY_VOID(check_account(request.account_id));
  VNT_TRY_VOID(share::check_share_identifier(request.org_id, "organization id"));
  // Only its presence: the id is the service's, and the service judges it.
  if (!request.mutation_preview_id)
    return invalid_request_error("share creation requires a server-issued mutation preview");
  VNT_TRY_VOID(share::check_share_creation(request));
  // The rules are normalised again and not taken from the preview, because nothing is kept between
  // the two calls. The same input goes through the same step, so the apply sends rules in the form
  // the preview was given.
  VNT_TRY(request.rules, checked_rules(request.rules));
  return sharing::send_apply(*cloud_, HttpMethod::Post,
                             share::share_collection_path(request.org_id), request,
                             "share creation request");
}

// -- Settings: a change that alters nothing is refused before the ids on the preview, after
// the share path on the apply.

Result<share::ShareMutationPreview> ShareServiceClient::preview_settings(
    std::string_view org_id, std::string_view share_id, share::ShareSettingsUpdate request) const {
  // The gate, the change and the path are separate steps here because change_path takes the
  // preview id and the share ids in one call, which leaves no place for the change check between
  // them.
  VNT_TRY_VOID(
      sharing::preview_id_gate(Side::Preview, request.mutation_preview_id, kSettings.label));
  VNT_TRY_VOID(share::check_share_settings_change(request.change));
  // Example: a preview with both an empty change and a malformed share id is refused for the
  // change, as this line is never reached. The same faults on update_settings are reported for the
  // share id.
  VNT_TRY(std::string path, share::share_path(org_id, share_id));
  // The route's path is added by hand, giving the share path followed by "/preview/settings". The
  // copy into std::string is needed because a string and a string_view cannot be joined with +
  // before C++26.
  return sharing::send_preview(*cloud_, path + std::string(kSettings.preview_path), request,
                               kSettings.preview_encode_label);
}

Result<share::ShareOperation> ShareServiceClient::update_settings(
    std::string_view org_id, std::string_view share_id, share::ShareSettingsUpdate request) const {
  // The final empty list says that the path takes no ids beyond the organization and the share. A
  // missing preview id or a bad share id returns here, before the change itself is looked at.
  VNT_TRY(std::string path,
          sharing::change_path(kSettings, Side::Apply, request.mutation_preview_id,
                               ShareAt{org_id, share_id}, {}));
  VNT_TRY_VOID(share::check_share_settings_change(request.change));
  return sharing::send_apply(*cloud_, kSettings.apply_method, std::move(path), request,
                             kSettings.apply_encode_label);
}

// -- Rules: normalised after the share path, and sent as normalised.

Result<share::ShareMutationPreview> ShareServiceClient::preview_rules(
    std::string_view org_id, std::string_view share_id, share::ShareRulesUpdate request) const {
  // Side::Preview picks the preview half of kRules. The side has to agree with the send function
  // at the end of the method, as nothing in this code ties one to the other.
  VNT_TRY(std::string path, sharing::change_path(kRules, Side::Preview, request.mutation_preview_id,
                                                 ShareAt{org_id, share_id}, {}));
  // Replacing request.rules before the send matters: the request is encoded as it stands at that
  // point, so a normalised list left in another variable would not reach the service.
  VNT_TRY(request.rules, checked_rules(request.rules));
  return sharing::send_preview(*cloud_, std::move(path), request, kRules.preview_encode_label);
}

Result<share::ShareOperation> ShareServiceClient::update_rules(
    std::string_view org_id, std::string_view share_id, share::ShareRulesUpdate request) const {
  // Follows preview_rules step for step, with Side::Apply in place of Side::Preview, so a request
  // with several faults is refused for the path before its rules on both sides.
  VNT_TRY(std::string path, sharing::change_path(kRules, Side::Apply, request.mutation_preview_id,
                                                 ShareAt{org_id, share_id}, {}));
  VNT_TRY(request.rules, checked_rules(request.rules));
  return sharing::send_apply(*cloud_, kRules.apply_method, std::move(path), request,
                             kRules.apply_encode_label);
}

// -- The changes that need no check of their own.

Result<share::ShareMutationPreview> ShareServiceClient::preview_delete(
    std::string_view org_id, std::string_view share_id, share::ShareDeleteRequest request) const {
  // The shared steps do all the work here, and the method adds only the route and the ids. The
  // preview and apply of one change must name the same route, or a caller would preview one change
  // and make another.
  return sharing::preview_change(*cloud_, kDeletion, ShareAt{org_id, share_id}, {}, request);
}

Result<share::ShareOperation> ShareServiceClient::delete_share(
    std::string_view org_id, std::string_view share_id, share::ShareDeleteRequest request) const {
  return sharing::apply_change(*cloud_, kDeletion, ShareAt{org_id, share_id}, {}, request);
}

Result<share::ShareMutationPreview> ShareServiceClient::preview_revoke(
    std::string_view org_id, std::string_view share_id, share::ShareRevokeRequest request) const {
  return sharing::preview_change(*cloud_, kRevocation, ShareAt{org_id, share_id}, {}, request);
}

Result<share::ShareOperation> ShareServiceClient::revoke_share(
    std::string_view org_id, std::string_view share_id, share::ShareRevokeRequest request) const {
  // Revocation and deletion take the same arguments apart from the request type, so the route
  // constant is what decides which of the two happens to the share.
  return sharing::apply_change(*cloud_, kRevocation, ShareAt{org_id, share_id}, {}, request);
}

Result<share::ShareMutationPreview> ShareServiceClient::preview_sync(
    std::string_view org_id, std::string_view share_id, share::ShareSyncRequest request) const {
  return sharing::preview_change(*cloud_, kSync, ShareAt{org_id, share_id}, {}, request);
}

Result<share::ShareOperation> ShareServiceClient::sync_share(
    std::string_view org_id, std::string_view share_id, share::ShareSyncRequest request) const {
  return sharing::apply_change(*cloud_, kSync, ShareAt{org_id, share_id}, {}, request);
}

Result<share::ShareMutationPreview> ShareServiceClient::preview_delivery_retry(
    std::string_view org_id, std::string_view share_id,
    share::ShareDeliveryRetryRequest request) const {
  // The request is passed as it came, with no rule or settings check like those above. A new check
  // for this change would have to go in both this method and retry_delivery.
  return sharing::preview_change(*cloud_, kDeliveryRetry, ShareAt{org_id, share_id}, {}, request);
}

Result<share::ShareOperation> ShareServiceClient::retry_delivery(
    std::string_view org_id, std::string_view share_id,
    share::ShareDeliveryRetryRequest request) const {
  return sharing::apply_change(*cloud_, kDeliveryRetry, ShareAt{org_id, share_id}, {}, request);
}

Result<share::ShareMutationPreview> ShareServiceClient::preview_branch_add(
    std::string_view org_id, std::string_view share_id,
    share::ShareBranchAddRequest request) const {
  return sharing::preview_change(*cloud_, kBranchAddition, ShareAt{org_id, share_id}, {}, request);
}

Result<share::ShareOperation> ShareServiceClient::add_branch(
    std::string_view org_id, std::string_view share_id,
    share::ShareBranchAddRequest request) const {
  return sharing::apply_change(*cloud_, kBranchAddition, ShareAt{org_id, share_id}, {}, request);
}

Result<share::ShareMutationPreview> ShareServiceClient::preview_branch_remove(
    std::string_view org_id, std::string_view share_id, std::string_view branch_id,
    share::ShareBranchRemoveRequest request) const {
  // The branch id comes as an argument, not from the request, and fills the "{}" of the route. The
  // text beside it names the id in a refusal, so it should stay the same here and in
  // remove_branch.
  return sharing::preview_change(*cloud_, kBranchRemoval, ShareAt{org_id, share_id},
                                 {{branch_id, "share branch id"}}, request);
}

Result<share::ShareOperation> ShareServiceClient::remove_branch(
    std::string_view org_id, std::string_view share_id, std::string_view branch_id,
    share::ShareBranchRemoveRequest request) const {
  return sharing::apply_change(*cloud_, kBranchRemoval, ShareAt{org_id, share_id},
                               {{branch_id, "share branch id"}}, request);
}

Result<share::ShareMutationPreview> ShareServiceClient::preview_finding_acknowledge(
    std::string_view org_id, std::string_view share_id,
    share::FindingAcknowledgement request) const {
  // The finding id is read from the request, unlike the branch id above, so a caller cannot name
  // one finding in the path and another in the request.
  return sharing::preview_change(*cloud_, kFindingAcknowledgement, ShareAt{org_id, share_id},
                                 {{request.finding_id, "finding id"}}, request);
}

Result<share::ShareOperation> ShareServiceClient::acknowledge_finding(
    std::string_view org_id, std::string_view share_id,
    share::FindingAcknowledgement request) const {
  // Takes the id from the same field as the preview. Previewing and applying one acknowledgement
  // therefore means sending the same finding_id twice, with the preview id added the second time.
  return sharing::apply_change(*cloud_, kFindingAcknowledgement, ShareAt{org_id, share_id},
                               {{request.finding_id, "finding id"}}, request);
}

}  // namespace vnt::core
