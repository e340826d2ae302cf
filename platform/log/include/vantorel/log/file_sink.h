// The program's own log files: every event from then on, one JSON object per line, in a file
// of a folder the caller names, with a cap on each file and on how many files are kept.
// Kept out of log.h, which is included everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "vantorel/base/expected.h"
#include "vantorel/log/log.h"

namespace vnt::log {

struct FileSinkOptions {
  // An existing folder; the files are made in it.
  std::filesystem::path folder;
  // The file's name for a moment in whole Unix seconds. A later moment must give a name that
  // sorts after an earlier one, so that the newest files are the last by name.
  std::function<std::string(std::int64_t)> name_at;
  // Whether an entry of the folder is one of these files: the only entries ever removed.
  std::function<bool(std::string_view)> is_own_file;
  // The moment of the first file (its name is name_at(started)); appended to when it exists.
  std::int64_t started = 0;
  // The wall clock in Unix seconds, read when a file is full.
  std::function<std::int64_t()> clock;
  // A line that would take a file past this size starts the next file; a line longer than
  // this alone is left out.
  std::uint64_t max_file_bytes = 16u << 20;
  // The newest files kept; older ones of the folder are removed when a file is started.
  std::size_t keep_files = 5;
  // The lowest level written.
  Level level = Level::info;
};

// Writes each event at `level` or above as {"level","message","target","time"} and the event's
// fields (their values as strings; a field named like one of the four is written as
// "field.<name>", a repeated name once), keys in byte order, all text as valid UTF-8, and a
// line break. "time" is UTC with microseconds ("2024-05-01T10:20:30.123456Z"). A full file
// is followed by the file of the clock's moment, or of the second after the previous file's
// when the clock has not moved past it. The lines are written by a thread of the sink's own,
// in batches within some 20 ms, so that logging waits for no disk; a failed write loses the
// events it held.
// Installed from `install` until destroyed, which writes every event logged before it;
// several may be installed at once. Thread-safe.
class FileSink {
 public:
  // Opens the first file for appending, removes the folder's oldest own files beyond
  // `keep_files`, and installs the sink. The error names the file and the system's reason.
  static Expected<std::unique_ptr<FileSink>, std::string> install(FileSinkOptions options);
  ~FileSink();
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  // Returns once every event logged before the call is in the file (or its write failed).
  void flush();
  // The file the events logged so far went to; flushes first.
  std::filesystem::path current_file() const;

  struct Core;

 private:
  explicit FileSink(std::shared_ptr<Core> core);
  std::shared_ptr<Core> core_;
};

}  // namespace vnt::log
