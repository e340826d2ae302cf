// The JSON forms of the provider records the core answers with: an account row and a
// connection with their fields in camelCase and in declaration order, enumerations as their
// texts, absent values as null.
#pragma once

#include <string_view>
#include <tuple>

#include "vantorel/json/json.h"
#include "vantorel/provider-adapters/model_json.h"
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
      json::nullable("avatarColor", &T::avatar_color),
      json::nullable("baseUrl", &T::base_url),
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
      json::nullable("avatarUrl", &T::avatar_url),
      json::required("authMethod", &T::auth_method),
      json::nullable("appInstallation", &T::app_installation),
      json::required("credentialLocation", &T::credential_location),
      json::required("scopes", &T::scopes),
      json::required("state", &T::state),
      json::required("capabilities", &T::capabilities),
      json::required("organizations", &T::organizations),
      json::nullable("expiresAt", &T::expires_at),
      json::nullable("refreshExpiresAt", &T::refresh_expires_at),
      json::nullable("lastTestedAt", &T::last_tested_at),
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
