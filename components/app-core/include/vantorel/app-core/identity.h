// The identity room (src/identity, src/diagnostics): the Git author identity as the core
// reads and writes it through `git config`, the identity overview, how Git will
// authenticate, and the Git environment report.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vantorel/app-core/diagnostics.h"
#include "vantorel/app-core/git_runtime.h"
#include "vantorel/app-core/room.h"
#include "vantorel/json/value.h"

namespace vnt::core {

// One name/email pair; a value Git does not have, or that is empty or blank, is absent.
struct GitAuthorIdentity {
  std::optional<std::string> name;
  std::optional<std::string> email;
  friend bool operator==(const GitAuthorIdentity&, const GitAuthorIdentity&) = default;
};

// The repository's own configuration ("--local"), the user's ("--global"), and what Git itself
// would use (no scope option).
struct GitAuthorIdentities {
  GitAuthorIdentity repository;
  GitAuthorIdentity global;
  GitAuthorIdentity effective;
  friend bool operator==(const GitAuthorIdentities&, const GitAuthorIdentities&) = default;
};

enum class GitAuthorIdentityScope { Repository, Global };

// "git_author_identity_set". Its JSON form puts the scope first (identity_json.h).
struct GitAuthorIdentityUpdate {
  std::string name;
  std::string email;
  GitAuthorIdentityScope scope = GitAuthorIdentityScope::Repository;
  friend bool operator==(const GitAuthorIdentityUpdate&, const GitAuthorIdentityUpdate&) = default;
};

// The signing format assumed when Git has no "gpg.format".
inline constexpr const char* default_gpg_format() { return "openpgp"; }

class Identity : Room {
 public:
  explicit Identity(const AppCore& core);

  // The identity at the repository's, the user's and Git's effective scope.
  Result<GitAuthorIdentities> git_author_identity_get(std::string_view repository_id) const;
  // Checks the trimmed name and email before anything else, refuses the repository scope in
  // Safe Mode, writes name then email, and answers only what Git reads back byte for byte.
  Result<GitAuthorIdentities> git_author_identity_set(std::string_view repository_id,
                                                      const GitAuthorIdentityUpdate& update) const;
  // One key at one scope ("--local", "--global", or none); absent when Git has no value or an
  // empty one. Any answer but "set" or "not set" is VNT-GIT-RUNTIME-0003. `env` is added to
  // the run's environment (the repository-less runs' own).
  static Result<std::optional<std::string>> git_config_get(const git::GitContext& context,
                                                           const std::optional<std::string>& scope,
                                                           std::string_view key,
                                                           const git::EnvPairs& env = {});
  static Result<GitAuthorIdentity> git_identity_read(const git::GitContext& context,
                                                     const std::optional<std::string>& scope);
  static Result<void> git_config_write_identity_field(const git::GitContext& context,
                                                      std::string_view scope,
                                                      std::string_view key,
                                                      std::string_view value);

  // -- Identity overview ---------------------------------------------------------------------

  // The global Git identity (when both name and email are set), the SSH agent and one
  // credential per helper group of the repository-less diagnostics, and the configured
  // signing key, as a document with byte-ordered keys. Git runs outside every repository.
  Result<json::Value> identity_list() const;

  // -- Git environment and authentication diagnostics (src/diagnostics) ---------------------

  // The environment report with the runtime and problem resolved at start-up and the editors
  // found at their install locations. Never fails.
  EnvironmentReport environment_get() const;
  // How Git will authenticate, read from its configuration. With a repository id the
  // repository is resolved (its errors returned) and its HTTPS remotes probed; without one
  // Git runs outside every repository (a private folder, no repository discovery) with the
  // user's own configuration. A failed or timed-out
  // configuration query (other than exit 1, "nothing matched") is the error; a remote whose
  // probe fails is only marked "unknown". Runs Git for at most 5 s per run.
  Result<AuthenticationDiagnostics> git_authentication_diagnostics(
      const std::optional<std::string>& repository_id) const;
  // The credential helper that applies to the remote's fetch URL, as configured (a command
  // line, not a label); none when no helper is configured for it (Git's exit 1). A remote URL
  // that cannot be read, or any other failed query, is Git's failure.
  Result<std::optional<std::string>> remote_credential_helper(const git::GitContext& ctx,
                                                              std::string_view remote) const;

 private:
  const store::AppStore& store_;
  const AppCoreOptions& options_;
  const std::optional<SelectedGitRuntime>& selected_git_runtime_;
  const std::optional<GitRuntimeProblem>& git_runtime_problem_;
};

}  // namespace vnt::core
