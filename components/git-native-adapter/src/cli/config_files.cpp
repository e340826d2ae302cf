#include "config_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "vantorel/base/text.h"
#include "vantorel/files/files.h"

namespace vnt::git {
namespace {

namespace fs = std::filesystem;

// Git follows includes this deep and no deeper.
constexpr int kMaxIncludeDepth = 10;
constexpr std::size_t kMaxConfigBytes = 16 << 20;
constexpr std::size_t kMaxGitFileBytes = 4096;

const std::string* env_value(const EnvPairs& env, std::string_view name) {
  for (const auto& [n, v] : env)
    if (n == name) return &v;
  return nullptr;
}

// What is at `path` when Git could not read it as a file: nothing for a regular file, the
// null device or a path that does not exist (Git skips a missing file).
std::optional<std::string> irregular_kind(const fs::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return std::nullopt;
  const std::string quoted = "'" + path.string() + "'";
  if (S_ISFIFO(st.st_mode)) return quoted + " is a FIFO";
  if (S_ISDIR(st.st_mode)) return quoted + " is a folder";
  if (S_ISSOCK(st.st_mode)) return quoted + " is a socket";
  if (S_ISCHR(st.st_mode)) {
    struct stat null{};
    if (::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && null.st_rdev == st.st_rdev)
      return std::nullopt;
  }
  return quoted + " is a device";
}

bool path_exists(const fs::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

bool is_folder(const fs::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder Git takes for a Git directory: HEAD, and objects and refs of its own or a
// commondir file naming the folder that has them.
bool looks_like_git_dir(const fs::path& dir) {
  return path_exists(dir / "HEAD") && ((is_folder(dir / "objects") && is_folder(dir / "refs")) ||
                                       path_exists(dir / "commondir"));
}

// The Git directory Git settles in from `start`, found the way Git finds it: the first folder
// going up with a .git folder or .git file, or that is a Git directory itself; nothing past
// a change of file system or above the root.
std::optional<fs::path> discovered_git_dir(const fs::path& start) {
  std::error_code ec;
  const fs::path from = fs::weakly_canonical(fs::absolute(start, ec), ec);
  if (ec) return std::nullopt;
  struct stat first{};
  if (::stat(from.c_str(), &first) != 0) return std::nullopt;
  for (fs::path dir = from;; dir = dir.parent_path()) {
    struct stat st{};
    if (::stat(dir.c_str(), &st) != 0 || st.st_dev != first.st_dev) return std::nullopt;
    const fs::path dot_git = dir / ".git";
    struct stat entry{};
    if (::stat(dot_git.c_str(), &entry) == 0) {
      if (S_ISDIR(entry.st_mode) && looks_like_git_dir(dot_git)) return dot_git;
      if (S_ISREG(entry.st_mode)) return git_file_target(dot_git);
    }
    if (looks_like_git_dir(dir)) return dir;
    if (dir == dir.parent_path()) return std::nullopt;
  }
}

struct ConfigSetting {
  std::string section;  // lower case, with its subsection as written
  std::string key;      // lower case
  std::string value;
};

// A value as Git reads it: quotes removed, escapes resolved, a comment after it dropped.
std::string config_value(std::string_view raw) {
  std::string value;
  bool quoted = false;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '\\' && i + 1 < raw.size()) {
      const char next = raw[++i];
      value += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    } else if (!quoted && (c == ';' || c == '#')) {
      break;
    } else {
      value += c;
    }
  }
  return std::string(text::trim_ascii_whitespace(value));
}

// The settings of a configuration file's text, one per line (a line that continues on the
// next is read as ending there: a path never needs that).
std::vector<ConfigSetting> config_settings(std::string_view text) {
  std::vector<ConfigSetting> settings;
  std::string section;
  for (std::string_view line : text::split_lines(text)) {
    line = text::trim_ascii_whitespace(line);
    if (line.starts_with('[')) {
      const std::size_t close = line.find(']');
      if (close == std::string_view::npos) continue;
      const std::string_view header = line.substr(1, close - 1);
      const std::size_t name_end = header.find_first_of(" \t\"");
      section = text::ascii_lowercase(header.substr(0, name_end));
      if (name_end != std::string_view::npos) section += header.substr(name_end);
      line = text::trim_ascii_whitespace(line.substr(close + 1));
    }
    if (line.empty() || line.starts_with('#') || line.starts_with(';')) continue;
    const std::size_t equals = line.find('=');
    ConfigSetting setting{section,
                          text::ascii_lowercase(text::trim_ascii_whitespace(line.substr(0, equals))),
                          equals == std::string_view::npos ? "true"
                                                           : config_value(line.substr(equals + 1))};
    settings.push_back(std::move(setting));
  }
  return settings;
}

bool is_true(std::string_view value) {
  const std::string v = text::ascii_lowercase(value);
  return v == "true" || v == "yes" || v == "on" || v == "1";
}

class IrregularFileSearch {
 public:
  explicit IrregularFileSearch(const EnvPairs& env) : home_(env_value(env, "HOME")) {}

