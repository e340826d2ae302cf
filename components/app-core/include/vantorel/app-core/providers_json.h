// The JSON forms of the provider records the core answers with: an account row, a connection,
// a connection test, a page of discovered repositories, a repository link, a pull-request
// list and a comments page, with their fields in camelCase and in declaration order,
// enumerations as their texts, absent values left out (as text and as a generic value alike);
// and the token and link requests the connect and link commands read.
#pragma once

#include <string_view>
#include <tuple>

#include "vantorel/json/json.h"
#include "vantorel/provider-adapters/model_json.h"
#include "vantorel/provider-adapters/records_json.h"
#include "vantorel/git-domain/records_json.h"
#include "vantorel/app-core/providers.h"

template <>
struct vnt::json::Record<vnt::provider_adapters::ProviderAccount> {
  using T = vnt::provider_adapters::ProviderAccount;
  static constexpr std::string_view name = "ProviderAccount";
  static constexpr auto fields = std::tuple{
      json::required("id", &T::id),
      json::required("kind", &T::kind),
      json::required("login", &T::login),
      json::required("displayName", &T::display_name),
      json::optional("avatarColor", &T::avatar_color),
      json::optional("baseUrl", &T::base_url),
      json::required("scopes", &T::scopes),
      json::required("state", &T::state),
      json::required("organizations", &T::organizations)};
};

template <>
struct vnt::json::Record<vnt::provider_adapters::ProviderConnection> {
  using T = vnt::provider_adapters::ProviderConnection;
  static constexpr std::string_view name = "ProviderConnection";
  static constexpr auto fields = std::tuple{
      json::required("id", &T::id),
      json::required("kind", &T::kind),
      json::required("origin", &T::origin),
      json::required("providerUserId", &T::provider_user_id),
      json::required("login", &T::login),
      json::required("displayName", &T::display_name),
      json::optional("avatarUrl", &T::avatar_url),
      json::required("authMethod", &T::auth_method),
      json::optional("appInstallation", &T::app_installation),
      json::required("credentialLocation", &T::credential_location),
      json::required("scopes", &T::scopes),
      json::required("state", &T::state),
      json::required("capabilities", &T::capabilities),
      json::required("organizations", &T::organizations),
      json::optional("expiresAt", &T::expires_at),
      json::optional("refreshExpiresAt", &T::refresh_expires_at),
      json::optional("lastTestedAt", &T::last_tested_at),
      json::required("createdAt", &T::created_at),
      json::required("updatedAt", &T::updated_at)};
};

template <>
struct vnt::json::Record<vnt::core::providers::ProviderConnectionTest> {
  using T = vnt::core::providers::ProviderConnectionTest;
  static constexpr std::string_view name = "ProviderConnectionTest";
  static constexpr auto fields = std::tuple{
      json::required("connection", &T::connection), json::required("status", &T::status),
      json::required("checkedAt", &T::checked_at), json::optional("message", &T::message)};
};

template <>
struct vnt::json::Record<vnt::provider_adapters::ProviderRepositoryPage> {
  using T = vnt::provider_adapters::ProviderRepositoryPage;
  static constexpr std::string_view name = "ProviderRepositoryPage";
  static constexpr auto fields = std::tuple{json::required("repositories", &T::repositories),
                                            json::optional("nextCursor", &T::next_cursor)};
};

// Read in the order kind, baseUrl, token, replacingConnectionId (also as an array of four).
// It carries a token, so no reading failure ever quotes a string it found: a token pasted
// into the wrong place must not reach an error text or a log line.
template <>
struct vnt::json::Record<vnt::core::providers::ProviderTokenConnectRequest> {
  using T = vnt::core::providers::ProviderTokenConnectRequest;
  static constexpr std::string_view name = "ProviderTokenConnectRequest";
  static constexpr bool redact_strings = true;
  static constexpr auto fields = std::tuple{
      json::required("kind", &T::kind), json::optional("baseUrl", &T::base_url),
      json::required("token", &T::token),
      json::optional("replacingConnectionId", &T::replacing_connection_id)};
};

// Read in the order repositoryId, remoteName, connectionId, providerRepositoryId, namespace,
// name, webUrl (also as an array of seven, only the last one null).
template <>
struct vnt::json::Record<vnt::core::providers::ProviderRepositoryLinkRequest> {
  using T = vnt::core::providers::ProviderRepositoryLinkRequest;
  static constexpr std::string_view name = "ProviderRepositoryLinkRequest";
  static constexpr auto fields = std::tuple{
      json::required("repositoryId", &T::repository_id),
      json::required("remoteName", &T::remote_name),
      json::required("connectionId", &T::connection_id),
      json::required("providerRepositoryId", &T::provider_repository_id),
      json::required("namespace", &T::namespace_),
      json::required("name", &T::name),
      json::optional("webUrl", &T::web_url)};
};

template <>
struct vnt::json::Record<vnt::provider_adapters::RepositoryProviderLink> {
  using T = vnt::provider_adapters::RepositoryProviderLink;
  static constexpr std::string_view name = "ProviderRepositoryLink";
  static constexpr auto fields = std::tuple{
      json::required("repositoryId", &T::repository_id),
      json::required("remoteName", &T::remote_name),
      json::required("connectionId", &T::connection_id),
      json::required("providerRepositoryId", &T::provider_repository_id),
      json::required("namespace", &T::namespace_),
      json::required("name", &T::name),
      json::optional("webUrl", &T::web_url),
      json::required("linkedAt", &T::linked_at)};
};

template <>
struct vnt::json::Enum<vnt::core::providers::DataFreshness> {
  static constexpr std::string_view texts[] = {"live", "cached"};
};

template <>
struct vnt::json::Record<vnt::core::providers::ReviewWarning> {
  using T = vnt::core::providers::ReviewWarning;
  static constexpr std::string_view name = "ReviewWarning";
  static constexpr auto fields = std::tuple{json::required("code", &T::code),
                                            json::required("summary", &T::summary),
                                            json::required("recommendedAction", &T::recommended_action)};
};

template <>
struct vnt::json::Record<vnt::core::providers::PullRequestList> {
  using T = vnt::core::providers::PullRequestList;
  static constexpr std::string_view name = "PullRequestList";
  static constexpr auto fields = std::tuple{
      json::required("pullRequests", &T::pull_requests), json::required("freshness", &T::freshness),
      json::optional("cachedAt", &T::cached_at), json::required("partial", &T::partial),
      json::required("warnings", &T::warnings)};
};

template <>
struct vnt::json::Record<vnt::core::providers::PrCommentsPage> {
  using T = vnt::core::providers::PrCommentsPage;
  static constexpr std::string_view name = "PrCommentsPage";
  static constexpr auto fields = std::tuple{json::required("comments", &T::comments),
                                            json::required("partial", &T::partial),
                                            json::required("warnings", &T::warnings)};
};
