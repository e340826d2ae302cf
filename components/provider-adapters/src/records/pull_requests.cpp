// The pull-request list as the response cache keeps it.
#include "vantorel/provider-adapters/provider-adapters.h"

#include <string>
#include <string_view>
#include <vector>

#include "vantorel/json/json.h"
#include "vantorel/provider-adapters/pull_requests_json.h"

namespace vnt::provider_adapters {

// Counterpart of pull_requests_from_json; both rely on the same JSON mapping, so they change
// together.
std::string pull_requests_to_json(const std::vector<PullRequest>& pull_requests) {
  return json::to_json(pull_requests);
}

// Text that does not read as such a list gives a ReadError rather than an empty list.
Expected<std::vector<PullRequest>, json::ReadError> pull_requests_from_json(std::string_view text) {
  return json::from_json<std::vector<PullRequest>>(text);
}

}  // namespace vnt::provider_adapters
