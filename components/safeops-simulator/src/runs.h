// The sandbox runs the strategies share, and the small texts they write.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/sandbox.h"
#include "vantorel/safeops-simulator/safeops-simulator.h"

namespace vnt::safeops_simulator {

// The context in Safe Mode: hooks off for every subcommand.
git::GitContext safe_context(const git::GitContext& ctx);
inline git::GitContext repository_of(const RehearsalRequest& request) {
  return safe_context(request.repository);
}

// The path as text, invalid characters replaced.
std::string path_text(const std::filesystem::path& path);
// "Sandbox kept for debugging at {path}".
std::string kept_sandbox_text(const SandboxWorktree& sandbox);
// The copy every strategy starts from.
inline OperationPreview copy_preview(const RehearsalRequest& request) { return request.preview; }
// The texts joined with ", ".
std::string join_paths(const std::vector<std::string>& paths);
// The error of a run that Git ended with a non-zero exit which is no answer.
VntError failed_run_error(const std::vector<std::string>& args, const git::GitOutput& out);
// Whether a sandbox command left the sandbox clean (exit 0, nothing unmerged) or stopped on
// conflicts (unmerged entries). A non-zero exit that left nothing unmerged is no conflict but
// a failure (a missing commit, a refused merge): its error.
Result<bool> judge_sandbox_run(const std::vector<std::string>& args, const git::GitOutput& out,
                               const std::vector<std::string>& conflicted);

}  // namespace vnt::safeops_simulator

namespace vnt::safeops_simulator {

// What one rehearsal command left in a sandbox.
struct SandboxOutcome {
  bool clean = false;
  std::vector<std::string> conflicted;
  // The kept-sandbox text when the sandbox stays for debugging.
  std::optional<std::string> kept;
};

// Runs `args` in the sandbox, reads its unmerged paths and removes the sandbox (on every
// path). Errors: the run's, the status read's, or a failure that left no conflicts.
Result<SandboxOutcome> run_in_sandbox(SandboxWorktree sandbox, const git::GitContext& repository,
                                      const std::vector<std::string>& args);

}  // namespace vnt::safeops_simulator
