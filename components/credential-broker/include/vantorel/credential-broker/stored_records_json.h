// The JSON forms of the records the broker keeps outside app.db.
#pragma once

#include <tuple>

#include "vantorel/credential-broker/credential-broker.h"
#include "vantorel/json/json.h"

template <>
struct vnt::json::Record<vnt::broker::StoredSession> {
  using S = vnt::broker::StoredSession;
  static constexpr std::string_view name = "StoredSession";
  // deviceId may be absent from an object but not from the array form; refreshExpiresAt may
  // be left out of both. Both are written as null when none.
  static constexpr auto fields = std::tuple{
      json::required("sessionToken", &S::session_token),
      json::required("refreshToken", &S::refresh_token), json::required("userId", &S::user_id),
      json::nullable("deviceId", &S::device_id),
      json::defaulted("refreshExpiresAt", &S::refresh_expires_at)};
};

template <>
struct vnt::json::Record<vnt::broker::SidecarManifest> {
  using M = vnt::broker::SidecarManifest;
  static constexpr std::string_view name = "SidecarManifest";
  static constexpr auto fields =
      std::tuple{json::required("gitVersion", &M::git_version),
                 json::required("minSupported", &M::min_supported),
                 json::required("maxTested", &M::max_tested),
                 json::defaulted("architectures", &M::architectures),
                 json::defaulted("sha256", &M::sha256)};
};
