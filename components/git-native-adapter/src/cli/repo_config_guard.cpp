#include "repo_config_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "child.h"
#include "config_files.h"
#include "file_stamp.h"
#include "command.h"
#include "pump.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "cli/cli.h"
#include "vantorel/git-native-adapter/redact.h"
#include "vantorel/git-native-adapter/worktrees.h"

namespace vnt::git {
namespace {

namespace fs = std::filesystem;

constexpr Deadline kProbeDeadline = std::chrono::seconds(10);
// How often a run waiting for another's reading looks at its cancel flag, as the pump does.
constexpr auto kCancelPoll = std::chrono::milliseconds(250);
constexpr std::size_t kProbeOutputLimit = 1 << 20;
constexpr std::size_t kProbeStderrKeep = 4096;
constexpr std::size_t kMaxCachedLocations = 512;
constexpr std::size_t kMaxScannedConfig = 16 << 20;
constexpr std::size_t kMaxSubmodules = 1024;
constexpr int kMaxModuleDepth = 32;

// Filter commands that Git LFS itself installs; a repository may keep these.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kLfsCommands = {{
    {"clean", "git-lfs clean -- %f"},
    {"smudge", "git-lfs smudge -- %f"},
    {"smudge", "git-lfs smudge --skip -- %f"},
    {"process", "git-lfs filter-process"},
    {"process", "git-lfs filter-process --skip"},
}};

struct CacheEntry {
  std::vector<FileStamp> stamps;
  EnvPairs overrides;
  // The folders Git settled in, and the repository's whole configuration as Git listed it,
  // in Git's order (none where a user file may include another, which the stamps would not
  // see change).
  KeptReading kept;
  // False when a configuration file changed while it was being read.
  bool settled = true;
  // False when a repository file includes another: the answer may change with no stamp.
  bool cacheable = true;
};

// One reading under way and, once it ended, what it answered.
struct ReadingInFlight {
  std::mutex mutex;
  std::condition_variable ended;
  std::optional<Result<std::shared_ptr<const CacheEntry>>> answer;
};

