// Starting, ending and reaping the tree reader's own Git children. They get a smaller
// environment than the adapter's runs and no standard error pipe, because listing children
// may sit idle between pages for a long time with nobody draining a second pipe.
#include "tree/process.h"

#include <poll.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::engine::tree {
namespace {

// As large as one read in read_entry, so the first read fits without growing the buffer.
constexpr std::size_t kInitialBuffer = 16'384;

// The array size has to match the list: a missing initialiser would leave a null pointer that goes
// straight to getenv.
constexpr std::array<const char*, 15> kPassThrough = {
    "PATH",     "HOME",         "TMPDIR",      "SSH_AUTH_SOCK", "SystemRoot",
    "USERPROFILE", "HOMEDRIVE", "HOMEPATH",    "APPDATA",       "LOCALAPPDATA",
    "TEMP",     "TMP",          "ProgramData", "PATHEXT",       "COMSPEC"};

constexpr std::array<std::pair<const char*, const char*>, 4> kConfig = {{
    {"core.fsmonitor", "false"},
    {"core.pager", "cat"},
    {"protocol.ext.allow", "never"},
    {"core.hooksPath", "/dev/null"},
}};

git::EnvPairs child_environment() {
  git::EnvPairs env;
  // An upper bound: 15 names, the 3 fixed variables and a key and value for each of 4 settings
  // make 26. Names that are unset or not UTF-8 are left out.
  env.reserve(kPassThrough.size() + 3 + 2 * kConfig.size());
  for (const char* name : kPassThrough) {
    const char* value = std::getenv(name);
    if (value && text::is_valid_utf8(value)) env.emplace_back(name, value);
  }
  env.emplace_back("LC_ALL", "C");
  env.emplace_back("GIT_TERMINAL_PROMPT", "0");
  // Git reads the pairs numbered from 0 up to GIT_CONFIG_COUNT - 1, so the numbering must have no
  // gaps and the count must match.
  for (std::size_t i = 0; i < kConfig.size(); ++i) {
    const std::string index = std::to_string(i);
    env.emplace_back("GIT_CONFIG_KEY_" + index, kConfig[i].first);
    env.emplace_back("GIT_CONFIG_VALUE_" + index, kConfig[i].second);
  }
  env.emplace_back("GIT_CONFIG_COUNT", std::to_string(kConfig.size()));
  return env;
}

}  // namespace

TreeGitProcess ProcessAccess::adopt(std::unique_ptr<git::GitChild> child,
                                    std::string command_text) {
  TreeGitProcess p;
  p.child_ = std::move(child);
  // Resized rather than reserved, because read_entry writes through data() and takes size() as the
  // room it has.
  p.buffer_.resize(kInitialBuffer);
  p.command_text_ = std::move(command_text);
  return p;
}

// Only signals: the child stays in `p` until wait_for_exit or close() reaps it.
void ProcessAccess::terminate(TreeGitProcess& p) {
  if (p.child_) p.child_->kill();
}

// Without a deadline this blocks until the child ends. If the child is already gone the result is
// Exited with no exit code, which callers comparing the code with 0 treat as failure.
ChildEnd ProcessAccess::wait_for_exit(
    TreeGitProcess& p, std::optional<std::chrono::steady_clock::time_point> deadline) {
  ChildEnd end;
  if (!p.child_) return end;
  // Closed before waiting, so a child still writing gets a broken pipe instead of blocking on a
  // full one that nobody reads.
  p.child_->close_stdout();
  if (deadline && p.child_->exit_fd() >= 0) {
    for (;;) {
      // Rounded up, so the last 0.4 ms become a 1 ms wait instead of counting as expired.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          *deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd fd{p.child_->exit_fd(), POLLIN, 0};
      // The cap keeps the value within int; a 150 s wait runs as 60, 60 and 30 s.
      const int ready = ::poll(&fd, 1, static_cast<int>(std::min<int64_t>(left.count(), 60'000)));
      if (ready > 0) break;
      if (ready < 0 && errno != EINTR) break;
    }
    // Asks the child itself, so one that ended right at the deadline still counts as exited.
    if (!p.child_->has_exited()) {
      terminate(p);
      end.kind = ChildEndKind::TimedOut;
    }
  }
  // Also runs after a kill, since a killed child has to be reaped too.
  auto code = p.child_->wait();
  p.child_.reset();
  if (end.kind == ChildEndKind::TimedOut) return end;
  if (!code) return {ChildEndKind::WaitFailed, std::nullopt};
  end.exit_code = *code;
  return end;
}

TreeGitProcess::TreeGitProcess(TreeGitProcess&& other) noexcept { *this = std::move(other); }

TreeGitProcess& TreeGitProcess::operator=(TreeGitProcess&& other) noexcept {
  if (this == &other) return *this;
  // Ends and reaps the child held so far before its place is taken.
  close();
  child_ = std::move(other.child_);
  buffer_ = std::move(other.buffer_);
  // Moving a plain number leaves it unchanged, so the offsets are reset by hand; otherwise `other`
  // would point into a buffer it no longer has.
  filled_ = std::exchange(other.filled_, 0);
  position_ = std::exchange(other.position_, 0);
  end_of_output_ = std::exchange(other.end_of_output_, false);
  command_text_ = std::move(other.command_text_);
  return *this;
}

TreeGitProcess::~TreeGitProcess() { close(); }

// read_entry takes the -1 of a missing child as the end of output.
int TreeGitProcess::out_fd() const { return child_ ? child_->stdout_fd() : -1; }

// May be called repeatedly. Views handed out by read_entry point into this buffer and end here;
// the command text stays for error messages.
void TreeGitProcess::close() {
  // The child's own destructor closes its pipe, ends its process group if it is still
  // there, and reaps it.
  child_.reset();
  buffer_.clear();
  buffer_.shrink_to_fit();
  filled_ = position_ = 0;
}

Result<TreeGitProcess> spawn_git(const GitRepoContext& ctx, const std::vector<std::string>& args,
                                 bool literal_pathspecs) {
  std::string command = git::command_display_text(args);
  git::GitCommandSpec spec{ctx.git_executable, args, ctx.working_dir, child_environment()};
  // Makes Git take pathspec characters in a folder name as they stand instead of as patterns.
  if (literal_pathspecs) spec.env.emplace_back("GIT_LITERAL_PATHSPECS", "1");
  VNT_TRY(auto child, git::start_git_child(spec, git::StdinMode::Null, git::StderrMode::Null,
                                           command));
  return ProcessAccess::adopt(std::move(child), std::move(command));
}

}  // namespace vnt::engine::tree
