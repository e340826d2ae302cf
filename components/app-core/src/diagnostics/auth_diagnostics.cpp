/*
 * Reports which SSH and HTTPS credential settings Git is configured with, either outside every
 * repository or for one repository and its remotes. Git's scoped config listing is parsed line by
 * line into entries, and one such list feeds both the SSH and the HTTPS summary. With a
 * repository, each HTTPS remote is also matched to the helper that applies to its URL. Helper
 * values enter the report only as short labels, because a raw value may hold a path or a shell
 * command. A failed config read or remote listing ends the whole query, while a failed helper
 * lookup affects just its own remote.
 */
#include "vantorel/app-core/identity.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <system_error>

#include "vantorel/app-core/app-core.h"
#include "vantorel/app-core/diagnostics.h"
#include "vantorel/app-core/diagnostics_json.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/repo-discovery/repo-discovery.h"

namespace vnt::core {
namespace {

namespace fs = std::filesystem;

constexpr git::Deadline kQueryDeadline = std::chrono::seconds(5);
// Names are spelled in lowercase because Git lists section and variable names that way. The first
// alternative takes helpers set for one URL, whose middle part may itself contain dots; the second
// takes the general helper.
constexpr std::string_view kConfigPattern =
    "^credential\\..*\\.helper$|^credential\\.helper$|^credential\\.usehttppath$|"
    "^core\\.sshcommand$|^ssh\\.variant$";
// Counted in characters, not bytes, so a label in a non-Latin script gets the same room.
constexpr std::size_t kMaxLabelChars = 80;

bool env_is_set(const char* name) { return std::getenv(name) != nullptr; }

bool path_exists(const fs::path& path) {
  // stat follows links and accepts any file type, which matters because the agent's socket is not
  // a regular file. An empty path fails and counts as absent.
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

std::string trimmed_value(std::string_view text) {
  return std::string(text::trim_unicode_whitespace(text));
}

bool non_empty(const GitConfigEntry& entry) {
  return !text::trim_unicode_whitespace(entry.value).empty();
}

// The size test comes first: without it the subtraction would wrap around for a text shorter than
// the suffix.
bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The last entry of `key` whose value is not blank (any value when `any_value`).
const GitConfigEntry* last_entry(const std::vector<GitConfigEntry>& entries, std::string_view key,
                                 bool any_value = false) {
  // The result points into `entries`, so it is valid only while that vector lives unchanged. Git
  // lists later, overriding settings last, hence the last match is kept; null means there is none.
  const GitConfigEntry* found = nullptr;
  for (const GitConfigEntry& entry : entries) {
    if (entry.key == key && (any_value || non_empty(entry))) found = &entry;
  }
  return found;
}

// A word that is not one of Git's five scopes becomes Unknown instead of failing, so the entry is
// still reported.
GitConfigScope scope_from_word(std::string_view word) {
  const std::string lowered = text::ascii_lowercase(text::trim_unicode_whitespace(word));
  if (lowered == "system") return GitConfigScope::System;
  if (lowered == "global") return GitConfigScope::Global;
  if (lowered == "local") return GitConfigScope::Local;
  if (lowered == "worktree") return GitConfigScope::Worktree;
  if (lowered == "command") return GitConfigScope::Command;
  return GitConfigScope::Unknown;
}

bool is_repository_scope(GitConfigScope scope) {
  return scope == GitConfigScope::Local || scope == GitConfigScope::Worktree;
}

// Local and worktree settings share one source, since both belong to the repository and not to the
// user or the machine. Command and Unknown have no source of their own and end as Unknown.
ConfigSource source_of(GitConfigScope scope) {
  switch (scope) {
    case GitConfigScope::System:
      return ConfigSource::ConfiguredSystem;
    case GitConfigScope::Global:
      return ConfigSource::ConfiguredGlobal;
    case GitConfigScope::Local:
    case GitConfigScope::Worktree:
      return ConfigSource::ConfiguredRepositoryBlocked;
    case GitConfigScope::Command:
    case GitConfigScope::Unknown:
      break;
  }
  return ConfigSource::Unknown;
}

SshVariant variant_of(std::string_view value) {
  const std::string lowered = text::ascii_lowercase(text::trim_unicode_whitespace(value));
  if (lowered == "ssh") return SshVariant::Ssh;
  if (lowered == "plink") return SshVariant::Plink;
  if (lowered == "tortoiseplink") return SshVariant::Tortoiseplink;
  if (lowered == "simple") return SshVariant::Simple;
  // Any other word is reported as Custom, including Git's own "auto".
  return SshVariant::Custom;
}

// True when a character of the trimmed `label` is Unicode white space: the one at `i` is,
// exactly when trimming the rest from there moves its start.
bool holds_whitespace(std::string_view label) {
  for (std::size_t i = 0; i < label.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character. Starting a trim there would cut a
    // character in half, so only first bytes are tested.
    if ((static_cast<unsigned char>(label[i]) & 0xC0) == 0x80) continue;
    const std::string_view rest = label.substr(i);
    // For "a b", the rest at index 1 is " b": trimming both ends leaves 1 byte, trimming the end
    // alone leaves 2, so white space was found. At index 0 both give 3.
    if (text::trim_unicode_whitespace(rest).size() != text::trim_end_unicode_whitespace(rest).size()) {
      return true;
    }
  }
  return false;
}

// The options of a diagnostics query: 5 seconds.
git::ConfigAccess query_access(const git::EnvPairs& env = {}) {
  git::ConfigAccess access;
  access.options.deadline = kQueryDeadline;
  access.options.env = env;
  return access;
}

Result<std::vector<GitConfigEntry>> read_config_entries(const git::GitContext& ctx,
                                                        const git::EnvPairs& env) {
  git::ConfigAccess access = query_access(env);
  // Replaces the error wording for this command, so a failed run is reported with its exit code
  // and the tail of what Git printed.
  access.word_failure = [](std::optional<int32_t> exit_code, std::string_view said) {
    return git_command_failed_error("git config --show-origin --show-scope", exit_code,
                                    git::stderr_tail(said));
  };
  VNT_TRY(std::vector<git::ScopedConfigLine> lines,
          git::ops::config_get_regexp_scoped(ctx, kConfigPattern, access));
  std::vector<GitConfigEntry> entries;
  for (const git::ScopedConfigLine& line : lines) {
    // Lines that do not have the expected two tabs are dropped without failing the read.
    if (auto entry = parse_config_scope_line(line)) entries.push_back(std::move(*entry));
  }
  return entries;
}

// The suffix matches both the general helper and those set for one URL. Only repository scopes
// with a value that is not blank count.
bool repository_helper_configured(const std::vector<GitConfigEntry>& entries) {
  return std::any_of(entries.begin(), entries.end(), [](const GitConfigEntry& entry) {
    return is_repository_scope(entry.scope) && ends_with(entry.key, ".helper") && non_empty(entry);
  });
}

}  // namespace

std::string credential_helper_label(std::string_view helper) {
  const std::string_view label = text::trim_unicode_whitespace(helper);
  // The order matters: front() needs a label that is not empty, and the UTF-8 check precedes the
  // character functions. A leading "!" marks a shell command in Git, and a slash or backslash
  // suggests a path. "osxkeychain" is kept as it is, while "cache --timeout=300" contains a space
  // and becomes "custom helper".
  const bool plain = !label.empty() && label.front() != '!' &&
                     label.find_first_of("/\\") == std::string_view::npos &&
                     text::is_valid_utf8(label) && !text::contains_control_character(label) &&
                     text::char_count(label) <= kMaxLabelChars && !holds_whitespace(label);
  return plain ? std::string(label) : std::string("custom helper");
}

// Expects scope, origin and "key value" separated by tabs. "global", "file:.gitconfig" and
// "credential.helper store" give scope Global, key "credential.helper" and value "store"; the
// origin is skipped.
std::optional<GitConfigEntry> parse_config_scope_line(std::string_view line) {
  const std::size_t first_tab = line.find('\t');
  if (first_tab == std::string_view::npos) return std::nullopt;
  const std::size_t second_tab = line.find('\t', first_tab + 1);
  if (second_tab == std::string_view::npos) return std::nullopt;
  const std::string_view rest = line.substr(second_tab + 1);
  const std::size_t space = rest.find(' ');
  GitConfigEntry entry;
  entry.scope = scope_from_word(line.substr(0, first_tab));
  // Without a space `space` is npos, so substr takes the whole rest as the key and the value stays
  // empty. Lowercasing lets callers compare keys with plain equality.
  entry.key = text::ascii_lowercase(text::trim_unicode_whitespace(rest.substr(0, space)));
  if (space != std::string_view::npos) entry.value = std::string(rest.substr(space + 1));
  return entry;
}

SshDiagnostics ssh_diagnostics(const std::vector<GitConfigEntry>& entries) {
  SshDiagnostics ssh;
  const char* socket = std::getenv("SSH_AUTH_SOCK");
  // Only the existence of the socket's path is tested. The agent is not contacted, which is why
  // the identities below are "unknown".
  const bool present = socket != nullptr && path_exists(socket);
  ssh.availability = present ? AgentAvailability::Available : AgentAvailability::Unavailable;
  ssh.socket = present ? "present" : "missing";
  ssh.identities = "unknown";
  const GitConfigEntry* command = last_entry(entries, "core.sshcommand");
  // No command in the configuration means Git's own default. A command is reported by where it was
  // set, not by its text.
  ssh.ssh_command = command ? source_of(command->scope) : ConfigSource::GitDefault;
  if (const GitConfigEntry* variant = last_entry(entries, "ssh.variant")) {
    ssh.ssh_variant = variant_of(variant->value);
  }
  const char* home = std::getenv("HOME");
  ssh.ssh_config = home != nullptr && path_exists(fs::path(home) / ".ssh" / "config")
                       ? SshConfigState::CustomConfigPresent
                       : SshConfigState::Default;
  // A variable that is set but empty counts as set here.
  ssh.git_ssh_environment =
      env_is_set("GIT_SSH") || env_is_set("GIT_SSH_COMMAND") ? "filtered" : "not-set";
  return ssh;
}

HttpsDiagnostics https_diagnostics(const std::vector<GitConfigEntry>& entries) {
  HttpsDiagnostics https;
  for (const GitConfigEntry& entry : entries) {
    if (!non_empty(entry)) continue;
    // This exact test must come before the prefix and suffix test: "credential.helper" also starts
    // with "credential." and ends with ".helper", so it would otherwise be counted as a rule for
    // one host.
    if (entry.key == "credential.helper") {
      const std::string label = credential_helper_label(entry.value);
      // Helpers are grouped by label, so different values that all read "custom helper" share one
      // group. "store" set in both system and global scope gives one group with 2 occurrences and
      // 2 scopes.
      auto group = std::find_if(https.helpers.begin(), https.helpers.end(),
                                [&](const auto& known) { return known.name == label; });
      if (group == https.helpers.end()) {
        https.helpers.push_back({label, 1, {entry.scope}});
        // push_back may move the groups and invalidate `group`, so the iterator must not be used
        // after it.
        continue;
      }
      ++group->occurrences;
      if (std::find(group->scopes.begin(), group->scopes.end(), entry.scope) ==
          group->scopes.end()) {
        group->scopes.push_back(entry.scope);
      }
    } else if (starts_with(entry.key, "credential.") && ends_with(entry.key, ".helper")) {
      ++https.host_specific_rules;
    }
  }
  const GitConfigEntry* use_http_path = last_entry(entries, "credential.usehttppath", true);
  // A key that is not set is reported as "unknown" and not as "disabled", and its scope is left
  // alone.
  if (use_http_path == nullptr) {
    https.use_http_path = "unknown";
    return https;
  }
  const std::string value =
      text::ascii_lowercase(text::trim_unicode_whitespace(use_http_path->value));
  const bool enabled = value == "1" || value == "on" || value == "yes" || value == "true";
  https.use_http_path = enabled ? "enabled" : "disabled";
  https.use_http_path_scope = use_http_path->scope;
  return https;
}

std::string AuthenticationDiagnostics::to_ipc_json() const { return json::to_json(*this); }

// Three outcomes are kept apart: an error when Git could not answer or the remote has no URL
// entry, an empty optional when no helper applies, and otherwise the raw helper value, which the
// caller must turn into a label before reporting it.
Result<std::optional<std::string>> Identity::remote_credential_helper(
    const git::GitContext& ctx, std::string_view remote) const {
  // The remote comes from Git's own listing, so its URL not being readable is a failure.
  const git::ConfigAccess access = query_access();
  VNT_TRY(const std::optional<std::string> url, git::ops::remote_url(ctx, remote, access.options));
  if (!url)
    return invalid_request_error("the requested remote is not configured for this repository");
  const std::string address = trimmed_value(*url);
  // With a blank URL there is nothing to match, so no helper is reported and Git is not asked.
  if (address.empty()) return std::optional<std::string>();
  // Exit 1 is Git's "no such key"; any other non-zero exit is a configuration it could not read.
  return git::ops::config_get_urlmatch(ctx, "credential.helper", address, access);
}

Result<AuthenticationDiagnostics> Identity::git_authentication_diagnostics(
    const std::optional<std::string>& repository_id) const {
  AuthenticationDiagnostics report;
  if (!repository_id) {
    // Outside every repository: run where a repository holds the folder, its local helpers
    // would pose as the user's own.
    VNT_TRY(fs::path git, required_git_path());
    // `runs` supplies both the context and the environment of the read, so the two must be passed
    // together.
    VNT_TRY(git::RepositorylessRuns runs, git::RepositorylessRuns::create(std::move(git)));
    VNT_TRY(std::vector<GitConfigEntry> entries, read_config_entries(runs.context(), runs.env()));
    // Set only after the read succeeded; a failure has already returned its error by now.
    report.config_read = ConfigReadState::Live;
    report.ssh = ssh_diagnostics(entries);
    report.https = https_diagnostics(entries);
    return report;
  }

  VNT_TRY(ResolvedRepository resolved, resolve_repository(*repository_id));
  const git::GitContext& ctx = resolved.context;
  report.repository_id = *repository_id;
  VNT_TRY(std::vector<GitConfigEntry> entries, read_config_entries(ctx, {}));
  report.config_read = ConfigReadState::Live;
  report.ssh = ssh_diagnostics(entries);
  report.https = https_diagnostics(entries);

  // Computed once for all remotes: one helper in the repository's own configuration, even one for
  // a single host, marks every HTTPS remote whose lookup succeeds as Blocked.
  const bool blocked = repository_helper_configured(entries);
  // A remote listing that failed is an error, not a repository without remotes.
  VNT_TRY(std::vector<RemoteInfo> remotes, discovery::open::read_remotes_checked(ctx));
  for (const RemoteInfo& remote : remotes) {
    // Remotes that do not use HTTPS keep these starting values, since credential helpers are not
    // looked up for them.
    RemoteAuthDiagnostics item{remote.name, remote.url_redacted, remote.protocol, std::nullopt,
                               HelperStatus::NotConfigured};
    if (remote.protocol == RemoteProtocol::Https) {
      auto helper = remote_credential_helper(ctx, remote.name);
      if (!helper) {
        // One remote's failed lookup is recorded as Unknown and the loop goes on, so the other
        // remotes are still reported.
        item.helper_status = HelperStatus::Unknown;
      } else {
        if (*helper) item.effective_helper = credential_helper_label(**helper);
        // Blocked takes precedence over Configured. The effective helper's label is still filled
        // in above, so a blocked remote can show which helper matched.
        item.helper_status = blocked         ? HelperStatus::Blocked
                             : *helper       ? HelperStatus::Configured
                                             : HelperStatus::NotConfigured;
      }
    }
    report.remotes.push_back(std::move(item));
  }
  return report;
}

}  // namespace vnt::core
