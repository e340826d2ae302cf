// The JSON form of a history snapshot page; the last page has no "nextOffset" key.
#pragma once

#include <tuple>

#include "vantorel/app-core/history_snapshots.h"
#include "vantorel/git-native-adapter/log_json.h"
#include "vantorel/json/json.h"

template <>
struct vnt::json::Record<vnt::core::HistorySnapshotPage> {
  using T = vnt::core::HistorySnapshotPage;
  static constexpr std::string_view name = "HistorySnapshotPage";
  static constexpr auto fields = std::tuple{
      json::required("snapshotId", &T::snapshot_id), json::required("offset", &T::offset),
      json::required("totalCommits", &T::total_commits),
      json::optional("nextOffset", &T::next_offset), json::required("commits", &T::commits)};
};
