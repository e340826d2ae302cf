#include "vantorel/git-native-adapter/shared_reads.h"

#include <algorithm>
#include <condition_variable>
#include <optional>

#include "cli/cli.h"
#include "cli/command.h"

namespace vnt::git {

struct SharedReads::Entry {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<Result<GitOutput>> answer;
};

Result<GitOutput> SharedReads::share(const std::string& key,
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

ReadSharing::ReadSharing(const GitContext& ctx) : ctx_(ctx) {
  ctx_.shared_reads = std::make_shared<SharedReads>();
}

ReadSharing::~ReadSharing() { ctx_.shared_reads->close(); }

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
