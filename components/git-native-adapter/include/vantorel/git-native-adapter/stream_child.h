// The streaming entry: a Git child whose pipes the caller reads as the child writes, for the
// Git engine's tree reader, which pages through `ls-tree` output it never holds whole. Every
// other run goes through the typed queries or the write entry.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/context.h"

namespace vnt::git {

// A started child whose pipes the caller reads (the tree reader streams ls-tree this way).
// Destroying it kills the child's process group and reaps it.
class GitChild {
 public:
  virtual ~GitChild() = default;
  virtual int stdout_fd() const = 0;
  virtual int stderr_fd() const = 0;
  // -1 unless standard input was piped.
  virtual int stdin_fd() const = 0;
  virtual void close_stdin() = 0;
  virtual void close_stdout() = 0;
  // A descriptor that polls readable once the child has ended, or -1 where the kernel has
  // none; then has_exited() answers.
  virtual int exit_fd() const = 0;
  // True once the child has ended; leaves it unreaped.
  virtual bool has_exited() = 0;
  // Ends the child's whole process group now.
  virtual void kill() = 0;
  // Waits until the child ended; absent exit code when a signal ended it.
  virtual Result<std::optional<int32_t>> wait() = 0;
  // After wait(): the signal that ended the child, if one did.
  virtual std::optional<int32_t> term_signal() const = 0;
};

enum class StdinMode { Null, Piped };
// Null sends standard error to the null device (stderr_fd() is then -1): for a child that may
// sit idle while nobody drains a second pipe.
enum class StderrMode { Piped, Null };

// The child's argv and environment as build_git_command would give them: the program, its
// arguments (with the inserted diff options) and the environment. For a read-only subcommand
// this reads the repository's configuration through Git (once per change of its files) to
// keep the programs it names out of the run; where that read fails (other than Git saying
// there is no repository) the run is refused with VNT-GIT-RUNTIME-0003, as is a run whose
// deadline passes during the read (VNT-GIT-RUNTIME-0004). An argument or environment text
// holding a NUL byte is refused with VNT-OPERATION-0002.
struct GitCommandSpec {
  std::filesystem::path program;
  std::vector<std::string> args;
  std::filesystem::path working_dir;
  EnvPairs env;
};
Result<GitCommandSpec> git_command_spec(const GitContext& ctx,
                                        const std::vector<std::string>& args, const EnvPairs& env,
                                        bool literal_pathspecs = false,
                                        bool pin_signature_programs = false);

// Starts exactly `spec` (program, arguments, working folder, environment and nothing else) in
// a process group of its own; for callers whose children need an environment of their own.
// Fails with VNT-GIT-RUNTIME-0003 "could not start git: …" labelled with `command_text`.
Result<std::unique_ptr<GitChild>> start_git_child(const GitCommandSpec& spec,
                                                  StdinMode stdin_mode, StderrMode stderr_mode,
                                                  std::string_view command_text);

}  // namespace vnt::git
