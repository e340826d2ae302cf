// The stored JSON documents of a connection (capabilities, scope and organisation lists) and
#include "vantorel/provider-adapters/provider-adapters.h"

// the flag records read from values the gateway reader already parsed.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantorel/json/json.h"
#include "vantorel/provider-adapters/model_json.h"

namespace vnt::provider_adapters {

Expected<ProviderCapabilities, json::ReadError> ProviderCapabilities::deserialize_json_value(
    json::Value value) {
  return json::from_value<ProviderCapabilities>(std::move(value));
}

Expected<ProviderRepositoryPermissions, json::ReadError>
ProviderRepositoryPermissions::deserialize_json_value(json::Value value) {
  return json::from_value<ProviderRepositoryPermissions>(std::move(value));
}

std::string provider_capabilities_json(const ProviderCapabilities& capabilities) {
  return json::to_json(capabilities);
}

Expected<ProviderCapabilities, json::ReadError> parse_provider_capabilities_json(
    std::string_view text) {
  return json::from_json<ProviderCapabilities>(text);
}

std::string string_list_json(const std::vector<std::string>& list) { return json::to_json(list); }

Expected<std::vector<std::string>, json::ReadError> parse_string_list_json(std::string_view text) {
  return json::from_json<std::vector<std::string>>(text);
}

}  // namespace vnt::provider_adapters
