// The JSON form of a media diff. "tooLarge" is written only when known, between
// "dimensions" and "isLfsPointer"; absent optional values are left out.
#pragma once

#include <tuple>

#include "vantorel/git-engine/git-engine.h"
#include "vantorel/git-native-adapter/media_json.h"
#include "vantorel/json/json.h"

template <>
struct vnt::json::Record<vnt::engine::MediaDiff> {
  using T = vnt::engine::MediaDiff;
  static constexpr std::string_view name = "MediaDiff";
  static constexpr auto fields = std::tuple{
      json::required("isImage", &T::is_image),
      json::optional("mediaType", &T::media_type),
      json::optional("oldBytesBase64", &T::old_bytes_base64),
      json::optional("newBytesBase64", &T::new_bytes_base64),
      json::optional("dimensions", &T::dimensions),
      json::optional("tooLarge", &T::too_large),
      json::required("isLfsPointer", &T::is_lfs_pointer),
      json::required("binary", &T::binary),
      json::required("sizeBytes", &T::size_bytes)};
};
