/*
 * Builds the list of a repository's remotes from the URL lines Git reports, one entry for each
 * remote name. URLs are stored redacted, while the protocol and the comparison of push URLs use
 * the raw text.
 */
#include "vantorel/repo-discovery/open.h"

#include <string_view>
#include <vector>

#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::discovery::open {
namespace {

// Judged on the URL before redaction: scp-like "user@host:path" and git:// count as ssh.
RemoteProtocol protocol_of(std::string_view url) {
  if (url.starts_with("http://") || url.starts_with("https://")) return RemoteProtocol::Https;
  if (url.find('@') != std::string_view::npos || url.starts_with("ssh://") ||
      url.starts_with("git://"))
    return RemoteProtocol::Ssh;
  return RemoteProtocol::File;
}

}  // namespace

std::vector<RemoteInfo> read_remotes(const git::GitContext& ctx) {
  auto remotes = read_remotes_checked(ctx);
  // Failure to list the remotes looks the same as having none; a caller that must tell them apart
  // uses read_remotes_checked.
  if (!remotes) return {};
  return std::move(remotes).value();
}

Result<std::vector<RemoteInfo>> read_remotes_checked(const git::GitContext& ctx) {
  VNT_TRY(const std::vector<git::RemoteUrlLine> lines, git::ops::list_remote_urls(ctx));

  std::vector<RemoteInfo> remotes;
  for (const git::RemoteUrlLine& line : lines) {
    bool known = false;
    // A name can occur on several lines, for fetch and for push; its first line supplies the URL
    // and later ones are skipped here.
    for (const RemoteInfo& remote : remotes) known = known || remote.name == line.name;
    if (known) continue;

    RemoteInfo remote;
    remote.name = line.name;
    remote.url_redacted = git::redact_command_text(line.url);
    remote.protocol = protocol_of(line.url);
    remote.auth_state = RemoteAuthState::Untested;
    for (const git::RemoteUrlLine& push : lines) {
      // A push URL is recorded only if it differs from the chosen one, and the first such line
      // wins.
      if (push.name == line.name && push.is_push && push.url != line.url) {
        remote.push_url_redacted = git::redact_command_text(push.url);
        break;
      }
    }
    remotes.push_back(std::move(remote));
  }
  return remotes;
}

}  // namespace vnt::discovery::open
