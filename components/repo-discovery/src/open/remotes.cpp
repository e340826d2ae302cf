#include "vantorel/repo-discovery/open.h"

#include <string_view>

#include "vantorel/git-native-adapter/redact.h"

namespace vnt::discovery::open {
namespace {

struct RemoteLine {
  std::string_view name;
  std::string_view url;
  bool is_push = false;
};

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The next field of `line` from `pos`, skipping the blanks before it.
std::string_view next_field(std::string_view line, std::size_t& pos) {
  while (pos < line.size() && is_blank(line[pos])) ++pos;
  const std::size_t start = pos;
  while (pos < line.size() && !is_blank(line[pos])) ++pos;
  return line.substr(start, pos - start);
}

// "origin\thttps://host/x (fetch)" lines; lines with fewer than two fields are dropped.
std::vector<RemoteLine> split_remote_lines(std::string_view text) {
  std::vector<RemoteLine> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::size_t pos = 0;
    const std::string_view name = next_field(line, pos);
    const std::string_view url = next_field(line, pos);
    if (url.empty()) continue;
    lines.push_back({name, url, line.ends_with("(push)")});
  }
  return lines;
}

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
  if (!remotes) return {};
  return std::move(remotes).value();
}

Result<std::vector<RemoteInfo>> read_remotes_checked(const git::GitContext& ctx) {
  VNT_TRY(auto out, git::run_git_checked(ctx, {"remote", "-v"}));
  const std::string text = git::lossy_utf8_string(out.stdout_bytes);
  const std::vector<RemoteLine> lines = split_remote_lines(text);

  std::vector<RemoteInfo> remotes;
  for (const RemoteLine& line : lines) {
    bool known = false;
    for (const RemoteInfo& remote : remotes) known = known || remote.name == line.name;
    if (known) continue;

    RemoteInfo remote;
    remote.name = std::string(line.name);
    remote.url_redacted = git::redact_command_text(line.url);
    remote.protocol = protocol_of(line.url);
    remote.auth_state = RemoteAuthState::Untested;
    for (const RemoteLine& push : lines) {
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
