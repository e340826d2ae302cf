// The manifest of a shipped Git runtime and the resolution against a given built-in
// manifest, so that tests can pin a checksum that the real build leaves empty.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vantorel/app-core/git_runtime.h"
#include "vantorel/base/expected.h"
#include "vantorel/credential-broker/stored_records_json.h"

namespace vnt::core {

// The record and its reader live with the credential broker's stored records.
using broker::parse_sidecar_manifest;
using broker::SidecarManifest;

// The built-in manifest parsed, or the parse error's text.
using ParsedManifest = Expected<SidecarManifest, std::string>;

// The manifest built into the program, parsed once per process.
const ParsedManifest& builtin_sidecar_manifest();

GitRuntimeResolution resolve_git_runtime_against(
    const ParsedManifest& builtin, const std::optional<std::filesystem::path>& resource_folder,
    const std::vector<std::filesystem::path>& system_locations);

}  // namespace vnt::core
