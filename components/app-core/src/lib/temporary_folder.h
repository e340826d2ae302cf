// Where the core runs Git when no repository is meant: no repository's configuration can
// apply there, whatever folder the program was started from.
#pragma once

#include <filesystem>
#include <system_error>

namespace vnt::core {

inline std::filesystem::path temporary_folder() {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : folder;
}

}  // namespace vnt::core
