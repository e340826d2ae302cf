/*
 * Reads the cloud endpoint's API origin and domain, and answers an empty one with a
 * cloud-unavailable error.
 */
#include "vantorel/cloud-sync/cloud-sync.h"

namespace vnt::cloud {
namespace {

VntError not_included(std::string_view label) {
  return cloud_unavailable_error("the " + std::string(label) +
                                 " cloud endpoint was not included in this build");
}

}  // namespace

Result<std::string> check_cloud_endpoint(std::string_view url, std::string_view label) {
  if (url.empty()) return not_included(label);
  VNT_TRY_VOID(check_provider_url_security(url));
  return std::string(url);
}

Result<std::string> cloud_api_base_url(const CloudEndpoint& endpoint) {
  // The check comes first, so a refused URL never reaches a caller. Cutting the trailing slashes
  // afterwards keeps origin plus a path beginning with / from doubling the slash.
  VNT_TRY(std::string origin, check_cloud_endpoint(endpoint.api_origin, "API"));
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  return origin;
}

Result<std::string> owned_cloud_domain(const CloudEndpoint& endpoint) {
  if (endpoint.cloud_domain.empty()) return not_included("cloud domain");
  return endpoint.cloud_domain;
}

}  // namespace vnt::cloud
