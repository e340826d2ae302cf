#include "runs.h"

#include "vantorel/git-domain/git-domain.h"

namespace vnt::safeops_simulator {

git::GitContext safe_context(const git::GitContext& ctx) {
  git::GitContext safe = ctx;
  safe.safe_mode = true;
  return safe;
}

std::string path_text(const std::filesystem::path& path) {
  return git::lossy_utf8_string(path.string());
}

std::string kept_sandbox_text(const SandboxWorktree& sandbox) {
  return "Sandbox kept for debugging at " + path_text(sandbox.path);
}

std::string join_paths(const std::vector<std::string>& paths) {
  std::string out;
  for (const std::string& p : paths) {
    if (!out.empty()) out += ", ";
    out += p;
  }
  return out;
}

VntError failed_run_error(const std::vector<std::string>& args, const git::GitOutput& out) {
  return git_command_failed_error(git::command_display_text(args), out.exit_code,
                                  git::stderr_tail(out.stderr_text));
}

Result<bool> judge_sandbox_run(const std::vector<std::string>& args, const git::GitOutput& out,
                               const std::vector<std::string>& conflicted) {
  if (!conflicted.empty()) return false;
  if (out.exit_code == 0) return true;
  return failed_run_error(args, out);
}

}  // namespace vnt::safeops_simulator

namespace vnt::safeops_simulator {

Result<SandboxOutcome> run_in_sandbox(SandboxWorktree sandbox, const git::GitContext& repository,
                                      const std::vector<std::string>& args) {
  SandboxGuard guard(std::move(sandbox), repository);
  VNT_TRY(const git::GitOutput out, git::ops::run_sandboxed(guard.sandbox().git, args));
  SandboxOutcome outcome;
  VNT_TRY(outcome.conflicted, conflicted_paths(guard.sandbox().git));
  VNT_TRY(outcome.clean, judge_sandbox_run(args, out, outcome.conflicted));
  if (guard.sandbox().keep_for_debug) outcome.kept = kept_sandbox_text(guard.sandbox());
  guard.release();
  return outcome;
}

}  // namespace vnt::safeops_simulator
