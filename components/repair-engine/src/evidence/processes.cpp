// The machine's Git processes and where each works: a lock file is stale only when no Git
// process works in its repository, whatever Git runs elsewhere on the machine.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>

#include "collector.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/process/process.h"

namespace vnt::repair_engine::evidence {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kListingCap = 8'388'608;
// What /proc gives of one process's arguments or environment is read this far at most.
constexpr std::size_t kProcFileCap = 1 << 20;

std::optional<std::string> read_proc_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  bytes.resize(kProcFileCap);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

std::vector<std::string> nul_items(std::string_view bytes) {
  std::vector<std::string> items;
  while (!bytes.empty()) {
    const std::size_t nul = bytes.find('\0');
    items.emplace_back(bytes.substr(0, nul));
    bytes.remove_prefix(nul == std::string_view::npos ? bytes.size() : nul + 1);
  }
  return items;
}

fs::path against(const std::optional<fs::path>& cwd, const std::string& named) {
  fs::path path(named);
  if (path.is_relative() && cwd) path = *cwd / path;
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(path, ec);
  return ec ? path.lexically_normal() : resolved;
}

// The folders a Git process names as its repository: by its arguments (before the
// subcommand's own) and, where the system lets them be read, by its environment.
std::vector<fs::path> named_folders(int pid, const std::optional<fs::path>& cwd) {
  std::vector<fs::path> folders;
  const fs::path proc = fs::path("/proc") / std::to_string(pid);
  if (auto args = read_proc_file(proc / "cmdline")) {
    const std::vector<std::string> items = nul_items(*args);
    for (std::size_t i = 1; i < items.size(); ++i) {
      const std::string& arg = items[i];
      for (std::string_view option : {"--git-dir", "--work-tree"}) {
        if (arg == option && i + 1 < items.size()) folders.push_back(against(cwd, items[i + 1]));
        const std::string with_value = std::string(option) + "=";
        if (arg.starts_with(with_value)) folders.push_back(against(cwd, arg.substr(with_value.size())));
      }
    }
  }
  if (auto environment = read_proc_file(proc / "environ")) {
    for (const std::string& pair : nul_items(*environment)) {
      for (std::string_view name : {"GIT_DIR=", "GIT_WORK_TREE="}) {
        if (pair.starts_with(name)) folders.push_back(against(cwd, pair.substr(name.size())));
      }
    }
  }
  return folders;
}

// None for a process that ended (or is a zombie) since the listing: it holds no lock, and its
// folder, unreadable now, must not count as one that might be this repository's.
std::optional<ProcessEntry> read_process(int pid, std::string command) {
  ProcessEntry entry;
  entry.pid = pid;
  entry.command = std::move(command);
  const fs::path proc = fs::path("/proc") / std::to_string(pid);
  std::error_code ec;
  fs::path cwd = fs::read_symlink(proc / "cwd", ec);
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::no_such_process) return std::nullopt;
  if (!ec) entry.cwd = std::move(cwd);
  struct stat info {};
  if (::stat(proc.c_str(), &info) == 0) entry.uid = info.st_uid;
  entry.named_folders = named_folders(pid, entry.cwd);
  return entry;
}

bool is_git(const std::string& command) {
  const std::size_t slash = command.rfind('/');
  return (slash == std::string::npos ? command : command.substr(slash + 1)) == "git";
}

fs::path canonical_or_given(const fs::path& path) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(path, ec);
  return ec ? path : resolved;
}

// `path` is `folder` or lies below it; both absolute and normal.
bool within(const fs::path& path, const fs::path& folder) {
  if (folder.empty()) return false;
  const fs::path rel = path.lexically_relative(folder);
  return !rel.empty() && *rel.begin() != "..";
}

