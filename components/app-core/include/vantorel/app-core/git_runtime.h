// Which Git executable the back end runs: decided once at start-up, from the Git runtime
// shipped in the resource folder (accepted only when it matches the manifest built into the
// program) or else a system Git at one of a fixed list of locations. PATH is never searched.
#pragma once

#include <compare>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"

namespace vnt::core {

enum class GitRuntimeSource { Bundled, System };
// "bundled", "system".
std::string_view git_runtime_source_name(GitRuntimeSource source);

struct SelectedGitRuntime {
  std::filesystem::path path;
  std::string version;  // as `git --version` reported it, e.g. "2.45.1.windows.1"
  GitRuntimeSource source = GitRuntimeSource::System;
  bool verified = false;  // true only for a shipped runtime that passed every check

  friend bool operator==(const SelectedGitRuntime&, const SelectedGitRuntime&) = default;
};

enum class GitRuntimeProblemKind {
  SidecarMissing,
  SidecarWrongArchitecture,
  SidecarChecksumMismatch,
  SidecarUnusable,
  SystemGitTooOld,
  NoGitFound,
};
// The wire names: "sidecar-missing", …, "no-git-found".
std::string_view git_runtime_problem_kind_name(GitRuntimeProblemKind kind);

struct GitRuntimeProblem {
  GitRuntimeProblemKind kind = GitRuntimeProblemKind::NoGitFound;
  std::string detail;            // shown as the error's what-happened text
  std::string required_version;  // the minimum Git the program accepts

  friend bool operator==(const GitRuntimeProblem&, const GitRuntimeProblem&) = default;
};

// Shipped runtime accepted: runtime, no problem. System Git accepted: runtime plus the
// problem the shipped runtime met. No usable Git: problem only.
struct GitRuntimeResolution {
  std::optional<SelectedGitRuntime> runtime;
  std::optional<GitRuntimeProblem> problem;
};

// "/usr/bin/git", then "/usr/local/bin/git".
std::vector<std::filesystem::path> default_system_git_locations();

// Never fails: every failure becomes the problem. `resource_folder` is the application's
// resource folder, none when the process was started without one. The system locations
// are probed one after the other, each bounded by the probe's own time-out.
GitRuntimeResolution resolve_git_runtime(
    const std::optional<std::filesystem::path>& resource_folder,
    const std::vector<std::filesystem::path>& system_locations = default_system_git_locations());

// VNT-GIT-RUNTIME-0008 with the kind's summary, the problem's detail and remedy, and the
// details {"kind": kind name}. Cannot fail.
VntError git_runtime_unavailable_error(const GitRuntimeProblem& problem);
// The recommended action for the problem.
std::string git_runtime_remedy(const GitRuntimeProblem& problem);

// Compares dotted version texts piece by piece by each piece's leading decimal digits (none,
// or too many for 64 bits, count 0; a missing piece counts 0): "2.38" equals "2.38.0", and
// "2.45.1.windows.1" reads as 2, 45, 1, 0, 1.
std::strong_ordering compare_dotted_versions(std::string_view a, std::string_view b);

}  // namespace vnt::core
