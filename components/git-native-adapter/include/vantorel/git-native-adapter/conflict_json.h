// The JSON forms of the conflict records. A side is {"oid", "content"}, each left out when
// absent (its binary and too-large flags are not written); the resolution is an object whose
// "kind" names the choice, "write" carrying "content".
#pragma once

#include <tuple>

#include "vantorel/git-native-adapter/conflicts.h"
#include "vantorel/json/json.h"

namespace vnt::git {

enum class ConflictResolutionKind { Write, Delete, UseOurs, UseTheirs, StageExisting };

// The resolution as it stands in JSON, before the kind decides which members count.
struct ConflictResolutionWire {
  ConflictResolutionKind kind = ConflictResolutionKind::Write;
  std::optional<std::string> content;
};

}  // namespace vnt::git

template <>
struct vnt::json::Enum<vnt::git::ConflictResolutionKind> {
  static constexpr std::string_view texts[] = {"write", "delete", "use-ours", "use-theirs",
                                               "stage-existing"};
};

template <>
struct vnt::json::Record<vnt::git::ConflictResolutionWire> {
  using T = vnt::git::ConflictResolutionWire;
  static constexpr std::string_view name = "ConflictResolution";
  static constexpr auto fields =
      std::tuple{json::required("kind", &T::kind), json::optional("content", &T::content)};
};

template <>
struct vnt::json::Codec<vnt::git::ConflictResolution> {
  static void write(Writer& w, const vnt::git::ConflictResolution& resolution);
  static bool read(Reader& r, vnt::git::ConflictResolution& resolution);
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
      json::required("isBinary", &T::is_binary), json::optional("tooLarge", &T::too_large)};
};

template <>
struct vnt::json::Record<vnt::git::ConflictResolutionRequest> {
  using T = vnt::git::ConflictResolutionRequest;
  static constexpr std::string_view name = "ConflictResolutionRequest";
  static constexpr auto fields = std::tuple{
      json::required("path", &T::path),
      json::required("expectedStateToken", &T::expected_state_token),
      json::required("resolution", &T::resolution)};
};

template <>
struct vnt::json::Record<vnt::git::ConflictResolutionResult> {
  using T = vnt::git::ConflictResolutionResult;
  static constexpr std::string_view name = "ConflictResolutionResult";
  static constexpr auto fields = std::tuple{
      json::required("path", &T::path), json::required("staged", &T::staged),
      json::required("remainingConflicts", &T::remaining_conflicts)};
};
