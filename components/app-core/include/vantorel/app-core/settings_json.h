// The JSON form of one change of a settings write, as the page sends it in "patch".
#pragma once

#include <string_view>
#include <tuple>

#include "vantorel/app-core/settings.h"
#include "vantorel/json/json.h"

template <>
struct vnt::json::Record<vnt::core::SettingsWritePatch> {
  using T = vnt::core::SettingsWritePatch;
  static constexpr std::string_view name = "SettingsWritePatch";
  static constexpr auto fields =
      std::tuple{json::required("groupId", &T::group_id), json::required("key", &T::key),
                 json::optional("value", &T::value)};
};
