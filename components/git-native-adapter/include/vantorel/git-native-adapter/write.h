// The write entry: the exact command lines of write steps (the orchestrator's steps, rollbacks
// and restores, bisect's commands, the repair steps), run as Git's children with the
// context's pins, deadline and Safe Mode applied. Reads never come here: each is a typed
// query of this adapter.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/context.h"

namespace vnt::git {

// How one write goes beyond the defaults (30 s, 8 MiB, non-zero exit returned).
struct WriteRun {
  EnvPairs env;
  Deadline deadline = kDefaultDeadline;
  std::size_t cap = kOutputCap;
  // Fed on standard input while the output is drained.
  std::optional<std::string> input;
  // Paths in the arguments are literal (GIT_LITERAL_PATHSPECS=1).
  bool literal_pathspecs = false;
  // Bulk writers: Git buffers its output (GIT_FLUSH=0).
  bool buffered_output = false;
  // The command may sign: the repository's own signature programs are pinned out.
  bool pin_signature_programs = false;
  // Every pin a read-only run has, for a write that must start no program the repository
  // names (a rollback into a scratch index).
  bool pin_repository_programs = false;
  // A non-zero exit is an error (VNT-GIT-RUNTIME-0003) instead of an exit code.
  bool checked = false;
};

inline WriteRun checked_write() {
  WriteRun run;
  run.checked = true;
  return run;
}

namespace ops {

// Runs `args` and returns how it ended: exit code and signal kept apart, standard error
// redacted, standard output as Git wrote it (the id a write-tree or hash-object answers, the
// journal's summary), never parsed here. Errors: VNT-GIT-RUNTIME-0003 (could not start,
// ended by a signal, a non-zero exit of a checked run, input Git never received), -0004
// (deadline), -0005 (output over the cap).
Result<GitOutput> run_write(const GitContext& ctx, const std::vector<std::string>& args,
                            const WriteRun& run = {});

}  // namespace ops
}  // namespace vnt::git
