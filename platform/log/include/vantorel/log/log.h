// The project logger: one named logger per target ("app_core", "operation_orchestrator::exec"),
// levels, and key=value fields after the message. Included widely, so it names no logging
// library; the events go to standard error and to any capturing sink a test has installed.
#pragma once

#include <concepts>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vnt::log {

enum class Level { trace, debug, info, warn, error };

// "TRACE", "DEBUG", "INFO", "WARN", "ERROR".
std::string_view level_name(Level level);

// One key=value pair written after the message. The key is ours and written as is; the value
// is quoted and escaped when it holds a blank, a quote, "=" or a control character.
class Field {
 public:
  Field(std::string_view key, std::string_view value) : key_(key), value_(value) {}
  template <std::integral T>
  Field(std::string_view key, T value)
      : key_(key), value_(integral_text(value)) {}

  std::string_view key() const { return key_; }
  const std::string& value() const { return value_; }

 private:
  template <std::integral T>
  static std::string integral_text(T value) {
    if constexpr (std::same_as<T, bool>) return value ? "true" : "false";
    else return std::to_string(value);
  }

  std::string_view key_;
  std::string value_;
};

// Writes one event, rendered "text key=value key=value". Control characters in the text are
// escaped so that one event stays one line. Thread-safe; never throws.
void write(Level level, std::string_view target, std::string_view text,
           std::span<const Field> fields = {});

inline void write(Level level, std::string_view target, std::string_view text,
                  std::initializer_list<Field> fields) {
  write(level, target, text, std::span<const Field>(fields.begin(), fields.size()));
}
inline void trace(std::string_view target, std::string_view text,
                  std::initializer_list<Field> fields = {}) {
  write(Level::trace, target, text, fields);
}
inline void debug(std::string_view target, std::string_view text,
                  std::initializer_list<Field> fields = {}) {
  write(Level::debug, target, text, fields);
}
inline void info(std::string_view target, std::string_view text,
                 std::initializer_list<Field> fields = {}) {
  write(Level::info, target, text, fields);
}
inline void warn(std::string_view target, std::string_view text,
                 std::initializer_list<Field> fields = {}) {
  write(Level::warn, target, text, fields);
}
inline void error(std::string_view target, std::string_view text,
                  std::initializer_list<Field> fields = {}) {
  write(Level::error, target, text, fields);
}

// Whether an event of this level reaches any sink; lets a caller skip building costly fields.
bool enabled(Level level);

// The lowest level written to standard error (INFO unless changed). Capturing sinks see every
// level regardless.
void set_stderr_level(Level level);

// Returns once every event logged before the call is in the log files of every file sink
// installed (or its write has failed), for a reader of those files such as a copy of them;
// at once when none is installed.
void flush_files();

// One event as a capturing sink saw it: the text is the rendered message with its fields.
struct Event {
  Level level = Level::info;
  std::string target;
  std::string text;

  friend bool operator==(const Event&, const Event&) = default;
};

// "WARN target: text", for test failure messages.
std::ostream& operator<<(std::ostream& out, const Event& event);

// Records every event from every thread while it exists; several may be installed at once.
// Construction installs it, destruction removes it. Thread-safe.
class CapturingSink {
 public:
  CapturingSink();
  ~CapturingSink();
  CapturingSink(const CapturingSink&) = delete;
  CapturingSink& operator=(const CapturingSink&) = delete;

  // The events seen so far, in the order they were written.
  std::vector<Event> events() const;
  // Only the events of one target.
  std::vector<Event> events(std::string_view target) const;
  void clear();

  struct Buffer;

 private:
  std::shared_ptr<Buffer> buffer_;
};

}  // namespace vnt::log
