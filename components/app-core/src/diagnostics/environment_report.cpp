/*
 * Describes the machine's Git setup: the runtimes found, the SSH agent, credential helpers, Git
 * LFS, signing tools and the selected runtime or its problem. Candidates from the given system
 * locations and the managed folder are gathered first, and only then is one recommended, since
 * that choice needs the full list. Questions that need Git run through the selected runtime
 * outside any repository, and their failures are stored as text in the report instead of ending
 * it.
 */
#include "vantorel/app-core/identity.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "vantorel/app-core/app-core.h"
#include "vantorel/app-core/diagnostics.h"
#include "vantorel/app-core/diagnostics_json.h"
#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::core {
namespace {

namespace fs = std::filesystem;

// Keeps an unset variable (none) apart from an empty one. The value is copied because getenv
// returns storage that a later change of the environment may overwrite.
std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool regular_file_exists(const fs::path& path) {
  std::error_code ec;
  // The error_code overload makes a missing or unreadable path count as false instead of throwing.
  return fs::is_regular_file(path, ec);
}

// Bytes that are not UTF-8 are replaced, so the text is for display and comparison and may not
// lead back to the file.
std::string path_text(const fs::path& path) { return text::lossy_utf8(path.native()); }

std::optional<GitRuntimeCandidate> probe_runtime(const fs::path& executable, bool managed) {
  if (!regular_file_exists(executable)) return std::nullopt;
  // A file whose version cannot be detected is no candidate. `recommended` starts false and is
  // settled by mark_recommended.
  auto version = git::detect_git_version(executable);
  if (!version) return std::nullopt;
  return GitRuntimeCandidate{path_text(executable), *version, false, managed};
}

void append_managed_runtimes(std::vector<GitRuntimeCandidate>& found) {
  const std::optional<std::string> home = env_text("HOME");
  if (!home) return;
  std::error_code ec;
  fs::directory_iterator entries(fs::path(*home) / ".vantorel" / "runtimes", ec);
  // A runtimes folder that is missing or cannot be opened simply adds no candidates.
  if (ec) return;
  for (const fs::directory_entry& entry : entries) {
    if (auto candidate = probe_runtime(entry.path() / "bin" / "git", true)) {
      found.push_back(std::move(*candidate));
    }
  }
}

// Versions as lists of numbers: equal when padded with zeros, the shorter list is lower.
bool newer_version(std::string_view a, std::string_view b) {
  const auto order = compare_dotted_versions(a, b);
  if (order != 0) return order > 0;
  // Breaks the tie for equal numbers: "2.40.0" has 2 dots and "2.40" has 1, so "2.40.0" counts as
  // newer.
  return std::count(a.begin(), a.end(), '.') > std::count(b.begin(), b.end(), '.');
}

void mark_recommended(std::vector<GitRuntimeCandidate>& found,
                      const std::optional<SelectedGitRuntime>& runtime) {
  if (runtime) {
    const std::string selected = path_text(runtime->path);
    // Both sides went through path_text, so they are compared in the same form. A selected runtime
    // that no probe found is added, so the recommendation always has an entry to mark.
    const bool listed = std::any_of(found.begin(), found.end(),
                                    [&](const auto& entry) { return entry.path == selected; });
    if (!listed) {
      found.push_back({selected, runtime->version, false,
                       runtime->source == GitRuntimeSource::Bundled});
    }
    for (GitRuntimeCandidate& entry : found) entry.recommended = entry.path == selected;
    return;
  }
  GitRuntimeCandidate* best = nullptr;
  for (GitRuntimeCandidate& entry : found) {
    // Only a strictly newer version replaces the best one, so on a tie the earlier entry stays;
    // system locations come before managed runtimes.
    if (best == nullptr || newer_version(entry.version, best->version)) best = &entry;
  }
  if (best != nullptr) best->recommended = true;
}

bool names_existing_path(const std::optional<std::string>& path) {
  struct stat info {};
  // stat is used because an agent's socket is not a regular file and regular_file_exists would
  // reject it.
  return path && ::stat(path->c_str(), &info) == 0;
}

// The global helpers by label; none where Git finds no helper (exit 1). A run that failed
// otherwise is an error: the helpers are then unknown, not absent.
Result<std::vector<std::string>> global_credential_helpers(const git::RepositorylessRuns& runs) {
  git::ConfigAccess access;
  access.scope = "--global";
  access.options = runs.options();
  VNT_TRY(std::vector<std::string> values,
          git::ops::config_get_all(runs.context(), "credential.helper", access));
  std::vector<std::string> helpers;
  for (const std::string& helper : values) helpers.push_back(credential_helper_label(helper));
  return helpers;
}

Result<bool> lfs_answers(const git::RepositorylessRuns& runs) {
  return git::ops::lfs_answers(runs.context(), runs.options());
}

}  // namespace

