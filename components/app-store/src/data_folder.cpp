// The data folder around app.db: the one back end's lock on it, the disk space kept for the
// next start, and the check that an unreadable app.db is not mistaken for a first start.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>
#include <system_error>
#include <utility>

#include "app_db_internal.h"
#include "vantorel/base/text.h"
#include "vantorel/files/files.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/log/log.h"

namespace vnt::store {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "app_store";
constexpr std::string_view kSqliteHeader{"SQLite format 3\0", 16};

fs::path beside(const fs::path& app_db_path, std::string_view suffix) {
  fs::path out = app_db_path;
  out += std::string(suffix);
  return out;
}

fs::path folder_of(const fs::path& app_db_path) {
  return app_db_path.has_parent_path() ? app_db_path.parent_path() : fs::path(".");
}

// The schema version in a pre-migration backup's file name, none for any other name.
std::optional<std::uint32_t> backup_version(const fs::path& app_db_path, const std::string& name) {
  // The version-0 name without its "0" is the prefix every backup's name shares.
  std::string prefix = pre_migration_backup_path(app_db_path, 0).filename().native();
  prefix.pop_back();
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return std::nullopt;
  const char* first = name.data() + prefix.size();
  const char* last = name.data() + name.size();
  std::uint32_t version = 0;
  auto [end, ec] = std::from_chars(first, last, version);
  if (ec != std::errc() || end != last) return std::nullopt;
  return version;
}

// The version-0 backup's copy in progress ("<backup>.<id>.partial") or the library's side
// file ("-journal", "-wal", "-shm") of it or of the backup itself.
bool is_side_file_of_empty_backup(const fs::path& app_db_path, std::string_view name) {
  bool stripped = false;
  for (std::string_view suffix : {"-journal", "-wal", "-shm"}) {
    if (!name.ends_with(suffix)) continue;
    name.remove_suffix(suffix.size());
    stripped = true;
    break;
  }
  constexpr std::string_view kPartial = ".partial";
  if (name.ends_with(kPartial)) {
    name.remove_suffix(kPartial.size());
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    name = name.substr(0, dot);
    stripped = true;
  }
  return stripped && backup_version(app_db_path, std::string(name)) == 0u;
}

bool is_empty_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(path, ec)) && fs::is_empty(path, ec) && !ec;
}

struct FolderContents {
  bool holds_data = false;
  std::vector<std::string> backups;  // newest first
};

// What lies beside app.db other than app.db itself, its library's side files, the lock and
// the reserve. Empty folders count for nothing: a first start may have made them.
Result<FolderContents> folder_contents(const fs::path& app_db_path) {
  const std::string own = app_db_path.filename().native();
  const std::string ignored[] = {own + "-wal", own + "-shm", own + "-journal",
                                 data_folder_lock_path(app_db_path).filename().native(),
                                 space_reserve_path(app_db_path).filename().native()};
  FolderContents out;
  std::vector<std::pair<std::uint32_t, std::string>> backups;
  std::error_code ec;
  const fs::path folder = folder_of(app_db_path);
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    if (name == own || std::ranges::find(ignored, name) != std::end(ignored)) continue;
    if (is_empty_folder(it->path())) continue;
    const auto version = backup_version(app_db_path, name);
    // A first start writes the version-0 backup while app.db's first pages still sit in its
    // write-ahead log, so a second start at that moment sees an empty app.db beside it. That
    // backup is of a database with no schema yet: it holds nothing to lose, and neither does
    // the journal its writer keeps beside it meanwhile.
    if (is_side_file_of_empty_backup(app_db_path, name)) continue;
    if (version != 0u) out.holds_data = true;
    if (version) backups.emplace_back(*version, shown(it->path()));
  }
  if (ec) return store_error("cannot list " + shown(folder) + ": " + ec.message());
  std::ranges::sort(backups, std::greater<>());
  for (auto& [version, path] : backups) out.backups.push_back(std::move(path));
  return out;
}

}  // namespace

DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

// Closing the only descriptor of the lock file's open description releases the flock.
DataFolderLock::~DataFolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

fs::path data_folder_lock_path(const fs::path& app_db_path) { return beside(app_db_path, ".lock"); }