  // The file and, when it is a regular one, the files it includes.
  std::optional<std::string> check(const fs::path& file, int depth,
                                   std::vector<ConfigSetting>* settings = nullptr) {
    if (auto kind = irregular_kind(file)) return kind;
    auto bytes = read_small_file(file, kMaxConfigBytes);
    if (!bytes) return std::nullopt;
    std::vector<ConfigSetting> own = config_settings(*bytes);
    for (const ConfigSetting& s : own) {
      if (s.section != "include" || s.key != "path" || depth >= kMaxIncludeDepth) continue;
      if (auto target = include_target(file, s.value))
        if (auto kind = check(*target, depth + 1)) return kind;
    }
    if (settings) *settings = std::move(own);
    return std::nullopt;
  }

 private:
  // Where an include.path points, as Git resolves it; nothing for forms Git expands itself.
  std::optional<fs::path> include_target(const fs::path& including, const std::string& path) {
    if (path.empty() || path.starts_with("%(")) return std::nullopt;
    if (path.starts_with("~/")) {
      if (!home_) return std::nullopt;
      return fs::path(*home_) / path.substr(2);
    }
    if (path.starts_with('~')) return std::nullopt;
    const fs::path target(path);
    return target.is_relative() ? including.parent_path() / target : target;
  }

  const std::string* home_;
};

}  // namespace

std::optional<std::string> read_small_file(const fs::path& path, std::size_t limit) {
  files::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return std::nullopt;
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::size_t>(st.st_size) > limit)
    return std::nullopt;
  std::string bytes;
  char buffer[8192];
  while (true) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
    if (bytes.size() > limit) return std::nullopt;
  }
  return bytes;
}

std::optional<fs::path> git_file_target(const fs::path& git_file) {
  auto bytes = read_small_file(git_file, kMaxGitFileBytes);
  if (!bytes || !bytes->starts_with("gitdir: ")) return std::nullopt;
  fs::path target(std::string(text::trim_end_unicode_whitespace(std::string_view(*bytes).substr(8))));
  return target.is_relative() ? git_file.parent_path() / target : target;
}

std::optional<std::string> irregular_configuration_file(
    const GitContext& ctx, const std::vector<std::string>& global_options, const EnvPairs& env) {
  fs::path start = ctx.working_dir;
  std::optional<fs::path> git_dir;
  for (std::size_t i = 0; i < global_options.size(); ++i) {
    const std::string& option = global_options[i];
    const bool has_value = i + 1 < global_options.size();
    if (option == "-C" && has_value) {
      start = start / global_options[++i];
    } else if (option == "--git-dir" && has_value) {
      git_dir = start / global_options[++i];
    } else if (option.starts_with("--git-dir=")) {
      git_dir = start / option.substr(10);
    } else if (option == "-c" || option == "--work-tree" || option == "--namespace" ||
               option == "--exec-path" || option == "--config-env") {
      ++i;
    }
  }
  // Where the environment steers Git's search, Git alone knows where it ends.
  if (!git_dir && (env_value(env, "GIT_DIR") || env_value(env, "GIT_COMMON_DIR") ||
                   env_value(env, "GIT_CEILING_DIRECTORIES") ||
                   env_value(env, "GIT_DISCOVERY_ACROSS_FILESYSTEM")))
    return std::nullopt;
  if (!git_dir) git_dir = discovered_git_dir(start);
  if (!git_dir) return std::nullopt;

  fs::path common_dir = *git_dir;
  if (auto named = read_small_file(*git_dir / "commondir", kMaxGitFileBytes)) {
    const fs::path target(std::string(text::trim_end_unicode_whitespace(*named)));
    common_dir = target.is_relative() ? *git_dir / target : target;
  }
  IrregularFileSearch search(env);
  std::vector<ConfigSetting> settings;
  if (auto kind = search.check(common_dir / "config", 0, &settings)) return kind;
  // The last setting counts, as in Git.
  bool worktree_config = false;
  for (const ConfigSetting& s : settings)
    if (s.section == "extensions" && s.key == "worktreeconfig") worktree_config = is_true(s.value);
  return worktree_config ? search.check(*git_dir / "config.worktree", 0) : std::nullopt;
}

}  // namespace vnt::git
