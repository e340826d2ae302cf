#include "vantorel/provider-adapters/endpoints.h"

#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::provider_adapters {
namespace {

constexpr std::string_view kUnsafeCharacters =
    "the provider base URL must not contain whitespace, query parameters, fragments, or "
    "backslashes";

std::string_view without_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

bool has_relative_segment(std::string_view path) {
  while (true) {
    const std::size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    if (segment == "." || segment == "..") return true;
    if (slash == std::string_view::npos) return false;
    path.remove_prefix(slash + 1);
  }
}

VntError no_connector_error(ProviderKind kind) {
  const char* name = kind == ProviderKind::Bitbucket ? "Bitbucket" : "AzureDevops";
  return invalid_request_error(std::string("provider kind ") + name +
                               " has no GitHub/GitLab connector");
}

}  // namespace

PublicEndpoints PublicEndpoints::built_in() {
  return {"https://github.com", "https://api.github.com", "https://gitlab.com"};
}

Result<std::string> normalize_provider_base_url(std::string_view base_url) {
  if (text::trim_unicode_whitespace(base_url).size() != base_url.size() ||
      base_url.find_first_of("#?\\") != std::string_view::npos ||
      text::contains_control_character(base_url))
    return invalid_request_error(kUnsafeCharacters);
  VNT_TRY(ProviderOrigin origin, parse_provider_base_url(base_url));
  const std::size_t marker = base_url.find("://");
  if (marker == std::string_view::npos)
    return invalid_request_error("the provider URL must be absolute (https://\xE2\x80\xA6)");
  const std::size_t path_start = base_url.find('/', marker + 3);
  std::string_view path =
      path_start == std::string_view::npos ? std::string_view() : base_url.substr(path_start);
  path = without_trailing_slashes(path);
  if (has_relative_segment(path))
    return invalid_request_error("the provider base URL must not contain relative path segments");
  return origin.fmt_display() + std::string(path);
}

EndpointResolver::EndpointResolver(PublicEndpoints public_endpoints)
    : public_(std::move(public_endpoints)) {}

ProviderEndpoints EndpointResolver::github_pair() const {
  return {public_.github_api, public_.github_web};
}

ProviderEndpoints EndpointResolver::gitlab_pair() const {
  return {public_.gitlab_web + "/api/v4", public_.gitlab_web};
}

Result<ProviderEndpoints> EndpointResolver::provider_endpoints(
    ProviderKind kind, const std::optional<std::string>& base_url) const {
  if (!base_url) {
    if (kind == ProviderKind::Github) return github_pair();
    if (kind == ProviderKind::Gitlab) return gitlab_pair();
    return no_connector_error(kind);
  }
  VNT_TRY(std::string canonical, normalize_provider_base_url(*base_url));
  VNT_TRY(ProviderOrigin origin, parse_provider_base_url(canonical));
  if (origin.scheme != "https")
    return invalid_request_error(
        "a provider base URL must use HTTPS; TLS verification cannot be disabled");
  const std::string stem(without_trailing_slashes(canonical));
  switch (kind) {
    case ProviderKind::Gitlab:
      return ProviderEndpoints{stem + "/api/v4", canonical};
    case ProviderKind::Github: {
      auto public_origin = parse_provider_base_url(public_.github_web);
      if (public_origin && *public_origin == origin) return github_pair();
      return ProviderEndpoints{stem + "/api/v3", canonical};
    }
    default:
      return no_connector_error(kind);
  }
}

Result<std::string> EndpointResolver::provider_web_base_url(
    ProviderKind kind, const std::optional<std::string>& base_url) const {
  VNT_TRY(ProviderEndpoints endpoints, provider_endpoints(kind, base_url));
  return normalize_provider_base_url(endpoints.web_base_url);
}

Result<ProviderEndpoints> provider_endpoints(ProviderKind kind,
                                             const std::optional<std::string>& base_url) {
  return EndpointResolver().provider_endpoints(kind, base_url);
}

Result<std::string> provider_web_base_url(ProviderKind kind,
                                          const std::optional<std::string>& base_url) {
  return EndpointResolver().provider_web_base_url(kind, base_url);
}

}  // namespace vnt::provider_adapters
