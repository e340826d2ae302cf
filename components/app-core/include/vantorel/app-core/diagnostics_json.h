// The JSON forms of the environment report and the authentication diagnostics. Kept apart
// from diagnostics.h so that only writers of JSON pay for the templates.
#pragma once

#include <string_view>
#include <tuple>

#include "vantorel/app-core/diagnostics.h"
#include "vantorel/git-domain/records_json.h"
#include "vantorel/json/json.h"

// Specializes two templates of the JSON library: Enum gives an enumeration its texts, and Record
// gives a struct the name of its form and a tuple that pairs JSON keys with member pointers.
// Everything here is a compile-time constant, so there is no state and no order of calls. The
// parts come before the forms that gather them, EnvironmentReport and AuthenticationDiagnostics.
// C++ wants a specialization declared before the first use that would instantiate it, so code that
// handles these types as JSON has to include this header first.
template <>
struct vnt::json::Enum<vnt::core::GitRuntimeSource> {
  // No enumerator is named here, so position is the only link: Bundled is 0 and stands for
  // "bundled", System is 1 and stands for "system". Reordering one of the two lists alone would
  // still compile and swap the meanings. git_runtime_source_name gives the same two words and has
  // to stay in step.
  static constexpr std::string_view texts[] = {"bundled", "system"};
};
template <>
struct vnt::json::Enum<vnt::core::GitConfigScope> {
  // The place of "unknown" differs between the enumerations: index 5 here, 2 in AgentAvailability,
  // 1 in ConfigReadState. A scope inserted into the enumeration needs its text at the same index,
  // or the texts after it shift by one.
  static constexpr std::string_view texts[] = {"system",   "global",  "local",
                                               "worktree", "command", "unknown"};
};
template <>
struct vnt::json::Enum<vnt::core::AgentAvailability> {
  static constexpr std::string_view texts[] = {"available", "unavailable", "unknown"};
};
template <>
struct vnt::json::Enum<vnt::core::ConfigSource> {
  static constexpr std::string_view texts[] = {"git-default", "configured-system",
                                               "configured-global",
                                               "configured-repository-blocked", "unknown"};
};
template <>
struct vnt::json::Enum<vnt::core::SshVariant> {
  // The first four are also values that Git accepts for its ssh.variant setting; "custom" is not
  // one of them.
  static constexpr std::string_view texts[] = {"ssh", "plink", "tortoiseplink", "simple",
                                               "custom"};
};
template <>
struct vnt::json::Enum<vnt::core::SshConfigState> {
  static constexpr std::string_view texts[] = {"default", "custom-config-present", "unknown"};
};
template <>
struct vnt::json::Enum<vnt::core::ConfigReadState> {
  static constexpr std::string_view texts[] = {"live", "unknown"};
};
template <>
struct vnt::json::Enum<vnt::core::HelperStatus> {
  static constexpr std::string_view texts[] = {"configured", "not-configured", "blocked",
                                               "unknown"};
};

template <>
struct vnt::json::Record<vnt::core::GitRuntimeCandidate> {
  using T = vnt::core::GitRuntimeCandidate;
  static constexpr std::string_view name = "GitRuntimeCandidate";
  static constexpr auto fields =
      std::tuple{json::required("path", &T::path), json::required("version", &T::version),
                 json::required("recommended", &T::recommended),
                 json::required("managed", &T::managed)};
};

template <>
struct vnt::json::Record<vnt::core::ReportedGitRuntime> {
  using T = vnt::core::ReportedGitRuntime;
  // This is also the name of a struct in git_runtime.h, but the form describes ReportedGitRuntime.
  // The two are distinct types, and this specialization does not serve the other one.
  static constexpr std::string_view name = "SelectedGitRuntime";
  static constexpr auto fields =
      std::tuple{json::required("path", &T::path), json::required("version", &T::version),
                 json::required("source", &T::source), json::required("verified", &T::verified)};
};

template <>
struct vnt::json::Record<vnt::core::ReportedGitRuntimeProblem> {
  using T = vnt::core::ReportedGitRuntimeProblem;
  static constexpr std::string_view name = "GitRuntimeProblem";
  // The form shares its name with a struct in git_runtime.h but not its content: it carries the
  // remedy and has no key for required_version.
  static constexpr auto fields = std::tuple{
      json::required("kind", &T::kind), json::required("detail", &T::detail),
      json::required("remedy", &T::remedy),
      json::optional("commandLineToolsReachFloor", &T::command_line_tools_reach_floor)};
};