// Whether the owner of a process could have written a lock in this Git folder: root, the
// folder's owner, or anyone where the folder is writable to its group or to all.
bool could_write(const std::optional<unsigned>& uid, const fs::path& git_dir) {
  struct stat info {};
  if (!uid || ::stat(git_dir.c_str(), &info) != 0) return true;
  return *uid == 0 || *uid == info.st_uid || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace

std::optional<std::vector<ProcessEntry>> list_processes_with_ps() {
  const auto ps = resolve_trusted_tool("ps");
  if (!ps) return std::nullopt;
  process::RunLimits limits;
  limits.deadline = EvidenceReads::kLimit;
  limits.stdout_keep = kListingCap + 1;
  auto ran = process::run({*ps, {"-eo", "pid=,comm="}, "/", {{"LC_ALL", "C"}}}, limits);
  // A cut listing could miss the one git that matters.
  if (!ran || ran->exit_code != 0 || ran->out.size() > kListingCap) return std::nullopt;
  std::vector<ProcessEntry> processes;
  for (const std::string& line : text_lines(git::lossy_utf8_string(ran->out))) {
    const std::string row = trimmed(line);
    const std::size_t space = row.find(' ');
    if (space == std::string::npos) continue;
    int pid = 0;
    const auto [end, error] = std::from_chars(row.data(), row.data() + space, pid);
    if (error != std::errc() || end != row.data() + space) continue;
    std::string command = trimmed(row.substr(space + 1));
    if (command.empty()) continue;
    // Only a git is looked into: what other programs work on is none of the doctor's business.
    if (!is_git(command)) {
      processes.push_back(ProcessEntry{pid, std::move(command), {}, {}, {}});
    } else if (std::optional<ProcessEntry> git = read_process(pid, std::move(command))) {
      processes.push_back(std::move(*git));
    }
  }
  return processes;
}

std::optional<std::vector<ProcessEntry>> list_processes(const CollectOptions& options) {
  return options.list_processes ? options.list_processes() : list_processes_with_ps();
}

bool shows_git_process(const std::vector<ProcessEntry>& processes, const RepositoryFolders& folders) {
  const fs::path worktree = canonical_or_given(folders.worktree);
  const fs::path git_dir = canonical_or_given(folders.git_dir);
  const fs::path common_dir = canonical_or_given(folders.common_dir);
  const auto in_repository = [&](const fs::path& path) {
    const fs::path p = canonical_or_given(path);
    return within(p, worktree) || within(p, git_dir) || within(p, common_dir);
  };
  return std::any_of(processes.begin(), processes.end(), [&](const ProcessEntry& entry) {
    if (!is_git(entry.command)) return false;
    if (std::any_of(entry.named_folders.begin(), entry.named_folders.end(), in_repository))
      return true;
    if (entry.cwd) return in_repository(*entry.cwd);
    return could_write(entry.uid, folders.common_dir.empty() ? folders.git_dir : folders.common_dir);
  });
}

void probe_processes(const CollectOptions& options, const RepositoryFolders& folders,
                     RepositoryEvidence& evidence) {
  auto processes = list_processes(options);
  if (!processes) {
    evidence.unread.push_back(Probe::Processes);
    return;
  }
  evidence.process_listing_taken = true;
  evidence.git_process_running = shows_git_process(*processes, folders);
}

std::string lock_time_text(std::int64_t modified_ns) {
  if (modified_ns < 0) return std::to_string(modified_ns);
  constexpr std::int64_t kBillion = 1'000'000'000;
  std::string text = unix_secs_to_utc_text(static_cast<std::uint64_t>(modified_ns / kBillion));
  std::string fraction = std::to_string(modified_ns % kBillion);
  fraction.insert(0, 9 - fraction.size(), '0');
  text.insert(text.size() - 1, "." + fraction);
  return text;
}

std::optional<std::int64_t> lock_time_from_text(std::string_view text) {
  std::int64_t plain = 0;
  if (const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), plain);
      error == std::errc() && end == text.data() + text.size())
    return plain;
  // "YYYY-MM-DDTHH:MM:SS.nnnnnnnnnZ": the seconds, then nine digits of fraction.
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos || text.size() != dot + 11 || text.back() != 'Z')
    return std::nullopt;
  const auto seconds = parse_utc_timestamp(std::string(text.substr(0, dot)) + "Z");
  std::int64_t fraction = 0;
  const std::string_view digits = text.substr(dot + 1, 9);
  if (!seconds || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::from_chars(digits.data(), digits.data() + digits.size(), fraction);
  return static_cast<std::int64_t>(*seconds) * 1'000'000'000 + fraction;
}

}  // namespace vnt::repair_engine::evidence
