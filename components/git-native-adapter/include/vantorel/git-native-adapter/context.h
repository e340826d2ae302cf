// What a Git run is given and what it gives back: the context every query and run takes,
// the knobs of a run and the output of one that ended. The runner itself is in cli.h.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vnt::git {

class SharedReads;

// What every Git run is given.
struct GitContext {
  std::filesystem::path git_executable;
  std::filesystem::path working_dir;
  // The repository's newest doctor scan put it in Safe Mode: hooks off for every subcommand.
  bool safe_mode = false;
  // Bounds of a caller that reads under its own limits (the doctor's evidence collector):
  // every run of this context ends at `read_limit` when that is sooner than its own
  // deadline, and with `without_optional_locks` Git takes no optional lock
  // (GIT_OPTIONAL_LOCKS=0), so a scan never refreshes the index behind the user's back.
  std::optional<std::chrono::nanoseconds> read_limit;
  bool without_optional_locks = false;
  // Set only inside a `ReadSharing` scope (shared_reads.h): identical read-only runs started
  // while the scope is open share one child.
  std::shared_ptr<SharedReads> shared_reads;
};

// The result of a run that ended.
struct GitOutput {
  std::string stdout_bytes;     // exactly as read, at most the cap
  std::string stderr_text;      // lossy UTF-8, redacted
  std::optional<int32_t> exit_code;
  // The signal that ended the child, kept apart from the exit code (absent when it exited).
  std::optional<int32_t> term_signal;
};

using EnvPairs = std::vector<std::pair<std::string, std::string>>;
using Deadline = std::chrono::nanoseconds;

inline constexpr Deadline kDefaultDeadline = std::chrono::seconds(30);
inline constexpr std::size_t kOutputCap = 8'388'608;
inline constexpr std::size_t kStderrKeep = 1'048'577;

// Extra knobs of a run that the plain wrappers leave at their defaults.
struct RunOptions {
  EnvPairs env;
  Deadline deadline = kDefaultDeadline;
  bool allow_nonzero_exit = false;
  std::size_t cap = kOutputCap;
  // Paths in the arguments are literal (GIT_LITERAL_PATHSPECS=1): set for runs that take
  // paths from a user or from a repository's file names.
  bool literal_pathspecs = false;
  // Bulk readers: Git buffers its output (GIT_FLUSH=0) instead of writing every record.
  bool buffered_output = false;
  // A run that may sign (commit, tag, merge): gpg.program and its kin that the repository's
  // own configuration sets are replaced by the user's value or Git's default, as read-only
  // runs always have them.
  bool pin_signature_programs = false;
  // A run that must start no program the repository's own configuration names (a read whose
  // subcommand is not a read-only one, a rehearsal): it gets every pin a read-only run has,
  // hooks and filter drivers switched off included. A context in Safe Mode pins every run.
  bool pin_repository_programs = false;
  // When set, standard output is handed here chunk by chunk on the calling thread instead of
  // being kept: `cap` does not apply, and the sink bounds what it keeps itself.
  std::function<void(std::string_view)> on_stdout;
};

// The label of a run in errors and logs: "git " + the caller's arguments joined by spaces,
// redacted.
std::string command_display_text(const std::vector<std::string>& args);
// The bytes as UTF-8, ill-formed sequences replaced by U+FFFD.
std::string lossy_utf8_string(std::string_view bytes);
// Trimmed; longer than 600 bytes gives "…" and the last 600 bytes (on a character boundary).
std::string stderr_tail(std::string_view text);

// Receives each redacted standard-error line of a streaming run.
using ProgressCallback = std::function<void(const std::string& line)>;

}  // namespace vnt::git
