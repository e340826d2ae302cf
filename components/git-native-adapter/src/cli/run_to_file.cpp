// The runner for output too large to hold in memory (patches of a capsule): standard output
// goes into the caller's file as it arrives, standard error is kept and redacted as by the
// other runners.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "vantorel/files/files.h"
#include "vantorel/git-domain/git-domain.h"
#include "cli/cli.h"
#include "vantorel/git-native-adapter/redact.h"
#include "vantorel/log/log.h"

namespace vnt::git {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// How long output pipes may stay open after Git itself ended (a left-behind grandchild).
constexpr milliseconds kExitGrace{250};
constexpr std::size_t kReadChunk = 1 << 20;

// The loop in run_git_to_file must get back to its deadline check, and a blocking read on an
// emptied pipe would hold it. A negative descriptor, meaning no pipe, is accepted and ignored.
void set_nonblocking(int fd) {
  if (fd < 0) return;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

int poll_timeout_ms(Clock::duration d) {
  if (d <= Clock::duration::zero()) return 0;
  // Rounded up, so that 0.4 ms becomes 1 and not 0; otherwise the loop would spin through the last
  // fraction before the deadline.
  const auto ms = std::chrono::ceil<milliseconds>(d).count();
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

Clock::time_point end_of(Deadline deadline) {
  const Clock::time_point now = Clock::now();
  if (deadline <= Deadline::zero()) return now;
  // Compares with the time left on the clock before adding, because the sum could overflow. A
  // deadline that large becomes the latest time point, in effect no end.
  if (std::chrono::duration_cast<Deadline>(Clock::time_point::max() - now) <= deadline)
    return Clock::time_point::max();
  return now + std::chrono::duration_cast<Clock::duration>(deadline);
}

enum class Read { More, Ended };

// Reads what the pipe holds now into `sink`; Ended at end of file or on a read error.
template <class Sink>
Read drain(int fd, char* buffer, Sink&& sink) {
  // At most 16 reads of 1 MiB per call, so a fast writer cannot keep the loop from the other pipe
  // and the deadline.
  for (int round = 0; round < 16; ++round) {
    const ssize_t got = ::read(fd, buffer, kReadChunk);
    if (got > 0) {
      // A refusing sink looks the same as end of file; run_git_to_file tells them apart by
      // write_error.
      if (!sink(std::string_view(buffer, static_cast<std::size_t>(got)))) return Read::Ended;
      // A short read suggests the pipe is empty for now. If more has arrived, the next poll
      // reports it at once.
      if (static_cast<std::size_t>(got) < kReadChunk) return Read::More;
      continue;
    }
    if (got == 0) return Read::Ended;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? Read::More : Read::Ended;
  }
  return Read::More;
}

}  // namespace

// One thread polls both pipes and the child's exit. A failed write to out_fd comes back as a
// result with write_error set, not as an error, so callers must check that field. out_fd is not
// closed here.
Result<GitFileOutput> run_git_to_file(const GitContext& ctx, const std::vector<std::string>& args,
                                      int out_fd, const RunOptions& options) {
  const std::string command = command_display_text(args);
  VNT_TRY(std::unique_ptr<GitChild> child,
          build_git_command(ctx, args, options.env, StdinMode::Null, options.literal_pathspecs));
  child->close_stdin();
  set_nonblocking(child->stdout_fd());
  set_nonblocking(child->stderr_fd());

  GitFileOutput result;
  std::string err;
  auto buffer = std::make_unique<char[]>(kReadChunk);
  bool out_open = true, err_open = child->stderr_fd() >= 0, exited = false;
  Clock::time_point exited_at{};
  // Used only when the child offers no descriptor for its exit. The wait then doubles from 1 ms
  // through 2, 4, 8, 16 and 32 to 50, with has_exited() asked after each.
  milliseconds fallback_tick{1};
  const Clock::time_point end = end_of(options.deadline);

  auto to_file = [&](std::string_view bytes) {
    if (auto written = files::write_all(out_fd, bytes); !written) {
      result.write_error = written.error();
      return false;
    }
    result.stdout_size += bytes.size();
    return true;
  };
  auto keep_err = [&](std::string_view bytes) {
    // Bytes past the limit are dropped but still read, since a full pipe would block Git.
    if (err.size() < kStderrKeep) err.append(bytes.substr(0, kStderrKeep - err.size()));
    return true;
  };
  // Kills first, so the wait that reaps the child does not last. A failed wait is only logged,
  // because the caller already has its own failure to return.
  auto stop = [&] {
    child->kill();
    if (auto reaped = child->wait(); !reaped)
      vnt::log::warn("git_native_adapter::cli",
                     "ended git child not reaped: " + reaped.error().fmt_display());
  };

  while (true) {
    const Clock::time_point now = Clock::now();
    if (now >= end) {
      stop();
      const auto secs = std::chrono::duration_cast<std::chrono::seconds>(options.deadline).count();
      return git_timeout_error(command, secs < 0 ? 0 : static_cast<uint64_t>(secs));
    }
    if (result.write_error != 0) {
      stop();
      result.stderr_text = redact_command_text(lossy_utf8_string(err));
      return result;
    }
    // Both conditions are needed: a child can close its pipes and run on, and an exited child can
    // leave unread bytes in them.
    if (exited && !out_open && !err_open) break;
    if (exited && now - exited_at >= kExitGrace) {
      child->kill();
      break;
    }

    pollfd fds[3];
    nfds_t count = 0;
    int out_i = -1, err_i = -1, exit_i = -1;
    if (out_open) fds[out_i = static_cast<int>(count++)] = {child->stdout_fd(), POLLIN, 0};
    if (err_open) fds[err_i = static_cast<int>(count++)] = {child->stderr_fd(), POLLIN, 0};
    if (!exited && child->exit_fd() >= 0)
      fds[exit_i = static_cast<int>(count++)] = {child->exit_fd(), POLLIN, 0};
    Clock::duration wait_for = end - now;
    if (exited) wait_for = std::min<Clock::duration>(wait_for, kExitGrace - (now - exited_at));
    if (!exited && exit_i < 0) wait_for = std::min<Clock::duration>(wait_for, fallback_tick);

    const int ready = ::poll(fds, count, poll_timeout_ms(wait_for));
    if (ready < 0 && errno != EINTR) {
      // Saved first, because the calls in stop() may change errno.
      const int poll_errno = errno;
      stop();
      return git_command_failed_error(
          command, std::nullopt,
          std::string("failed to wait for the process: ") + files::error_text(poll_errno));
    }
    if (ready <= 0) {
      if (!exited && exit_i < 0) {
        fallback_tick = std::min(fallback_tick * 2, milliseconds(50));
        if (child->has_exited()) {
          exited = true;
          exited_at = Clock::now();
        }
      }
      continue;
    }
    // A closed write end can show up as POLLHUP without POLLIN, and only a read then finds the end
    // of file.
    constexpr short kReadable = POLLIN | POLLHUP | POLLERR;
    // After a failed write the pipe stays marked open; the next round sees write_error and stops
    // the child.
    if (out_i >= 0 && (fds[out_i].revents & kReadable) &&
        drain(child->stdout_fd(), buffer.get(), to_file) == Read::Ended && result.write_error == 0) {
      child->close_stdout();
      out_open = false;
    }
    if (err_i >= 0 && (fds[err_i].revents & kReadable) &&
        drain(child->stderr_fd(), buffer.get(), keep_err) == Read::Ended)
      err_open = false;
    if (exit_i >= 0 && (fds[exit_i].revents & POLLIN)) {
      exited = true;
      exited_at = Clock::now();
    }
  }

  child->close_stdout();
  VNT_TRY(std::optional<int32_t> exit_code, child->wait());
  result.exit_code = exit_code;
  result.stderr_text = redact_command_text(lossy_utf8_string(err));
  if (!exit_code || (*exit_code != 0 && !options.allow_nonzero_exit))
    return git_command_failed_error(command, exit_code, stderr_tail(result.stderr_text));
  return result;
}

}  // namespace vnt::git
