/*
 * Routes each log event to standard error, installed captures and log files. write() first
 * compares the event's level with an atomic threshold, then takes the target's logger and the list
 * of files from one process-wide registry. Standard error and captures share a rendered line sent
 * through spdlog, while each file core gets the raw text and fields. Installing or removing a
 * sink, or changing the standard-error level, happens under the registry's mutex and recomputes
 * the thresholds, so the early check stays in step with the sinks.
 */
#include "vantorel/log/log.h"

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <ostream>
#include <utility>
#include <vector>

#include "file_core.h"
#include "render.h"

namespace vnt::log {
namespace {

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::trace: return spdlog::level::trace;
    case Level::debug: return spdlog::level::debug;
    case Level::info: return spdlog::level::info;
    case Level::warn: return spdlog::level::warn;
    case Level::error: return spdlog::level::err;
  }
  // Reached only by a value outside the enumerators, which is then logged as an error rather than
  // dropped.
  return spdlog::level::err;
}

Level from_spdlog(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace: return Level::trace;
    case spdlog::level::debug: return Level::debug;
    case spdlog::level::info: return Level::info;
    case spdlog::level::warn: return Level::warn;
    // spdlog has levels above err, such as critical; they fold into error here.
    default: return Level::error;
  }
}

// Our level names ("WARN" rather than spdlog's "warning") in the standard-error lines.
class LevelNameFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&,
              spdlog::memory_buf_t& dest) override {
    const std::string_view name = level_name(from_spdlog(msg.level));
    dest.append(name.data(), name.data() + name.size());
  }
  // The flag holds no state, so a fresh object is a complete copy.
  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<LevelNameFlag>();
  }
};

std::unique_ptr<spdlog::formatter> stderr_formatter() {
  auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
  // The flag must be added before set_pattern, which compiles the pattern and looks up custom
  // flags as it goes. A line comes out as "2024-05-01T10:20:30.123456Z WARN app_core: text".
  formatter->add_flag<LevelNameFlag>('*').set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %* %n: %v");
  return formatter;
}

}  // namespace

// base_sink holds mutex_ while it calls sink_it_, so snapshot() and clear() take the same mutex,
// and sink_it_ must not lock it again.
struct CapturingSink::Buffer final : spdlog::sinks::base_sink<std::mutex> {
  std::vector<Event> events;

  std::vector<Event> snapshot() {
    std::lock_guard lock(mutex_);
    return events;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events.clear();
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    // The message only views its name and payload, which may be gone after the call, so both are
    // copied into strings.
    events.push_back(Event{from_spdlog(msg.level),
                           std::string(msg.logger_name.data(), msg.logger_name.size()),
                           std::string(msg.payload.data(), msg.payload.size())});
  }
  void flush_() override {}
};

namespace {

// Every logger writes to one fan-out sink: standard error, then whatever captures are installed.
// The log files take the event's fields apart, so they are handed the event itself.
class Registry {
 public:
  static Registry& instance() {
    // Never destroyed: a thread still logging while the process exits must find it intact.
    static Registry* registry = new Registry;
    return *registry;
  }

  using FileCores = std::vector<std::shared_ptr<FileSink::Core>>;

  // The target's logger and the log files installed now, taken under one lock.
  std::pair<std::shared_ptr<spdlog::logger>, std::shared_ptr<const FileCores>> route(
      std::string_view target) {
    std::lock_guard lock(mutex_);
    // The shared pointer keeps the list and its cores alive after the lock is released, so the
    // caller can append without holding it.
    return {logger_locked(target), files_};
  }

  // The log files installed now.
  std::shared_ptr<const FileCores> files() {
    std::lock_guard lock(mutex_);
    return files_;
  }

  // Whether standard error or a capture takes events of this level.
  bool spdlog_enabled(Level level) const {
    // Relaxed order is enough: the number is only a filter, and the sinks themselves are reached
    // under locks. An event racing with a level change may be judged by either value.
    return static_cast<int>(level) >= spdlog_threshold_.load(std::memory_order_relaxed);
  }

  bool enabled(Level level) const {
    return static_cast<int>(level) >= threshold_.load(std::memory_order_relaxed);
  }

  void set_stderr_level(Level level) {
    std::lock_guard lock(mutex_);
    // The sink needs its own level too: a capture lowers the shared threshold to trace, and this
    // keeps standard error from showing those events.
    stderr_sink_->set_level(to_spdlog(level));
    stderr_level_ = level;
    update_threshold();
  }

  void install(const std::shared_ptr<CapturingSink::Buffer>& buffer) {
    std::lock_guard lock(mutex_);
    fan_out_->add_sink(buffer);
    ++captures_;
    update_threshold();
  }

  // Each call must match one install(), since captures_ is a bare count that decides whether the
  // threshold stays at trace.
  void remove(const std::shared_ptr<CapturingSink::Buffer>& buffer) {
    std::lock_guard lock(mutex_);
    fan_out_->remove_sink(buffer);
    --captures_;
    update_threshold();
  }

  // The list is replaced, never changed in place, so a writer holding the old one is unaffected.
  void add_file(const std::shared_ptr<FileSink::Core>& core) {
    std::lock_guard lock(mutex_);
    auto next = std::make_shared<FileCores>(*files_);
    next->push_back(core);
    files_ = std::move(next);
    update_threshold();
  }

  void remove_file(const std::shared_ptr<FileSink::Core>& core) {
    std::lock_guard lock(mutex_);
    auto next = std::make_shared<FileCores>(*files_);
    // Compares pointers, so a core that is not in the list changes nothing. A writer that took the
    // previous list may still append to this core after the removal.
    std::erase(*next, core);
    files_ = std::move(next);
    update_threshold();
  }

