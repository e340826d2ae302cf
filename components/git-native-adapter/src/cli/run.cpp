// The runners: one child per run, drained by the pump on the calling thread.
#include <limits>

#include "child.h"
#include "command.h"
#include "pump.h"
#include "vantorel/git-domain/git-domain.h"
#include "cli/cli.h"
#include "vantorel/git-native-adapter/redact.h"
#include "vantorel/git-native-adapter/shared_reads.h"

namespace vnt::git {
namespace {

constexpr std::size_t kStreamedStderrLimit = 1'048'576;

// One byte past the cap is kept so that output of exactly the cap can be told from longer output:
// with a cap of 100, 101 kept bytes make common_failure report the cap error. The largest size_t
// stays as it is, because adding one would wrap to 0.
std::size_t kept_stdout_limit(std::size_t cap) {
  return cap == std::numeric_limits<std::size_t>::max() ? cap : cap + 1;
}

// The result of a run whose child has ended, or the error it stands for.
struct Ended {
  std::string command;
  PumpOutcome outcome;
};

// Errors that every runner reports the same way: time-out, cancellation, failed wait, cap.
std::optional<VntError> common_failure(const Ended& run, Deadline deadline, std::size_t cap) {
  // How the run ended is judged before the size, so a run that timed out with too much output is
  // reported as a time-out. An empty result means only that the child exited and its output fits;
  // the exit code is left to the caller.
  switch (run.outcome.end) {
    case PumpEnd::TimedOut:
      return git_timeout_error(run.command, whole_seconds(deadline));
    case PumpEnd::Cancelled:
      return cancelled_error(run.command);
    case PumpEnd::WaitFailed:
      return run.outcome.wait_error.value_or(git_command_failed_error(
          run.command, std::nullopt, "failed to wait for the process"));
    case PumpEnd::Exited:
      break;
  }
  if (run.outcome.out.size() > cap) return git_output_cap_error(run.command, cap);
  return std::nullopt;
}

// Fails only when the command cannot be built or started. A time-out, a cancellation or a bad exit
// comes back inside Ended, so callers pass the result to common_failure and then look at the exit
// code.
Result<Ended> start_and_pump(const GitContext& ctx, const std::vector<std::string>& args,
                             const EnvPairs& env, bool literal_pathspecs, StdinMode stdin_mode,
                             PumpRequest request, Deadline deadline,
                             bool pin_signature_programs = false,
                             bool pin_repository_programs = false) {
  Ended run{command_display_text(args), {}};
  // One end for the whole run, the configuration read before it included.
  request.end = deadline_from_now(deadline);
  VNT_TRY(const GitCommandSpec spec,
          command_spec_until(ctx, args, env, literal_pathspecs, request.end, deadline,
                             pin_signature_programs, pin_repository_programs, request.cancel));
  VNT_TRY(auto child, PosixChild::start(spec, stdin_mode, run.command));
  run.outcome = pump_child(*child, request);
  return run;
}

// The failure text of a run that did not succeed: the signal that ended it, if one did,
// then the tail of its standard error.
std::string failure_text(const GitOutput& output) {
  std::string tail = stderr_tail(output.stderr_text);
  // Signal 9 with the tail "out of memory" gives "ended by signal 9: out of memory"; without a
  // tail the text stops after the number.
  if (!output.term_signal) return tail;
  std::string text = "ended by signal " + std::to_string(*output.term_signal);
  if (!tail.empty()) text += ": " + tail;
  return text;
}

// A run whose standard error is kept whole, up to its limit.
struct Collected {
  std::string command;
  GitOutput output;
  // Kept apart from the exit code, because only run_git_with_stdin turns it into a failure.
  std::optional<std::string> write_error;
};

// The context's own bounds laid over a run's: the sooner end, and no optional locks.
void apply_context_bounds(const GitContext& ctx, Deadline& deadline, EnvPairs& env) {
  // A limit of 10 seconds shortens a 30 second deadline to 10, while a limit of 60 seconds leaves
  // it at 30.
  if (ctx.read_limit && *ctx.read_limit < deadline) deadline = *ctx.read_limit;
  if (ctx.without_optional_locks) env.emplace_back("GIT_OPTIONAL_LOCKS", "0");
}

// The common part of run_git_alone and run_git_with_stdin. A non-zero exit and a death by signal
// both come back as a value here, so each caller has to judge them.
Result<Collected> run_collecting(const GitContext& ctx, const std::vector<std::string>& args,
                                 const RunOptions& given, StdinMode stdin_mode,
                                 std::string_view input) {
  // The bounds change the deadline and the environment, so they are laid over a copy and the
  // caller's options stay as they were.
  RunOptions options = given;
  apply_context_bounds(ctx, options.deadline, options.env);
  PumpRequest request;
  request.stdout_keep = kept_stdout_limit(options.cap);
  request.stderr_keep = kStderrKeep;
  request.input = input;
  request.on_stdout = options.on_stdout;
  EnvPairs env = options.env;
  // With GIT_FLUSH at 0 Git buffers its output fully instead of flushing after each record.
  if (options.buffered_output) env.emplace_back("GIT_FLUSH", "0");
  VNT_TRY(Ended run, start_and_pump(ctx, args, env, options.literal_pathspecs, stdin_mode,
                                    std::move(request), options.deadline,
                                    options.pin_signature_programs,
                                    options.pin_repository_programs));
  // Uses the shortened deadline, so a time-out error names the limit that really applied.
  if (auto failure = common_failure(run, options.deadline, options.cap)) return *failure;
  // Only standard error goes through the UTF-8 conversion and the redaction. Standard output is
  // handed on as the bytes that Git wrote.
  return Collected{std::move(run.command),
                   GitOutput{std::move(run.outcome.out),
                             redact_command_text(lossy_utf8_string(run.outcome.err)),
                             run.outcome.exit_code, run.outcome.term_signal},
                   std::move(run.outcome.write_error)};
}

// Splits standard error at CR and LF into non-empty lines, from its first megabyte only.
class LineSplitter {
 public:
  explicit LineSplitter(std::function<void(std::string_view)> emit) : emit_(std::move(emit)) {}
  void feed(std::string_view chunk) {
    if (dropping_) return;
    total_ += chunk.size();
    // The limit falls on whole chunks: after 1,000,000 bytes, a chunk of 65,536 would pass
    // 1,048,576 and is dropped entirely, as is everything after it.
    if (total_ > kStreamedStderrLimit) {
      dropping_ = true;
      return;
    }
    // A line may span chunks: "Recei" followed by "ving\r" is emitted once, as "Receiving". For CR
    // LF the second flush finds nothing pending, so no empty line is emitted.
    for (char c : chunk) {
      if (c == '\r' || c == '\n')
        flush();
      else
        pending_ += c;
    }
  }
  // Also called once after the last chunk, for a final line that has no line ending.
  void flush() {
    if (!pending_.empty()) emit_(pending_);
    pending_.clear();
  }

