// The one road of every request to the sharing service: the request built and checked, sent
// with the stored session, refreshed and sent again once when the service says the session
// is no longer valid, and the answer kept only when it is a 2xx.
#include "vantorel/app-core/sharing.h"

#include <string>
#include <utility>

#include "vantorel/base/text.h"
#include "vantorel/cloud-sync/cloud-sync.h"

namespace vnt::core {
namespace {

cloud::CloudMethod cloud_method_of(HttpMethod method) {
  switch (method) {
    case HttpMethod::Get: return cloud::CloudMethod::get;
    case HttpMethod::Post: return cloud::CloudMethod::post;
    case HttpMethod::Put: return cloud::CloudMethod::put;
    case HttpMethod::Patch: return cloud::CloudMethod::patch;
    case HttpMethod::Delete: return cloud::CloudMethod::delete_;
  }
  return cloud::CloudMethod::get;
}

const std::string* request_id_of(const json::Value& body) {
  const json::Value* id = body.find("requestId");
  return id && id->is_string() ? &id->as_string() : nullptr;
}

// The first text of `value` (keys included) that is not UTF-8, as a description.
std::optional<std::string> first_ill_formed_text(const json::Value& value) {
  if (value.is_string())
    return text::is_valid_utf8(value.as_string()) ? std::nullopt
                                                  : std::optional<std::string>("a text is not UTF-8");
  if (value.is_array()) {
    for (const json::Value& element : value.as_array())
      if (auto found = first_ill_formed_text(element)) return found;
    return std::nullopt;
  }
  if (!value.is_object()) return std::nullopt;
  for (const json::Member& member : value.as_object()) {
    if (!text::is_valid_utf8(member.key)) return "a member name is not UTF-8";
    if (auto found = first_ill_formed_text(member.value)) return found;
  }
  return std::nullopt;
}

// The request as the transport takes it; the request id, when the body has one, becomes the
// idempotency key. The body moves along, so it is copied nowhere.
Result<cloud::CloudRequest> prepare_share_request(ShareServiceRequest::Parts request) {
  std::optional<std::string> key;
  if (request.body) {
    if (const std::string* id = request_id_of(*request.body)) {
      VNT_TRY(std::string checked, cloud::check_idempotency_key(*id));
      key = std::move(checked);
    }
  }
  return cloud::CloudRequest::new_(cloud_method_of(request.method), request.path, std::move(key),
                                   std::move(request.body));
}

Result<cloud::CloudAnswer> share_service_send(const cloud::CloudSync& cloud,
                                              std::string_view base_url,
                                              const cloud::CloudRequest& request) {
  VNT_TRY(auto stored, cloud.read_stored_session());
  if (!stored) return cloud_sign_in_required_error();
  return cloud.transport().send_with_idempotency_key(base_url, request, stored->session_token);
}

}  // namespace

std::string_view http_method_text(HttpMethod method) {
  return cloud::cloud_method_text(cloud_method_of(method));
}

ShareServiceRequest share_get_request(std::string path) {
  return ShareServiceRequest(HttpMethod::Get, cloud::cloud_api_path(path), std::nullopt);
}

Result<ShareServiceRequest> share_mutation_request(HttpMethod method, std::string path,
                                                   json::Value body) {
  const std::string* request_id = request_id_of(body);
  if (!request_id)
    return invalid_request_error(
        "a share mutation must carry a requestId in its body; that value is the idempotency "
        "key the service replays against");
  VNT_TRY_VOID(share::check_share_identifier(*request_id, "request id"));
  return ShareServiceRequest(method, cloud::cloud_api_path(path), std::move(body));
}

Result<json::Value> checked_share_request_body(json::Value body, std::string_view label) {
  if (auto fault = first_ill_formed_text(body))
    return invalid_request_error("cannot encode the " + std::string(label) + ": " + *fault);
  return body;
}

Result<json::Value> share_service_execute(const cloud::CloudSync& cloud,
                                          ShareServiceRequest request) {
  VNT_TRY(std::string base_url, cloud::cloud_api_base_url(cloud.endpoint()));
  const HttpMethod method = request.method();
  VNT_TRY(cloud::CloudRequest prepared, prepare_share_request(std::move(request).parts()));
  auto sent = share_service_send(cloud, base_url, prepared);
  if (!sent && sent.error().code == "VNT-CLOUD-0401") {
    // Refreshed only when due: requests refused at the same moment refresh once, the later
    // ones resending with the session the first one stored.
    VNT_TRY_VOID(cloud.refresh_session_locked());
    sent = share_service_send(cloud, base_url, prepared);
  }
  if (!sent) return std::move(sent).error();
  if (sent->status >= 200 && sent->status <= 299) return std::move(sent->body);
  return share_refusal_error(sent->status, sent->body, method, prepared.path());
}

}  // namespace vnt::core