 private:
  Registry()
      : stderr_sink_(std::make_shared<spdlog::sinks::stderr_sink_mt>()),
        fan_out_(std::make_shared<spdlog::sinks::dist_sink_mt>()) {
    stderr_sink_->set_formatter(stderr_formatter());
    stderr_sink_->set_level(to_spdlog(stderr_level_));
    fan_out_->add_sink(stderr_sink_);
    // The members' initial values are already in place here, so the threshold starts at info. No
    // lock is needed while the object is still being built.
    update_threshold();
  }

  // The caller must hold mutex_. Entries are never removed, so each distinct target keeps one
  // logger for the life of the process.
  std::shared_ptr<spdlog::logger> logger_locked(std::string_view target) {
    // std::less<> lets the map search by string_view, so a known target costs no string
    // allocation.
    if (auto found = loggers_.find(target); found != loggers_.end()) return found->second;
    auto made = std::make_shared<spdlog::logger>(std::string(target), fan_out_);
    // A new spdlog logger starts at info and would drop trace and debug before the fan-out;
    // filtering belongs to the thresholds and the sinks.
    made->set_level(spdlog::level::trace);
    loggers_.emplace(std::string(target), made);
    return made;
  }

  // Outside the constructor the caller must hold mutex_. With standard error at info, no capture
  // and one file at debug, spdlog_threshold_ becomes info and threshold_ debug: a debug event
  // passes the first check, skips rendering and reaches only the file.
  void update_threshold() {
    const Level spdlog_lowest = captures_ > 0 ? Level::trace : stderr_level_;
    Level lowest = spdlog_lowest;
    for (const auto& core : *files_) lowest = std::min(lowest, core->level());
    spdlog_threshold_.store(static_cast<int>(spdlog_lowest), std::memory_order_relaxed);
    threshold_.store(static_cast<int>(lowest), std::memory_order_relaxed);
  }

  // Guards loggers_, stderr_level_, captures_ and files_, and serialises the threshold updates.
  // The two atomics are read without it.
  mutable std::mutex mutex_;
  std::shared_ptr<spdlog::sinks::stderr_sink_mt> stderr_sink_;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> fan_out_;
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers_;
  Level stderr_level_ = Level::info;
  int captures_ = 0;
  // Never null: it starts as an empty list, so readers dereference it without a check.
  std::shared_ptr<const FileCores> files_ = std::make_shared<FileCores>();
  std::atomic<int> spdlog_threshold_{0};
  std::atomic<int> threshold_{0};
};

}  // namespace

// The views point at string literals and stay valid for the whole run.
std::string_view level_name(Level level) {
  switch (level) {
    case Level::trace: return "TRACE";
    case Level::debug: return "DEBUG";
    case Level::info: return "INFO";
    case Level::warn: return "WARN";
    case Level::error: return "ERROR";
  }
  return "ERROR";
}

void write(Level level, std::string_view target, std::string_view text,
           std::span<const Field> fields) {
  Registry& registry = Registry::instance();
  // A suppressed event ends here, before the clock is read, a lock is taken or memory is
  // allocated.
  if (!registry.enabled(level)) return;
  // A logger that cannot write (no memory, a closed stream) must not take its caller down.
  try {
    // One moment for every sink, read once.
    const spdlog::log_clock::time_point now = spdlog::log_clock::now();
    auto [logger, files] = registry.route(target);
    // Rendering is skipped when only log files want the event, because they take the fields
    // unrendered.
    if (registry.spdlog_enabled(level)) {
      const std::string line = render_event_text(text, fields);
      // The string_view overload takes the line as finished text, so braces in it are not read as
      // format placeholders.
      logger->log(now, spdlog::source_loc{}, to_spdlog(level), spdlog::string_view_t(line.data(), line.size()));
    }
    if (files->empty()) return;
    const std::int64_t micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    for (const auto& core : *files)
      if (level >= core->level()) core->append(level, micros, target, text, fields);
  } catch (...) {
  }
}

void add_file_core(const std::shared_ptr<FileSink::Core>& core) { Registry::instance().add_file(core); }

void remove_file_core(const std::shared_ptr<FileSink::Core>& core) {
  Registry::instance().remove_file(core);
}

bool enabled(Level level) { return Registry::instance().enabled(level); }

void set_stderr_level(Level level) { Registry::instance().set_stderr_level(level); }

void flush_files() {
  // The list taken now: a sink installed later holds no event logged before the call.
  for (const auto& core : *Registry::instance().files()) core->flush();
}

// While at least one capture is installed, events of every level are let through and rendered.
CapturingSink::CapturingSink() : buffer_(std::make_shared<Buffer>()) {
  Registry::instance().install(buffer_);
}

CapturingSink::~CapturingSink() { Registry::instance().remove(buffer_); }

std::vector<Event> CapturingSink::events() const { return buffer_->snapshot(); }

// Filters a copy by exact target name; the buffer keeps all its events.
std::vector<Event> CapturingSink::events(std::string_view target) const {
  std::vector<Event> all = buffer_->snapshot();
  std::erase_if(all, [&](const Event& event) { return event.target != target; });
  return all;
}

void CapturingSink::clear() { buffer_->clear(); }

std::ostream& operator<<(std::ostream& out, const Event& event) {
  return out << level_name(event.level) << ' ' << event.target << ": " << event.text;
}

}  // namespace vnt::log
