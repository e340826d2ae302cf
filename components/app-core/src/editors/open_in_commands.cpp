#include "vantorel/app-core/open_in.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "vantorel/app-core/app-core.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/launch/launch.h"

namespace vnt::core {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTraversal =
    "the file path must be a repository-relative path without traversal";

bool is_drive_prefix(std::string_view component) {
  return component.size() >= 2 && component[1] == ':' &&
         ((component[0] >= 'A' && component[0] <= 'Z') ||
          (component[0] >= 'a' && component[0] <= 'z'));
}

#ifdef _WIN32
constexpr std::string_view kSeparators = "/\\";
#else
// On Linux a backslash is an ordinary character of a file name (as for the Git adapter):
// "a\b.txt" is one file, and reading it as "a/b.txt" would open another.
constexpr std::string_view kSeparators = "/";
#endif

// The plain-name components of a repository-relative path (Git's bytes), split at the
// platform's separators, or none when the path may not be used: empty, rooted (which covers
// shares), a drive prefix, a leading ".", a ".." anywhere, a NUL byte. Later "." and empty
// components are dropped.
std::optional<std::vector<std::string>> relative_components(std::string_view path) {
  if (path.empty() || kSeparators.find(path[0]) != std::string_view::npos) return std::nullopt;
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::string> components;
  bool first = true;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find_first_of(kSeparators, start), path.size());
    const std::string_view component = path.substr(start, end - start);
    if (first && (component == "." || is_drive_prefix(component))) return std::nullopt;
    if (component == "..") return std::nullopt;
    if (!component.empty() && component != ".") components.emplace_back(component);
    first = false;
    start = end + 1;
  }
  if (components.empty()) return std::nullopt;
  return components;
}

// Starts `tool`, found in an absolute PATH directory, with `arguments`; a failure is the
// invalid-request error "{prefix}: {reason}".
Result<void> start_tool(std::string_view tool, std::vector<std::string> arguments,
                        std::string_view prefix, const fs::path& working_directory = {}) {
  auto program = find_tool_on_path(tool);
  if (!program) {
    return invalid_request_error(std::string(prefix) + ": " + program.error().what_happened);
  }
  arguments.insert(arguments.begin(), program->string());
  auto started = launch::launch_detached(arguments, {working_directory});
  if (!started) return invalid_request_error(std::string(prefix) + ": " + started.error().message);
  return {};
}

// A file that the desktop's opener would run instead of show: anything with an execute bit,
// or a launcher entry.
bool is_program_or_launcher(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return true;
  if ((info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) return true;
  return text::ascii_lowercase(file.filename().string()).ends_with(".desktop");
}

// "file://" and the path with every byte but the unreserved ones and "/" percent-encoded;
// that includes ",", which dbus-send would take as the end of an array element.
std::string file_uri(const fs::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char ch : path.string()) {
    const auto byte = static_cast<unsigned char>(ch);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || std::string_view("-._~/").find(ch) != std::string_view::npos) {
      uri += ch;
    } else {
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 0xF];
    }
  }
  return uri;
}

// Asks the desktop's file manager to show the item selected; false when there is no
// dbus-send, no session bus or no file manager that answers.
bool show_item_over_dbus(const fs::path& item) {
  auto program = find_tool_on_path("dbus-send");
  if (!program) return false;
  auto answered = launch::run_briefly(
      {program->string(), "--session", "--print-reply", "--reply-timeout=5000",
       "--dest=org.freedesktop.FileManager1", "--type=method_call",
       "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems",
       "array:string:" + file_uri(item), "string:"},
      std::chrono::seconds(10));
  return answered && *answered == 0;
}

}  // namespace

Result<void> OpenIn::open_in_editor(std::string_view path) const {
  const std::string expanded = expand_home_prefix(path);
  const auto editors = detect_editors(options_.editor_installations);
  if (editors.empty()) return no_supported_editor_error(options_.editor_installations);
  const DetectedEditor& editor = editors.front();
  auto started = launch::launch_detached({editor.location.string(), expanded});
  if (!started) return editor_start_error(editor, started.error().message);
  return {};
}

