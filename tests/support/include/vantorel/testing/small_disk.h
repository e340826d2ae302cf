// A file system of a few MiB for tests of a full disk: a tmpfs mounted on a fresh temporary
// folder, unmounted when the SmallDisk goes. Mounting needs root; where it is refused,
// `mounted()` is false and `why()` says why, so a test can fall back to a file-size limit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "vantorel/testing/testing.h"

namespace vnt::testing {

class SmallDisk {
 public:
  explicit SmallDisk(std::uint64_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const std::filesystem::path& path() const { return dir_.path(); }

  // Bytes that an unprivileged write can still take.
  std::uint64_t free_bytes() const;
  // Writes zeros to the file `name` until the disk refuses more; returns the bytes written.
  std::uint64_t fill(std::string_view name) const;

 private:
  TempDir dir_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace vnt::testing
