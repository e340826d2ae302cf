// How one log file becomes the text of its copy in a bundle.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace vnt::telemetry {

// Where log files are read into, kept across the copies of one bundle so that the memory of
// a large log is taken once; never cleared, since every byte used is read over.
class ReadBuffer {
 public:
  char* at_least(std::size_t size);

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_ = 0;
};

// The file's bytes up to and with the last line break it held when the read began, so a
// line still being written is never cut in two; empty when the file cannot be opened or read
// (a link is not followed), is no regular file, holds no line break, or is not UTF-8. The
// text lies in `buffer` until its next read.
std::string_view read_settled_lines(const std::filesystem::path& path, ReadBuffer& buffer);

// The copy's name: the source's file name (ill-formed UTF-8 replaced), or "log.jsonl" for a
// path without one ("/var/log/", "..").
std::string log_copy_name(const std::filesystem::path& path);

}  // namespace vnt::telemetry
