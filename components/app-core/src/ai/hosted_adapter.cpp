/*
 * Carries a gateway request to the hosted service through the cloud client and maps the JSON that
 * comes back onto the gateway's response type. Only the reply's text is indispensable; the model
 * name and token counts have fixed substitutes, so a sparse reply still yields an answer. The
 * shared client is the sole state, set once at construction.
 */
#include "ai/hosted_adapter.h"

#include <limits>
#include <utility>

#include "vantorel/ai-gateway/ai_gateway_json.h"
#include "vantorel/cloud-sync/cloud-sync.h"

namespace vnt::core::ai {
namespace {

namespace gateway = ::vnt::ai_gateway;

// A count the service reported: a non-negative integer that fits 32 bits, else 0.
std::uint32_t token_count(const json::Value& answer, std::string_view key) {
  const json::Value* usage = answer.find("usage");
  const json::Value* count = usage ? usage->find(key) : nullptr;
  if (!count || count->kind() != json::Value::Kind::Unsigned) return 0;
  const std::uint64_t value = count->as_unsigned();
  // Too large a count becomes 0 instead of wrapping: 4294967295 is kept, while 4294967297 would
  // otherwise be cast to 1.
  return value > std::numeric_limits<std::uint32_t>::max() ? 0 : static_cast<std::uint32_t>(value);
}

}  // namespace

json::Value ai_messages_json(const std::vector<gateway::AiMessage>& messages) {
  json::Value list = json::Value::array();
  for (const gateway::AiMessage& message : messages) {
    json::Value entry = json::Value::object();
    entry.set("content", message.content);
    entry.set("role", json::enum_text(message.role));
    list.push_back(std::move(entry));
  }
  return list;
}

// Shares ownership, so the client lives at least as long as the adapter. It must not be null, as
// complete() dereferences it without a test.
HostedAiAdapter::HostedAiAdapter(std::shared_ptr<const cloud::CloudSync> cloud)
    : cloud_(std::move(cloud)) {}

gateway::ProviderKind HostedAiAdapter::kind() const { return gateway::ProviderKind::VantorelHosted; }

gateway::AiCapabilities HostedAiAdapter::capabilities() const {
  return gateway::AiCapabilities{.structured_output = true,
                                 .streaming = false,
                                 .tool_calling = false,
                                 .max_context_tokens = kHostedMaxContextTokens};
}

std::string HostedAiAdapter::disclosure() const { return std::string(HOSTED_DISCLOSURE); }

Result<gateway::AiResponse> HostedAiAdapter::complete(gateway::AiTransport& /*transport*/,
                                                      const gateway::AiRequest& request) const {
  // Only these four parts of the request are passed on; its provider and data class are not.
  VNT_TRY(json::Value answer,
          cloud_->explain_commit(request.feature, ai_messages_json(request.messages),
                                 request.max_tokens, request.response_schema));
  const json::Value* text = answer.find("text");
  // An empty string passes this test and is returned as an ordinary answer.
  if (!text || !text->is_string())
    return cloud_sync_error("the AI service response carried no text field");
  const json::Value* model = answer.find("model");
  gateway::AiResponse response;
  response.text = text->as_string();
  response.model = model && model->is_string() ? model->as_string() : "unknown";
  // The same constant as disclosure() returns, so the two texts cannot differ.
  response.retention_declaration = std::string(HOSTED_DISCLOSURE);
  response.usage = gateway::AiUsage{token_count(answer, "inputTokens"),
                                    token_count(answer, "outputTokens")};
  response.provider = gateway::ProviderKind::VantorelHosted;
  return response;
}

}  // namespace vnt::core::ai
