#include "vantorel/git-native-adapter/lfs.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "vantorel/base/text.h"
#include "vantorel/files/files.h"
#include "vantorel/git-domain/git-domain.h"
#include "cli/cli.h"
#include "vantorel/git-native-adapter/media.h"
#include "vantorel/git-native-adapter/paths.h"
#include "vantorel/git-native-adapter/probe.h"
#include "ops/remotes/remote_text.h"

namespace vnt::git {
namespace fs = std::filesystem;

namespace {

// A pointer file is at most this long, so nothing past it is needed to recognise one.
constexpr std::size_t kPointerReadLimit = 1024;
constexpr std::size_t kAttributesReadLimit = kOutputCap;

struct FileRead {
  std::string bytes;
  bool truncated = false;
};

// Reads up to `limit` bytes of a regular file without following a link at `path` and without
// blocking on a FIFO or device that a repository placed there; none for anything else.
std::optional<FileRead> read_regular_file_prefix(const fs::path& path, std::size_t limit) {
  const files::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return std::nullopt;
  struct stat st {};
  std::optional<FileRead> result;
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) {
    FileRead read_back;
    char buffer[8192];
    bool failed = false;
    while (read_back.bytes.size() <= limit) {
      const std::size_t want = std::min(sizeof buffer, limit + 1 - read_back.bytes.size());
      const ssize_t n = ::read(fd.get(), buffer, want);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failed = true;
      if (n <= 0) break;
      read_back.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    if (read_back.bytes.size() > limit) {
      read_back.bytes.resize(limit);
      read_back.truncated = true;
    }
    if (!failed) result = std::move(read_back);
  }
  return result;
}

RunOptions tolerant_run() {
  RunOptions options = pinned_read_options();
  options.allow_nonzero_exit = true;
  return options;
}

bool exited_zero(const GitOutput& out) { return out.exit_code == 0; }

std::vector<std::string> tracked_patterns(const fs::path& worktree) {
  std::vector<std::string> patterns;
  auto file = read_regular_file_prefix(worktree / ".gitattributes", kAttributesReadLimit);
  if (!file || file->truncated || !text::is_valid_utf8(file->bytes)) return patterns;
  for (std::string_view raw : text::split_lines(file->bytes)) {
    std::string_view line = text::trim_unicode_whitespace(raw);
    if (line.empty() || line.starts_with("#")) continue;
    if (line.find("filter=lfs") == std::string_view::npos) continue;
    patterns.emplace_back(line.substr(0, detail::find_whitespace(line)));
  }
  return patterns;
}

// Git's own answers that the path has no index entry.
bool not_in_index(const GitOutput& shown) {
  return shown.stderr_text.find("but not in the index") != std::string::npos ||
         shown.stderr_text.find("(neither on disk nor in the index)") != std::string::npos;
}

// The index version of the file, else (only where Git says it is not in the index) the first
// bytes of the working-tree file. Any other failure of Git is an error, never an absence.
Result<std::optional<std::string>> tracked_content(const GitContext& ctx, const std::string& path) {
  const std::vector<std::string> args = {"show", ":" + path};
  VNT_TRY(GitOutput shown, run_git(ctx, args, tolerant_run()));
  if (exited_zero(shown)) return std::optional<std::string>(std::move(shown.stdout_bytes));
  if (!not_in_index(shown))
    return git_command_failed_error(command_display_text(args), shown.exit_code,
                                    stderr_tail(shown.stderr_text));
  auto normalised = normalize_repo_relative_path(path);
  if (!normalised) return std::optional<std::string>();
  auto file = confined_worktree_path_checking_link(ctx, *normalised, "LFS status");
  if (!file) return std::optional<std::string>();
  auto read_back = read_regular_file_prefix(*file, kPointerReadLimit);
  if (!read_back) return std::optional<std::string>();
  return std::optional<std::string>(std::move(read_back->bytes));
}

bool object_missing(const fs::path& common_dir, std::string_view content) {
  if (!is_lfs_pointer(content)) return false;
  auto oid = parse_lfs_pointer_oid(lossy_utf8_string(content));
  if (!oid) return false;
  std::error_code ec;
  const fs::path object =
      common_dir / "lfs" / "objects" / oid->substr(0, 2) / oid->substr(2, 2) / *oid;
  return !fs::exists(object, ec);
}

std::vector<LfsLock> parse_cached_locks(std::string_view output) {
  std::vector<LfsLock> locks;
  for (std::string_view line : text::split_lines(output)) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    std::string_view path = text::trim_unicode_whitespace(line.substr(0, tab));
    std::string_view rest = line.substr(tab + 1);
    std::string_view owner = text::trim_unicode_whitespace(rest.substr(0, rest.find('\t')));
    if (path.empty()) continue;
    locks.push_back({std::string(path), std::string(owner)});
  }
  return locks;
}

// A folder of the listing's own, removed with it: where Git LFS may write what it would
// otherwise write into the repository's configuration.
class ScratchConfigFolder {
 public:
  static Result<ScratchConfigFolder> create() {
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec) return folder_error(ec.message());
    // mkdtemp makes the folder with mode 0700 under a name nobody else can have taken.
    std::string pattern = (temp / "vantorel-lfs-listing-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return folder_error(std::generic_category().message(errno));
    return ScratchConfigFolder(fs::path(pattern));
  }
  ScratchConfigFolder(ScratchConfigFolder&& other) noexcept : folder_(std::move(other.folder_)) {
    other.folder_.clear();
  }
  ScratchConfigFolder(const ScratchConfigFolder&) = delete;
  ScratchConfigFolder& operator=(const ScratchConfigFolder&) = delete;
  ScratchConfigFolder& operator=(ScratchConfigFolder&&) = delete;
  ~ScratchConfigFolder() {
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
  }
  fs::path config() const { return folder_ / "config"; }

