#include "vantorel/cloud-sync/cloud-sync.h"
#include "shared_names.h"
#include "vantorel/json/json.h"

namespace vnt::cloud {
namespace {

constexpr std::string_view kHidden = "<redacted>";

void hide_spelling(std::string& text, std::string_view spelling) {
  for (std::size_t at = text.find(spelling); at != std::string::npos;
       at = text.find(spelling, at + kHidden.size()))
    text.replace(at, spelling.size(), kHidden);
}

// Both as sent and as JSON spells it inside a string, which a service quoting the request
// body it was sent would show.
void hide_in(std::string& text, std::string_view secret) {
  hide_spelling(text, secret);
  const std::string quoted = json::quote(secret);
  const std::string_view escaped = std::string_view(quoted).substr(1, quoted.size() - 2);
  if (escaped != secret) hide_spelling(text, escaped);
}

json::Value hidden_in(const json::Value& value, std::string_view secret) {
  if (value.is_string()) {
    std::string text = value.as_string();
    hide_in(text, secret);
    return text;
  }
  if (value.is_array()) {
    json::Value copy = json::Value::array();
    for (const json::Value& element : value.as_array()) copy.push_back(hidden_in(element, secret));
    return copy;
  }
  if (value.is_object()) {
    json::Value copy = json::Value::object();
    for (const json::Member& member : value.as_object()) {
      std::string key = member.key;
      hide_in(key, secret);
      copy.set(key, hidden_in(member.value, secret));
    }
    return copy;
  }
  return value;
}

// The error with every copy of `secret` in its texts and details replaced: a service that
// echoes what it was sent must not carry a credential into a message.
VntError without_secret(VntError error, std::string_view secret) {
  if (secret.empty()) return error;
  for (std::string* text : {&error.code, &error.summary, &error.what_happened,
                            &error.what_remains_safe, &error.recommended_action})
    hide_in(*text, secret);
  if (!error.details) return error;
  // Details are one JSON value; read, their strings are compared unescaped. Details that
  // cannot be read go rather than risk a spelling the comparison would miss.
  auto parsed = json::parse(*error.details);
  if (parsed) {
    error.details = hidden_in(*parsed, secret).dump();
  } else {
    error.details.reset();
  }
  return error;
}

}  // namespace

Result<json::Value> CloudSync::gateway_enroll_token(
    std::string_view provider, std::string_view token,
    std::optional<std::string_view> base_url) const {
  VNT_TRY(std::string checked, validate_gateway_id(provider, "provider"));
  json::Value body = json::Value::object();
  body.set("token", token);
  if (base_url) body.set("baseUrl", *base_url);
  auto answer = gateway_request("/oauth/" + checked + "/pat", GatewaySend::post_json, &body,
                                "gateway PAT enrollment");
  if (!answer) return without_secret(std::move(answer).error(), token);
  return answer;
}

Result<json::Value> CloudSync::gateway_connection_test(std::string_view connection_id) const {
  VNT_TRY(std::string id, validate_gateway_id(connection_id, kConnectionLabel));
  const json::Value body = json::Value::object();
  return gateway_request("/oauth/connections/" + id + "/test", GatewaySend::post_json, &body,
                         "provider connection test");
}

Result<void> CloudSync::gateway_disconnect(std::string_view connection_id) const {
  VNT_TRY(std::string id, validate_gateway_id(connection_id, kConnectionLabel));
  VNT_TRY_VOID(gateway_request("/oauth/connections/" + id, GatewaySend::delete_, nullptr,
                               "provider disconnect"));
  return Ok{};
}

}  // namespace vnt::cloud
