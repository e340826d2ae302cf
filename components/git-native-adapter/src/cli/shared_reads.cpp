#include "vantorel/git-native-adapter/shared_reads.h"

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "cli/cli.h"
#include "cli/command.h"
#include "cli/file_stamp.h"
#include "cli/repo_config_guard.h"

namespace vnt::git {

struct SharedReads::Entry {
  std::vector<std::string> args;
  std::mutex mutex;
  std::condition_variable done;
  std::optional<Result<GitOutput>> answer;
};

Result<GitOutput> SharedReads::share(const std::string& key, const std::vector<std::string>& args,
                                     const std::function<Result<GitOutput>()>& run) {
  std::shared_ptr<Entry> entry;
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return run();
    for (const auto& [known, value] : entries_)
      if (known == key) entry = value;
    if (!entry) {
      entry = std::make_shared<Entry>();
      entry->args = args;
      entries_.emplace_back(key, entry);
      first = true;
    }
  }
  if (first) {
    Result<GitOutput> answer = run();
    std::lock_guard lock(entry->mutex);
    entry->answer = answer;
    entry->done.notify_all();
    return answer;
  }
  // The first asker is running the child already, on its own thread: it always ends.
  std::unique_lock lock(entry->mutex);
  entry->done.wait(lock, [&] { return entry->answer.has_value(); });
  return *entry->answer;
}

void SharedReads::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  entries_.clear();
}

bool SharedReads::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

void SharedReads::keep_repository_answers() {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [](const auto& entry) {
    return detail::may_read_working_tree(entry.second->args);
  });
}

struct ReadSharing::Noted {
  std::vector<FileStamp> files;
};

namespace {

// The files that tell which index and HEAD the repository has; nothing where its Git
// directories are not known without asking Git.
std::optional<std::vector<FileStamp>> index_and_head_files(const GitContext& ctx) {
  const std::optional<KeptFolders> kept = kept_top_level_folders(ctx, "git rev-parse");
  if (!kept) return std::nullopt;
  std::vector<FileStamp> files = {
      stamp_of((kept->git_dir / "index").string()),
      stamp_of((kept->git_dir / "HEAD").string()),
      stamp_of((kept->common_dir / "packed-refs").string()),
      stamp_of((kept->common_dir / "config").string()),
      stamp_of((kept->git_dir / "config.worktree").string()),
  };
  // The loose ref HEAD names, where it names one ("ref: refs/heads/main").
  std::ifstream head(kept->git_dir / "HEAD", std::ios::binary);
  std::string line;
  std::getline(head, line, '\n');
  if (!line.empty() && line.back() == '\r') line.pop_back();
  constexpr std::string_view kRef = "ref: ";
  if (line.starts_with(kRef)) {
    const std::string target = line.substr(kRef.size());
    if (!target.starts_with("refs/") || target.find("..") != std::string::npos) return std::nullopt;
    files.push_back(stamp_of((kept->common_dir / target).string()));
  }
  return files;
}

}  // namespace

ReadSharing::ReadSharing(const GitContext& ctx) : ctx_(ctx) {
  if (ctx_.shared_reads && !ctx_.shared_reads->closed()) {
    joined_ = true;
    return;
  }
  ctx_.shared_reads = std::make_shared<SharedReads>();
}

ReadSharing::ReadSharing(const GitContext& ctx, Resumable) : ReadSharing(ctx) {
  if (joined_) return;
  if (auto files = index_and_head_files(ctx_)) noted_ = std::make_shared<const Noted>(Noted{std::move(*files)});
}

ReadSharing::~ReadSharing() {
  if (!joined_) ctx_.shared_reads->close();
}

void ReadSharing::close() { ctx_.shared_reads->close(); }

bool ReadSharing::resume_after_unwritten_work() {
  if (noted_ && still_current(noted_->files)) {
    ctx_.shared_reads->keep_repository_answers();
    return true;
  }
  // Nothing read before may serve now: the scope starts over, empty.
  ctx_.shared_reads->close();
  ctx_.shared_reads = std::make_shared<SharedReads>();
  return false;
}

