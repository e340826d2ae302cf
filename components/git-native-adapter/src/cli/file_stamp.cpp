/*
 * Records what stat says of a path, then stats it again later and compares the two.
 */
#include "file_stamp.h"

#include <sys/stat.h>

#include <utility>

namespace vnt::git {

FileStamp stamp_of(std::string path) {
  FileStamp s;
  s.path = std::move(path);
  struct stat st{};
  // The other fields stay zero, so a file missing both times compares equal and one that appears
  // later does not.
  if (::stat(s.path.c_str(), &st) != 0) return s;
  s.exists = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  s.ctime_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
  return s;
}

bool still_current(const std::vector<FileStamp>& stamps) {
  for (const FileStamp& s : stamps)
    if (!(stamp_of(s.path) == s)) return false;
  return true;
}

}  // namespace vnt::git
