#include "vantorel/log/file_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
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

// "2024-05-01T10:20:30.123456Z"
std::string utc_now_with_micros() {
  const auto now = std::chrono::system_clock::now();
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
  long fraction = static_cast<long>(micros % 1000000);
  if (fraction < 0) {
    fraction += 1000000;
    --seconds;
  }
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  std::string out = std::to_string(parts.tm_year + 1900);
  out += '-';
  append_two(out, static_cast<unsigned>(parts.tm_mon + 1));
  out += '-';
  append_two(out, static_cast<unsigned>(parts.tm_mday));
  out += 'T';
  append_two(out, static_cast<unsigned>(parts.tm_hour));
  out += ':';
  append_two(out, static_cast<unsigned>(parts.tm_min));
  out += ':';
  append_two(out, static_cast<unsigned>(parts.tm_sec));
  out += '.';
  std::string digits = std::to_string(fraction);
  out.append(6 - digits.size(), '0');
  out += digits;
  out += 'Z';
  return out;
}

std::int64_t system_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string render_json_line(Level level, std::string_view target, std::string_view text,
                             std::span<const Field> fields) {
  const std::string time = utc_now_with_micros();
  struct Member {
    std::string key;
    std::string_view value;
  };
  std::vector<Member> members;
  members.reserve(fields.size() + 4);
  members.push_back({"level", level_name(level)});
  members.push_back({"message", text});
  members.push_back({"target", target});
  members.push_back({"time", time});
  for (const Field& field : fields) {
    std::string key(field.key());
    // The event's own members stay what they say; the field keeps its value under a name
    // that shows where it came from.
    if (is_fixed_key(key)) key = "field." + key;
    members.push_back({std::move(key), field.value()});
  }
  // The fixed members come first among equals, then the fields in the order given, so the
  // first of a repeated name is the one kept.
  std::stable_sort(members.begin(), members.end(),
                   [](const Member& a, const Member& b) { return a.key < b.key; });
  json::Writer writer;
  writer.put('{');
  const std::string* previous = nullptr;
  for (const Member& member : members) {
    if (previous && *previous == member.key) continue;
    if (previous) writer.put(',');
    writer.key(member.key);
    writer.string(member.value);
    previous = &member.key;
  }
  writer.put('}');
  std::string line = writer.take();
  line += '\n';
  return line;
}

FileSink::Core::Core(FileSinkOptions given) : options(std::move(given)) {}

Expected<void, std::string> FileSink::Core::open_first() {
  std::lock_guard lock(mutex_);
  return open_file(options.started);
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

void FileSink::Core::append(Level level, std::string_view target, std::string_view text,
                            std::span<const Field> fields) {
  const std::string line = render_json_line(level, target, text, fields);
  if (line.size() > options.max_file_bytes) return;
  std::lock_guard lock(mutex_);
  if (size_ + line.size() > options.max_file_bytes && size_ > 0) {
    const std::int64_t now = options.clock ? options.clock() : system_seconds();
    // A name already used would append to a full file; the next second's name is free.
    if (!open_file(std::max(now, moment_ + 1))) return;
  }
  if (!fd_) return;
  if (files::write_all(fd_.get(), line)) size_ += line.size();
}

std::filesystem::path FileSink::Core::current() const {
  std::lock_guard lock(mutex_);
  return path_;
}

FileSink::FileSink(std::shared_ptr<Core> core) : core_(std::move(core)) {}

FileSink::~FileSink() { remove_file_core(core_); }

Expected<std::unique_ptr<FileSink>, std::string> FileSink::install(FileSinkOptions options) {
  auto core = std::make_shared<Core>(std::move(options));
  if (auto opened = core->open_first(); !opened) return std::move(opened).error();
  add_file_core(core);
  return std::unique_ptr<FileSink>(new FileSink(std::move(core)));
}

std::filesystem::path FileSink::current_file() const { return core_->current(); }

}  // namespace vnt::log