 private:
  std::function<void(std::string_view)> emit_;
  std::string pending_;
  std::size_t total_ = 0;
  bool dropping_ = false;
};

}  // namespace

// Returns as soon as the child has started; reading its pipes and waiting for it are left to the
// caller.
Result<std::unique_ptr<GitChild>> start_git_child(const GitCommandSpec& spec,
                                                  StdinMode stdin_mode, StderrMode stderr_mode,
                                                  std::string_view command_text) {
  VNT_TRY(auto child, PosixChild::start(spec, stdin_mode, command_text, stderr_mode));
  return std::unique_ptr<GitChild>(std::move(child));
}

// Like start_git_child, but builds the command from the context first. run_git_to_file uses it and
// then does the polling, the deadline and the wait itself.
Result<std::unique_ptr<GitChild>> build_git_command(const GitContext& ctx,
                                                    const std::vector<std::string>& args,
                                                    const EnvPairs& env, StdinMode stdin_mode,
                                                    bool literal_pathspecs,
                                                    StderrMode stderr_mode) {
  VNT_TRY(const GitCommandSpec spec, git_command_spec(ctx, args, env, literal_pathspecs));
  VNT_TRY(auto child,
          PosixChild::start(spec, stdin_mode, command_display_text(args), stderr_mode));
  return std::unique_ptr<GitChild>(std::move(child));
}

namespace {

Result<GitOutput> run_git_alone(const GitContext& ctx, const std::vector<std::string>& args,
                                const RunOptions& options) {
  // StdinMode::Null goes with the empty input: these runs send nothing to Git.
  VNT_TRY(Collected run, run_collecting(ctx, args, options, StdinMode::Null, {}));
  const std::optional<int32_t> exit_code = run.output.exit_code;
  // A child ended by a signal has no exit code: that is never a success.
  if (!exit_code || (*exit_code != 0 && !options.allow_nonzero_exit))
    return git_command_failed_error(run.command, exit_code, failure_text(run.output));
  // A member of a local is not moved implicitly on return; without std::move the whole output
  // would be copied.
  return std::move(run.output);
}

}  // namespace

Result<GitOutput> run_git(const GitContext& ctx, const std::vector<std::string>& args,
                          const RunOptions& options) {
  // Callers with an equal key get the first caller's answer, an error included, without a second
  // child. The lambda may capture by reference because share() calls it, if at all, before it
  // returns.
  if (ctx.shared_reads && detail::is_shareable_read(args, options))
    return ctx.shared_reads->share(detail::shared_read_key(ctx, args, options), args,
                                   [&] { return run_git_alone(ctx, args, options); });
  return run_git_alone(ctx, args, options);
}

namespace {

// Fields not set here, such as the cap and the pathspec mode, keep the defaults of RunOptions.
RunOptions wrapper_options(Deadline deadline, bool allow_nonzero_exit, const EnvPairs& env) {
  RunOptions options;
  options.env = env;
  options.deadline = deadline;
  options.allow_nonzero_exit = allow_nonzero_exit;
  return options;
}

}  // namespace

// A non-zero exit code is a result here, for commands that answer through it. A signal, a time-out
// or output over the cap is still an error.
Result<GitOutput> run_git_unchecked(const GitContext& ctx, const std::vector<std::string>& args) {
  return run_git(ctx, args, wrapper_options(kDefaultDeadline, true, {}));
}

// Here a non-zero exit code is an error too, so a returned output always belongs to exit code 0.
Result<GitOutput> run_git_checked(const GitContext& ctx, const std::vector<std::string>& args) {
  return run_git(ctx, args, wrapper_options(kDefaultDeadline, false, {}));
}

Result<GitOutput> run_git_unchecked_with_env(const GitContext& ctx,
                                             const std::vector<std::string>& args,
                                             const EnvPairs& env) {
  return run_git(ctx, args, wrapper_options(kDefaultDeadline, true, env));
}

Result<GitOutput> run_git_with_options(const GitContext& ctx, const std::vector<std::string>& args,
                                       Deadline deadline, bool allow_nonzero_exit,
                                       const EnvPairs& env) {
  return run_git(ctx, args, wrapper_options(deadline, allow_nonzero_exit, env));
}

// Goes around the shared reads: shared_read_key does not include the input, so two runs with
// different input would get the same key. A non-zero exit code comes back as a result, whatever
// allow_nonzero_exit says, and the caller must check it.
Result<GitOutput> run_git_with_stdin(const GitContext& ctx, const std::vector<std::string>& args,
                                     std::string_view input, const RunOptions& options) {
  VNT_TRY(Collected run, run_collecting(ctx, args, options, StdinMode::Piped, input));
  GitOutput& output = run.output;
  if (!output.exit_code)
    return git_command_failed_error(run.command, std::nullopt, failure_text(output));
  // A clean exit must not hide input that Git never received; with a non-zero exit the exit
  // code already reports the failure.
  if (*output.exit_code == 0 && run.write_error)
    return git_command_failed_error(run.command, 0,
                                    "could not send generated input to Git: " + *run.write_error);
  return std::move(output);
}

// Treats standard error as progress: each line is converted and redacted before it reaches
// on_progress or the collected text, so the callback never sees the raw line. Standard output is
// held back until the end.
Result<GitOutput> run_git_streaming(const GitContext& ctx, const std::vector<std::string>& args,
                                    Deadline deadline, const EnvPairs& env,
                                    const std::atomic<bool>* cancel,
                                    const ProgressCallback& on_progress, bool literal_pathspecs) {
  std::string collected;
  // Tells the first line from later ones even when its redacted text is empty, which testing
  // collected for emptiness could not do.
  bool first = true;
  LineSplitter lines([&](std::string_view raw) {
    std::string line = redact_command_text(lossy_utf8_string(raw));
    if (on_progress) on_progress(line);
    if (!first) collected += '\n';
    collected += line;
    first = false;
  });
  PumpRequest request;
  // The extra byte serves the same purpose as in kept_stdout_limit: common_failure can see that
  // the cap was passed.
  request.stdout_keep = kOutputCap + 1;
  request.cancel = cancel;
  request.on_stderr = [&](std::string_view chunk) { lines.feed(chunk); };
  VNT_TRY(Ended run, start_and_pump(ctx, args, env, literal_pathspecs, StdinMode::Null,
                                    std::move(request), deadline));
  if (auto failure = common_failure(run, deadline, kOutputCap)) return *failure;
  // Must come before collected is read. A last message without a line ending is still pending here
  // and would be missing from both the error and the result.
  lines.flush();
  // An empty exit code also compares unequal to 0, so a child ended by a signal takes this branch.
  if (run.outcome.exit_code != 0)
    return git_command_failed_error(
        run.command, run.outcome.exit_code,
        failure_text({{}, collected, run.outcome.exit_code, run.outcome.term_signal}));
  return GitOutput{std::move(run.outcome.out), std::move(collected), 0, std::nullopt};
}

Result<GitOutput> run_git_streaming_no_env(const GitContext& ctx,
                                           const std::vector<std::string>& args, Deadline deadline,
                                           const std::atomic<bool>* cancel,
                                           const ProgressCallback& on_progress) {
  return run_git_streaming(ctx, args, deadline, {}, cancel, on_progress);
}

}  // namespace vnt::git
