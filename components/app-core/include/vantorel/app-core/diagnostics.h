// What the machine offers for Git (the environment report) and how Git will authenticate
// (the authentication diagnostics). Both only read: they run Git queries with fixed
// arguments, read environment variables and look for files; they never start a credential
// helper and never show one's command line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/app-core/editors.h"
#include "vantorel/app-core/git_runtime.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/json/read_error.h"
#include "vantorel/json/value.h"

namespace vnt::core {

// -- Environment report -----------------------------------------------------------------

struct GitRuntimeCandidate {
  std::string path;
  std::string version;  // as `git --version` reported it
  bool recommended = false;
  // Installed for the program under the user's home folder, or the shipped runtime.
  bool managed = false;
};

// The selected runtime as the report shows it: the path as text (invalid UTF-8 replaced).
struct ReportedGitRuntime {
  std::string path;
  std::string version;
  GitRuntimeSource source = GitRuntimeSource::System;
  bool verified = false;
};

struct ReportedGitRuntimeProblem {
  std::string kind;    // git_runtime_problem_kind_name
  std::string detail;
  std::string remedy;  // git_runtime_remedy
  // Only meaningful where the system's developer tools carry a Git; never set on Linux.
  std::optional<bool> command_line_tools_reach_floor;
};

struct EnvironmentReport {
  std::vector<GitRuntimeCandidate> git_runtimes;
  bool ssh_agent_running = false;
  // The global helpers by label (credential_helper_label): a helper's command line can carry
  // a token, so it is never shown.
  std::vector<std::string> credential_helpers;
  // Why the helpers could not be read (Git failed other than by finding none), as the
  // what-happened text of the failure: the list is then unknown rather than empty. Absent
  // when it was read.
  std::optional<std::string> credential_helpers_error;
  std::vector<EditorAvailability> editors;
  bool lfs_available = false;
  // Why Git LFS could not be asked (the run did not complete), as the what-happened text:
  // `lfs_available` then says nothing. Absent when Git answered.
  std::optional<std::string> lfs_error;
  std::vector<std::string> signing_tools;  // "gpg" and/or "ssh", in that order
  std::optional<ReportedGitRuntime> selected_git_runtime;
  std::optional<ReportedGitRuntimeProblem> git_runtime_problem;

  // Compact JSON, keys in declaration order, absent runtime or problem left out.
  std::string to_ipc_json() const;
  // The same members as one JSON value, its keys in byte order, as a support bundle carries
  // it. The two failed reads stay in it when they happened, so a helper list or LFS answer
  // Git could not give never reads as empty. Fails only when the written form cannot be
  // read back.
  Expected<json::Value, json::ReadError> serialize_for_bundle() const;
};

// What the report probes besides the environment variables; tests replace them.
struct EnvironmentProbes {
  std::vector<std::filesystem::path> system_git_locations = default_system_git_locations();
  // The editor detection's answer, listed as given.
  std::vector<EditorAvailability> editors;
};

// Never fails: a probe that does not answer is left out, a failed Git run gives an empty
// list or false, except that a failed reading of the global credential helpers is reported in
// credential_helpers_error. Blocks while its Git children run, one after the other (30 s each
// at most).
// Git runs in the system's temporary folder, so no repository's configuration is read.
EnvironmentReport environment_report(const std::optional<SelectedGitRuntime>& runtime,
                                     const std::optional<GitRuntimeProblem>& problem,
                                     const EnvironmentProbes& probes = {});

// Whether some directory of PATH (split at ":", relative and empty entries taken as they
// are) holds a regular file with exactly this name. False when PATH is unset.
bool find_on_path(std::string_view name);

// -- Authentication diagnostics ---------------------------------------------------------

enum class GitConfigScope { System, Global, Local, Worktree, Command, Unknown };

// One line of `git config --show-origin --show-scope`; the origin is not kept.
struct GitConfigEntry {
  std::string key;  // ASCII lower-case
  std::string value;
  GitConfigScope scope = GitConfigScope::Unknown;

  friend bool operator==(const GitConfigEntry&, const GitConfigEntry&) = default;
};

// The configured "credential.helper" values that share one label.
struct CredentialHelperGroup {
  std::string name;
  std::uint32_t occurrences = 0;
  std::vector<GitConfigScope> scopes;  // each once, in the order first seen
};

enum class AgentAvailability { Available, Unavailable, Unknown };
// Where Git's SSH command comes from; a repository's own setting is named as blocked
// because the program never lets a repository choose the programs Git starts.
enum class ConfigSource {
  GitDefault,
  ConfiguredSystem,
  ConfiguredGlobal,
  ConfiguredRepositoryBlocked,
  Unknown
};
enum class SshVariant { Ssh, Plink, Tortoiseplink, Simple, Custom };
enum class SshConfigState { Default, CustomConfigPresent, Unknown };
enum class ConfigReadState { Live, Unknown };
enum class HelperStatus { Configured, NotConfigured, Blocked, Unknown };

struct SshDiagnostics {
  AgentAvailability availability = AgentAvailability::Unknown;
  std::string socket;      // "present" or "missing"
  std::string identities;  // "unknown": the agent's keys are not listed
  ConfigSource ssh_command = ConfigSource::GitDefault;
  std::optional<SshVariant> ssh_variant;
  SshConfigState ssh_config = SshConfigState::Default;
  std::string git_ssh_environment;  // "filtered" or "not-set"
};

struct HttpsDiagnostics {
  std::vector<CredentialHelperGroup> helpers;
  std::uint32_t host_specific_rules = 0;
  std::string use_http_path;  // "enabled", "disabled" or "unknown"
  std::optional<GitConfigScope> use_http_path_scope;
};

struct RemoteAuthDiagnostics {
  std::string remote;
  std::string url_redacted;
  RemoteProtocol protocol = RemoteProtocol::Https;
  std::optional<std::string> effective_helper;  // a label, never a command line
  HelperStatus helper_status = HelperStatus::Unknown;
};

struct AuthenticationDiagnostics {
  std::optional<std::string> repository_id;
  ConfigReadState config_read = ConfigReadState::Live;
  SshDiagnostics ssh;
  HttpsDiagnostics https;
  std::vector<RemoteAuthDiagnostics> remotes;  // empty without a repository

  // Compact JSON, keys in declaration order, absent optionals left out.
  std::string to_ipc_json() const;
};

// The helper value itself when it is a short plain name (at most 80 printable characters,
// no white space, no path separator, not a "!" shell snippet), else "custom helper".
std::string credential_helper_label(std::string_view helper);

// None for a line without a second tab, which is skipped.
std::optional<GitConfigEntry> parse_config_scope_line(std::string_view line);

// The report's parts from the configuration query's entries, in Git's output order; the
// environment variables are read at the call.
SshDiagnostics ssh_diagnostics(const std::vector<GitConfigEntry>& entries);
HttpsDiagnostics https_diagnostics(const std::vector<GitConfigEntry>& entries);

}  // namespace vnt::core
