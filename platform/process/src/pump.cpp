/*
 * Serves a child that is already started: one poll loop feeds its standard input, reads both
 * output pipes and watches for its end, the deadline and a cancel flag, so that no single pipe can
 * hold up the others. A normal end leaves the loop, after which the pipes are closed and the child
 * is reaped for its status; a timeout, a cancel or a failed poll kills the process group and reaps
 * at once. run() wraps this for callers that give no input: it starts the child, sets the limits
 * and turns every end but a normal one into a RunFailure.
 */
#include "vantorel/process/process.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "vantorel/files/files.h"
#include "vantorel/log/log.h"

namespace vnt::process {
namespace {

using std::chrono::milliseconds;

// How often a cancel flag is read while Git prints nothing.
constexpr milliseconds kCancelPoll{250};
// How long output pipes may stay open after Git itself ended: whatever still holds them was
// left behind by Git and is ended with the run.
constexpr milliseconds kExitGrace{250};
constexpr std::size_t kReadChunk = 65536;
// Both streams are read into the one buffer of kReadChunk bytes, so this must not be larger than
// kReadChunk.
constexpr std::size_t kStderrChunk = 8192;
constexpr std::size_t kWriteChunk = 65536;

// drain() reads until the pipe is empty; on a blocking descriptor that last read would stall the
// whole loop, deadline included. A negative descriptor, a stream without a pipe, is skipped.
void set_nonblocking(int fd) {
  if (fd < 0) return;
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Rounds up: 0.3 ms left becomes 1 ms, where 0 would make the loop spin until the deadline. A
// longer wait than an int holds is cut to INT_MAX, which is harmless because the loop works out
// the remaining time again after each poll.
int poll_timeout_ms(std::chrono::steady_clock::duration d) {
  if (d <= std::chrono::steady_clock::duration::zero()) return 0;
  auto ms = std::chrono::ceil<milliseconds>(d).count();
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// Reads what the pipe holds now. Returns false once the pipe has ended (or failed, which
// ends the stream quietly with what was kept).
bool drain(int fd, char* buffer, std::size_t chunk, const std::function<void(std::string_view)>& sink) {
  // A bounded number of reads per wake-up keeps the other pipes served.
  for (int round = 0; round < 16; ++round) {
    ssize_t got = ::read(fd, buffer, chunk);
    if (got > 0) {
      sink(std::string_view(buffer, static_cast<std::size_t>(got)));
      // A short read means the pipe is empty for now, which saves a further read just to get
      // EAGAIN. With full reads, one call takes at most 16 * 65536 bytes, 1 MiB, of stdout.
      if (static_cast<std::size_t>(got) < chunk) return true;
      continue;
    }
    if (got == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
  return true;
}

// Keeps the beginning of the stream and discards the rest. With a limit of 10 and 8 bytes kept, a
// piece of 5 adds 2. The caller still reads everything, so a full limit never blocks the child.
void keep_up_to(std::string& kept, std::size_t limit, std::string_view bytes) {
  if (kept.size() >= limit) return;
  kept.append(bytes.substr(0, std::min(bytes.size(), limit - kept.size())));
}

}  // namespace

// Saturates instead of overflowing: a deadline beyond what the clock can express becomes
// SteadyTime::max(). Zero or less gives the present moment, so the pump times out on its first
// pass.
SteadyTime deadline_from_now(std::chrono::nanoseconds deadline) {
  const SteadyTime now = std::chrono::steady_clock::now();
  if (deadline <= std::chrono::nanoseconds::zero()) return now;
  const auto room = SteadyTime::max() - now;
  if (std::chrono::duration_cast<std::chrono::nanoseconds>(room) <= deadline) return SteadyTime::max();
  return now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(deadline);
}

PumpOutcome pump_child(Child& child, const PumpRequest& request) {
  PumpOutcome outcome;
  set_nonblocking(child.stdout_fd());
  set_nonblocking(child.stderr_fd());
  set_nonblocking(child.stdin_fd());
  // With nothing to send, the child has to see the end of its input right away.
  if (request.input.empty()) child.close_stdin();

  // Scratch space for each read; never looked at before a read has filled it.
  auto buffer = std::make_unique_for_overwrite<char[]>(kReadChunk);
  std::size_t written = 0;
  bool exited = false;
  SteadyTime exited_at{};
  // Without a pidfd the loop asks for the child's end itself, at a slowly growing interval.
  milliseconds fallback_tick{1};

  auto keep_out = [&](std::string_view bytes) {
    if (request.on_stdout)
      request.on_stdout(bytes);
    else
      keep_up_to(outcome.out, request.stdout_keep, bytes);
  };
  auto keep_err = [&](std::string_view bytes) {
    if (request.on_stderr)
      request.on_stderr(bytes);
    else
      keep_up_to(outcome.err, request.stderr_keep, bytes);
  };
  // The kill must come before the wait, which has no time limit of its own. The outcome is moved
  // out with the output gathered so far, so callers must return straight after this.
  auto stop = [&](PumpEnd end) {
    child.close_stdin();
    child.kill();
    if (auto reaped = child.wait(); !reaped)
      vnt::log::warn("process", "ended child not reaped: " + files::error_text(reaped.error()));
    outcome.end = end;
    return std::move(outcome);
  };

  while (true) {
    if (request.cancel && request.cancel->load()) return stop(PumpEnd::Cancelled);
    const SteadyTime now = std::chrono::steady_clock::now();
    if (now >= request.end) return stop(PumpEnd::TimedOut);
    const bool pipes_open = child.stdout_fd() >= 0 || child.stderr_fd() >= 0 || child.stdin_fd() >= 0;
    if (exited && !pipes_open) break;
    // Something the child started may still hold a pipe open. The kill has to precede child.wait()
    // below, because kill() does nothing once the child is reaped.
    if (exited && now - exited_at >= kExitGrace) {
      child.kill();
      break;
    }

    // Room for the three streams and the exit descriptor. An index of -1 marks one that is not
    // polled this time.
    pollfd fds[4];
    nfds_t count = 0;
    int out_i = -1, err_i = -1, in_i = -1, exit_i = -1;
    if (child.stdout_fd() >= 0) fds[out_i = static_cast<int>(count++)] = {child.stdout_fd(), POLLIN, 0};
    if (child.stderr_fd() >= 0) fds[err_i = static_cast<int>(count++)] = {child.stderr_fd(), POLLIN, 0};
    if (child.stdin_fd() >= 0) fds[in_i = static_cast<int>(count++)] = {child.stdin_fd(), POLLOUT, 0};
    // Left out once the end is known: it stays readable from then on, and poll would return at
    // once every time.
    if (!exited && child.exit_fd() >= 0) fds[exit_i = static_cast<int>(count++)] = {child.exit_fd(), POLLIN, 0};

    // The wait is the shortest of all that apply. If the child ended 100 ms ago, for example, at
    // most 150 ms of the grace period remain.
    auto wait_for = request.end - now;
    if (request.cancel) wait_for = std::min<std::chrono::steady_clock::duration>(wait_for, kCancelPoll);
    if (exited) wait_for = std::min<std::chrono::steady_clock::duration>(wait_for, kExitGrace - (now - exited_at));
    if (!exited && exit_i < 0) wait_for = std::min<std::chrono::steady_clock::duration>(wait_for, fallback_tick);

    const int ready = ::poll(fds, count, poll_timeout_ms(wait_for));
    if (ready < 0 && errno != EINTR) {
      // Saved first, since the calls in stop() may overwrite errno.
      const int poll_errno = errno;
      PumpOutcome failed = stop(PumpEnd::WaitFailed);
      failed.wait_errno = poll_errno;
      return failed;
    }
    if (ready <= 0) {
      // Asked only when a poll brought nothing, after waits of 1, 2, 4 and so on up to 50 ms. An
      // interrupted poll also lands here.
      if (!exited && exit_i < 0) {
        fallback_tick = std::min(fallback_tick * 2, milliseconds(50));
        if (child.has_exited()) {
          exited = true;
          exited_at = std::chrono::steady_clock::now();
        }
      }
      continue;
    }
    // A pipe whose writers have all gone may report POLLHUP without POLLIN; it must still be read
    // to reach its end and be closed.
    constexpr short kReadable = POLLIN | POLLHUP | POLLERR;
    if (out_i >= 0 && (fds[out_i].revents & kReadable) &&
        !drain(child.stdout_fd(), buffer.get(), kReadChunk, keep_out))
      child.close_stdout();
    if (err_i >= 0 && (fds[err_i].revents & kReadable) &&
        !drain(child.stderr_fd(), buffer.get(), kStderrChunk, keep_err))
      child.close_stderr();
    if (in_i >= 0 && (fds[in_i].revents & (POLLOUT | POLLHUP | POLLERR))) {
      // A write may take only part of this, so `written` marks where the next one resumes.
      const std::size_t n = std::min(kWriteChunk, request.input.size() - written);
      const ssize_t put = ::write(child.stdin_fd(), request.input.data() + written, n);
      if (put > 0) {
        written += static_cast<std::size_t>(put);
      } else if (put == 0) {
        outcome.write_error = "failed to write whole buffer";
      } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        outcome.write_error = files::error_text(errno);
      }
      // Closing at the end, or on an error, lets Git see the end of its input.
      if (written >= request.input.size() || outcome.write_error) child.close_stdin();
    }
    // Only noted here: the pipes may still hold output, so the loop goes on until they end or the
    // grace period is over.
    if (exit_i >= 0 && (fds[exit_i].revents & POLLIN)) {
      exited = true;
      exited_at = std::chrono::steady_clock::now();
    }
  }

  if (child.stdin_fd() >= 0) {
    // Git ended while input was still unread: the rest can never arrive.
    if (!outcome.write_error) outcome.write_error = files::error_text(EPIPE);
    child.close_stdin();
  }
  child.close_stdout();
  child.close_stderr();
  auto status = child.wait();
  if (!status) {
    outcome.end = PumpEnd::WaitFailed;
    outcome.wait_errno = status.error();
    return outcome;
  }
  // Empty when a signal ended the child; term_signal then holds the signal.
  outcome.exit_code = *status;
  outcome.term_signal = child.term_signal();
  outcome.end = PumpEnd::Exited;
  return outcome;
}

}  // namespace vnt::process

namespace vnt::process {

// A program that fails or dies by a signal still counts as a successful run; the caller has to
// look at exit_code and term_signal. On a timeout the output gathered so far is dropped.
Expected<PumpOutcome, RunFailure> run(const ProcessSpec& spec, const RunLimits& limits) {
  auto child = Child::start(spec, StdinMode::Null, StderrMode::Piped);
  if (!child) return RunFailure{RunFailure::Kind::StartFailed, child.error()};
  PumpRequest request;
  request.stdout_keep = limits.stdout_keep;
  request.stderr_keep = limits.stderr_keep;
  request.end = deadline_from_now(limits.deadline);
  PumpOutcome outcome = pump_child(**child, request);
  switch (outcome.end) {
    case PumpEnd::TimedOut:
    case PumpEnd::Cancelled:
      return RunFailure{RunFailure::Kind::TimedOut, 0};
    case PumpEnd::WaitFailed:
      return RunFailure{RunFailure::Kind::WaitFailed, outcome.wait_errno};
    case PumpEnd::Exited:
      break;
  }
  return outcome;
}

}  // namespace vnt::process
