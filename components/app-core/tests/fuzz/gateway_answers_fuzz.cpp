// Fuzz target of the readers of outside answers in the provider service: any body parsed as
// JSON goes through every gateway reader, whose records must hold what the readers promise
// (a pull request's number at least 1, a gateway connection's credential at the gateway, a
// page's cache time present exactly when it says it is cached, a review item submitted),
// and the raw bytes through the reader of ssh -G's output, whose host must be a plain name.
// Built only into the fuzz program (VNT_FUZZ_TARGET), not into the test program.
#if defined(VNT_FUZZ_TARGET)
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vantorel/app-core/providers.h"
#include "vantorel/json/json.h"

namespace providers = vnt::core::providers;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (auto host = providers::parse_ssh_config_hostname(input)) {
    if (host->empty() || host->front() == '-') std::abort();
    const bool plain = std::all_of(host->begin(), host->end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    });
    if (!plain) std::abort();
  }
  auto parsed = vnt::json::parse(input);
  if (!parsed) return 0;
  const vnt::json::Value& value = *parsed;
  if (auto connection = providers::gateway_provider_connection(value)) {
    if (connection->credential_location != vnt::provider_adapters::CredentialLocation::Gateway)
      std::abort();
  }
  if (auto pull_request = providers::gateway_pull_request(value, "r")) {
    if (pull_request->number < 1 || !pull_request->details_partial) std::abort();
  }
  (void)providers::gateway_provider_repository(value);
  (void)providers::gateway_next_cursor(value);
  if (auto meta = providers::gateway_result_metadata(value, "page")) {
    if (meta->cached != meta->cached_at.has_value() && !value.find("freshness")) std::abort();
    if (meta->cached && !meta->cached_at) std::abort();
  }
  if (auto review = providers::gateway_review(value, 1); review && *review) {
    if ((*review)->created_at.empty() || (*review)->kind != vnt::provider_adapters::ReviewCommentKind::Review)
      std::abort();
  }
  if (const auto* comments = value.find("comments"); comments && comments->is_array())
    (void)providers::gateway_review_comments(comments->as_array(), 1);
  for (const auto* member : {value.find("pullRequests"), value.find("repositories")}) {
    if (!member || !member->is_array()) continue;
    for (const auto& element : member->as_array()) {
      (void)providers::gateway_pull_request(element, "r");
      (void)providers::gateway_provider_repository(element);
    }
  }
  return 0;
}
#endif
