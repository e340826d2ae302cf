// The client's reads of the sharing service: organizations, the shares of one source (with
// the share cache written after the listing), one share, one operation, audit pages and the
// shares received by the signed-in user.
#include "vantorel/app-core/sharing.h"

#include <string>
#include <utility>

#include "change_steps.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/log/log.h"

// GCC 12 takes the alternatives of a moved json::Value for uninitialized once the service call
// is inlined into these reads, a false positive of -Wmaybe-uninitialized: every value moved here
// was set by the call that returned it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace vnt::core {
namespace {

constexpr std::string_view kSharingLogTarget = "app_core::sharing";

using sharing::required_member;

}  // namespace

ShareServiceClient::ShareServiceClient(share::ShareCache cache,
                                       std::shared_ptr<cloud::CloudSync> cloud,
                                       engine::tree::TreeReadLimits limits)
    : cache_(std::move(cache)),
      cloud_(std::move(cloud)),
      folder_listings_(std::make_unique<engine::tree::TreeSessionRegistry>(limits)) {}

ShareServiceClient::~ShareServiceClient() { folder_listings_->close_all(); }

Result<void> ShareServiceClient::check_account(std::string_view account_id) const {
  VNT_TRY(auto signed_in, cloud_->cached_account_id());
  if (!signed_in) return cloud_sign_in_required_error();
  if (*signed_in != account_id)
    return invalid_request_error(
        "this request names a different Vantorel account than the one signed in on this "
        "computer");
  return Ok{};
}

Result<std::vector<share::ShareOrganizationSummary>> ShareServiceClient::list_organizations() const {
  VNT_TRY(json::Value answer, share_service_execute(*cloud_, share_get_request("/organizations")));
  VNT_TRY(json::Value* organizations,
          required_member(answer, "organizations",
                          "the account service answered without an organizations list"));
  return share::ShareOrganizationSummary::read_list_document(std::move(*organizations),
                                                             "list of organizations");
}

Result<share::ShareOrganizationDetail> ShareServiceClient::get_organization(
    std::string_view org_id) const {
  VNT_TRY_VOID(share::check_share_identifier(org_id, "organization id"));
  VNT_TRY(json::Value answer, share_service_execute(
                                  *cloud_, share_get_request("/organizations/" + std::string(org_id))));
  return share::ShareOrganizationDetail::read_document(std::move(answer), "organization");
}

Result<share::ShareOrganizationSummary> ShareServiceClient::create_organization(
    share::ShareOrganizationCreate request) const {
  VNT_TRY(request.name, share::check_organization_name(request.name));
  VNT_TRY(json::Value body, encode_share_request_body(request, "organization creation request"));
  VNT_TRY(ShareServiceRequest post,
          share_mutation_request(HttpMethod::Post, "/organizations", std::move(body)));
  VNT_TRY(json::Value answer, share_service_execute(*cloud_, std::move(post)));
  return share::ShareOrganizationSummary::read_document(std::move(answer), "organization");
}

Result<share::ShareList> ShareServiceClient::list_shares(
    const share::ShareCacheKey& key, const share::ShareSourceIdentity& source) const {
  VNT_TRY_VOID(check_account(key.account_id));
  VNT_TRY_VOID(share::check_share_identifier(key.org_id, "organization id"));
  std::string path = share::share_collection_path(key.org_id) + "?provider=" +
                     share::percent_encode_query_value(source.provider) + "&instanceOrigin=" +
                     share::percent_encode_query_value(source.instance_origin) +
                     "&providerRepositoryId=" +
                     share::percent_encode_query_value(source.provider_repository_id);
  VNT_TRY(json::Value answer, share_service_execute(*cloud_, share_get_request(std::move(path))));
  VNT_TRY(json::Value* shares_member,
          required_member(answer, "shares", "the sharing service answered without a share list"));
  VNT_TRY(std::vector<share::Share> shares,
          share::Share::read_list_document(std::move(*shares_member), "share list"));
  std::vector<share::OpaqueShare> opaque;
  if (json::Value* member = answer.find("opaqueShares"); member && !member->is_null()) {
    VNT_TRY(opaque, share::OpaqueShare::read_list_document(std::move(*member), "opaque share list"));
  }

  // Each full share is written once, for the cache's row and the page's answer alike.
  share::ShareList list(std::move(shares), std::move(opaque));

  // The cache is never read back, so a failed write costs nothing the user sees; the list
  // the service gave is still the answer, and the context keeps its earlier rows.
  if (auto cached = cache_.replace_list(key, list, now_utc_text()); !cached)
    log::warn(kSharingLogTarget, "share list could not be cached: " + cached.error().what_happened);
  return list;
}

Result<share::ShareDetail> ShareServiceClient::get_share(std::string_view org_id,
                                                         std::string_view share_id) const {
  VNT_TRY(std::string path, share::share_path(org_id, share_id));
  VNT_TRY(json::Value answer, share_service_execute(*cloud_, share_get_request(std::move(path))));
  return share::ShareDetail::read_document(std::move(answer), "share detail");
}

Result<share::ShareOperation> ShareServiceClient::get_operation(
    std::string_view org_id, std::string_view share_id, std::string_view operation_id) const {
  VNT_TRY_VOID(share::check_share_identifier(operation_id, "share operation id"));
  VNT_TRY(std::string path, share::share_path(org_id, share_id));
  path += "/operations/";
  path += operation_id;
  VNT_TRY(json::Value answer, share_service_execute(*cloud_, share_get_request(std::move(path))));
  return read_share_operation(std::move(answer));
}

Result<share::ShareAuditPage> ShareServiceClient::audit_page(
    std::string_view org_id, std::string_view share_id,
    std::optional<std::string_view> cursor) const {
  VNT_TRY(std::string path, share::share_path(org_id, share_id));
  path += "/audit";
  if (cursor) {
    // The cursor's shape admits nothing that a query would have to escape.
    VNT_TRY_VOID(share::check_share_audit_cursor(*cursor));
    path += "?cursor=";
    path += *cursor;
  }
  VNT_TRY(json::Value answer, share_service_execute(*cloud_, share_get_request(std::move(path))));
  return share::ShareAuditPage::read_document(std::move(answer), "audit page");
}

Result<std::vector<share::ReceivedShare>> ShareServiceClient::list_received_shares() const {
  VNT_TRY(json::Value answer, share_service_execute(*cloud_, share_get_request("/received-shares")));
  VNT_TRY(json::Value* received,
          required_member(answer, "receivedShares",
                          "the sharing service answered without received shares"));
  return share::ReceivedShare::read_list_document(std::move(*received), "received share list");
}

}  // namespace vnt::core

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
