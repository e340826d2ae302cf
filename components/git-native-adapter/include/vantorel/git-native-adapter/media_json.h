// The JSON form of an image's size: "width" then "height", both always written.
#pragma once

#include <tuple>

#include "vantorel/git-native-adapter/media.h"
#include "vantorel/json/json.h"

template <>
struct vnt::json::Record<vnt::git::ImageDimensions> {
  using T = vnt::git::ImageDimensions;
  static constexpr std::string_view name = "ImageDimensions";
  static constexpr auto fields =
      std::tuple{json::required("width", &T::width), json::required("height", &T::height)};
};
