// The JSON forms of the catalogue records: keys, enumeration texts and how absent is written.
// Kept apart from records.h so that only writers and readers of JSON pay for the templates.
#pragma once

#include <string_view>
#include <tuple>

#include "vantorel/git-domain/records.h"
#include "vantorel/json/json.h"

// Stored catalogue rows hold these texts, so changing one makes rows already written unreadable. A
// new enumerator needs its text at the same position as in the enum of records.h.
template <>
struct vnt::json::Enum<vnt::RepositoryType> {
  static constexpr std::string_view texts[] = {"standard", "bare", "worktree-link", "nested",
                                               "submodule"};
};
template <>
struct vnt::json::Enum<vnt::ObjectFormat> {
  static constexpr std::string_view texts[] = {"sha1", "sha256"};
};
template <>
struct vnt::json::Enum<vnt::RefFormat> {
  static constexpr std::string_view texts[] = {"files", "reftable"};
};
template <>
struct vnt::json::Enum<vnt::GitBackend> {
  static constexpr std::string_view texts[] = {"native", "libgit2", "gix"};
};
template <>
struct vnt::json::Enum<vnt::ProviderKind> {
  static constexpr std::string_view texts[] = {"github", "gitlab", "bitbucket", "azure-devops"};
};
template <>
struct vnt::json::Enum<vnt::RemoteProtocol> {
  static constexpr std::string_view texts[] = {"https", "ssh", "file"};
};
// "untested" stands last with ordinal 3, yet it is the state a fresh RemoteInfo starts with;
// ordinal 0 is "ok", so a zeroed value would claim working credentials.
template <>
struct vnt::json::Enum<vnt::RemoteAuthState> {
  static constexpr std::string_view texts[] = {"ok", "expired", "missing", "untested"};
};
template <>
struct vnt::json::Enum<vnt::RemoteAccessStatus> {
  // The line breaks carry no meaning; only the running position counts. CredentialsRequired, for
  // example, has ordinal 5 and goes with the sixth text, "credentials-required".
  static constexpr std::string_view texts[] = {
      "ok",          "network",           "host-unreachable", "repository-not-found",
      "access-denied", "credentials-required", "credentials-expired", "host-key",
      "certificate", "failed"};
};

// Declared ahead of RemoteInfo, which nests it under "lastAccess": a specialization has to be
// declared before any use that would instantiate the general template.
template <>
struct vnt::json::Record<vnt::RemoteAccessCheck> {
  using T = vnt::RemoteAccessCheck;
  static constexpr std::string_view name = "RemoteAccessCheck";
  // The flag is "reachable" here but "isReachable" in the enclosing remote, so the two keys are
  // not interchangeable.
  static constexpr auto fields = std::tuple{
      json::required("remote", &T::remote),       json::required("reachable", &T::reachable),
      json::required("status", &T::status),       json::required("message", &T::message),
      json::optional("defaultBranch", &T::default_branch)};
};

template <>
struct vnt::json::Record<vnt::RemoteInfo> {
  using T = vnt::RemoteInfo;
  static constexpr std::string_view name = "RemoteInfo";
  // "defaultBranch" and "lastAccess" may both be absent, as for a remote not yet tested. A default
  // branch can also appear twice, here and inside "lastAccess", because apply_access_check takes
  // it over from a check that found one.
  static constexpr auto fields = std::tuple{
      json::required("name", &T::name),
      json::required("urlRedacted", &T::url_redacted),
      json::optional("pushUrlRedacted", &T::push_url_redacted),
      json::required("protocol", &T::protocol),
      json::required("isReachable", &T::is_reachable),
      json::optional("defaultBranch", &T::default_branch),
      json::required("authState", &T::auth_state),
      json::optional("lastAccess", &T::last_access)};
};

template <>
struct vnt::json::Record<vnt::RepositoryProvider> {
  using T = vnt::RepositoryProvider;
  static constexpr std::string_view name = "RepositoryProvider";
  // All four keys are required, so a link is either complete or, through the optional "provider"
  // of Repository, left out as a whole.
  static constexpr auto fields =
      std::tuple{json::required("kind", &T::kind), json::required("owner", &T::owner),
                 json::required("name", &T::name), json::required("accountId", &T::account_id)};
};

template <>
struct vnt::json::Record<vnt::Repository> {
  using T = vnt::Repository;
  static constexpr std::string_view name = "Repository";
  // Written keys follow this order, whereas to_json_value sorts them. "remotes" is required even
  // when the list is empty: a row without the key fails with "missing field `remotes`", while an
  // empty array reads as no remotes. A key added later has to be optional, or rows stored before
  // it would no longer read.
  static constexpr auto fields = std::tuple{
      json::required("id", &T::id),
      json::required("displayName", &T::display_name),
      json::required("pathAlias", &T::path_alias),
      json::required("type", &T::type),
      json::required("objectFormat", &T::object_format),
      json::required("refFormat", &T::ref_format),
      json::required("defaultBackend", &T::default_backend),
      json::required("workspaceId", &T::workspace_id),
      json::required("pinned", &T::pinned),
      json::required("archived", &T::archived),
      json::required("monitoringEnabled", &T::monitoring_enabled),
      json::optional("openedAt", &T::opened_at),
      json::required("lastActivityAt", &T::last_activity_at),
      json::optional("provider", &T::provider),
      json::required("remotes", &T::remotes),
      json::optional("parentRepositoryId", &T::parent_repository_id),
      json::optional("parentSubmodulePath", &T::parent_submodule_path)};
};
