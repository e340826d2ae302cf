// The base URLs of a provider connection: a user's base URL checked and brought into one
// canonical text, and the REST API and web bases of a GitHub or GitLab connection derived
// from it (or from the built-in public endpoints when there is none). Pure functions; every
// refusal is VNT-OPERATION-0002.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vantorel/git-domain/git-domain.h"

namespace vnt::provider_adapters {

struct ProviderEndpoints {
  std::string api_base_url;  // REST paths are appended to it
  std::string web_base_url;  // browser pages and the device-flow forms

  friend bool operator==(const ProviderEndpoints&, const ProviderEndpoints&) = default;
};

// The public services' endpoints: https origins without a path or a trailing '/'. The
// public GitLab API is the GitLab web endpoint followed by "/api/v4".
struct PublicEndpoints {
  std::string github_web;
  std::string github_api;
  std::string gitlab_web;

  // The endpoints of the public services, fixed in the build.
  static PublicEndpoints built_in();
};

// The canonical base URL: the origin in display form (no default port, host in lower case)
// followed by the path without its trailing '/'. Refuses white space at either end, '#',
// '?', '\' and control characters, what parse_provider_base_url refuses, and "." or ".."
// path segments.
Result<std::string> normalize_provider_base_url(std::string_view base_url);

// Derives endpoints against one set of public endpoints; the product uses the built-in ones.
class EndpointResolver {
 public:
  explicit EndpointResolver(PublicEndpoints public_endpoints = PublicEndpoints::built_in());

  // No base URL: the public pair of GitHub or GitLab. A base URL: it must normalise and use
  // https; GitLab gets "/api/v4" appended for its API, GitHub Enterprise "/api/v3", and a
  // GitHub base on the public web origin gets the public pair whatever its path. Bitbucket
  // and Azure DevOps have no connector (after the URL checks).
  Result<ProviderEndpoints> provider_endpoints(ProviderKind kind,
                                               const std::optional<std::string>& base_url) const;
  // The canonical web base of the connection.
  Result<std::string> provider_web_base_url(ProviderKind kind,
                                            const std::optional<std::string>& base_url) const;

 private:
  ProviderEndpoints github_pair() const;
  ProviderEndpoints gitlab_pair() const;

  PublicEndpoints public_;
};

// The same against the built-in public endpoints.
Result<ProviderEndpoints> provider_endpoints(ProviderKind kind,
                                             const std::optional<std::string>& base_url);
Result<std::string> provider_web_base_url(ProviderKind kind,
                                          const std::optional<std::string>& base_url);

}  // namespace vnt::provider_adapters
