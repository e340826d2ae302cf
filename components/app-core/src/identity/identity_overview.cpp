/*
 * Builds the JSON overview of the user's Git identity: the global profile, the credential sources
 * and the configured signing key. Configuration is read through runs set up outside any
 * repository, while the credential entries come from the authentication diagnostics. Small
 * builders shape the entries, and any failed read ends the whole call, so a partial overview is
 * never returned.
 */
#include "vantorel/app-core/identity.h"

#include <string>
#include <utility>

#include "vantorel/app-core/app-core.h"
#include "vantorel/app-core/diagnostics_json.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::core {
namespace {

// Serves both as the profile's id and as the signing entry's reference to it, so the two have to
// stay equal.
constexpr std::string_view kGlobalProfileId = "idp-git-global";

json::Value global_profile(std::string name, std::string email) {
  json::Value assignment = json::Value::object();
  assignment["kind"] = "global";
  assignment["targetLabel"] = "Default (git global config)";
  json::Value profile = json::Value::object();
  profile["assignment"] = std::move(assignment);
  profile["email"] = std::move(email);
  profile["id"] = kGlobalProfileId;
  profile["isDefault"] = true;
  profile["name"] = std::move(name);
  profile["signingKeyId"] = nullptr;
  return profile;
}

// Every availability other than available is shown as missing.
json::Value ssh_agent_credential(AgentAvailability availability) {
  json::Value entry = json::Value::object();
  entry["id"] = "cr-ssh-agent";
  entry["kind"] = "ssh-agent";
  entry["label"] = "SSH agent";
  entry["state"] = availability == AgentAvailability::Available ? "available" : "missing";
  entry["target"] = "System agent";
  return entry;
}

json::Value helper_credential(const CredentialHelperGroup& group) {
  json::Value entry = json::Value::object();
  entry["id"] = "cr-helper-" + group.name;
  entry["kind"] = "credential-helper";
  entry["label"] = group.name;
  entry["occurrences"] = group.occurrences;
  entry["scopes"] = json::to_value(group.scopes);
  entry["state"] = "available";
  entry["target"] = "git credential helper";
  return entry;
}

// An unset format counts as gpg, in line with Git's default. A format of "ssh" gives ssh, while
// "openpgp" and "x509" both give gpg. The state is fixed at unverified because nothing here tries
// the key.
json::Value signing_entry(std::string key, const std::optional<std::string>& format) {
  json::Value used_by = json::Value::array();
  used_by.push_back(kGlobalProfileId);
  json::Value entry = json::Value::object();
  entry["id"] = "sig-configured";
  entry["keyIdShort"] = std::move(key);
  entry["kind"] = format && format->find("ssh") != std::string::npos ? "ssh" : "gpg";
  entry["label"] = "Configured signing key";
  entry["state"] = "unverified";
  entry["usedByProfileIds"] = std::move(used_by);
  return entry;
}

}  // namespace

Result<json::Value> Identity::identity_list() const {
  VNT_TRY(std::filesystem::path git, required_git_path());
  // Outside every repository: run where a repository holds the folder, its local identity
  // would pose as the user's own.
  VNT_TRY(git::RepositorylessRuns runs, git::RepositorylessRuns::create(std::move(git)));
  // The environment of these runs must go with each read, together with their context. No scope is
  // named, so Git's own precedence applies.
  const auto config_get = [&](std::string_view key) {
    return git_config_get(runs.context(), std::nullopt, key, runs.env());
  };

  VNT_TRY(auto name, config_get("user.name"));
  VNT_TRY(auto email, config_get("user.email"));
  json::Value profiles = json::Value::array();
  // A profile needs both halves; with only a name or only an email the list stays empty, which is
  // not an error.
  if (name && email) profiles.push_back(global_profile(std::move(*name), std::move(*email)));

  VNT_TRY(AuthenticationDiagnostics diagnostics, git_authentication_diagnostics(std::nullopt));
  json::Value credentials = json::Value::array();
  credentials.push_back(ssh_agent_credential(diagnostics.ssh.availability));
  for (const CredentialHelperGroup& group : diagnostics.https.helpers)
    credentials.push_back(helper_credential(group));

  VNT_TRY(auto signing_key, config_get("user.signingkey"));
  json::Value signing = json::Value::array();
  if (signing_key) {
    // The format is read only when a key is configured, as it matters only for labelling that key.
    VNT_TRY(auto format, config_get("gpg.format"));
    signing.push_back(signing_entry(std::move(*signing_key), format));
  }

  json::Value overview = json::Value::object();
  overview["credentials"] = std::move(credentials);
  overview["profiles"] = std::move(profiles);
  overview["signing"] = std::move(signing);
  return overview;
}

}  // namespace vnt::core
