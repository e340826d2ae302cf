/*
 * Asks the cloud AI service to explain a commit and returns its answer as masked JSON.
 * explain_commit builds one request body and hands send_authorized a callback that posts it; when
 * the callback is told it runs again, explain_commit_retry does the post instead. Both posts use
 * the same path and time limit.
 */
#include "vantorel/cloud-sync/cloud-sync.h"

namespace vnt::cloud {
namespace {

constexpr std::string_view kExplainPath = "/ai/explain-commit";

}  // namespace

Result<CloudAnswer> CloudSync::explain_commit_retry(const json::Value& body,
                                                    std::string_view token) const {
  // Worked out afresh from endpoint_, where the first attempt uses the origin handed to the
  // callback.
  VNT_TRY(std::string origin, cloud_api_base_url(endpoint_));
  return transport_->post_json_with_timeout(origin, cloud_api_path(kExplainPath), body, token,
                                            options_.assistant_limit);
}

Result<json::Value> CloudSync::explain_commit(
    std::string_view feature, const json::Value& messages, std::uint32_t max_tokens,
    const std::optional<json::Value>& response_schema) const {
  // Built once: the retry sends this very body.
  json::Value body = json::Value::object();
  body.set("feature", feature);
  body.set("maxTokens", max_tokens);
  body.set("messages", messages);
  // Without a schema the key is left out, not sent as null.
  if (response_schema) body.set("responseSchema", *response_schema);

  VNT_TRY(CloudAnswer answer,
          send_authorized([&](std::string_view origin, const broker::StoredSession& session,
                              bool again) -> Result<CloudAnswer> {
            const std::string_view token = session.session_token;
            if (again) return explain_commit_retry(body, token);
            return transport_->post_json_with_timeout(origin, cloud_api_path(kExplainPath), body,
                                                      token, options_.assistant_limit);
          }));
  // The model's words are a peer's text: saved, shown and counted without a secret of ours or
  // anything shaped like a credential.
  if (answer.status >= 200 && answer.status <= 299)
    return mask_peer_json(std::move(answer.body), device_secrets());
  // Only the status goes into the message, not the refusal's body, which has not been masked at
  // this point.
  return cloud_sync_error("the AI service refused the request with HTTP " +
                          std::to_string(answer.status));
}

}  // namespace vnt::cloud
