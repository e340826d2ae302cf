// The catalogue's records of a repository, its remotes, their last access test and its
// hosting-provider link. Stored catalogue rows and the user interface both read their JSON
// form, so keys, key order, enumeration texts and absent values are fixed here: written
// keys follow declaration order and an absent optional is left out (never null); reading
// takes absent or null for none, skips unknown keys and refuses everything else with the
// reader's exact texts (see vantorel/json/json.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/base/expected.h"
#include "vantorel/json/read_error.h"
#include "vantorel/json/value.h"

namespace vnt {

// The free-form JSON value of error details and similar data: objects keep their members
// in ascending byte order of the key.
using JsonValue = json::Value;

enum class RepositoryType { Standard, Bare, WorktreeLink, Nested, Submodule };
enum class ObjectFormat { Sha1, Sha256 };
enum class RefFormat { Files, Reftable };
enum class GitBackend { Native, Libgit2, Gix };
enum class ProviderKind { Github, Gitlab, Bitbucket, AzureDevops };
enum class RemoteProtocol { Https, Ssh, File };
enum class RemoteAuthState { Ok, Expired, Missing, Untested };
enum class RemoteAccessStatus {
  Ok,
  Network,
  HostUnreachable,
  RepositoryNotFound,
  AccessDenied,
  CredentialsRequired,
  CredentialsExpired,
  HostKey,
  Certificate,
  Failed
};

// The outcome of one access test of a remote.
struct RemoteAccessCheck {
  std::string remote;
  bool reachable = false;
  RemoteAccessStatus status = RemoteAccessStatus::Ok;
  std::string message;
  std::optional<std::string> default_branch;

  friend bool operator==(const RemoteAccessCheck&, const RemoteAccessCheck&) = default;
};

struct RemoteInfo {
  std::string name;
  std::string url_redacted;
  std::optional<std::string> push_url_redacted;
  RemoteProtocol protocol = RemoteProtocol::Https;
  bool is_reachable = false;
  std::optional<std::string> default_branch;
  RemoteAuthState auth_state = RemoteAuthState::Untested;
  std::optional<RemoteAccessCheck> last_access;

  // Takes over what a check learned: reachability, the default branch when it found one,
  // the credential state its status implies (others keep the stored one), the check itself.
  void apply_access_check(const RemoteAccessCheck& check);

  friend bool operator==(const RemoteInfo&, const RemoteInfo&) = default;
};

// The hosting-provider link of a repository; `account_id` names the provider account
// through which it is reached.
struct RepositoryProvider {
  ProviderKind kind = ProviderKind::Github;
  std::string owner;
  std::string name;
  std::string account_id;

  friend bool operator==(const RepositoryProvider&, const RepositoryProvider&) = default;
};

// One catalogue entry. Timestamps are UTC timestamp texts, carried as they are.
struct Repository {
  std::string id;
  std::string display_name;
  std::string path_alias;
  RepositoryType type = RepositoryType::Standard;
  ObjectFormat object_format = ObjectFormat::Sha1;
  RefFormat ref_format = RefFormat::Files;
  GitBackend default_backend = GitBackend::Native;
  std::string workspace_id;
  bool pinned = false;
  bool archived = false;
  bool monitoring_enabled = false;
  std::optional<std::string> opened_at;
  std::string last_activity_at;
  std::optional<RepositoryProvider> provider;
  std::vector<RemoteInfo> remotes;
  std::optional<std::string> parent_repository_id;
  std::optional<std::string> parent_submodule_path;

  // The document of the catalogue's "json" column; cannot fail.
  std::string to_catalogue_json() const;
  // Reads that document back; the error's message is the reader's full text with its
  // position ("missing field `remotes` at line 1 column 212").
  static Expected<Repository, json::ReadError> from_catalogue_json(std::string_view text);
  // The generic value (keys in byte order), as carried in error details.
  JsonValue to_json_value() const;

  friend bool operator==(const Repository&, const Repository&) = default;
};

}  // namespace vnt
