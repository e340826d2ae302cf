// The identity of a file as a stat call sees it, to tell later whether it is the same file,
// unchanged. Git replaces the files it writes whole (a lock file renamed into place), so a
// write shows as another inode even within the file system's time resolution.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vnt::git {

struct FileStamp {
  std::string path;
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtime_ns = 0;
  int64_t ctime_ns = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Follows symbolic links; a file that cannot be looked at is one that does not exist.
FileStamp stamp_of(std::string path);

// True when every file has the stamp it had.
bool still_current(const std::vector<FileStamp>& stamps);

}  // namespace vnt::git
