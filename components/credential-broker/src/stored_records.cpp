/*
 * Converts stored sessions and the sidecar manifest between JSON text and typed records, and holds
 * the manifest text built into the program. Sessions take an extra step in both directions: their
 * tokens are registered through remember_secret.
 */
#include "vantorel/credential-broker/stored_records_json.h"

#include "held_secrets.h"

namespace vnt::broker {
namespace {

constexpr std::string_view kCompiledInSidecarManifest = R"json({
  "gitVersion": "2.53.0",
  "minSupported": "2.38.0",
  "maxTested": "2.53.0",
  "architectures": ["arm64", "x86_64"],
  "source": {
    "url": "https://mirrors.edge.kernel.org/pub/software/scm/git/git-2.53.0.tar.xz",
    "buildScript": "scripts/release/fetch-git-sidecar"
  },
  "license": "GPL-2.0-only",
  "licenseFile": "resources/git/LICENSE-git.txt",
  "bundled": false,
  "sha256": "",
  "note": "Git is not bundled. The app requires a system Git at or above minSupported and guides the user to install it when absent. See docs/release/git-sidecar-policy.md."
})json";

// Keeps only the message of a JSON error, so callers get a plain string and not the JSON layer's
// error type.
template <class T>
Expected<T, std::string> parse_record(std::string_view text) {
  auto record = json::from_json<T>(text);
  if (!record) return unexpected(std::move(record).error().message);
  return std::move(record).value();
}

}  // namespace

namespace {

// The session's two tokens are held secrets on their own: a peer echoes a token, not the
// entry's whole text.
void remember_session(const StoredSession& session) {
  remember_secret(session.session_token);
  remember_secret(session.refresh_token);
}

}  // namespace

std::string write_stored_session(const StoredSession& session) {
  // Registers the tokens before the text that contains them exists.
  remember_session(session);
  return json::to_json(session);
}

Expected<StoredSession, std::string> parse_stored_session(std::string_view text) {
  auto parsed = parse_record<StoredSession>(text);
  // A failed parse yields no session, so nothing is registered from it.
  if (parsed) remember_session(*parsed);
  return parsed;
}

Expected<SidecarManifest, std::string> parse_sidecar_manifest(std::string_view text) {
  return parse_record<SidecarManifest>(text);
}

// The view points at a constant with static lifetime, so callers may keep it.
std::string_view compiled_in_sidecar_manifest_text() { return kCompiledInSidecarManifest; }

}  // namespace vnt::broker
