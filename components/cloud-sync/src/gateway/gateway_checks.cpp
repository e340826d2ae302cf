#include "vantorel/base/text.h"
#include "vantorel/cloud-sync/cloud-sync.h"

namespace vnt::cloud {
namespace {

constexpr std::string_view kUnexpectedDestination =
    "the provider authorization response carried an unexpected browser destination";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view text) {
  for (char c : text)
    if (!is_digit(c)) return false;
  return true;
}

VntError invalid_id(std::string_view label) {
  return invalid_request_error("invalid " + std::string(label) + " id");
}

// The page of each destination provider: the prefix a URL must begin with. None for a
// provider that has none.
std::optional<std::string> destination_prefix(std::string_view provider) {
  if (provider == "github-app") return "https://" + std::string(kGithubWebHost) + "/apps/";
  if (provider == "github")
    return "https://" + std::string(kGithubWebHost) + "/login/oauth/authorize?";
  if (provider == "gitlab") return "https://" + std::string(kGitlabWebHost) + "/oauth/authorize?";
  return std::nullopt;
}

// The app installation page's own rule: the path ends in "/installations/new" and some
// piece of the query is "state" with a value.
bool is_app_installation_page(std::string_view url) {
  const std::size_t query_start = url.find('?');
  if (query_start == std::string_view::npos) return false;
  if (!url.substr(0, query_start).ends_with("/installations/new")) return false;
  std::string_view query = url.substr(query_start + 1);
  while (true) {
    const std::size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    const std::size_t eq = piece.find('=');
    if (eq != std::string_view::npos && piece.substr(0, eq) == "state" && eq + 1 < piece.size())
      return true;
    if (amp == std::string_view::npos) return false;
    query.remove_prefix(amp + 1);
  }
}

}  // namespace

Result<std::string> validate_gateway_id(std::string_view id, std::string_view label) {
  if (id.empty() || id.size() > 128) return invalid_id(label);
  for (char c : id) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) ||
                         c == '-' || c == '_';
    if (!allowed) return invalid_id(label);
  }
  return std::string(id);
}

Result<std::string> validate_provider_repository_id(std::string_view id, std::string_view label) {
  if (id.empty() || id.size() > 32 || id.front() == '0' || !all_digits(id))
    return invalid_id(label);
  return std::string(id);
}

Result<std::optional<std::string>> parse_provider_page_cursor(
    std::optional<std::string_view> cursor) {
  if (!cursor || cursor->empty()) return std::optional<std::string>();
  if (cursor->size() > 32 || !all_digits(*cursor))
    return invalid_request_error("invalid provider page cursor");
  return std::optional<std::string>(std::string(*cursor));
}

Result<void> validate_pull_request_state(std::string_view state) {
  if (state == "open" || state == "closed" || state == "merged" || state == "all") return Ok{};
  return invalid_request_error("invalid pull request state");
}

Result<void> check_authorization_destination(std::string_view provider, std::string_view url) {
  const auto prefix = destination_prefix(provider);
  if (!prefix)
    return invalid_request_error(
        "browser authorization is available for github or gitlab cloud only");
  const bool passes = url.size() <= 4096 && text::trim_unicode_whitespace(url) == url &&
                      !text::find_byte('\\', url) && !text::find_byte('#', url) &&
                      url.size() >= prefix->size() && !text::contains_control_character(url) &&
                      url.starts_with(*prefix) &&
                      (provider != "github-app" || is_app_installation_page(url));
  if (!passes) return cloud_sync_error(kUnexpectedDestination);
  // The prefix pins scheme and host already; the URL policy reads both again the way every
  // provider request is read, so that no spelling the byte test let through names another.
  VNT_TRY(ProviderOrigin destination, parse_provider_base_url(url));
  VNT_TRY(ProviderOrigin page, parse_provider_base_url(*prefix));
  if (!(destination == page)) return cloud_sync_error(kUnexpectedDestination);
  return Ok{};
}

}  // namespace vnt::cloud
