#include "ai/report_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>

#include "vantorel/base/text.h"
#include "vantorel/files/files.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::core::ai {
namespace {

constexpr std::string_view kCacheFolder = "vantorel";
constexpr std::string_view kReportsFolder = "ai-reports";
// A report is small; anything much larger is not one of ours and is not read whole.
constexpr std::size_t kReportMaxBytes = 16 * 1024 * 1024;

// One counter for the whole process, so two saves of one commit never share a temporary.
std::atomic<std::uint64_t> g_save_counter{0};

// Opens `name` inside `parent` as a folder, never through a link. `create` makes it first
// when missing. The errno value on failure (ENOENT when it is missing and not created).
Expected<files::UniqueFd, int> open_folder_in(int parent, std::string_view name, bool create) {
  const std::string entry(name);
  if (create && ::mkdirat(parent, entry.c_str(), 0777) != 0 && errno != EEXIST)
    return unexpected(errno);
  const int fd = ::openat(parent, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return unexpected(errno);
  return files::UniqueFd(fd);
}

Expected<files::UniqueFd, int> open_path_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return unexpected(errno);
  return files::UniqueFd(fd);
}

// ELOOP from O_NOFOLLOW says only "too many levels"; say what stood there.
std::string cause_of(int error) {
  if (error == ELOOP || error == ENOTDIR)
    return "a symbolic link or another kind of file stands where the cache expects its own "
           "folder or report, and Vantorel does not follow it";
  return files::error_text(error);
}

// Reads the open report whole. The errno value on failure; EFBIG past the bound.
Expected<std::string, int> read_all(int fd) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return unexpected(errno);
    }
    if (got == 0) return bytes;
    if (bytes.size() + static_cast<std::size_t>(got) > kReportMaxBytes) return unexpected(EFBIG);
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

VntError ai_report_cache_error(std::string_view verb, std::string_view cause) {
  return VntError::from_texts(
      "VNT-AI-0008", "Vantorel could not access the local AI report cache.",
      "The report could not be " + std::string(verb) +
          " in this repository's local Git metadata: " + std::string(cause),
      "The repository and its Git history are unchanged.",
      "Check that Vantorel can access the repository's .git directory, then retry.");
}

Result<std::string> resolve_report_commit(const git::GitContext& ctx, std::string_view revision) {
  // The page's text reaches Git only as a revision: --end-of-options already keeps it from
  // being read as an option, and a leading "-" never names a commit anyway.
  if (revision.empty() || revision.front() == '-')
    return invalid_request_error("\"" + std::string(revision) +
                                 "\" is not a revision of this repository.");
  VNT_TRY(std::optional<std::string> named, git::ops::resolve_commit(ctx, revision));
  if (!named)
    return invalid_request_error("\"" + std::string(revision) +
                                 "\" does not name a commit in this repository.");
  const std::string_view full = text::trim_ascii_whitespace(*named);
  if (!git::is_full_object_id(full))
    return invalid_request_error("Git did not return a complete commit object id for this report.");
  return std::string(full);
}

Result<std::filesystem::path> commit_report_path(const git::GitContext& ctx, std::string_view oid) {
  if (!git::is_full_object_id(oid))
    return invalid_request_error(
        "A locally saved AI report must be addressed by a complete commit object id.");
  // The one answer of the layout probe the cache needs, read with one Git run instead of
  // four: the commit details ask on every selection. Resolved as the probe resolves it.
  VNT_TRY(std::string answer, git::ops::git_common_dir_text(ctx));
  std::filesystem::path common(answer);
  if (common.is_relative()) common = ctx.working_dir / common;
  std::error_code ignored;
  if (std::filesystem::path canonical = std::filesystem::canonical(common, ignored); !ignored)
    common = std::move(canonical);
  return common / kCacheFolder / kReportsFolder / (std::string(oid) + ".json");
}

std::string write_stored_report(const StoredCommitReport& report) {
  return R"({"version":)" + std::to_string(report.version) + R"(,"oid":)" + json::quote(report.oid) +
         R"(,"explanation":)" + report.explanation.dump() + "}";
}

