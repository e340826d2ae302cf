// The started Git child on Linux: posix_spawn into a process group of its own, pipes with
// close-on-exec, and a zombie that stays unreaped until the run is done with the group.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vantorel/git-native-adapter/cli.h"

namespace vnt::git {

class PosixChild final : public GitChild {
 public:
  // Fails with VNT-GIT-RUNTIME-0003 "could not start git: …" labelled with `command_text`.
  static Result<std::unique_ptr<PosixChild>> start(const GitCommandSpec& spec,
                                                   StdinMode stdin_mode,
                                                   std::string_view command_text,
                                                   StderrMode stderr_mode = StderrMode::Piped);
  ~PosixChild() override;
  PosixChild(const PosixChild&) = delete;
  PosixChild& operator=(const PosixChild&) = delete;

  int stdout_fd() const override { return out_fd_; }
  int stderr_fd() const override { return err_fd_; }
  int stdin_fd() const override { return in_fd_; }
  void close_stdin() override;
  void close_stdout() override;
  void close_stderr();
  // SIGKILL to the whole process group. Only ever sent before the leader is reaped, so the
  // group id cannot belong to anyone else.
  void kill() override;
  // Reaps the child, blocking until it ends. A failed wait is VNT-GIT-RUNTIME-0003 "failed to
  // wait for the process: …"; the child counts as gone afterwards.
  Result<std::optional<int32_t>> wait() override;
  std::optional<int32_t> term_signal() const override { return term_signal_; }

  // A descriptor that polls readable once the child has ended (Linux pidfd), or -1 where the
  // kernel has none; then use has_exited().
  int exit_fd() const override { return pidfd_; }
  // True once the child has ended; leaves it unreaped.
  bool has_exited() override;
  bool reaped() const { return reaped_; }
  const std::string& command_text() const { return command_text_; }

 private:
  PosixChild() = default;
  pid_t pid_ = -1;
  int pidfd_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  bool reaped_ = false;
  std::optional<int32_t> exit_code_;
  std::optional<int32_t> term_signal_;
  std::string command_text_;
};

}  // namespace vnt::git