bool find_on_path(std::string_view name) {
  const std::optional<std::string> path = env_text("PATH");
  if (!path) return false;
  std::string_view rest = *path;
  for (;;) {
    const std::size_t colon = rest.find(':');
    // For "/usr/bin:/bin" this tests the first folder, then "/bin", where no colon is left and
    // npos takes the whole rest. An empty part gives a relative path, so the current folder is
    // searched.
    if (regular_file_exists(fs::path(rest.substr(0, colon)) / name)) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

EnvironmentReport environment_report(const std::optional<SelectedGitRuntime>& runtime,
                                     const std::optional<GitRuntimeProblem>& problem,
                                     const EnvironmentProbes& probes) {
  EnvironmentReport report;
  for (const fs::path& location : probes.system_git_locations) {
    if (auto candidate = probe_runtime(location, false)) {
      report.git_runtimes.push_back(std::move(*candidate));
    }
  }
  append_managed_runtimes(report.git_runtimes);
  mark_recommended(report.git_runtimes, runtime);

  report.ssh_agent_running = names_existing_path(env_text("SSH_AUTH_SOCK"));
  // The selected Git runs where no repository's configuration applies.
  std::optional<git::RepositorylessRuns> runs;
  if (runtime) {
    auto made = git::RepositorylessRuns::create(runtime->path);
    // If the runs cannot be created, their error stands in for the helpers' result, so one branch
    // below reports both failures.
    auto helpers = made ? global_credential_helpers(*made)
                        : Result<std::vector<std::string>>(made.error());
    if (helpers) {
      report.credential_helpers = std::move(*helpers);
    } else {
      report.credential_helpers_error = std::move(helpers.error().what_happened);
    }
    // Moved only after the helpers were read through `made`. Without a runtime `runs` stays empty
    // and Git LFS is not asked about.
    if (made) runs.emplace(std::move(*made));
  }
  report.editors = probes.editors;
  if (runs) {
    // A run that could not complete is no answer that Git LFS is missing.
    auto lfs = lfs_answers(*runs);
    if (lfs)
      report.lfs_available = *lfs;
    else
      report.lfs_error = std::move(lfs.error().what_happened);
  }
  if (find_on_path("gpg")) report.signing_tools.emplace_back("gpg");
  if (find_on_path("ssh")) report.signing_tools.emplace_back("ssh");

  if (runtime) {
    report.selected_git_runtime = ReportedGitRuntime{path_text(runtime->path), runtime->version,
                                                     runtime->source, runtime->verified};
  }
  if (problem) {
    report.git_runtime_problem =
        ReportedGitRuntimeProblem{std::string(git_runtime_problem_kind_name(problem->kind)),
                                  problem->detail, git_runtime_remedy(*problem), std::nullopt};
  }
  return report;
}

std::string EnvironmentReport::to_ipc_json() const { return json::to_json(*this); }

Expected<json::Value, json::ReadError> EnvironmentReport::serialize_for_bundle() const {
  // Parses the text of to_ipc_json, so the bundle carries the same fields as the IPC answer.
  return json::parse(to_ipc_json());
}

EnvironmentReport Identity::environment_get() const {
  EnvironmentProbes probes;
  // Only the editors are filled in here; the system Git locations keep the defaults of
  // EnvironmentProbes.
  probes.editors = editor_availability(options_.editor_installations);
  return environment_report(selected_git_runtime_, git_runtime_problem_, probes);
}

}  // namespace vnt::core
