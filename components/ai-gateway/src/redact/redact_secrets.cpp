#include <string>
#include <utility>

#include "scan.h"
#include "vantorel/ai-gateway/ai-gateway.h"

namespace vnt::ai_gateway {

std::uint32_t RedactionReport::total() const {
  std::uint32_t sum = 0;
  for (const RedactionHit& hit : hits) sum += hit.count;  // unsigned: wraps
  return sum;
}

RedactionReport redact_secrets_in_place(std::string& text) {
  redact::Tally tally;
  redact::redact_private_keys(text, tally);
  redact::redact_bearer_tokens(text, tally);
  redact::redact_url_userinfo(text, tally);
  redact::redact_access_tokens(text, tally);
  redact::redact_capability_headers(text, tally);
  redact::redact_env_assignments(text, tally);
  redact::redact_vendor_tokens(text, tally);
  return tally.report();
}

RedactedText redact_secrets(std::string_view text) {
  RedactedText redacted{std::string(text), {}};
  redacted.report = redact_secrets_in_place(redacted.text);
  return redacted;
}

namespace {

void redact_in_place(json::Value& value, RedactionCounts& counts) {
  switch (value.kind()) {
    case json::Value::Kind::String: {
      RedactedText redacted = redact_secrets(value.as_string());
      for (const RedactionHit& hit : redacted.report.hits) counts[hit.kind] += hit.count;
      if (!redacted.report.hits.empty()) value = json::Value(std::move(redacted.text));
      return;
    }
    case json::Value::Kind::Array:
      for (json::Value& element : value.as_array()) redact_in_place(element, counts);
      return;
    case json::Value::Kind::Object:
      // Member names decide the order and never change; only the values are rewritten.
      for (const json::Member& member : value.as_object()) redact_in_place(member.value, counts);
      return;
    default:
      return;
  }
}

}  // namespace

json::Value redact_json_value(const json::Value& value, RedactionCounts& counts) {
  json::Value copy = value;
  redact_in_place(copy, counts);
  return copy;
}

RedactedJson redact_json(const json::Value& value) {
  RedactionCounts counts;
  RedactedJson result{redact_json_value(value, counts), {}};
  for (const auto& [kind, count] : counts) result.report.hits.push_back({kind, count});
  return result;
}

}  // namespace vnt::ai_gateway
