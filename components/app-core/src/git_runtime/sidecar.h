// The manifest of a shipped Git runtime and the resolution against a given built-in
// manifest, so that tests can pin a checksum that the real build leaves empty.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "vantorel/app-core/git_runtime.h"
#include "vantorel/base/expected.h"
#include "vantorel/json/json.h"

namespace vnt::core {

struct SidecarManifest {
  std::string git_version;
  std::string min_supported;
  std::string max_tested;
  std::vector<std::string> architectures;
  std::string sha256;
};

// The built-in manifest parsed, or the parse error's text.
using ParsedManifest = Expected<SidecarManifest, std::string>;

// The manifest built into the program, parsed once per process.
const ParsedManifest& builtin_sidecar_manifest();
ParsedManifest parse_sidecar_manifest(std::string_view text);

GitRuntimeResolution resolve_git_runtime_against(
    const ParsedManifest& builtin, const std::optional<std::filesystem::path>& resource_folder,
    const std::vector<std::filesystem::path>& system_locations);

}  // namespace vnt::core

template <>
struct vnt::json::Record<vnt::core::SidecarManifest> {
  static constexpr std::string_view name = "SidecarManifest";
  static constexpr auto fields =
      std::tuple{json::required("gitVersion", &vnt::core::SidecarManifest::git_version),
                 json::required("minSupported", &vnt::core::SidecarManifest::min_supported),
                 json::required("maxTested", &vnt::core::SidecarManifest::max_tested),
                 json::defaulted("architectures", &vnt::core::SidecarManifest::architectures),
                 json::defaulted("sha256", &vnt::core::SidecarManifest::sha256)};
};
