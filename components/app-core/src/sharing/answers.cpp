// What the sharing service's answers become: a refusal told in the service's own words where
// it gave them, and the records of the answers every change reads.
#include "vantorel/app-core/sharing.h"

#include <string>
#include <utility>

#include "vantorel/cloud-sync/cloud-sync.h"

namespace vnt::core {

// The service's own error wins when the body parses as an envelope. Otherwise the message is built
// from the method, the path and the status, so the failed request can still be identified.
VntError share_refusal_error(std::uint16_t status, const json::Value& body, HttpMethod method,
                             std::string_view path) {
  if (auto envelope = cloud::CloudErrorEnvelope::parse(body)) return *std::move(envelope);
  return cloud_sync_error("the sharing service refused " + std::string(http_method_text(method)) +
                          " " + std::string(path) + " with HTTP " + std::to_string(status));
}

Result<share::ShareOperation> read_share_operation(json::Value answer) {
  return share::ShareOperation::from_service_answer(std::move(answer));
}

Result<share::ShareMutationPreview> read_share_mutation_preview(json::Value answer) {
  return share::ShareMutationPreview::from_service_answer(std::move(answer));
}

Result<share::ShareSourceAuthorityAttempt> read_share_source_authority_attempt(json::Value answer) {
  return share::ShareSourceAuthorityAttempt::from_service_answer(std::move(answer));
}

// For answers that wrap the preview in a "preview" member; the other members are dropped. A failed
// request is passed on before the answer is looked at.
Result<share::ShareMutationPreview> share_service_execute_preview(const cloud::CloudSync& cloud,
                                                                  ShareServiceRequest request) {
  VNT_TRY(json::Value answer, share_service_execute(cloud, std::move(request)));
  json::Value* preview = answer.find("preview");
  if (!preview) return cloud_sync_error("the sharing service answered without a mutation preview");
  // `preview` points into the local `answer`, so the value is moved out before that goes away. The
  // record's reader may still refuse its content.
  return read_share_mutation_preview(std::move(*preview));
}

}  // namespace vnt::core