// Shared by every run; built on first use so that no global constructor runs at start-up.
// An entry is never changed once kept, so a run holds it without copying it.
struct OverrideCache {
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<const CacheEntry>> entries;
  // The readings under way, by location: runs that start together (the reads of one request
  // on the task pool) wait for the one reading instead of each probing Git the same way.
  std::unordered_map<std::string, std::shared_ptr<ReadingInFlight>> in_flight;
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

// Whether a `-c name=value` option could change the answer: which repository Git settles in
// (core, safe, extensions), which configuration files it reads (include, includeIf) or the
// programs the answer is about (filter, merge, gpg, submodule). A run's own `-c diff.…` or `-c
// color.…` decides none of these, so it shares the answer of the run without it.
bool may_change_answer(std::string_view pair) {
  const std::string section = text::ascii_lowercase(pair.substr(0, pair.find_first_of(".=")));
  constexpr std::array<std::string_view, 9> kDeciding = {
      "core", "safe", "extensions", "include", "includeif", "filter", "merge", "gpg", "submodule"};
  return std::find(kDeciding.begin(), kDeciding.end(), section) != kDeciding.end();
}

// Everything that decides which repository and which configuration files a run reads.
std::string location_key(const GitContext& ctx, const std::vector<std::string>& global_options,
                         const EnvPairs& probe_env) {
  std::string key = ctx.git_executable.string();
  key += '\0';
  key += ctx.working_dir.string();
  for (std::size_t i = 0; i < global_options.size(); ++i) {
    if (global_options[i] == "-c" && i + 1 < global_options.size() &&
        !may_change_answer(global_options[i + 1])) {
      ++i;
      continue;
    }
    key += '\0';
    key += global_options[i];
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

enum class ProbeEnd { Answered, NoRepository, Refused, RunDeadline, Cancelled, NotStarted };

struct ProbeAnswer {
  ProbeEnd end = ProbeEnd::Answered;
  std::string out;
  int exit_code = 0;
  // Why the configuration could not be read, for the refusal.
  std::string reason;
};

ProbeAnswer refused(std::string reason) { return {ProbeEnd::Refused, {}, 0, std::move(reason)}; }

// Runs one configuration probe under the probe's own bound, the run's deadline and its cancel
// flag. Exit codes in `accepted` are answers; any other ends the probe as Refused.
ProbeAnswer probe(const GitContext& ctx, const std::vector<std::string>& args,
                  const EnvPairs& env, const GuardedRun& run,
                  std::initializer_list<int> accepted = {0}) {
  GitCommandSpec spec{ctx.git_executable, args, ctx.working_dir, env};
  const std::string command = command_display_text(args);
  auto child = PosixChild::start(spec, StdinMode::Null, command);
  if (!child) {
    // Git itself cannot start: the run fails the same way, with the system's reason.
    const std::string& text = child.error().what_happened;
    constexpr std::string_view kStart = "could not start git: ";
    const std::size_t at = text.find(kStart);
    return {ProbeEnd::NotStarted, {}, 0,
            at == std::string::npos ? text : text.substr(at + kStart.size())};
  }
  PumpRequest request;
  request.stdout_keep = kProbeOutputLimit;
  request.stderr_keep = kProbeStderrKeep;
  request.end = std::min(run.end, deadline_from_now(kProbeDeadline));
  request.cancel = run.cancel;
  PumpOutcome outcome = pump_child(**child, request);
  if (outcome.end == PumpEnd::Cancelled) return {ProbeEnd::Cancelled, {}, 0, {}};
  if (outcome.end == PumpEnd::TimedOut) {
    if (request.end == run.end) return {ProbeEnd::RunDeadline, {}, 0, {}};
    return refused(command + " did not answer within " +
                   std::to_string(whole_seconds(kProbeDeadline)) + " seconds");
  }
  if (outcome.end != PumpEnd::Exited || !outcome.exit_code)
    return refused(command + " did not end normally");
  // Git repeats a value it refuses ("bad boolean config value '…'"), which may be a URL with
  // its credentials: redacted like the standard error of every other run.
  const std::string err = stderr_tail(redact_command_text(lossy_utf8_string(outcome.err)));
  if (std::find(accepted.begin(), accepted.end(), *outcome.exit_code) == accepted.end()) {
    // Without a repository (or one Git refuses to use) there is no configuration to guard.
    if (err.find("not a git repository") != std::string::npos ||
        err.find("detected dubious ownership") != std::string::npos)
      return {ProbeEnd::NoRepository, {}, *outcome.exit_code, {}};
    return refused(command + " failed with exit code " + std::to_string(*outcome.exit_code) +
                   (err.empty() ? std::string() : ": " + err));
  }
  if (outcome.out.size() >= kProbeOutputLimit)
    return refused(command + " printed more than " + std::to_string(kProbeOutputLimit) +
                   " bytes");
  return {ProbeEnd::Answered, std::move(outcome.out), *outcome.exit_code, {}};
}

struct ConfigEntry {
  std::string scope;
  std::string origin;
  std::string key;
  std::string value;
};

std::vector<std::string_view> nul_fields(std::string_view out) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\0', start);
    if (end == std::string_view::npos) break;
    fields.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

void split_key_value(std::string_view kv, ConfigEntry& e) {
  const std::size_t nl = kv.find('\n');
  e.key = std::string(kv.substr(0, nl));
  if (nl != std::string_view::npos) e.value = std::string(kv.substr(nl + 1));
}

// `git config --list --show-scope --show-origin -z`: scope, origin and "key\nvalue" records,
// each field ended by NUL.
std::vector<ConfigEntry> parse_config_list(std::string_view out) {
  std::vector<ConfigEntry> entries;
  const std::vector<std::string_view> fields = nul_fields(out);
  for (std::size_t i = 0; i + 2 < fields.size(); i += 3) {
    ConfigEntry e{std::string(fields[i]), std::string(fields[i + 1]), {}, {}};
    split_key_value(fields[i + 2], e);
    entries.push_back(std::move(e));
  }
  return entries;
}

// `git config -z --get-regexp`: "key\nvalue" records ended by NUL.
std::vector<ConfigEntry> parse_key_values(std::string_view out) {
  std::vector<ConfigEntry> entries;
  for (std::string_view field : nul_fields(out)) {
    ConfigEntry e;
    split_key_value(field, e);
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

// The filter driver's name and variable of key "filter.<name>.<variable>".
std::pair<std::string, std::string> filter_parts(std::string_view key) {
  const std::size_t dot = key.rfind('.');
  return {std::string(key.substr(7, dot - 7)), std::string(key.substr(dot + 1))};
}

// Every key of the pinned table that the repository sets, with the user's value or the
// neutral one. A filter driver of the repository's that the user does not define is switched
// off; its "required" is then relieved, which command_spec_until keeps for reads only.
EnvPairs overrides_for(const std::vector<ConfigEntry>& entries) {
  std::map<std::string, std::string> user_values;
  // Key set by the repository -> (its last value there, its pin), in first-seen order.
  std::vector<std::pair<std::string, std::pair<std::string, const PinnedKey*>>> set;
  for (const ConfigEntry& e : entries) {
    if (is_user_scope(e.scope)) user_values[e.key] = e.value;
    if (!is_repository_scope(e.scope)) continue;
    for (const PinnedKey& pin : pinned_keys()) {
      if (pin.pin != ProgramPin::UserOrNeutral || !matches_pinned_key(pin.key, e.key)) continue;
      auto it = std::find_if(set.begin(), set.end(), [&](const auto& s) { return s.first == e.key; });
      if (it == set.end()) it = set.insert(set.end(), {e.key, {{}, &pin}});
      it->second = {e.value, &pin};
    }
  }

  EnvPairs pairs;
  std::vector<std::string> switched_off;
  for (const auto& [key, seen] : set) {
    const bool filter = seen.second->key.starts_with("filter.");
    if (filter && is_lfs_command(filter_parts(key).second, seen.first)) continue;
    auto user = user_values.find(key);
    // Git reads gpg.program and gpg.openpgp.program as one setting, so the user's value of
    // either stands for both.
    if (user == user_values.end() && (key == "gpg.program" || key == "gpg.openpgp.program"))
      user = user_values.find(key == "gpg.program" ? "gpg.openpgp.program" : "gpg.program");
    if (user != user_values.end()) {
      pairs.emplace_back(key, user->second);
      continue;
    }
    pairs.emplace_back(key, std::string(seen.second->value));
    const std::string name = filter ? filter_parts(key).first : std::string();
    if (filter && std::find(switched_off.begin(), switched_off.end(), name) == switched_off.end())
      switched_off.push_back(name);
  }
  for (const std::string& name : switched_off)
    pairs.emplace_back("filter." + name + ".required", "false");
  return pairs;
}

// Paths whose stamps say when the configuration must be read again.
std::vector<std::string> user_config_paths(const EnvPairs& probe_env) {
  std::vector<std::string> paths = {"/etc/gitconfig"};
  const std::string* home = find_env(probe_env, "HOME");
  const std::string* xdg = find_env(probe_env, "XDG_CONFIG_HOME");
  if (home) paths.push_back((fs::path(*home) / ".gitconfig").string());
  if (xdg && !xdg->empty())
    paths.push_back((fs::path(*xdg) / "git/config").string());
  else if (home)
    paths.push_back((fs::path(*home) / ".config/git/config").string());
  if (const std::string* global = find_env(probe_env, "GIT_CONFIG_GLOBAL")) paths.push_back(*global);
  if (const std::string* system = find_env(probe_env, "GIT_CONFIG_SYSTEM")) paths.push_back(*system);
  return paths;
}

// The repository's own configuration files: its config, config.worktree and every file that
// the listing names for a repository scope.
std::vector<std::string> repository_config_paths(const fs::path& git_dir,
                                                 const fs::path& common_dir,
                                                 const std::vector<ConfigEntry>& entries) {
  std::vector<std::string> paths = {(common_dir / "config").string(),
                                    (git_dir / "config.worktree").string()};
  for (const ConfigEntry& e : entries) {
    if (!is_repository_scope(e.scope) || !e.origin.starts_with("file:")) continue;
    fs::path origin(e.origin.substr(5));
    if (origin.is_relative()) {
      // Git names the repository's own files relative to the folder it settled in.
      fs::path beside_git_dir = common_dir.parent_path() / origin;
      origin = fs::exists(beside_git_dir) ? beside_git_dir : git_dir / origin;
    }
    paths.push_back(origin.string());
  }
  return paths;
}

std::vector<FileStamp> stamps_of(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  std::vector<FileStamp> stamps;
  stamps.reserve(paths.size());
  for (auto& p : paths) stamps.push_back(stamp_of(std::move(p)));
  return stamps;
}

// True unless the file plainly includes nothing. An include can name a file that does not
// exist yet or a condition ("onbranch:") that a later checkout fulfils, so an answer built
// from such a file cannot be kept.
bool may_include(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return errno != ENOENT;
  auto bytes = read_small_file(path, kMaxScannedConfig);
  if (!bytes) return true;
  return text::ascii_lowercase(*bytes).find("include") != std::string::npos;
}

// The Git directories of the submodules that Git may enter below `common_dir`/modules, where
// Git keeps the absorbed ones (nested ones in their own modules/ folder). Every folder walked
// is watched, so a submodule that appears later is seen.
void walk_modules(const fs::path& dir, int depth, std::vector<fs::path>& git_dirs,
                  std::vector<std::string>& watched) {
  if (depth > kMaxModuleDepth || git_dirs.size() > kMaxSubmodules) return;
  struct stat st{};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  watched.push_back(dir.string());
  struct stat head{}, config{};
  if (::lstat((dir / "HEAD").c_str(), &head) == 0 && ::lstat((dir / "config").c_str(), &config) == 0) {
    git_dirs.push_back(dir);
    walk_modules(dir / "modules", depth + 1, git_dirs, watched);
    return;
  }
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->symlink_status(ec).type() == fs::file_type::directory)
      walk_modules(it->path(), depth + 1, git_dirs, watched);
  }
}

// The Git directory of a submodule checked out at `worktree`: its own .git folder, or the
// folder its .git file points to.
std::optional<fs::path> submodule_git_dir(const fs::path& worktree) {
  const fs::path dot_git = worktree / ".git";
  struct stat st{};
  if (::lstat(dot_git.c_str(), &st) != 0) return std::nullopt;
  if (S_ISDIR(st.st_mode)) return dot_git;
  return git_file_target(dot_git);
}

struct Layout {
  fs::path git_dir;
  fs::path common_dir;
  std::optional<fs::path> top_level;
};

struct Reading {
  std::optional<CacheEntry> entry;
  // Set when the run must not go ahead.
  std::optional<VntError> error;
  bool no_repository = false;
};

constexpr std::string_view kRefusalDetails = R"({"kind":"configuration-unreadable"})";

// The run never started, so its text says so rather than reporting an exit status.
VntError refusal(const GuardedRun& run, std::string_view reason) {
  // A repository Git will not read at all (a format it does not know) says so, not that its
  // configuration could not be read.
  if (auto refused = repository_refused_error(run.command_text, reason)) return *std::move(refused);
  return VntError::from_texts(
             "VNT-GIT-RUNTIME-0003", "A Git command failed.",
             "`" + std::string(run.command_text) +
                 "` was not run: the repository's configuration could not be read to keep the "
                 "programs it names out of this run (" + std::string(reason) + ")",
             "Nothing was run; the repository is unchanged.",
             "Check that the repository's configuration files are readable, then retry.")
      .with_details(kRefusalDetails);
}

Reading failed(const GuardedRun& run, const ProbeAnswer& answer) {
  if (answer.end == ProbeEnd::RunDeadline)
    return {std::nullopt, git_timeout_error(run.command_text, run.deadline_secs), false};
  if (answer.end == ProbeEnd::Cancelled)
    return {std::nullopt, cancelled_error(run.command_text), false};
  if (answer.end == ProbeEnd::NotStarted)
    return {std::nullopt,
            git_command_failed_error(run.command_text, std::nullopt,
                                     "could not start git: " + answer.reason),
            false};
  return {std::nullopt, refusal(run, answer.reason.empty() ? "no repository" : answer.reason),
          false};
}

class ConfigurationReader {
 public:
  ConfigurationReader(const GitContext& ctx, const std::vector<std::string>& global_options,
                      const EnvPairs& probe_env, const GuardedRun& run)
      : ctx_(ctx), global_options_(global_options), probe_env_(probe_env), run_(run) {}

  Reading read() {
    // Git would wait on such a file until the probe's time limit: refused before any probe.
    if (auto irregular = irregular_configuration_file(ctx_, global_options_, probe_env_))
      return {std::nullopt, refusal(run_, *irregular), false};
    std::vector<std::string> rev_parse = global_options_;
    rev_parse.insert(rev_parse.end(), {"rev-parse", "--path-format=absolute", "--git-dir",
                                       "--git-common-dir", "--is-inside-work-tree"});
    ProbeAnswer dirs = probe(ctx_, rev_parse, probe_env_, run_);
    if (dirs.end == ProbeEnd::NoRepository) return {std::nullopt, std::nullopt, true};
    if (dirs.end != ProbeEnd::Answered) return failed(run_, dirs);
    const std::vector<std::string_view> lines = text::split_lines(dirs.out);
    if (lines.size() < 3) return {std::nullopt, refusal(run_, "unexpected rev-parse output"), false};
    Layout layout{fs::path(std::string(text::trim_end_unicode_whitespace(lines[0]))),
                  fs::path(std::string(text::trim_end_unicode_whitespace(lines[1]))),
                  std::nullopt};
    if (text::trim_end_unicode_whitespace(lines[2]) == "true") {
      std::vector<std::string> top = global_options_;
      top.insert(top.end(), {"rev-parse", "--show-toplevel"});
      ProbeAnswer answer = probe(ctx_, top, probe_env_, run_);
      if (answer.end != ProbeEnd::Answered) return failed(run_, answer);
      layout.top_level = fs::path(std::string(text::trim_end_unicode_whitespace(answer.out)));
    }

    std::vector<std::string> watched = user_config_paths(probe_env_);
    const std::vector<FileStamp> before =
        stamps_of(repository_config_paths(layout.git_dir, layout.common_dir, {}));
    std::vector<std::string> list = global_options_;
    list.insert(list.end(), {"config", "--list", "--show-scope", "--show-origin", "-z"});
    ProbeAnswer listing = probe(ctx_, list, probe_env_, run_);
    if (listing.end != ProbeEnd::Answered) return failed(run_, listing);
    std::vector<ConfigEntry> entries = parse_config_list(listing.out);
    std::vector<std::string> own = repository_config_paths(layout.git_dir, layout.common_dir, entries);
    std::optional<KeptConfiguration> kept;
    if (std::none_of(own.begin(), own.end(), may_include) &&
        std::none_of(watched.begin(), watched.end(), may_include)) {
      kept.emplace();
      for (const ConfigEntry& e : entries)
        if (e.scope != "command") kept->emplace_back(e.key, e.value);
    }

    std::vector<fs::path> submodules;
    if (auto error = find_submodules(layout, submodules, watched)) return {std::nullopt, error, false};
    for (const fs::path& git_dir : submodules) {
      std::vector<std::string> sub_list = {"--git-dir=" + git_dir.string(), "config", "--list",
                                           "--show-scope", "--show-origin", "-z"};
      ProbeAnswer sub = probe(ctx_, sub_list, probe_env_, run_);
      if (sub.end != ProbeEnd::Answered) return failed(run_, sub);
      std::vector<ConfigEntry> sub_entries = parse_config_list(sub.out);
      std::vector<std::string> sub_own = repository_config_paths(git_dir, git_dir, sub_entries);
      own.insert(own.end(), sub_own.begin(), sub_own.end());
      for (ConfigEntry& e : sub_entries)
        if (is_repository_scope(e.scope)) entries.push_back(std::move(e));
    }

    CacheEntry entry;
    entry.overrides = overrides_for(entries);
    entry.cacheable = std::none_of(own.begin(), own.end(), may_include);
    entry.kept = {layout.git_dir, layout.common_dir, layout.top_level, std::move(kept)};
    watched.insert(watched.end(), own.begin(), own.end());
    entry.stamps = stamps_of(std::move(watched));
    for (const FileStamp& b : before) {
      auto now = std::find_if(entry.stamps.begin(), entry.stamps.end(),
                              [&](const FileStamp& s) { return s.path == b.path; });
      if (now == entry.stamps.end() || !(*now == b)) entry.settled = false;
    }
    return {std::move(entry), std::nullopt, false};
  }

 private:
  // Every submodule repository Git may enter from this one: the absorbed ones below
  // modules/ and those that .gitmodules names with a .git of their own in the working tree.
  std::optional<VntError> find_submodules(const Layout& layout, std::vector<fs::path>& git_dirs,
                                          std::vector<std::string>& watched) {
    walk_modules(layout.common_dir / "modules", 0, git_dirs, watched);
    if (layout.top_level) {
      const fs::path gitmodules = *layout.top_level / ".gitmodules";
      watched.push_back(gitmodules.string());
      struct stat st{};
      if (::lstat(gitmodules.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        ProbeAnswer paths =
            probe(ctx_,
                  {"config", "-z", "--file", gitmodules.string(), "--get-regexp",
                   "^submodule\\..*\\.path$"},
                  probe_env_, run_, {0, 1});
        if (paths.end != ProbeEnd::Answered) return failed(run_, paths).error;
        for (const ConfigEntry& e : parse_key_values(paths.out)) {
          if (auto git_dir = submodule_git_dir(*layout.top_level / e.value)) {
            watched.push_back((*layout.top_level / e.value / ".git").string());
            git_dirs.push_back(*git_dir);
          }
        }
      }
    }
    std::error_code ec;
    for (fs::path& dir : git_dirs) {
      fs::path canonical = fs::weakly_canonical(dir, ec);
      if (!ec) dir = std::move(canonical);
    }
    std::sort(git_dirs.begin(), git_dirs.end());
    git_dirs.erase(std::unique(git_dirs.begin(), git_dirs.end()), git_dirs.end());
    if (git_dirs.size() > kMaxSubmodules)
      return refusal(run_, "more than " + std::to_string(kMaxSubmodules) + " submodules");
    return std::nullopt;
  }

  const GitContext& ctx_;
  const std::vector<std::string>& global_options_;
  const EnvPairs& probe_env_;
  const GuardedRun& run_;
};

}  // namespace

namespace {

// The kept reading where it is current, else a fresh one, kept where it may be; nothing
// where Git answers that there is no repository.
Result<std::shared_ptr<const CacheEntry>> current_reading(
    const GitContext& ctx, const std::vector<std::string>& global_options,
    const EnvPairs& base_env, const EnvPairs& env, const GuardedRun& run) {
  EnvPairs probe_env;
  const EnvPairs& fixed = fixed_config_overrides(true);
  probe_env.reserve(base_env.size() + 2 * fixed.size() + 1 + env.size());
  probe_env = base_env;
  append_config_overrides(probe_env, fixed);
  // GIT_CONFIG speaks only to `git config` (the file it reads and writes in place of the
  // usual ones): every other Git run of the child sees the repository's own configuration,
  // which is what this reading is for.
  for (const auto& [name, value] : env)
    if (name != "GIT_CONFIG") set_env(probe_env, name, value);
  const std::string key = location_key(ctx, global_options, probe_env);

  OverrideCache& c = cache();
  std::shared_ptr<const CacheEntry> cached;
  {
    std::lock_guard lock(c.mutex);
    auto it = c.entries.find(key);
    if (it != c.entries.end()) cached = it->second;
  }
  if (cached && still_current(cached->stamps)) return cached;

  std::shared_ptr<ReadingInFlight> joined;
  std::shared_ptr<ReadingInFlight> own;
  {
    std::lock_guard lock(c.mutex);
    std::shared_ptr<ReadingInFlight>& slot = c.in_flight[key];
    if (slot) {
      joined = slot;
    } else {
      slot = std::make_shared<ReadingInFlight>();
      own = slot;
    }
  }
  if (joined) {
    // Another run's reading, under this run's own bounds: its deadline and its cancel flag.
    std::unique_lock wait(joined->mutex);
    while (!joined->answer) {
      if (run.cancel && run.cancel->load()) return cancelled_error(run.command_text);
      const SteadyTime now = std::chrono::steady_clock::now();
      if (now >= run.end) return git_timeout_error(run.command_text, run.deadline_secs);
      joined->ended.wait_until(wait, std::min(run.end, now + kCancelPoll));
    }
    const Result<std::shared_ptr<const CacheEntry>>& answer = *joined->answer;
    // A reading that began before this run counts for it only where it could have been kept
    // and its files are unchanged since; anything else this run reads for itself.
    if (answer && *answer && (*answer)->settled && (*answer)->cacheable &&
        still_current((*answer)->stamps))
      return answer;
  }

  auto read = [&]() -> Result<std::shared_ptr<const CacheEntry>> {
    Reading fresh = ConfigurationReader(ctx, global_options, probe_env, run).read();
    if (fresh.error) return *fresh.error;
    if (fresh.no_repository) return std::shared_ptr<const CacheEntry>();
    auto entry = std::make_shared<const CacheEntry>(std::move(*fresh.entry));
    if (entry->settled && entry->cacheable) {
      std::lock_guard lock(c.mutex);
      if (c.entries.size() >= kMaxCachedLocations) c.entries.clear();
      c.entries[key] = entry;
    }
    return entry;
  };
  if (!own) return read();
  Result<std::shared_ptr<const CacheEntry>> answer = read();
  {
    std::lock_guard lock(c.mutex);
    c.in_flight.erase(key);
  }
  {
    std::lock_guard lock(own->mutex);
    own->answer = answer;
  }
  own->ended.notify_all();
  return answer;
}

}  // namespace

Result<EnvPairs> repository_program_overrides(const GitContext& ctx,
                                              const std::vector<std::string>& global_options,
                                              const EnvPairs& base_env, const EnvPairs& env,
                                              const GuardedRun& run) {
  VNT_TRY(std::shared_ptr<const CacheEntry> reading,
          current_reading(ctx, global_options, base_env, env, run));
  return reading ? reading->overrides : EnvPairs{};
}

bool is_configuration_refusal(const VntError& error) { return error.details == kRefusalDetails; }

Result<void> refuse_irregular_configuration(const GitContext& ctx,
                                            const std::vector<std::string>& global_options,
                                            const EnvPairs& env, const GuardedRun& run) {
  if (auto irregular = irregular_configuration_file(ctx, global_options, env))
    return refusal(run, *irregular);
  return Ok{};
}

Result<std::optional<KeptReading>> kept_reading(const GitContext& ctx, const GuardedRun& run) {
  VNT_TRY(std::shared_ptr<const CacheEntry> reading,
          current_reading(ctx, {}, hardened_base_env(), {}, run));
  // Only a reading that is kept is one whose files were seen not to change under it.
  if (!reading || !reading->settled || !reading->cacheable) return std::optional<KeptReading>();
  return std::optional<KeptReading>(reading->kept);
}

std::optional<KeptReading> kept_reading_for(const GitContext& ctx, std::string_view command_text) {
  Deadline deadline = kDefaultDeadline;
  if (ctx.read_limit && *ctx.read_limit < deadline) deadline = *ctx.read_limit;
  const GuardedRun run{command_text, deadline_from_now(deadline), whole_seconds(deadline)};
  Result<std::optional<KeptReading>> kept = kept_reading(ctx, run);
  return kept ? std::move(*kept) : std::nullopt;
}

namespace {

// Git's own test that a folder is still a Git directory (setup.c, is_git_directory): HEAD a
// link into refs/ or a file naming a ref under refs/ or holding an object id, and the common
// folder's objects/ and refs/ open to a search. The guard's stamps see the configuration
// change, not these: a HEAD removed makes the folder no repository to Git.
bool valid_head(const fs::path& head) {
  struct stat st{};
  if (::lstat(head.c_str(), &st) != 0) return false;
  std::array<char, 256> buffer{};
  if (S_ISLNK(st.st_mode)) {
    const ssize_t n = ::readlink(head.c_str(), buffer.data(), buffer.size() - 1);
    return n >= 5 && std::string_view(buffer.data(), 5) == "refs/";
  }
  const int fd = ::open(head.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t n = 0;
  std::size_t got = 0;
  while (got < buffer.size() - 1 &&
         (n = ::read(fd, buffer.data() + got, buffer.size() - 1 - got)) > 0)
    got += static_cast<std::size_t>(n);
  ::close(fd);
  if (n < 0) return false;
  std::string_view text(buffer.data(), got);
  if (text.starts_with("ref:")) {
    text.remove_prefix(4);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
      text.remove_prefix(1);
    if (text.starts_with("refs/")) return true;
  }
  // A detached HEAD: an object id of the default length at the start.
  if (text.size() < 40) return false;
  return std::all_of(text.begin(), text.begin() + 40,
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

bool still_a_git_directory(const fs::path& git_dir, const fs::path& common_dir) {
  return valid_head(git_dir / "HEAD") && ::access((common_dir / "objects").c_str(), X_OK) == 0 &&
         ::access((common_dir / "refs").c_str(), X_OK) == 0;
}

}  // namespace

std::optional<KeptFolders> kept_top_level_folders(const GitContext& ctx,
                                                  std::string_view command_text) {
  std::optional<KeptReading> kept = kept_reading_for(ctx, command_text);
  if (!kept || !kept->top_level || !kept->git_dir.is_absolute() || !kept->common_dir.is_absolute())
    return std::nullopt;
  auto canonical_or_same = [](const fs::path& path) {
    std::error_code ec;
    fs::path canonical = fs::canonical(path, ec);
    return ec ? path : canonical;
  };
  if (!paths_equal(canonical_or_same(ctx.working_dir), canonical_or_same(*kept->top_level)) ||
      !still_a_git_directory(kept->git_dir, kept->common_dir))
    return std::nullopt;
  return KeptFolders{std::move(kept->git_dir), std::move(kept->common_dir),
                     std::move(*kept->top_level)};
}

}  // namespace vnt::git
