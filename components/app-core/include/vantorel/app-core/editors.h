// The code editors the core can open a repository or a file in, and how it finds them: a
// fixed list of install locations per editor, never a PATH search.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"

namespace vnt::core {

// One supported editor and where an installed copy of it lives. A location may begin with
// "~/", which is expanded from HOME each time the editors are detected.
struct EditorInstallations {
  std::string id;
  std::string name;
  std::vector<std::string> locations;
};

// An installed editor: the first of its locations that holds a program.
struct DetectedEditor {
  std::string id;
  std::string name;
  std::filesystem::path location;
  friend bool operator==(const DetectedEditor&, const DetectedEditor&) = default;
};

// One entry of the environment report's "editors".
struct EditorAvailability {
  std::string id;
  std::string name;
  bool available = false;
  friend bool operator==(const EditorAvailability&, const EditorAvailability&) = default;
};

// Visual Studio Code, Cursor and Zed with their Linux install locations, in that order (the
// order of detection, of every list and of every message).
std::vector<EditorInstallations> default_editor_installations();

// "~/rest" becomes HOME + "/rest" when HOME is set; any other text is returned unchanged.
std::string expand_home_prefix(std::string_view path);

// The editors of `table` with an executable regular file at one of their locations, in table
// order. Never fails: a location that cannot be read is not an installation.
std::vector<DetectedEditor> detect_editors(const std::vector<EditorInstallations>& table);
// One entry per editor of `table`, in its order.
std::vector<EditorAvailability> editor_availability(const std::vector<EditorInstallations>& table);

// VNT-EDITOR-0001: none of the editors was found; names every location that was searched.
VntError no_supported_editor_error(const std::vector<EditorInstallations>& table);
// VNT-EDITOR-0002: the editor found at `location` could not be started.
VntError editor_start_error(const DetectedEditor& editor, std::string_view reason);

}  // namespace vnt::core
