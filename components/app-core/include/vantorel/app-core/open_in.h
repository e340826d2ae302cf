// The open-in room (src/editors): a catalogued repository, or one file of its working
// folder, handed to the file manager, a terminal, an editor or the desktop's opener; and what
// the core tells the user interface about one file before it offers to open it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vantorel/app-core/room.h"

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

class OpenIn : Room {
 public:
  explicit OpenIn(const AppCore& core);

  // Starts the first installed editor with the path as its one argument, detached.
  Result<void> open_in_editor(std::string_view path) const;
  Result<void> util_reveal(std::string_view repository_id) const;
  Result<void> util_open_terminal(std::string_view repository_id) const;
  Result<void> util_open_editor(std::string_view repository_id) const;
  // Confines the repository-relative path and says where it resolves; never starts anything.
  Result<FileLocation> util_file_location(std::string_view repository_id,
                                          std::string_view path) const;
  Result<void> util_open_file(std::string_view repository_id, std::string_view path) const;
  Result<void> util_reveal_file(std::string_view repository_id, std::string_view path) const;
  Result<void> util_open_file_editor(std::string_view repository_id, std::string_view path) const;
  // The absolute path of an existing regular file inside the repository's working folder.
  Result<std::string> repository_file_checked(std::string_view repository_id,
                                              std::string_view path) const;
  static Result<void> reveal_in_file_manager(std::string_view path);
  static Result<void> open_terminal_at(std::string_view folder);

 private:
  const AppCoreOptions& options_;
};

}  // namespace vnt::core