namespace detail {
namespace {

// "symbolic-ref" given one name and nothing to point it at only tells where that name points
// (the plan and the policy check both ask it of HEAD); a second name, or any other option
// (deleting, a reflog message), changes the ref.
bool reads_symbolic_ref(const std::vector<std::string>& args, std::size_t sub) {
  std::size_t names = 0;
  for (std::size_t i = sub + 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-q" || arg == "--quiet" || arg == "--short" || arg == "--no-recurse") continue;
    if (arg.starts_with('-')) return false;
    ++names;
  }
  return names == 1;
}

// "--end-of-options" only keeps a later argument that begins with "-" from being read as an
// option. Given none, rev-parse asks the same question with it as without it: the probes of a
// plan write it before every revision, the snapshot's read of HEAD does not.
bool marker_changes_nothing(const std::vector<std::string>& args, std::size_t at,
                            std::optional<std::size_t> sub) {
  if (!sub || args[*sub] != "rev-parse" || at <= *sub || args[at] != "--end-of-options")
    return false;
  return std::none_of(args.begin() + static_cast<std::ptrdiff_t>(at) + 1, args.end(),
                      [](const std::string& arg) { return arg.starts_with('-'); });
}

}  // namespace

bool may_read_working_tree(const std::vector<std::string>& args) {
  const std::optional<std::size_t> sub = find_subcommand_index(args);
  if (!sub) return true;
  const std::string& name = args[*sub];
  // These read refs, objects, the configuration or the index's entries, never a file of the
  // working tree.
  static constexpr std::string_view kRepositoryOnly[] = {
      "rev-parse", "symbolic-ref", "for-each-ref", "show-ref", "check-ref-format",
      "cat-file",  "rev-list",     "merge-base",   "ls-tree",  "config"};
  for (std::string_view known : kRepositoryOnly)
    if (name == known) return false;
  if (name != "ls-files") return true;
  // ls-files lists the index's entries unless asked about the working tree's files.
  static constexpr std::string_view kIndexOnly[] = {"-z",      "-u",      "--unmerged", "-s",
                                                   "--stage", "-c",      "--cached",   "--full-name",
                                                   "--"};
  for (std::size_t i = *sub + 1; i < args.size(); ++i) {
    if (args[i] == "--") break;
    if (!args[i].starts_with('-')) continue;
    if (std::find(std::begin(kIndexOnly), std::end(kIndexOnly), args[i]) == std::end(kIndexOnly))
      return true;
  }
  return false;
}

bool is_shareable_read(const std::vector<std::string>& args, const RunOptions& options) {
  if (options.on_stdout) return false;
  const std::optional<std::size_t> sub = find_subcommand_index(args);
  if (!sub) return false;
  const std::string& name = args[*sub];
  if (name == "symbolic-ref") return reads_symbolic_ref(args, *sub);
  // These two write objects (and the first reads an index of its caller's own).
  return is_read_only_git_subcommand(name) && name != "write-tree" && name != "hash-object";
}

std::string shared_read_key(const GitContext& ctx, const std::vector<std::string>& args,
                            const RunOptions& options) {
  std::string key;
  auto add = [&key](std::string_view part) {
    key += std::to_string(part.size());
    key += ':';
    key += part;
  };
  add(ctx.git_executable.native());
  add(ctx.working_dir.native());
  add(ctx.safe_mode ? "safe" : "-");
  add(ctx.read_limit ? std::to_string(ctx.read_limit->count()) : "-");
  add(ctx.without_optional_locks ? "no-locks" : "-");
  add(std::to_string(options.deadline.count()));
  add(std::to_string(options.cap));
  add(std::string{options.allow_nonzero_exit ? 'n' : '-', options.literal_pathspecs ? 'l' : '-',
                  options.buffered_output ? 'b' : '-', options.pin_signature_programs ? 's' : '-',
                  options.pin_repository_programs ? 'r' : '-'});
  add(std::to_string(options.env.size()));
  for (const auto& [name, value] : options.env) {
    add(name);
    add(value);
  }
  const std::optional<std::size_t> sub = find_subcommand_index(args);
  for (std::size_t i = 0; i < args.size(); ++i)
    if (!marker_changes_nothing(args, i, sub)) add(args[i]);
  return key;
}

}  // namespace detail
}  // namespace vnt::git
