#include "repo_config_guard.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <unordered_map>

#include "child.h"
#include "command.h"
#include "pump.h"
#include "vantorel/base/text.h"

namespace vnt::git {
namespace {

namespace fs = std::filesystem;

constexpr Deadline kProbeDeadline = std::chrono::seconds(10);
constexpr std::size_t kProbeOutputLimit = 1 << 20;
constexpr std::size_t kMaxCachedLocations = 512;

// Filter commands that Git LFS itself installs; a repository may keep these.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kLfsCommands = {{
    {"clean", "git-lfs clean -- %f"},
    {"smudge", "git-lfs smudge -- %f"},
    {"smudge", "git-lfs smudge --skip -- %f"},
    {"process", "git-lfs filter-process"},
    {"process", "git-lfs filter-process --skip"},
}};

// Signature programs and what Git runs when nobody configured one.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kSignaturePrograms = {{
    {"gpg.program", "gpg"},
    {"gpg.openpgp.program", "gpg"},
    {"gpg.ssh.program", "ssh-keygen"},
    {"gpg.x509.program", "gpgsm"},
}};

struct FileStamp {
  std::string path;
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtime_ns = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp stamp_of(std::string path) {
  FileStamp s;
  s.path = std::move(path);
  struct stat st{};
  if (::stat(s.path.c_str(), &st) != 0) return s;
  s.exists = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return s;
}

struct CacheEntry {
  std::vector<FileStamp> stamps;
  EnvPairs overrides;
  // False when a configuration file changed while it was being read.
  bool settled = true;
};

// Shared by every run; built on first use so that no global constructor runs at start-up.
struct OverrideCache {
  std::mutex mutex;
  std::unordered_map<std::string, CacheEntry> entries;
};

OverrideCache& cache() {
  static OverrideCache* instance = new OverrideCache();
  return *instance;
}

const std::string* find_env(const EnvPairs& env, std::string_view name) {
  for (const auto& [n, v] : env)
    if (n == name) return &v;
  return nullptr;
}

// Everything that decides which repository and which configuration files a run reads.
std::string location_key(const GitContext& ctx, const std::vector<std::string>& global_options,
                         const EnvPairs& probe_env) {
  std::string key = ctx.git_executable.string();
  key += '\0';
  key += ctx.working_dir.string();
  for (const auto& option : global_options) {
    key += '\0';
    key += option;
  }
  key += '\1';
  for (const auto& [name, value] : probe_env) {
    const bool relevant = name == "HOME" || name == "XDG_CONFIG_HOME" || name == "GIT_DIR" ||
                          name == "GIT_WORK_TREE" || name == "GIT_COMMON_DIR" ||
                          name == "GIT_CEILING_DIRECTORIES" ||
                          name == "GIT_DISCOVERY_ACROSS_FILESYSTEM" ||
                          name.starts_with("GIT_CONFIG");
    if (!relevant) continue;
    key += name;
    key += '=';
    key += value;
    key += '\0';
  }
  return key;
}

std::optional<std::string> probe_output(const GitContext& ctx, const std::vector<std::string>& args,
                                 const EnvPairs& env) {
  GitCommandSpec spec{ctx.git_executable, args, ctx.working_dir, env};
  const std::string command = command_display_text(args);
  auto child = PosixChild::start(spec, StdinMode::Null, command);
  if (!child) return std::nullopt;
  PumpRequest request;
  request.stdout_keep = kProbeOutputLimit;
  request.stderr_keep = 0;
  request.end = deadline_from_now(kProbeDeadline);
  PumpOutcome outcome = pump_child(**child, request);
  if (outcome.end != PumpEnd::Exited || outcome.exit_code != 0 ||
      outcome.out.size() >= kProbeOutputLimit)
    return std::nullopt;
  return std::move(outcome.out);
}

struct ConfigEntry {
  std::string scope;
  std::string origin;
  std::string key;
  std::string value;
};

// `git config --list --show-scope --show-origin -z`: scope, origin and "key\nvalue" records,
// each field ended by NUL.
std::vector<ConfigEntry> parse_config_list(std::string_view out) {
  std::vector<ConfigEntry> entries;
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\0', start);
    if (end == std::string_view::npos) break;
    fields.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  for (std::size_t i = 0; i + 2 < fields.size(); i += 3) {
    ConfigEntry e{std::string(fields[i]), std::string(fields[i + 1]), {}, {}};
    const std::string_view kv = fields[i + 2];
    const std::size_t nl = kv.find('\n');
    e.key = std::string(kv.substr(0, nl));
    if (nl != std::string_view::npos) e.value = std::string(kv.substr(nl + 1));
    entries.push_back(std::move(e));
  }
  return entries;
}

bool is_repository_scope(std::string_view scope) { return scope == "local" || scope == "worktree"; }
bool is_user_scope(std::string_view scope) { return scope == "global" || scope == "system"; }

bool is_lfs_command(std::string_view var, std::string_view value) {
  for (const auto& [v, command] : kLfsCommands)
    if (v == var && command == value) return true;
  return false;
}

EnvPairs overrides_for(const std::vector<ConfigEntry>& entries) {
  std::map<std::string, std::string> user_values;
  // Driver name -> (variable -> value set by the repository), in first-seen order.
  std::vector<std::pair<std::string, std::map<std::string, std::string>>> drivers;
  std::map<std::string, std::string> local_signature;
  for (const ConfigEntry& e : entries) {
    if (is_user_scope(e.scope)) user_values[e.key] = e.value;
    if (!is_repository_scope(e.scope)) continue;
    for (const auto& [key, fallback] : kSignaturePrograms)
      if (text::ascii_lowercase(e.key) == key) local_signature[std::string(key)] = e.value;
    if (!e.key.starts_with("filter.")) continue;
    const std::size_t dot = e.key.rfind('.');
    if (dot <= 7) continue;
    const std::string var = e.key.substr(dot + 1);
    if (var != "clean" && var != "smudge" && var != "process") continue;
    const std::string name = e.key.substr(7, dot - 7);
    auto it = std::find_if(drivers.begin(), drivers.end(),
                           [&](const auto& d) { return d.first == name; });
    if (it == drivers.end()) it = drivers.insert(drivers.end(), {name, {}});
    it->second[var] = e.value;
  }

  EnvPairs pairs;
  for (const auto& [name, vars] : drivers) {
    bool switched_off = false;
    for (const auto& [var, value] : vars) {
      if (is_lfs_command(var, value)) continue;
      const std::string key = "filter." + name + "." + var;
      auto user = user_values.find(key);
      switched_off = switched_off || user == user_values.end();
      pairs.emplace_back(key, user == user_values.end() ? std::string() : user->second);
    }
    // A switched-off driver must not turn every read of its files into an error.
    if (switched_off) pairs.emplace_back("filter." + name + ".required", "false");
  }
  for (const auto& [key, fallback] : kSignaturePrograms) {
    if (!local_signature.count(std::string(key))) continue;
    auto user = user_values.find(std::string(key));
    pairs.emplace_back(std::string(key),
                       user == user_values.end() ? std::string(fallback) : user->second);
  }
  return pairs;
}

// The files whose change means the configuration must be read again.
std::vector<FileStamp> stamps_for(const fs::path& git_dir, const fs::path& common_dir,
                                  const std::vector<ConfigEntry>& entries,
                                  const EnvPairs& probe_env) {
  std::vector<std::string> paths = {(common_dir / "config").string(),
                                    (git_dir / "config.worktree").string(), "/etc/gitconfig"};
  const std::string* home = find_env(probe_env, "HOME");
  const std::string* xdg = find_env(probe_env, "XDG_CONFIG_HOME");
  if (home) paths.push_back((fs::path(*home) / ".gitconfig").string());
  if (xdg && !xdg->empty())
    paths.push_back((fs::path(*xdg) / "git/config").string());
  else if (home)
    paths.push_back((fs::path(*home) / ".config/git/config").string());
  if (const std::string* global = find_env(probe_env, "GIT_CONFIG_GLOBAL")) paths.push_back(*global);
  if (const std::string* system = find_env(probe_env, "GIT_CONFIG_SYSTEM")) paths.push_back(*system);
  for (const ConfigEntry& e : entries) {
    if (!e.origin.starts_with("file:")) continue;
    fs::path origin(e.origin.substr(5));
    if (origin.is_relative()) {
      // Git names the repository's own files relative to the folder it settled in.
      fs::path beside_git_dir = common_dir.parent_path() / origin;
      origin = fs::exists(beside_git_dir) ? beside_git_dir : git_dir / origin;
    }
    paths.push_back(origin.string());
  }
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  std::vector<FileStamp> stamps;
  stamps.reserve(paths.size());
  for (auto& p : paths) stamps.push_back(stamp_of(std::move(p)));
  return stamps;
}

std::optional<CacheEntry> read_configuration(const GitContext& ctx,
                                             const std::vector<std::string>& global_options,
                                             const EnvPairs& probe_env) {
  std::vector<std::string> rev_parse = global_options;
  rev_parse.insert(rev_parse.end(),
                   {"rev-parse", "--path-format=absolute", "--git-dir", "--git-common-dir"});
  auto dirs = probe_output(ctx, rev_parse, probe_env);
  if (!dirs) return std::nullopt;
  const std::vector<std::string_view> lines = text::split_lines(*dirs);
  if (lines.size() < 2) return std::nullopt;
  const fs::path git_dir(std::string(text::trim_end_unicode_whitespace(lines[0])));
  const fs::path common_dir(std::string(text::trim_end_unicode_whitespace(lines[1])));

  const std::vector<FileStamp> before = stamps_for(git_dir, common_dir, {}, probe_env);
  std::vector<std::string> list = global_options;
  list.insert(list.end(), {"config", "--list", "--show-scope", "--show-origin", "-z"});
  auto listing = probe_output(ctx, list, probe_env);
  if (!listing) return std::nullopt;
  const std::vector<ConfigEntry> entries = parse_config_list(*listing);
  CacheEntry entry{stamps_for(git_dir, common_dir, entries, probe_env), overrides_for(entries)};
  for (const FileStamp& b : before) {
    auto now = std::find_if(entry.stamps.begin(), entry.stamps.end(),
                            [&](const FileStamp& s) { return s.path == b.path; });
    if (now == entry.stamps.end() || !(*now == b)) entry.settled = false;
  }
  return entry;
}

bool still_current(const std::vector<FileStamp>& stamps) {
  for (const FileStamp& s : stamps)
    if (!(stamp_of(s.path) == s)) return false;
  return true;
}

}  // namespace

EnvPairs repository_program_overrides(const GitContext& ctx,
                                      const std::vector<std::string>& global_options,
                                      const EnvPairs& env) {
  EnvPairs probe_env = hardened_base_env();
  append_config_overrides(probe_env, fixed_config_overrides(true));
  for (const auto& [name, value] : env) set_env(probe_env, name, value);
  const std::string key = location_key(ctx, global_options, probe_env);

  OverrideCache& c = cache();
  std::optional<CacheEntry> cached;
  {
    std::lock_guard lock(c.mutex);
    auto it = c.entries.find(key);
    if (it != c.entries.end()) cached = it->second;
  }
  if (cached && still_current(cached->stamps)) return cached->overrides;

  std::optional<CacheEntry> fresh = read_configuration(ctx, global_options, probe_env);
  if (!fresh) return {};
  EnvPairs overrides = fresh->overrides;
  if (!fresh->settled) return overrides;
  std::lock_guard lock(c.mutex);
  if (c.entries.size() >= kMaxCachedLocations) c.entries.clear();
  c.entries[key] = std::move(*fresh);
  return overrides;
}

}  // namespace vnt::git