std::optional<StoredCommitReport> read_stored_report(std::string_view text) {
  // The record reader also takes the array form; a report is only ever an object.
  const std::string_view start = text::trim_ascii_whitespace(text);
  if (start.empty() || start.front() != '{') return std::nullopt;
  auto read = json::from_json<StoredCommitReport>(text);
  if (!read) return std::nullopt;
  return std::move(*read);
}

Result<void> save_commit_report(const git::GitContext& ctx, std::string_view oid,
                                const json::Value& explanation) {
  VNT_TRY(std::filesystem::path target, commit_report_path(ctx, oid));
  const std::filesystem::path reports = target.parent_path();
  if (reports.empty() || reports.parent_path().empty())
    return invalid_request_error("The local AI report cache path has no parent directory.");
  // The folders are made one at a time and opened without following links, so a link
  // planted as "vantorel" or "ai-reports" cannot send the report anywhere else.
  auto common = open_path_folder(reports.parent_path().parent_path());
  if (!common) return ai_report_cache_error("created", cause_of(common.error()));
  auto cache = open_folder_in(common->get(), kCacheFolder, true);
  if (!cache) return ai_report_cache_error("created", cause_of(cache.error()));
  auto folder = open_folder_in(cache->get(), kReportsFolder, true);
  if (!folder) return ai_report_cache_error("created", cause_of(folder.error()));

  const std::string content =
      write_stored_report(StoredCommitReport{kStoredReportVersion, std::string(oid), explanation});
  files::AtomicWriteOptions options;
  options.temp_name = "." + std::string(oid) + "." + std::to_string(::getpid()) + "." +
                      std::to_string(g_save_counter.fetch_add(1)) + ".tmp";
  auto written = files::write_file_atomically(target, content, options);
  if (!written)
    return ai_report_cache_error("saved", std::string(written.error().step) + ": " +
                                              files::error_text(written.error().error));
  return {};
}

Result<std::optional<json::Value>> load_saved_commit_report(const git::GitContext& ctx,
                                                            std::string_view revision) {
  using Absent = std::optional<json::Value>;
  VNT_TRY(std::string oid, resolve_report_commit(ctx, revision));
  VNT_TRY(std::filesystem::path target, commit_report_path(ctx, oid));
  const std::filesystem::path reports = target.parent_path();
  auto common = open_path_folder(reports.parent_path().parent_path());
  if (!common) return ai_report_cache_error("read", cause_of(common.error()));
  auto cache = open_folder_in(common->get(), kCacheFolder, false);
  if (!cache && cache.error() == ENOENT) return Absent();
  if (!cache) return ai_report_cache_error("read", cause_of(cache.error()));
  auto folder = open_folder_in(cache->get(), kReportsFolder, false);
  if (!folder && folder.error() == ENOENT) return Absent();
  if (!folder) return ai_report_cache_error("read", cause_of(folder.error()));

  const std::string name = target.filename().string();
  // Without waiting: a FIFO in the report's place answers at once (and is refused below as
  // no regular file) instead of holding the read until some writer opens it.
  const int fd =
      ::openat(folder->get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0 && errno == ENOENT) return Absent();
  if (fd < 0) return ai_report_cache_error("read", cause_of(errno));
  files::UniqueFd file(fd);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return ai_report_cache_error("read", cause_of(errno));
  if (!S_ISREG(info.st_mode)) return ai_report_cache_error("read", cause_of(ENOTDIR));
  auto bytes = read_all(file.get());
  if (!bytes) return ai_report_cache_error("read", cause_of(bytes.error()));
  if (!text::is_valid_utf8(*bytes))
    return ai_report_cache_error("read", "the file is not valid UTF-8 text");

  std::optional<StoredCommitReport> stored = read_stored_report(*bytes);
  if (!stored || stored->version != kStoredReportVersion || stored->oid != oid) return Absent();
  return Absent(std::move(stored->explanation));
}

}  // namespace vnt::core::ai
