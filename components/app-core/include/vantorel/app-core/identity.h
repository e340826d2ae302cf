// The Git author identity as the core reads and writes it through `git config`.
#pragma once

#include <optional>
#include <string>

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

}  // namespace vnt::core
