// Build tools faked as shell scripts in a temporary folder that stands first on PATH, an
// absolute entry, for as long as the object lives.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "vantorel/testing/scoped_env.h"
#include "vantorel/testing/testing.h"

namespace vnt::semantic_composer::testing {

inline std::string path_with_first(const std::filesystem::path& dir) {
  const char* original = std::getenv("PATH");
  return dir.string() + ":" + (original ? original : "/usr/bin:/bin");
}

class FakeTools {
 public:
  FakeTools() : path_("PATH", path_with_first(dir_.path()).c_str()) {}

  // An executable `name` running `body` with /bin/sh; its absolute path.
  std::filesystem::path add(std::string_view name, std::string_view body) const {
    const std::filesystem::path script = dir_ / name;
    vnt::testing::write_file(script, "#!/bin/sh\n" + std::string(body) + "\n");
    ::chmod(script.c_str(), 0755);
    return script;
  }
  const std::filesystem::path& dir() const { return dir_.path(); }

 private:
  vnt::testing::TempDir dir_;
  vnt::testing::ScopedEnv path_;
};

}  // namespace vnt::semantic_composer::testing
