// Cutting `git ls-tree -z` output into entries as it arrives, one pipe read at a time.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tree/process.h"
#include "vantorel/files/files.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::engine::tree {
namespace {

constexpr std::size_t kReadChunk = 16'384;
constexpr std::string_view kListingCommand = "git ls-tree -z";

enum class Readiness { Readable, TimedOut };

// Waits until the pipe has data or has been closed by the writer, at most until `at`.
Readiness wait_readable(int fd, std::chrono::steady_clock::time_point at) {
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(at - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Readiness::TimedOut;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 60'000)));
    // An error of poll itself is left for read() to report.
    if (ready > 0 || (ready < 0 && errno != EINTR)) return Readiness::Readable;
  }
}

}  // namespace

Result<std::optional<std::string_view>> read_entry(TreeGitProcess& p,
                                                   std::size_t max_pending,
                                                   const std::optional<ReadDeadline>& deadline) {
  // The entry handed out last is no longer looked at: its bytes may go now.
  if (p.position_ == p.filled_) p.position_ = p.filled_ = 0;
  for (;;) {
    const char* start = p.buffer_.data() + p.position_;
    const std::size_t waiting = p.filled_ - p.position_;
    if (const void* nul = waiting ? std::memchr(start, '\0', waiting) : nullptr) {
      const auto length = static_cast<std::size_t>(static_cast<const char*>(nul) - start);
      p.position_ += length + 1;
      return std::optional<std::string_view>(std::in_place, start, length);
    }
    if (waiting > max_pending) return git_output_cap_error(kListingCommand, max_pending);
    if (p.end_of_output_ || p.out_fd() < 0) {
      p.end_of_output_ = true;
      if (waiting)
        return git_command_failed_error(kListingCommand, std::nullopt,
                                        "the tree listing ended in the middle of an entry");
      return std::optional<std::string_view>();
    }
    if (deadline && wait_readable(p.out_fd(), deadline->at) == Readiness::TimedOut) {
      ProcessAccess::terminate(p);
      return git_timeout_error(p.command_text_, deadline->seconds);
    }
    // What is left of the entries read moves to the front before the buffer may grow, so it
    // holds one read and the entry being cut, however the child's writes fall: a listing
    // takes the same memory whatever the size of the tree.
    if (p.position_ > 0) {
      std::memmove(p.buffer_.data(), p.buffer_.data() + p.position_, waiting);
      p.filled_ = waiting;
      p.position_ = 0;
    }
    if (p.buffer_.size() - p.filled_ < kReadChunk) p.buffer_.resize(p.filled_ + kReadChunk);
    ssize_t got;
    do {
      got = ::read(p.out_fd(), p.buffer_.data() + p.filled_, kReadChunk);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
      return git_command_failed_error(
          kListingCommand, std::nullopt,
          "the tree listing could not be read: " + files::error_text(errno));
    if (got == 0)
      p.end_of_output_ = true;
    else
      p.filled_ += static_cast<std::size_t>(got);
  }
}

}  // namespace vnt::engine::tree
