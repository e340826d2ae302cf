// The JSON forms of the provider model: every enumeration as its one text, and the flag
// records with every key always written in declaration order. Kept apart from model.h so
// that only writers and readers of JSON pay for the templates. `vnt::ProviderKind` has its
// descriptor in the domain's records_json.h.
#pragma once

#include <string_view>
#include <tuple>

#include "vantorel/git-domain/records_json.h"
#include "vantorel/json/json.h"
#include "vantorel/provider-adapters/provider-adapters.h"

template <>
struct vnt::json::Enum<vnt::provider_adapters::AuthMethod> {
  static constexpr std::string_view texts[] = {"browser-oauth", "personal-access-token"};
};
template <>
struct vnt::json::Enum<vnt::provider_adapters::CredentialLocation> {
  static constexpr std::string_view texts[] = {"gateway", "local-keychain",
                                               "local-keychain-with-gateway"};
};
template <>
struct vnt::json::Enum<vnt::provider_adapters::ConnectionState> {
  static constexpr std::string_view texts[] = {
      "connected",          "pending",      "reconnect-required", "expired", "revoked",
      "insufficient-scope", "sso-required", "unreachable",        "tls-error"};
};
template <>
struct vnt::json::Enum<vnt::provider_adapters::ProviderAccountState> {
  static constexpr std::string_view texts[] = {"connected", "expired", "revoked", "pending"};
};
template <>
struct vnt::json::Enum<vnt::provider_adapters::RepositorySelection> {
  static constexpr std::string_view texts[] = {"all", "selected"};
};

template <>
struct vnt::json::Record<vnt::provider_adapters::ProviderCapabilities> {
  using T = vnt::provider_adapters::ProviderCapabilities;
  static constexpr std::string_view name = "ProviderCapabilities";
  static constexpr auto fields = std::tuple{
      json::required("repositoryDiscovery", &T::repository_discovery),
      json::required("pullRequests", &T::pull_requests),
      json::required("mergeRequests", &T::merge_requests),
      json::required("reviews", &T::reviews),
      json::required("comments", &T::comments),
      json::required("checks", &T::checks),
      json::required("pipelines", &T::pipelines),
      json::required("write", &T::write)};
};

template <>
struct vnt::json::Record<vnt::provider_adapters::ProviderRepositoryPermissions> {
  using T = vnt::provider_adapters::ProviderRepositoryPermissions;
  static constexpr std::string_view name = "ProviderRepositoryPermissions";
  static constexpr auto fields = std::tuple{json::required("read", &T::read),
                                            json::required("write", &T::write),
                                            json::required("admin", &T::admin)};
};

// The value of a connection's "appInstallation" key.
template <>
struct vnt::json::Record<vnt::provider_adapters::AppInstallation> {
  using T = vnt::provider_adapters::AppInstallation;
  static constexpr std::string_view name = "AppInstallation";
  static constexpr auto fields =
      std::tuple{json::required("repositorySelection", &T::repository_selection),
                 json::optional("suspendedAt", &T::suspended_at)};
};