template <>
struct vnt::json::Record<vnt::core::EditorAvailability> {
  using T = vnt::core::EditorAvailability;
  static constexpr std::string_view name = "EditorAvailability";
  // An editor that was not found still has an entry, with "available" false, because
  // editor_availability returns one entry per editor of its table.
  static constexpr auto fields =
      std::tuple{json::required("id", &T::id), json::required("name", &T::name),
                 json::required("available", &T::available)};
};

template <>
struct vnt::json::Record<vnt::core::EnvironmentReport> {
  using T = vnt::core::EnvironmentReport;
  static constexpr std::string_view name = "EnvironmentReport";
  // The compiler checks the member pointers but not the key texts: renaming a member stops the
  // build here, while a mistyped key silently changes the JSON. The last two keys are not
  // alternatives. GitRuntimeResolution pairs an accepted system Git with the problem the shipped
  // runtime met, so a problem does not by itself mean that no Git is usable.
  static constexpr auto fields =
      std::tuple{json::required("gitRuntimes", &T::git_runtimes),
                 json::required("sshAgentRunning", &T::ssh_agent_running),
                 json::required("credentialHelpers", &T::credential_helpers),
                 json::optional("credentialHelpersError", &T::credential_helpers_error),
                 json::required("editors", &T::editors),
                 json::required("lfsAvailable", &T::lfs_available),
                 json::optional("lfsError", &T::lfs_error),
                 json::required("signingTools", &T::signing_tools),
                 json::optional("selectedGitRuntime", &T::selected_git_runtime),
                 json::optional("gitRuntimeProblem", &T::git_runtime_problem)};
};

template <>
struct vnt::json::Record<vnt::core::CredentialHelperGroup> {
  using T = vnt::core::CredentialHelperGroup;
  // The form's name differs from the C++ type's, so a search for one does not find the other.
  static constexpr std::string_view name = "CredentialHelperConfig";
  static constexpr auto fields =
      std::tuple{json::required("name", &T::name), json::required("occurrences", &T::occurrences),
                 json::required("scopes", &T::scopes)};
};

template <>
struct vnt::json::Record<vnt::core::SshDiagnostics> {
  using T = vnt::core::SshDiagnostics;
  static constexpr std::string_view name = "SshDiagnostics";
  static constexpr auto fields =
      std::tuple{json::required("availability", &T::availability),
                 json::required("socket", &T::socket),
                 json::required("identities", &T::identities),
                 json::required("sshCommand", &T::ssh_command),
                 json::optional("sshVariant", &T::ssh_variant),
                 json::required("sshConfig", &T::ssh_config),
                 json::required("gitSshEnvironment", &T::git_ssh_environment)};
};

template <>
struct vnt::json::Record<vnt::core::HttpsDiagnostics> {
  using T = vnt::core::HttpsDiagnostics;
  static constexpr std::string_view name = "HttpsDiagnostics";
  // Git's credential.useHttpPath decides whether the path of a URL counts when credentials are
  // matched. The value is required, while the scope it came from may be absent.
  static constexpr auto fields =
      std::tuple{json::required("helpers", &T::helpers),
                 json::required("hostSpecificRules", &T::host_specific_rules),
                 json::required("useHttpPath", &T::use_http_path),
                 json::optional("useHttpPathScope", &T::use_http_path_scope)};
};

template <>
struct vnt::json::Record<vnt::core::RemoteAuthDiagnostics> {
  using T = vnt::core::RemoteAuthDiagnostics;
  static constexpr std::string_view name = "RemoteCredentialDiagnostics";
  // "helperStatus" is required although "effectiveHelper" is not, so a remote without a helper
  // still tells how it stands.
  static constexpr auto fields =
      std::tuple{json::required("remote", &T::remote),
                 json::required("urlRedacted", &T::url_redacted),
                 json::required("protocol", &T::protocol),
                 json::optional("effectiveHelper", &T::effective_helper),
                 json::required("helperStatus", &T::helper_status)};
};

template <>
struct vnt::json::Record<vnt::core::AuthenticationDiagnostics> {
  using T = vnt::core::AuthenticationDiagnostics;
  static constexpr std::string_view name = "AuthenticationDiagnostics";
  // "repositoryId" is the one optional key, so the form also fits diagnostics made without a
  // repository; the other parts are expected even then.
  static constexpr auto fields =
      std::tuple{json::optional("repositoryId", &T::repository_id),
                 json::required("configRead", &T::config_read), json::required("ssh", &T::ssh),
                 json::required("https", &T::https), json::required("remotes", &T::remotes)};
};
