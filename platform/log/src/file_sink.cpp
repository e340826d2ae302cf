#include "vantorel/log/file_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <system_error>
#include <utility>
#include <vector>

#include "file_core.h"
#include "vantorel/json/json.h"

namespace vnt::log {
namespace {

constexpr std::string_view kFixedKeys[] = {"level", "message", "target", "time"};

bool is_fixed_key(std::string_view key) {
  return std::find(std::begin(kFixedKeys), std::end(kFixedKeys), key) != std::end(kFixedKeys);
}

void append_two(std::string& out, unsigned value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

// "2024-05-01T10:20:30.123456Z" appended; the text of the second is made once per second
// and thread.
void append_utc_now_with_micros(std::string& out) {
  const auto now = std::chrono::system_clock::now();
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
  long fraction = static_cast<long>(micros % 1000000);
  if (fraction < 0) {
    fraction += 1000000;
    --seconds;
  }
  thread_local std::time_t cached_second = -1;
  thread_local std::string cached;  // "2024-05-01T10:20:30."
  if (seconds != cached_second) {
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    cached = std::to_string(parts.tm_year + 1900);
    cached += '-';
    append_two(cached, static_cast<unsigned>(parts.tm_mon + 1));
    cached += '-';
    append_two(cached, static_cast<unsigned>(parts.tm_mday));
    cached += 'T';
    append_two(cached, static_cast<unsigned>(parts.tm_hour));
    cached += ':';
    append_two(cached, static_cast<unsigned>(parts.tm_min));
    cached += ':';
    append_two(cached, static_cast<unsigned>(parts.tm_sec));
    cached += '.';
    cached_second = seconds;
  }
  out += cached;
  char digits[6];
  for (int i = 5; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  out.append(digits, 6);
  out += 'Z';
}

std::int64_t system_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string_view render_json_line(Level level, std::string_view target, std::string_view text,
                                  std::span<const Field> fields) {
  thread_local std::string time;
  time.clear();
  append_utc_now_with_micros(time);
  struct Member {
    std::string_view key;
    std::string_view value;
  };
  // The names of fields that collide with the event's own members, "field.<name>"; never
  // grown past their reserve, so the views into them hold.
  thread_local std::vector<std::string> renamed;
  renamed.clear();
  renamed.reserve(fields.size());
  thread_local std::vector<Member> members;
  members.clear();
  members.push_back({"level", level_name(level)});
  members.push_back({"message", text});
  members.push_back({"target", target});
  members.push_back({"time", time});
  for (const Field& field : fields) {
    std::string_view key = field.key();
    // The event's own members stay what they say; the field keeps its value under a name
    // that shows where it came from.
    if (is_fixed_key(key)) key = renamed.emplace_back("field." + std::string(key));
    members.push_back({key, field.value()});
  }
  // The fixed members come first among equals, then the fields in the order given, so the
  // first of a repeated name is the one kept. Events carry few fields: an insertion sort.
  for (std::size_t i = 1; i < members.size(); ++i) {
    const Member member = members[i];
    std::size_t j = i;
    for (; j > 0 && member.key < members[j - 1].key; --j) members[j] = members[j - 1];
    members[j] = member;
  }
  thread_local json::Writer writer;
  writer.text().clear();
  writer.put('{');
  const std::string_view* previous = nullptr;
  for (const Member& member : members) {
    if (previous && *previous == member.key) continue;
    if (previous) writer.put(',');
    writer.key(member.key);
    writer.string(member.value);
    previous = &member.key;
  }
  writer.put('}');
  writer.text() += '\n';
  return writer.text();
}

// Past this many queued bytes a logging thread waits for the writer, so that a flood of
// events cannot take the memory.
constexpr std::size_t kMaxPendingBytes = 4u << 20;
// The writer, woken by a first line, gathers lines for this long or this many bytes (unless
// a flush or the stop calls for them sooner) and writes them at once: a wake-up and a write
// for a batch, not for every event.
constexpr auto kGatherTime = std::chrono::milliseconds(20);
constexpr std::size_t kGatherBytes = 64u << 10;

FileSink::Core::Core(FileSinkOptions given) : options(std::move(given)) {}

FileSink::Core::~Core() { stop(); }

Expected<void, std::string> FileSink::Core::start() {
  {
    std::lock_guard lock(file_mutex_);
    if (auto opened = open_file(options.started); !opened) return opened;
  }
  std::lock_guard lock(queue_mutex_);
  try {
    writer_ = std::thread([this] { run(); });
  } catch (const std::system_error& error) {
    return std::string("cannot start the log writer: ") + error.what();
  }
  running_ = true;
  return {};
}

void FileSink::Core::run() {
  std::unique_lock lock(queue_mutex_);
  std::string batch;
  for (;;) {
    queued_.wait(lock, [this] { return !pending_.empty() || stopping_; });
    if (pending_.empty()) break;  // stopping, and nothing left
    queued_.wait_for(lock, kGatherTime, [this] {
      return pending_.size() >= kGatherBytes || stopping_ || wanted_ > done_;
    });
    batch.clear();
    batch.swap(pending_);
    const std::uint64_t taken = appended_;
    lock.unlock();
    {
      std::lock_guard file(file_mutex_);
      write_lines(batch);
    }
    lock.lock();
    done_ = taken;
    written_.notify_all();
  }
  running_ = false;
  written_.notify_all();
}

void FileSink::Core::append(Level level, std::string_view target, std::string_view text,
                            std::span<const Field> fields) {
  const std::string_view line = render_json_line(level, target, text, fields);
  if (line.size() > options.max_file_bytes) return;
  std::unique_lock lock(queue_mutex_);
  written_.wait(lock, [this] { return pending_.size() < kMaxPendingBytes || !running_; });
  if (!running_) {
    lock.unlock();
    std::lock_guard file(file_mutex_);
    write_lines(line);
    return;
  }
  const std::size_t before = pending_.size();
  pending_ += line;
  ++appended_;
  // The writer waits for a first line, then for a batch's worth.
  if (before == 0 || (before < kGatherBytes && pending_.size() >= kGatherBytes))
    queued_.notify_one();
}

void FileSink::Core::flush() {
  std::unique_lock lock(queue_mutex_);
  const std::uint64_t target = appended_;
  if (done_ >= target) return;
  wanted_ = std::max(wanted_, target);
  queued_.notify_one();
  written_.wait(lock, [&] { return done_ >= target || !running_; });
}

void FileSink::Core::stop() {
  {
    std::lock_guard lock(queue_mutex_);
    stopping_ = true;
  }
  queued_.notify_one();
  if (writer_.joinable()) writer_.join();
}

void FileSink::Core::write_lines(std::string_view lines) {
  // [chunk, chunk + length) is written at once, and goes into the current file.
  std::size_t chunk = 0;
  std::size_t length = 0;
  auto write_chunk = [&] {
    if (length > 0 && fd_ && files::write_all(fd_.get(), lines.substr(chunk, length)))
      size_ += length;
    length = 0;
  };
  std::size_t at = 0;
  while (at < lines.size()) {
    const std::size_t end = lines.find('\n', at);
    const std::size_t line = (end == std::string_view::npos ? lines.size() : end + 1) - at;
    if (size_ + length + line > options.max_file_bytes && size_ + length > 0) {
      write_chunk();
      chunk = at;
      if (size_ > 0) {
        const std::int64_t now = options.clock ? options.clock() : system_seconds();
        // A name already used would append to a full file; the next second's name is free.
        if (!open_file(std::max(now, moment_ + 1))) {
          at += line;  // this line is lost; the next one tries again
          chunk = at;
          continue;
        }
      }
    }
    length += line;
    at += line;
  }
  write_chunk();
}

Expected<void, std::string> FileSink::Core::open_file(std::int64_t moment) {
  const std::filesystem::path path = options.folder / options.name_at(moment);
  files::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return "cannot open log file " + path.string() + ": " + files::error_text(errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
    return "cannot open log file " + path.string() + ": not a regular file";
  fd_ = std::move(fd);
  path_ = path;
  moment_ = moment;
  size_ = static_cast<std::uint64_t>(info.st_size);
  prune();
  return {};
}

// Removes the folder's own files beyond the newest `keep_files`, never the current one.
void FileSink::Core::prune() const {
  std::error_code ec;
  std::vector<std::string> own;
  for (std::filesystem::directory_iterator it(options.folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = it->path().filename().native();
    if (options.is_own_file(name) && it->path() != path_) own.push_back(std::move(name));
  }
  std::sort(own.begin(), own.end(), std::greater<>());
  const std::size_t others = options.keep_files > 0 ? options.keep_files - 1 : 0;
  for (std::size_t i = others; i < own.size(); ++i)
    std::filesystem::remove(options.folder / own[i], ec);
}

std::filesystem::path FileSink::Core::current() const {
  std::lock_guard lock(file_mutex_);
  return path_;
}

FileSink::FileSink(std::shared_ptr<Core> core) : core_(std::move(core)) {}

FileSink::~FileSink() {
  remove_file_core(core_);
  core_->stop();
}

Expected<std::unique_ptr<FileSink>, std::string> FileSink::install(FileSinkOptions options) {
  auto core = std::make_shared<Core>(std::move(options));
  if (auto started = core->start(); !started) return std::move(started).error();
  add_file_core(core);
  return std::unique_ptr<FileSink>(new FileSink(std::move(core)));
}

void FileSink::flush() { core_->flush(); }

std::filesystem::path FileSink::current_file() const {
  core_->flush();
  return core_->current();
}

}  // namespace vnt::log
