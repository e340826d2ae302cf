#include "vantorel/telemetry/telemetry.h"

#include <algorithm>
#include <system_error>

#include "vantorel/files/files.h"

namespace vnt::telemetry {
namespace {

constexpr std::string_view kPrefix = "vantorel-";
constexpr std::string_view kSuffix = ".jsonl";
// "2024-05-01T10-20-30Z"
constexpr std::string_view kStampShape = "dddd-dd-ddTdd-dd-ddZ";

std::string file_name_for(std::string_view utc_text) {
  return std::string(kPrefix) + file_name_stamp(utc_text) + std::string(kSuffix);
}

}  // namespace

Result<LogDirectory> LogDirectory::open(const std::filesystem::path& folder,
                                        std::string_view utc_text) {
  // Private to its owner, as the whole data folder is: the logs name repositories and files.
  if (auto made = files::create_private_folders(folder); !made)
    return store_error("cannot create log dir: " + files::error_text(made.error()));
  const std::optional<std::uint64_t> moment = parse_utc_timestamp(utc_text);
  return LogDirectory(folder, folder / file_name_for(utc_text),
                      static_cast<std::int64_t>(moment.value_or(0)));
}

std::vector<std::filesystem::path> LogDirectory::newest_files(std::size_t n) const {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder_, ec);
  for (std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().native());
  // Byte order: std::string compares its chars as unsigned.
  std::sort(names.begin(), names.end(), std::greater<>());
  if (names.size() > n) names.resize(n);
  std::vector<std::filesystem::path> paths;
  paths.reserve(names.size());
  for (const std::string& name : names) paths.push_back(folder_ / name);
  return paths;
}

log::FileSinkOptions LogDirectory::file_sink_options() const {
  log::FileSinkOptions options;
  options.folder = folder_;
  options.name_at = &LogDirectory::file_name_at;
  options.is_own_file = &LogDirectory::is_log_file_name;
  options.started = opened_at_;
  return options;
}

std::string LogDirectory::file_name_at(std::int64_t unix_seconds) {
  return file_name_for(unix_secs_to_utc_text(static_cast<std::uint64_t>(std::max<std::int64_t>(unix_seconds, 0))));
}

bool LogDirectory::is_log_file_name(std::string_view name) {
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
  const std::string_view stamp = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  if (stamp.size() != kStampShape.size()) return false;
  for (std::size_t i = 0; i < stamp.size(); ++i) {
    const bool digit = stamp[i] >= '0' && stamp[i] <= '9';
    if (kStampShape[i] == 'd' ? !digit : stamp[i] != kStampShape[i]) return false;
  }
  return true;
}

}  // namespace vnt::telemetry