fs::path space_reserve_path(const fs::path& app_db_path) { return beside(app_db_path, ".reserve"); }

Result<DataFolderLock> lock_data_folder(const fs::path& app_db_path) {
  const fs::path folder = folder_of(app_db_path);
  if (auto made = files::create_private_folders(folder); !made)
    return store_error("cannot create " + shown(folder) + ": " + files::error_text(made.error()));
  const fs::path lock_path = data_folder_lock_path(app_db_path);
  // The file stays after the hold ends: removing it would let a start that opened the old
  // file and one that made a new file both believe they hold the lock.
  files::UniqueFd fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) {
    const int error = errno;
    const std::string why = "cannot open " + shown(lock_path) + ": " + files::error_text(error);
    if (error == ENOSPC || error == EDQUOT) return data_folder_full_error(shown(folder), why);
    return store_error("cannot lock the data folder " + shown(folder) + ": " + why);
  }
  int rc;
  do {
    rc = ::flock(fd.get(), LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    if (errno == EWOULDBLOCK) return data_folder_in_use_error(shown(folder), shown(lock_path));
    return store_error("cannot lock the data folder " + shown(folder) + ": " +
                       files::error_text(errno));
  }
  return DataFolderLock(fd.release());
}

void keep_data_folder_private(const fs::path& app_db_path) {
  const fs::path folder = folder_of(app_db_path);
  auto keep = [](const fs::path& path) {
    if (auto kept = files::keep_to_owner(path); !kept)
      log::warn(kLogTarget, "cannot keep a data file to its owner",
                {log::Field("path", shown(path)), log::Field("error", files::error_text(kept.error()))});
  };
  keep(folder);
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) keep(it->path());
  if (ec && ec != std::errc::no_such_file_or_directory)
    log::warn(kLogTarget, "cannot list the data folder to keep it to its owner",
              {log::Field("path", shown(folder)), log::Field("error", ec.message())});
}

void release_space_reserve(const fs::path& app_db_path) {
  const fs::path reserve = space_reserve_path(app_db_path);
  if (::unlink(reserve.c_str()) == 0 || errno == ENOENT) return;
  log::warn(kLogTarget, "cannot release the space reserve",
            {log::Field("path", shown(reserve)), log::Field("error", files::error_text(errno))});
}

void renew_space_reserve(const fs::path& app_db_path) {
  const fs::path reserve = space_reserve_path(app_db_path);
  files::UniqueFd fd(::open(reserve.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  int error = fd ? ::posix_fallocate(fd.get(), 0, static_cast<off_t>(SPACE_RESERVE_BYTES)) : errno;
  if (error == 0) return;
  // A short reserve would promise room that is not there.
  if (fd) ::unlink(reserve.c_str());
  log::warn(kLogTarget, "cannot keep disk space for the next start",
            {log::Field("path", shown(reserve)), log::Field("error", files::error_text(error))});
}

Result<void> refuse_unreadable_app_db(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // Missing: a first start (URI names of the library land here too).
    if (errno == ENOENT || errno == ENOTDIR) return Ok{};
    return store_error("cannot open " + shown(path) + ": " + files::error_text(errno));
  }
  if (!S_ISREG(st.st_mode)) return Ok{};  // the library says what is wrong with it
  std::string head;
  if (st.st_size > 0) {
    files::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return store_error("cannot open " + shown(path) + ": " + files::error_text(errno));
    head.resize(kSqliteHeader.size());
    const ssize_t got = ::pread(fd.get(), head.data(), head.size(), 0);
    if (got < 0) return store_error("cannot read " + shown(path) + ": " + files::error_text(errno));
    head.resize(static_cast<std::size_t>(got));
    if (head == kSqliteHeader) return Ok{};
  }
  VNT_TRY(FolderContents contents, folder_contents(path));
  // An empty file in an otherwise empty folder is what a first start that stopped before
  // its first write leaves; another file there is the library's to refuse. Beside the app's
  // data, starting afresh would forget it all.
  if (!contents.holds_data) return Ok{};
  return app_db_unreadable_error(shown(path), st.st_size == 0, contents.backups);
}

}  // namespace vnt::store
