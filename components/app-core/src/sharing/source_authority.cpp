// What the sharing service must know of a source before a share is made or given write
// access: the review the user made of it, and the proof, through the user's provider
// connection, of authority over the provider repository. None of these is previewed.
#include <algorithm>
#include <string>
#include <utility>

#include "change_steps.h"
#include "vantorel/app-core/sharing.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/provider-adapters/provider-adapters.h"

namespace vnt::core {
namespace {

constexpr std::string_view kNoAttempt = "the sharing service answered without an authority attempt";

// The endpoint of the attempt's provider. Only the public GitHub origin of the build, in its
// one spelling, goes to "github"; every other canonical https origin (GitHub Enterprise
// included) is a "gitlab" instance. A non-canonical spelling of the public origin is refused
// rather than sent to the other provider.
Result<std::string_view> authority_provider_word(std::string_view instance_origin) {
  if (instance_origin.size() < 8 || !instance_origin.starts_with("https://"))
    return invalid_request_error("source authority requires an HTTPS provider origin");
  VNT_TRY_VOID(share::check_share_instance_origin(instance_origin));
  if (instance_origin == provider_adapters::PublicEndpoints::built_in().github_web)
    return std::string_view("github");
  return std::string_view("gitlab");
}

// The page computes the digest; one of another shape would be sent on and only refused, or
// not, by the service.
Result<void> check_evidence_digest(std::string_view digest) {
  const bool shaped = digest.size() == 64 && std::all_of(digest.begin(), digest.end(), [](char c) {
                        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                      });
  if (!shaped)
    return invalid_request_error(
        "the repository link evidence digest must be 64 lower-case hexadecimal digits");
  return Ok{};
}

Result<share::ShareSourceAuthorityAttempt> read_attempt(Result<json::Value> answer) {
  VNT_TRY(json::Value sent, std::move(answer));
  VNT_TRY(json::Value * attempt, sharing::required_member(sent, "attempt", kNoAttempt));
  return read_share_source_authority_attempt(std::move(*attempt));
}

}  // namespace

Result<share::ShareSourceReviewReceipt> ShareServiceClient::submit_source_review(
    std::string_view org_id, share::ShareSourceReviewRequest request) const {
  VNT_TRY_VOID(share::check_share_identifier(org_id, "organization id"));
  VNT_TRY(json::Value answer,
          sharing::send_change(*cloud_, HttpMethod::Post,
                               "/organizations/" + std::string(org_id) + "/source-reviews", request,
                               "source review request"));
  VNT_TRY(json::Value * receipt,
          sharing::required_member(answer, "receipt",
                                   "the sharing service answered without a source review receipt"));
  return share::ShareSourceReviewReceipt::read_document(std::move(*receipt),
                                                        "source review receipt");
}

Result<share::ShareSourceAuthorityAttempt> ShareServiceClient::start_source_authority(
    share::ShareSourceAuthorityStart request) const {
  VNT_TRY_VOID(check_account(request.account_id));
  VNT_TRY_VOID(share::check_share_identifier(request.org_id, "organization id"));
  VNT_TRY_VOID(
      share::check_share_identifier(request.provider_connection_id, "provider connection id"));
  VNT_TRY_VOID(
      share::check_share_identifier(request.provider_repository_id, "provider repository id"));
  VNT_TRY(std::string_view provider, authority_provider_word(request.instance_origin));
  VNT_TRY_VOID(check_evidence_digest(request.repository_link_evidence_digest));
  std::string path = share::source_authority_attempts_path(request.org_id) + "/";
  path += provider;
  return read_attempt(sharing::send_change(*cloud_, HttpMethod::Post, std::move(path), request,
                                           "source authority request"));
}

Result<share::ShareSourceAuthorityAttempt> ShareServiceClient::cancel_source_authority(
    std::string_view org_id, std::string_view attempt_id,
    share::ShareSourceAuthorityCancel request) const {
  VNT_TRY(std::string path, share::source_authority_attempt_path(org_id, attempt_id));
  path += "/cancel";
  return read_attempt(sharing::send_change(*cloud_, HttpMethod::Post, std::move(path), request,
                                           "authority cancellation"));
}

Result<share::ShareSourceAuthorityAttempt> ShareServiceClient::source_authority_status(
    std::string_view org_id, std::string_view attempt_id) const {
  VNT_TRY(std::string path, share::source_authority_attempt_path(org_id, attempt_id));
  return read_attempt(share_service_execute(*cloud_, share_get_request(std::move(path))));
}

}  // namespace vnt::core
