// The started Git child: the platform's process child behind the adapter's GitChild face,
// with the adapter's error texts for a start or wait that failed.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/cli.h"
#include "vantorel/process/process.h"

namespace vnt::git {

class PosixChild final : public GitChild {
 public:
  // Fails with VNT-GIT-RUNTIME-0003 "could not start git: …" labelled with `command_text`.
  static Result<std::unique_ptr<PosixChild>> start(const GitCommandSpec& spec,
                                                   StdinMode stdin_mode,
                                                   std::string_view command_text,
                                                   StderrMode stderr_mode = StderrMode::Piped);

  int stdout_fd() const override { return child_->stdout_fd(); }
  int stderr_fd() const override { return child_->stderr_fd(); }
  int stdin_fd() const override { return child_->stdin_fd(); }
  void close_stdin() override { child_->close_stdin(); }
  void close_stdout() override { child_->close_stdout(); }
  void close_stderr() { child_->close_stderr(); }
  void kill() override { child_->kill(); }
  // A failed wait is VNT-GIT-RUNTIME-0003 "failed to wait for the process: …"; the child
  // counts as gone afterwards.
  Result<std::optional<int32_t>> wait() override;
  std::optional<int32_t> term_signal() const override { return child_->term_signal(); }
  int exit_fd() const override { return child_->exit_fd(); }
  bool has_exited() override { return child_->has_exited(); }
  bool reaped() const { return child_->reaped(); }
  const std::string& command_text() const { return command_text_; }
  process::Child& process() { return *child_; }

 private:
  PosixChild(std::unique_ptr<process::Child> child, std::string_view command_text)
      : child_(std::move(child)), command_text_(command_text) {}
  std::unique_ptr<process::Child> child_;
  std::string command_text_;
};

// VNT-GIT-RUNTIME-0003 "failed to wait for the process: …" for `command_text`.
VntError wait_failed_error(std::string_view command_text, int error);

}  // namespace vnt::git
