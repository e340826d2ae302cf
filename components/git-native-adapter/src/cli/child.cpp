/*
 * Turns the adapter's command spec into a platform process and the error number of a failed start
 * or wait into a command-failed error. The text labelling a failed start is kept in the child, so
 * a later failed wait names the same run.
 */
#include "child.h"

#include "vantorel/files/files.h"
#include "vantorel/git-domain/git-domain.h"
#include "cli/cli.h"
#include "vantorel/log/log.h"

namespace vnt::git {
namespace {

process::StdinMode process_stdin(StdinMode mode) {
  // Any mode other than Piped becomes Null.
  return mode == StdinMode::Piped ? process::StdinMode::Piped : process::StdinMode::Null;
}

process::StderrMode process_stderr(StderrMode mode) {
  return mode == StderrMode::Piped ? process::StderrMode::Piped : process::StderrMode::Null;
}

}  // namespace

VntError wait_failed_error(std::string_view command_text, int error) {
  return git_command_failed_error(command_text, std::nullopt,
                                  "failed to wait for the process: " + files::error_text(error));
}

Result<std::unique_ptr<PosixChild>> PosixChild::start(const GitCommandSpec& spec,
                                                      StdinMode stdin_mode,
                                                      std::string_view command_text,
                                                      StderrMode stderr_mode) {
  // A context names Git by path or, in tests and on a bare "git", by name on this PATH.
  process::ProcessSpec process_spec{spec.program, spec.args, spec.working_dir, spec.env,
                                    /*search_path=*/true};
  auto child = process::Child::start(process_spec, process_stdin(stdin_mode),
                                     process_stderr(stderr_mode));
  if (!child)
    return git_command_failed_error(command_text, std::nullopt,
                                    "could not start git: " + files::error_text(child.error()));
  // The constructor is private, so std::make_unique cannot reach it; it copies command_text, which
  // need not outlive this call.
  return std::unique_ptr<PosixChild>(new PosixChild(std::move(child).value(), command_text));
}

Result<std::optional<int32_t>> PosixChild::wait() {
  auto status = child_->wait();
  if (!status) return wait_failed_error(command_text_, status.error());
  // Success here means only that the wait worked: exit code 1 or an empty optional is still a
  // value, which the caller must judge.
  return *status;
}

}  // namespace vnt::git