 private:
  explicit ScratchConfigFolder(fs::path folder) : folder_(std::move(folder)) {}
  static VntError folder_error(const std::string& cause) {
    return git_operation_error("LFS status", "Cannot create a private folder for the LFS listing: " +
                                                 cause + ".");
  }
  fs::path folder_;
};

// `lfs ls-files -n`, which writes "lfs.repositoryformatversion" into a repository's own
// configuration the first time it runs there (`git config --replace-all`, no file named). With
// GIT_CONFIG naming a file of a private folder, that write lands there and is removed with it;
// the listing itself reads its paths from Git's index and trees, not from configuration.
Result<GitOutput> list_lfs_files(const GitContext& ctx) {
  VNT_TRY(ScratchConfigFolder scratch, ScratchConfigFolder::create());
  RunOptions options = pinned_read_options();
  options.env.push_back({"GIT_CONFIG", scratch.config().string()});
  return run_git(ctx, {"lfs", "ls-files", "-n"}, options);
}

}  // namespace

std::optional<std::string> parse_lfs_pointer_oid(std::string_view text) {
  constexpr std::string_view kPrefix = "oid sha256:";
  for (std::string_view line : text::split_lines(text)) {
    if (line.size() <= 10 || !line.starts_with(kPrefix)) continue;
    std::string_view oid = text::trim_unicode_whitespace(line.substr(kPrefix.size()));
    if (oid.size() != 64) continue;
    const bool hex = std::all_of(oid.begin(), oid.end(), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
    if (hex) return std::string(oid);
  }
  return std::nullopt;
}

namespace ops {

Result<LfsStatus> lfs_status(const GitContext& ctx) {
  VNT_TRY(GitOutput env, run_git(ctx, {"lfs", "env"}, tolerant_run()));
  if (!exited_zero(env) || lossy_utf8_string(env.stdout_bytes).find("git-lfs") == std::string::npos)
    return LfsStatus{};

  LfsStatus status;
  status.enabled = true;
  status.tracked_patterns = tracked_patterns(ctx.working_dir);

  // Git LFS answered `lfs env`, so a listing that fails is an error, not "no objects".
  VNT_TRY(GitOutput listed, list_lfs_files(ctx));
  // The object store lives in the common Git folder, which a linked worktree shares with the
  // main working tree.
  VNT_TRY(RepositoryLayout layout, probe_repository_layout(ctx));
  const fs::path& common_dir = layout.common_dir;
  const std::string paths = lossy_utf8_string(listed.stdout_bytes);
  for (std::string_view raw : text::split_lines(paths)) {
    std::string_view path = text::trim_unicode_whitespace(raw);
    if (path.empty()) continue;
    ++status.object_count;
    VNT_TRY(auto content, tracked_content(ctx, std::string(path)));
    if (!content || object_missing(common_dir, *content)) ++status.missing_local;
  }

  VNT_TRY(GitOutput locks, run_git(ctx, {"lfs", "locks", "--cached"}, tolerant_run()));
  status.locks = parse_cached_locks(lossy_utf8_string(locks.stdout_bytes));
  return status;
}

}  // namespace ops
}  // namespace vnt::git
