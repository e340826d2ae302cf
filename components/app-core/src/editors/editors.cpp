/*
 * Finds installed code editors by probing a table of fixed file locations, and words the errors
 * for when none is found or the chosen one will not start. detect_editors does the probing, and
 * editor_availability turns its result into one entry per table row. Nothing is cached, so each
 * call looks at the disk again and notices an editor installed meanwhile.
 */
#include "vantorel/app-core/editors.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "vantorel/base/text.h"

namespace vnt::core {
namespace {

namespace fs = std::filesystem;

bool holds_program(const fs::path& location) {
  // The error-code overload makes a missing or unreadable location count as "no" instead of
  // throwing. The regular-file test is needed beside access, because a folder usually has the
  // execute bit too.
  std::error_code ignored;
  return fs::is_regular_file(location, ignored) && ::access(location.c_str(), X_OK) == 0;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (const auto& part : parts) {
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

std::string editor_names(const std::vector<EditorInstallations>& table) {
  std::vector<std::string> names;
  for (const auto& editor : table) names.push_back(editor.name);
  return joined(names, ", ");
}

}  // namespace

// Order matters: open_in_editor starts the first editor detected, so an earlier row wins when
// several are installed. "~/" stays unexpanded here and is resolved at each probe.
std::vector<EditorInstallations> default_editor_installations() {
  return {
      {"vscode", "Visual Studio Code",
       {"/usr/bin/code", "/usr/share/code/bin/code", "/snap/bin/code"}},
      {"cursor", "Cursor", {"/usr/bin/cursor", "/opt/cursor/cursor"}},
      {"zed", "Zed", {"/usr/bin/zed", "~/.local/bin/zed"}},
  };
}

// Only a leading "~/" is replaced: with HOME=/home/ana, "~/.local/bin/zed" becomes
// "/home/ana/.local/bin/zed". A bare "~", "~ana/x" or an unset HOME leaves the path as it came.
std::string expand_home_prefix(std::string_view path) {
  const char* home = std::getenv("HOME");
  if (home == nullptr || !path.starts_with("~/")) return std::string(path);
  return text::lossy_utf8(home) + "/" + std::string(path.substr(2));
}

std::vector<DetectedEditor> detect_editors(const std::vector<EditorInstallations>& table) {
  std::vector<DetectedEditor> found;
  for (const auto& editor : table) {
    for (const auto& location : editor.locations) {
      fs::path program = expand_home_prefix(location);
      if (!holds_program(program)) continue;
      found.push_back({editor.id, editor.name, std::move(program)});
      // The first location that holds a program ends the search, so an editor installed in two
      // places is listed once.
      break;
    }
  }
  return found;
}

std::vector<EditorAvailability> editor_availability(const std::vector<EditorInstallations>& table) {
  const auto detected = detect_editors(table);
  std::vector<EditorAvailability> entries;
  for (const auto& editor : table) {
    bool available = false;
    for (const auto& found : detected) available = available || found.id == editor.id;
    entries.push_back({editor.id, editor.name, available});
  }
  return entries;
}

// Lists the locations after home expansion, so the message shows the paths that were really
// probed.
VntError no_supported_editor_error(const std::vector<EditorInstallations>& table) {
  std::vector<std::string> locations;
  for (const auto& editor : table) {
    for (const auto& location : editor.locations) locations.push_back(expand_home_prefix(location));
  }
  const std::string names = editor_names(table);
  return VntError::from_texts(
      "VNT-EDITOR-0001", "Vantorel found no supported code editor on this machine.",
      "Vantorel looked for " + names + " in " + joined(locations, " and ") +
          " and found none of them. It looks for the installed applications at those "
          "locations, not for command-line launchers on your PATH.",
      "The repository was not opened and nothing on disk was changed.",
      "Install " + names + " into one of those folders, then try again. Revealing the "
      "repository in the file manager opens it without an editor.");
}

VntError editor_start_error(const DetectedEditor& editor, std::string_view reason) {
  return VntError::from_texts(
      "VNT-EDITOR-0002", "Vantorel could not start " + editor.name + ".",
      "Vantorel found " + editor.name + " at " + editor.location.string() +
          " but could not start it: " + std::string(reason),
      "Nothing was opened and nothing on disk was changed.",
      "Check that " + editor.name + " is installed completely and starts on its own, then "
      "try again.");
}

}  // namespace vnt::core
