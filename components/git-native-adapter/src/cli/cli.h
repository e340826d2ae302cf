// Running Git: the hardened child process and its wrappers, private to the adapter. Every Git
// run of the program goes through here; other components ask the typed queries, hand writes
// to the write entry (write.h), and the tree reader streams through stream_child.h.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/context.h"
#include "vantorel/git-native-adapter/stream_child.h"

namespace vnt::git {

// The options of a read whose subcommand is not a read-only one (update-index on a private
// index, stash list, worktree list, submodule status, Git LFS): every pin a read-only run has.
inline RunOptions pinned_read_options() {
  RunOptions options;
  options.pin_repository_programs = true;
  return options;
}

// Every runner blocks the calling thread until the child has ended, drains both output pipes
// there in one poll() loop, and on a deadline or cancellation ends the child's whole process
// group. Errors: VNT-GIT-RUNTIME-0003 (could not start, failed wait, non-zero exit where not
// allowed, or ended by a signal, which is never a success), -0004 (deadline), -0005 (stdout
// over the cap, checked before the exit code). Safe to call from any number of threads.
Result<GitOutput> run_git(const GitContext& ctx, const std::vector<std::string>& args,
                          const RunOptions& options);
// 30 s, 8 MiB, non-zero exit returned in exit_code.
Result<GitOutput> run_git_unchecked(const GitContext& ctx, const std::vector<std::string>& args);
// 30 s, 8 MiB, non-zero exit is VNT-GIT-RUNTIME-0003.
Result<GitOutput> run_git_checked(const GitContext& ctx, const std::vector<std::string>& args);
Result<GitOutput> run_git_unchecked_with_env(const GitContext& ctx,
                                             const std::vector<std::string>& args,
                                             const EnvPairs& env);
Result<GitOutput> run_git_with_options(const GitContext& ctx, const std::vector<std::string>& args,
                                       Deadline deadline, bool allow_nonzero_exit,
                                       const EnvPairs& env);

// Feeds `input` on standard input while the output is drained; by default 30 s, 8 MiB. A
// non-zero exit is always returned in exit_code (options.allow_nonzero_exit is not read); a
// clean exit with input Git never received is VNT-GIT-RUNTIME-0003 "could not send generated
// input to Git: …".
Result<GitOutput> run_git_with_stdin(const GitContext& ctx, const std::vector<std::string>& args,
                                     std::string_view input, const RunOptions& options = {});

// Hands every redacted standard-error line (split at CR and LF) to `on_progress` on the
// calling thread; `cancel`, when given, is polled at least every 250 ms. Non-zero exit is an
// error; stderr_text of the result is the collected lines joined by "\n".
Result<GitOutput> run_git_streaming(const GitContext& ctx, const std::vector<std::string>& args,
                                    Deadline deadline, const EnvPairs& env,
                                    const std::atomic<bool>* cancel,
                                    const ProgressCallback& on_progress,
                                    bool literal_pathspecs = false);
Result<GitOutput> run_git_streaming_no_env(const GitContext& ctx,
                                           const std::vector<std::string>& args, Deadline deadline,
                                           const std::atomic<bool>* cancel,
                                           const ProgressCallback& on_progress);

// Starts the child with the hardened command; the caller drains its pipes. Fails with
// VNT-GIT-RUNTIME-0003 "could not start git: …".
Result<std::unique_ptr<GitChild>> build_git_command(const GitContext& ctx,
                                                    const std::vector<std::string>& args,
                                                    const EnvPairs& env, StdinMode stdin_mode,
                                                    bool literal_pathspecs = false,
                                                    StderrMode stderr_mode = StderrMode::Piped);

// Git's answer of a run where exit `answer_code` is Git's own way to say "no such thing" (the
// caller reads exit_code); any other non-zero exit, and a run that failed, is the error it is.
Result<GitOutput> run_git_answering(const GitContext& ctx, const std::vector<std::string>& args,
                                    int answer_code, RunOptions options = {});

// The 27 subcommands for which hooks are always disabled.
bool is_read_only_git_subcommand(std::string_view subcommand);

namespace detail {
// Whether a run may share its child inside a ReadSharing scope: a read-only subcommand that
// writes no object, its output kept whole.
bool is_shareable_read(const std::vector<std::string>& args, const RunOptions& options);
// Whether a run's answer may depend on a file of the working tree (the status, a diff of
// the working files); true for whatever is not known to read only the repository.
bool may_read_working_tree(const std::vector<std::string>& args);
// Everything that decides what the run answers, as one text.
std::string shared_read_key(const GitContext& ctx, const std::vector<std::string>& args,
                            const RunOptions& options);
}  // namespace detail

// How a run keeps out a program that a repository's own configuration names.
enum class ProgramPin {
  // Every run gets `value` for the key.
  Always,
  // Every pinned run gets `value` for the key.
  Pinned,
  // In a pinned run, a key the repository's own (local, worktree, included or submodule)
  // configuration sets gets the user's global or system value, or `value` when the user
  // has none.
  UserOrNeutral,
  // The argument `value` after the subcommand keeps it out, for the subcommands that would
  // start it (log, diff, show, blame), pinned or not.
  Argument,
};

struct PinnedKey {
  // As Git writes it; compared without regard to case. "*" stands for a driver's name.
  std::string_view key;
  ProgramPin pin;
  std::string_view value;
  // A signature program: a run that may sign gets it pinned too.
  bool signature = false;
};

// Every configuration key through which a repository could make Git start a program of its
// choosing, and how a pinned run keeps each out. Pinned runs: read-only subcommands, fetch,
// ls-remote and clone, runs asked to pin (RunOptions::pin_repository_programs), and every run
// of a context in Safe Mode.
std::span<const PinnedKey> pinned_keys();

// The settings that change the form of the output the parsers read, with the value every run
// gets (Git's own default): key as Git writes it, value.
std::span<const std::pair<std::string_view, std::string_view>> output_pins();

// A run whose standard output went into a file rather than into memory.
struct GitFileOutput {
  std::uint64_t stdout_size = 0;  // bytes written into the file
  std::string stderr_text;        // lossy UTF-8, redacted
  std::optional<int32_t> exit_code;
  // The errno of a write into the file that failed; the child was then ended, and its exit
  // code is not a success.
  int write_error = 0;
};

// Runs Git like run_git, but writes its standard output into `out_fd` (owned by the caller)
// as it arrives, unchanged and without a cap (options.cap is not read), with the same
// deadline, process-group kill and redacted standard error. A non-zero exit is returned in
// exit_code when options.allow_nonzero_exit is set and is VNT-GIT-RUNTIME-0003 otherwise; a
// failed write is reported in write_error (whatever allow_nonzero_exit says), not as an
// error, so that the caller can name its own file. On every path but a success the file may hold part of the output.
Result<GitFileOutput> run_git_to_file(const GitContext& ctx, const std::vector<std::string>& args,
                                      int out_fd, const RunOptions& options = {});

}  // namespace vnt::git
