// The one runner of programs whose output we read: posix_spawn of an absolute program (no
// shell) into a process group of its own, close-on-exec pipes, and one poll() loop on the
// calling thread that drains standard output and error together under their caps, feeds
// standard input and ends the whole group at the deadline. Exit code and signal stay apart.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantorel/base/expected.h"

namespace vnt::process {

// What is started: exactly this program, these arguments, this folder and this environment.
struct ProcessSpec {
  // Absolute; a relative path holding "/" is taken from the current folder. A bare name is
  // refused unless `search_path` is set.
  std::filesystem::path program;
  std::vector<std::string> args;
  // Empty: the current folder.
  std::filesystem::path working_dir;
  std::vector<std::pair<std::string, std::string>> env;
  // Only for a bare program name that a caller was handed as such (a Git context's "git"):
  // looked up on this program's PATH.
  bool search_path = false;
  // The whole process group ends when this program does, even when it is killed: the child
  // is a small keeper (a fork of this program that never runs anything else) leading the
  // group with the parent-death signal set, and the program runs beneath it. For children
  // that run code this program did not choose, such as a build tool's scripts.
  bool end_with_parent = false;
};

enum class StdinMode { Null, Piped };
// Null sends standard error to the null device (stderr_fd() is then -1): for a child that may
// sit idle while nobody drains a second pipe.
enum class StderrMode { Piped, Null };

// A started child. Destroying it ends its process group and reaps it. Not thread-safe: one
// owner drives it.
class Child {
 public:
  // The errno of the failed pipe or spawn (EINVAL for a bare name without search_path).
  static Expected<std::unique_ptr<Child>, int> start(const ProcessSpec& spec,
                                                     StdinMode stdin_mode,
                                                     StderrMode stderr_mode = StderrMode::Piped);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  int stdout_fd() const { return out_fd_; }
  int stderr_fd() const { return err_fd_; }
  // -1 unless standard input was piped.
  int stdin_fd() const { return in_fd_; }
  void close_stdin();
  void close_stdout();
  void close_stderr();
  // SIGKILL to the whole process group. Only ever sent before the leader is reaped, so the
  // group id cannot belong to anyone else.
  void kill();
  // Reaps the child, blocking until it ends: its exit code, absent when a signal ended it.
  // A failed wait gives its errno; the child counts as gone afterwards.
  Expected<std::optional<int32_t>, int> wait();
  // After wait(): the signal that ended the child, if one did.
  std::optional<int32_t> term_signal() const { return term_signal_; }
  // A descriptor that polls readable once the child has ended (Linux pidfd), or -1 where the
  // kernel has none; then use has_exited().
  int exit_fd() const { return pidfd_; }
  // True once the child has ended; leaves it unreaped.
  bool has_exited();
  bool reaped() const { return reaped_; }

 private:
  Child() = default;
  pid_t pid_ = -1;
  int pidfd_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  bool reaped_ = false;
  std::optional<int32_t> exit_code_;
  std::optional<int32_t> term_signal_;
};

using SteadyTime = std::chrono::steady_clock::time_point;

// The deadline as a point on the monotonic clock, saturating instead of overflowing.
SteadyTime deadline_from_now(std::chrono::nanoseconds deadline);

struct PumpRequest {
  // Bytes kept of each stream; the rest is read and dropped so the child never blocks.
  std::size_t stdout_keep = 0;
  std::size_t stderr_keep = 0;
  // Written to the child's standard input when it is piped, which is closed afterwards.
  std::string_view input;
  SteadyTime end = SteadyTime::max();
  const std::atomic<bool>* cancel = nullptr;
  // When set, standard error goes here chunk by chunk (at most 8192 bytes each) instead of
  // being kept; it runs on the calling thread.
  std::function<void(std::string_view)> on_stderr;
  // The same for standard output.
  std::function<void(std::string_view)> on_stdout;
};

enum class PumpEnd { Exited, TimedOut, Cancelled, WaitFailed };

struct PumpOutcome {
  PumpEnd end = PumpEnd::Exited;
  std::string out;
  std::string err;
  // Absent when a signal ended the child.
  std::optional<int32_t> exit_code;
  // The signal that ended the child, when one did.
  std::optional<int32_t> term_signal;
  // Why the input could not be written completely.
  std::optional<std::string> write_error;
  // For WaitFailed: the errno of the failed poll() or wait.
  int wait_errno = 0;
};

// Runs until the child has ended and its pipes are drained, the deadline passes or the
// cancel flag is set. On every path the child's process group is ended if still needed and
// the child reaped; output pipes that a left-behind grandchild holds open are abandoned
// shortly after the child itself ended.
PumpOutcome pump_child(Child& child, const PumpRequest& request);

// A whole run of a program that takes no input: started, pumped and reaped.
struct RunLimits {
  std::chrono::nanoseconds deadline = std::chrono::seconds(30);
  std::size_t stdout_keep = 8'388'608;
  std::size_t stderr_keep = 65'536;
};

struct RunFailure {
  enum class Kind { StartFailed, TimedOut, WaitFailed };
  Kind kind = Kind::StartFailed;
  // The errno behind StartFailed and WaitFailed; 0 for TimedOut.
  int error = 0;
};

// Standard input from the null device. Output beyond the limits is read and dropped (the
// caller compares the sizes with its limits when a cut answer matters). A child that exited
// with any status, or was ended by a signal, is an outcome; the caller judges it.
Expected<PumpOutcome, RunFailure> run(const ProcessSpec& spec, const RunLimits& limits);

}  // namespace vnt::process
