// What the registry hands each event to when a file sink is installed, and how it finds it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "json_line.h"
#include "vantorel/files/files.h"
#include "vantorel/log/file_sink.h"

namespace vnt::log {

// Events are queued as the thread that logs them gives them, with the moment; one writer
// thread of the core renders the queue and writes it to the file in batches (at most some
// 20 ms after an event), so that logging costs a command thread a copy and no system call of
// its own. What is queued when the program
// dies at once (a crash, a kill) is lost; everything else reaches the file, also what is
// logged while the core stops.
struct FileSink::Core {
  explicit Core(FileSinkOptions options);
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // Opens the first file and starts the writer; the error text on failure.
  Expected<void, std::string> start();
  // Queues an event logged at `micros` (since the epoch).
  void append(Level level, std::int64_t micros, std::string_view target, std::string_view text,
              std::span<const Field> fields);
  // Returns once every event queued before the call is written (or its write has failed).
  void flush();
  // Writes what is queued and ends the writer; later events are written by their own thread.
  void stop();
  std::filesystem::path current() const;
  Level level() const { return options.level; }

  const FileSinkOptions options;

 private:
  void run();
  // Writes whole lines, starting the next file where one would pass the cap.
  void write_lines(std::string_view lines);
  Expected<void, std::string> open_file(std::int64_t moment);
  void prune() const;

  // The file, its writes and its rolling.
  mutable std::mutex file_mutex_;
  files::UniqueFd fd_;
  std::filesystem::path path_;
  std::int64_t moment_ = 0;
  std::uint64_t size_ = 0;

  // The queue.
  std::mutex queue_mutex_;
  std::condition_variable queued_;   // for the writer: lines waiting, or stop asked
  std::condition_variable written_;  // for flush and for threads held back by a full queue
  std::string pending_;
  std::uint64_t appended_ = 0;  // events queued so far
  std::uint64_t done_ = 0;      // of those, the ones written (or failed)
  std::uint64_t wanted_ = 0;    // the count a flush waits for
  bool running_ = false;
  bool stopping_ = false;
  std::thread writer_;
};

// Registry membership (log.cpp).
void add_file_core(const std::shared_ptr<FileSink::Core>& core);
void remove_file_core(const std::shared_ptr<FileSink::Core>& core);

}  // namespace vnt::log
