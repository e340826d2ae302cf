// The JSON forms of a repository's Git LFS state: every key always written, lists as [] when
// empty.
#pragma once

#include <tuple>

#include "vantorel/git-native-adapter/lfs.h"
#include "vantorel/json/json.h"

// Pairs JSON keys with the members of the Git LFS status and of the locks nested in it, the lock's
// record standing first because the status holds a list of them.
template <>
struct vnt::json::Record<vnt::git::LfsLock> {
  using T = vnt::git::LfsLock;
  static constexpr std::string_view name = "LfsLock";
  static constexpr auto fields =
      std::tuple{json::required("path", &T::path), json::required("owner", &T::owner)};
};

template <>
struct vnt::json::Record<vnt::git::LfsStatus> {
  using T = vnt::git::LfsStatus;
  static constexpr std::string_view name = "LfsStatus";
  // "missingRemote" is written although the remote is never asked, so its 0 does not prove that
  // the remote holds every object.
  static constexpr auto fields = std::tuple{
      json::required("enabled", &T::enabled),
      json::required("trackedPatterns", &T::tracked_patterns),
      json::required("objectCount", &T::object_count),
      json::required("missingLocal", &T::missing_local),
      json::required("missingRemote", &T::missing_remote),
      json::required("locks", &T::locks)};
};
