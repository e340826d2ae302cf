#include "vantorel/log/file_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "file_core.h"
#include "json_line.h"

namespace vnt::log {
namespace {

std::int64_t system_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A queued event as the logging thread left it: the level, the moment, then the target, the
// text and each field's key and value, every text preceded by its length. The writer thread
// renders it, so that a command thread only copies its bytes.
void put_size(char*& at, std::size_t size) {
  const auto value = static_cast<std::uint32_t>(size);
  std::memcpy(at, &value, sizeof value);
  at += sizeof value;
}

void put_text(char*& at, std::string_view text) {
  put_size(at, text.size());
  std::memcpy(at, text.data(), text.size());
  at += text.size();
}

// Appends the event to `out` in one piece.
void encode_event(std::string& out, Level level, std::int64_t micros, std::string_view target,
                  std::string_view text, std::span<const Field> fields) {
  constexpr std::size_t kSize = sizeof(std::uint32_t);
  std::size_t size = 1 + sizeof micros + 3 * kSize + target.size() + text.size();
  for (const Field& field : fields) size += 2 * kSize + field.key().size() + field.value().size();
  const std::size_t start = out.size();
  out.resize(start + size);
  char* at = out.data() + start;
  *at++ = static_cast<char>(level);
  std::memcpy(at, &micros, sizeof micros);
  at += sizeof micros;
  put_text(at, target);
  put_text(at, text);
  put_size(at, fields.size());
  for (const Field& field : fields) {
    put_text(at, field.key());
    put_text(at, field.value());
  }
}

// Reads queued events back in order; each `next` fills the views into the queue's bytes.
class EventReader {
 public:
  explicit EventReader(std::string_view bytes) : bytes_(bytes) {}

  bool next(Level& level, std::int64_t& micros, std::string_view& target, std::string_view& text,
            std::vector<FieldText>& fields) {
    if (at_ >= bytes_.size()) return false;
    level = static_cast<Level>(bytes_[at_++]);
    std::memcpy(&micros, bytes_.data() + at_, sizeof micros);
    at_ += sizeof micros;
    target = text_();
    text = text_();
    fields.resize(size_());
    for (FieldText& field : fields) {
      field.key = text_();
      field.value = text_();
    }
    return true;
  }

 private:
  std::size_t size_() {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes_.data() + at_, sizeof value);
    at_ += sizeof value;
    return value;
  }
  std::string_view text_() {
    const std::size_t size = size_();
    const std::string_view text = bytes_.substr(at_, size);
    at_ += size;
    return text;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
};

std::vector<FieldText> field_texts(std::span<const Field> fields) {
  std::vector<FieldText> out;
  out.reserve(fields.size());
  for (const Field& field : fields) out.push_back({field.key(), field.value()});
  return out;
}

}  // namespace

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
  std::string lines;
  std::vector<FieldText> fields;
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
    lines.clear();
    EventReader events(batch);
    Level level;
    std::int64_t micros = 0;
    std::string_view target;
    std::string_view text;
    while (events.next(level, micros, target, text, fields)) {
      const std::size_t start = lines.size();
      append_json_line(lines, level, micros, target, text, fields);
      if (lines.size() - start > options.max_file_bytes) lines.resize(start);
    }
    {
      std::lock_guard file(file_mutex_);
      write_lines(lines);
    }
    lock.lock();
    done_ = taken;
    written_.notify_all();
  }
  running_ = false;
  written_.notify_all();
}

void FileSink::Core::append(Level level, std::int64_t micros, std::string_view target,
                            std::string_view text, std::span<const Field> fields) {
  // Its line holds at least these bytes: an event past the cap would be left out anyway.
  std::size_t bytes = target.size() + text.size();
  for (const Field& field : fields) bytes += field.key().size() + field.value().size();
  if (bytes > options.max_file_bytes) return;
  std::unique_lock lock(queue_mutex_);
  written_.wait(lock, [this] { return pending_.size() < kMaxPendingBytes || !running_; });
  if (!running_) {
    lock.unlock();
    thread_local std::string line;
    line.clear();
    append_json_line(line, level, micros, target, text, field_texts(fields));
    if (line.size() > options.max_file_bytes) return;
    std::lock_guard file(file_mutex_);
    write_lines(line);
    return;
  }
  const std::size_t before = pending_.size();
  encode_event(pending_, level, micros, target, text, fields);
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
