// What the registry hands each event to when a file sink is installed, and how it finds it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "vantorel/files/files.h"
#include "vantorel/log/file_sink.h"

namespace vnt::log {

struct FileSink::Core {
  explicit Core(FileSinkOptions options);

  // Opens the first file; the error text on failure.
  Expected<void, std::string> open_first();
  void append(Level level, std::string_view target, std::string_view text,
              std::span<const Field> fields);
  std::filesystem::path current() const;
  Level level() const { return options.level; }

  const FileSinkOptions options;

 private:
  Expected<void, std::string> open_file(std::int64_t moment);
  void prune() const;

  mutable std::mutex mutex_;
  files::UniqueFd fd_;
  std::filesystem::path path_;
  std::int64_t moment_ = 0;
  std::uint64_t size_ = 0;
};

// One line: the JSON object of the event and "\n".
std::string render_json_line(Level level, std::string_view target, std::string_view text,
                             std::span<const Field> fields);

// Registry membership (log.cpp).
void add_file_core(const std::shared_ptr<FileSink::Core>& core);
void remove_file_core(const std::shared_ptr<FileSink::Core>& core);

}  // namespace vnt::log
