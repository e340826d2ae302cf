// The JSON forms of the conflict records. A side is {"oid", "content"}, each left out when
// absent (its binary and too-large flags are not written); the resolution is a record tagged
// by "kind", "write" carrying "content", read from an object or from an array that starts
// with the tag. Paths are display text with their byte forms beside them where needed; a
// request names its file by "path" (a text) or by "rawPath" (the byte form) in its place,
// which its array form may leave out as its last element.
#pragma once

#include <tuple>

#include "vantorel/git-native-adapter/conflicts.h"
#include "vantorel/json/json.h"
#include "vantorel/json/tagged.h"

template <>
struct vnt::json::Record<vnt::git::ResolveWrite> {
  static constexpr std::string_view name = "ResolveWrite";
  static constexpr auto fields =
      std::tuple{json::required("content", &vnt::git::ResolveWrite::content)};
};

template <>
struct vnt::json::Tagged<vnt::git::ConflictResolution> {
  static constexpr std::string_view name = "ConflictResolution";
  static constexpr std::string_view tag = "kind";
  static constexpr std::string_view texts[] = {"write", "delete", "use-ours", "use-theirs",
                                               "stage-existing"};
  static constexpr std::string_view variants[] = {"Write", "Delete", "UseOurs", "UseTheirs",
                                                  "StageExisting"};
};

template <>
struct vnt::json::Record<vnt::git::ConflictSide> {
  using T = vnt::git::ConflictSide;
  static constexpr std::string_view name = "ConflictSide";
  static constexpr auto fields =
      std::tuple{json::optional("oid", &T::oid), json::optional("content", &T::content)};
};

template <>
struct vnt::json::Record<vnt::git::ConflictFile> {
  using T = vnt::git::ConflictFile;
  static constexpr std::string_view name = "ConflictFile";
  static constexpr auto fields = std::tuple{
      json::required("path", &T::path),         json::required("base", &T::base),
      json::required("ours", &T::ours),         json::required("theirs", &T::theirs),
      json::required("worktree", &T::worktree), json::required("stateToken", &T::state_token),
      json::required("isBinary", &T::is_binary), json::optional("tooLarge", &T::too_large),
      json::optional("rawPath", &T::raw_path)};
};

template <>
struct vnt::json::Record<vnt::git::ConflictResolutionRequest> {
  using T = vnt::git::ConflictResolutionRequest;
  static constexpr std::string_view name = "ConflictResolutionRequest";
  static constexpr auto fields = std::tuple{
      json::defaulted("path", &T::path),
      json::required("expectedStateToken", &T::expected_state_token),
      json::required("resolution", &T::resolution), json::defaulted("rawPath", &T::raw_path)};
};

template <>
struct vnt::json::Record<vnt::git::ConflictResolutionResult> {
  using T = vnt::git::ConflictResolutionResult;
  static constexpr std::string_view name = "ConflictResolutionResult";
  static constexpr auto fields = std::tuple{
      json::required("path", &T::path), json::required("staged", &T::staged),
      json::required("remainingConflicts", &T::remaining_conflicts),
      json::optional("rawPath", &T::raw_path),
      json::optional("rawRemainingConflicts", &T::raw_remaining_conflicts)};
};
