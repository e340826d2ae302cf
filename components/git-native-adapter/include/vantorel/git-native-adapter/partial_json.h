// The JSON forms of a partial-change request and of the patch prepared for it. Every key of
// the request is required but "path", which the byte form "rawPath" may stand in for (and
// which the array form may leave out as its last element).
#pragma once

#include <tuple>

#include "vantorel/git-native-adapter/partial.h"
#include "vantorel/json/json.h"

template <>
struct vnt::json::Record<vnt::git::PartialDiffSelection> {
  using T = vnt::git::PartialDiffSelection;
  static constexpr std::string_view name = "PartialDiffSelection";
  static constexpr auto fields = std::tuple{json::required("hunkId", &T::hunk_id),
                                            json::required("lineIndexes", &T::line_indexes)};
};

template <>
struct vnt::json::Record<vnt::git::PartialDiffMutationRequest> {
  using T = vnt::git::PartialDiffMutationRequest;
  static constexpr std::string_view name = "PartialDiffMutationRequest";
  static constexpr auto fields = std::tuple{
      json::defaulted("path", &T::path), json::required("staged", &T::staged),
      json::required("expectedStateToken", &T::expected_state_token),
      json::required("selections", &T::selections), json::defaulted("rawPath", &T::raw_path)};
};

template <>
struct vnt::json::Record<vnt::git::PartialPatch> {
  using T = vnt::git::PartialPatch;
  static constexpr std::string_view name = "PartialPatch";
  static constexpr auto fields = std::tuple{
      json::required("path", &T::path), json::required("patch", &T::patch),
      json::required("hunkCount", &T::hunk_count), json::required("lineCount", &T::line_count),
      json::optional("rawPath", &T::raw_path)};
};
