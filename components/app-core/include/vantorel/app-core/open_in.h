// What the core tells the user interface about one file of a repository before it offers to
// open it in another program.
#pragma once

#include <optional>
#include <string>

namespace vnt::core {

// The paths are the file system's bytes, which the JSON form writes as display text, with
// their byte forms (path_bytes.h) beside them where the text does not name them.
struct FileLocation {
  std::string name;           // the last component of the requested path
  std::string relative_path;  // the requested path with "/" for every separator
  std::string absolute_path;  // canonical when it exists, else the joined path
  bool exists = false;        // a regular file is there
  bool editor_available = false;
  std::optional<std::string> raw_relative_path;
  std::optional<std::string> raw_absolute_path;
  friend bool operator==(const FileLocation&, const FileLocation&) = default;
};

}  // namespace vnt::core