Result<void> OpenIn::reveal_in_file_manager(std::string_view path) {
  const fs::path item(expand_home_prefix(path));
  if (show_item_over_dbus(item)) return {};
  // Without a file manager on the bus, the containing folder keeps the item in view.
  const fs::path folder = item.has_parent_path() ? item.parent_path() : item;
  return start_tool("xdg-open", {folder.string()}, "cannot open the file manager");
}

Result<void> OpenIn::open_terminal_at(std::string_view folder) {
  return start_tool("x-terminal-emulator", {}, "cannot open the terminal",
                    fs::path(expand_home_prefix(folder)));
}

Result<void> OpenIn::util_reveal(std::string_view repository_id) const {
  VNT_TRY(std::string workdir, repository_workdir(repository_id));
  return reveal_in_file_manager(workdir);
}

Result<void> OpenIn::util_open_terminal(std::string_view repository_id) const {
  VNT_TRY(std::string workdir, repository_workdir(repository_id));
  return open_terminal_at(workdir);
}

Result<void> OpenIn::util_open_editor(std::string_view repository_id) const {
  VNT_TRY(std::string workdir, repository_workdir(repository_id));
  return open_in_editor(workdir);
}

Result<FileLocation> OpenIn::util_file_location(std::string_view repository_id,
                                                std::string_view path) const {
  const auto components = relative_components(path);
  if (!components) return invalid_request_error(kTraversal);
  VNT_TRY(std::string workdir, repository_workdir(repository_id));

  std::error_code ec;
  const fs::path root = fs::canonical(fs::path(expand_home_prefix(workdir)), ec);
  if (ec) {
    return invalid_request_error("the repository working directory cannot be resolved: " +
                                 ec.message());
  }
  fs::path joined = root;
  for (const auto& component : *components) joined /= component;

  fs::path resolved = fs::canonical(joined, ec);
  bool exists = false;
  if (ec == std::errc::no_such_file_or_directory) {
    resolved = joined;
  } else if (ec) {
    return invalid_request_error("the repository file cannot be resolved: " + ec.message());
  } else if (!git::path_lies_inside(resolved, root)) {
    return invalid_request_error("the file resolves outside the repository working directory");
  } else {
    // Only a regular file: the file commands have nothing to do with a folder.
    exists = fs::is_regular_file(resolved, ec);
  }

  // A name need not be UTF-8: the record shows it as display text beside its byte form, and
  // the file commands act on the bytes.
  std::string relative(path);
#ifdef _WIN32
  std::replace(relative.begin(), relative.end(), '\\', '/');
#endif
  FileLocation location{components->back(), std::move(relative), resolved.string(), exists,
                        !detect_editors(options_.editor_installations).empty()};
  location.raw_relative_path = byte_form_where_needed(location.relative_path);
  location.raw_absolute_path = byte_form_where_needed(location.absolute_path);
  return location;
}

Result<std::string> OpenIn::repository_file_checked(std::string_view repository_id,
                                                    std::string_view path) const {
  VNT_TRY(FileLocation location, util_file_location(repository_id, path));
  if (!location.exists) {
    return invalid_request_error("the file does not exist in the current working directory");
  }
  return std::move(location.absolute_path);
}

Result<void> OpenIn::util_open_file(std::string_view repository_id, std::string_view path) const {
  VNT_TRY(std::string file, repository_file_checked(repository_id, path));
  // A freshly cloned repository must not get to run code through the desktop's opener.
  if (is_program_or_launcher(file)) {
    return invalid_request_error(
        "this file is a program or launcher, so Vantorel does not open it; reveal it in the "
        "file manager instead");
  }
  return start_tool("xdg-open", {file}, "cannot open the file");
}

Result<void> OpenIn::util_reveal_file(std::string_view repository_id, std::string_view path) const {
  VNT_TRY(std::string file, repository_file_checked(repository_id, path));
  return reveal_in_file_manager(file);
}

Result<void> OpenIn::util_open_file_editor(std::string_view repository_id,
                                           std::string_view path) const {
  VNT_TRY(std::string file, repository_file_checked(repository_id, path));
  return open_in_editor(file);
}

}  // namespace vnt::core
