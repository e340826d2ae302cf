// Which server, namespace and repository a Git remote really points at: its URL from Git,
// the path of a GitLab installed below one taken off, and an SSH host alias replaced by the
// host name ssh itself resolves it to.
#include <algorithm>
#include <string>
#include <utility>

#include "remote_steps.h"
#include "vantorel/process/process.h"

namespace vnt::core::providers {
namespace {

// Turns a Git remote into the host, namespace and name that can be compared with a provider
// connection. `resolve_remote_for` runs the steps in order: read and redact the URL, parse it,
// take off the GitLab installation path, then resolve an SSH alias. A URL that cannot be read or
// parsed is an error, while a failed alias lookup just leaves the host as written. The alias step
// runs the ssh program under a deadline and accepts from its output only a plain host name.
constexpr std::size_t kSshOutputKeep = 1 << 20;

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A host name or user name ssh cannot read as an option or as more than one word.
bool plain_ssh_word(std::string_view text) {
  // The character set below also rules out colons, brackets and "@", so "git-host_1.example"
  // passes but "host:22" and "[::1]" do not.
  if (text.empty() || text.front() == '-') return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return is_ascii_alnum(c) || c == '-' || c == '.' || c == '_';
  });
}

// Changes only A to Z, independent of the process locale, so host names compare the same on every
// machine.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
  return out;
}

std::string_view trim_ascii(std::string_view text) {
  constexpr std::string_view kBlank = " \t\r\n\f\v";
  const std::size_t first = text.find_first_not_of(kBlank);
  // All blank: there is no last character to find either, so the length below could not be
  // computed.
  if (first == std::string_view::npos) return {};
  // For "  a b \n" the first kept index is 2 and the last is 4, so 4 - 2 + 1 = 3 characters
  // remain: "a b".
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

// The scheme before the first "://", lower-cased; none for the scp-like form.
std::optional<std::string> url_scheme(std::string_view url) {
  const std::size_t marker = url.find("://");
  if (marker == std::string_view::npos) return std::nullopt;
  return ascii_lowered(url.substr(0, marker));
}

bool uses_ssh(std::string_view url) {
  const std::size_t marker = url.find("://");
  // The scp-like form "git@host:team/app" has no scheme and goes over ssh.
  if (marker == std::string_view::npos) return true;
  return marker == 3 && ascii_lowered(url.substr(0, 3)) == "ssh";
}

// The user name the URL gives ssh, when it is one ssh cannot misread.
std::optional<std::string> ssh_user_name(std::string_view url) {
  std::string_view authority;
  const std::size_t marker = url.find("://");
  if (marker != std::string_view::npos) {
    authority = url.substr(marker + 3);
    authority = authority.substr(0, authority.find('/'));
  } else {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    authority = url.substr(0, colon);
  }
  // The last "@" ends the user part. A part that holds another "@" or a password after a colon
  // then fails the word check, and no user name is returned.
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view user = authority.substr(0, at);
  if (!plain_ssh_word(user)) return std::nullopt;
  return std::string(user);
}

}  // namespace

bool ascii_iequal(std::string_view a, std::string_view b) {
  // The sizes are compared first because this form of `std::equal` does not know where `b` ends
  // and would read past a shorter one.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

Result<std::string> remote_url(const git::GitContext& repository, std::string_view remote_name) {
  VNT_TRY(auto url, git::ops::remote_get_url(repository, remote_name, false));
  if (!url) {
    return invalid_request_error("repository has no remote named \"" + std::string(remote_name) +
                                 "\"");
  }
  // Callers get only the redacted text, which is why `ssh_config_hostname` reads the URL again
  // when it needs the user name.
  return git::redact_command_text(trim_ascii(*url));
}

Result<mapping::ParsedRemote> strip_installation_root(const pa::ProviderConnection& connection,
                                                      std::string_view url,
                                                      mapping::ParsedRemote remote) {
  if (connection.kind != ProviderKind::Gitlab) return remote;
  const auto scheme = url_scheme(url);
  if (!scheme || (*scheme != "http" && *scheme != "https")) return remote;
  VNT_TRY(std::string canonical, pa::normalize_provider_base_url(connection.origin));
  const std::size_t marker = canonical.find("://");
  if (marker == std::string::npos) {
    return invalid_request_error("the provider URL must be absolute (https://…)");
  }
  const std::size_t slash = canonical.find('/', marker + 3);
  if (slash == std::string::npos) return remote;
  std::string_view root = std::string_view(canonical).substr(slash + 1);
  while (!root.empty() && root.front() == '/') root.remove_prefix(1);
  while (!root.empty() && root.back() == '/') root.remove_suffix(1);
  if (root.empty()) return remote;
  // The closing slash makes the match end at a whole path segment: the root "gitlab" must not be
  // cut from "gitlab-tools/team".
  const std::string prefix = std::string(root) + "/";
  if (!remote.namespace_.starts_with(prefix)) return remote;
  // Only the root is left, so erasing it would produce an empty namespace.
  if (remote.namespace_ == prefix) {
    return invalid_request_error(
        "the Git remote is missing a provider namespace below the installation root");
  }
  remote.namespace_.erase(0, prefix.size());
  return remote;
}

// Best effort: whenever the alias cannot be resolved the remote comes back as it was, and a later
// host comparison decides about it.
mapping::ParsedRemote resolve_ssh_host_alias(const SshLookup& ssh,
                                             std::string_view connection_host,
                                             std::string_view url, mapping::ParsedRemote remote,
                                             const git::GitContext& repository,
                                             std::string_view remote_name) {
  if (!uses_ssh(url)) return remote;
  // The host already matches the connection, so no ssh process is started for it.
  if (remote.host == connection_host) return remote;
  if (!plain_ssh_word(remote.host)) return remote;
  auto host = ssh_config_hostname(ssh, repository, remote_name, remote.host);
  if (!host) return remote;
  // The provider is worked out again because the alias said nothing about it. This comes first, as
  // the next line moves the host name away.
  remote.provider = mapping::provider_kind_for_public_host(*host);
  remote.host = std::move(*host);
  return remote;
}

std::optional<std::string> ssh_config_hostname(const SshLookup& ssh,
                                               const git::GitContext& repository,
                                               std::string_view remote_name,
                                               std::string_view alias) {
  // Checked here as well as in `resolve_ssh_host_alias`, since this function can be called on its
  // own and the alias becomes a command argument.
  if (!plain_ssh_word(alias)) return std::nullopt;
  // Read again, unredacted: only the user name is taken from it.
  auto url = git::ops::remote_get_url(repository, remote_name, false);
  // Two levels: the read may fail, or it may succeed and find no such remote.
  if (!url || !*url) return std::nullopt;
  const auto user = ssh_user_name(trim_ascii(**url));
  const auto program = ssh.locate ? ssh.locate() : std::nullopt;
  if (!program) return std::nullopt;

  process::ProcessSpec spec;
  spec.program = *program;
  // With -G ssh prints the configuration it would use for the host and exits without connecting.
  spec.args = {"-G"};
  // The user name is passed on because an ssh configuration can have "Match user" blocks that
  // select a different host name.
  if (user) spec.args.insert(spec.args.end(), {"-l", *user});
  // "--" ends the options, so what follows can only be the host. For user "git" and alias "work"
  // the arguments are -G -l git -- work.
  spec.args.insert(spec.args.end(), {"--", std::string(alias)});
  spec.working_dir = "/";
  spec.env = {{"PATH", "/usr/bin:/bin"}, {"LC_ALL", "C"}};
  // Standard error to the null device: nobody drains it, and ssh may write there at length.
  auto child = process::Child::start(spec, process::StdinMode::Null, process::StderrMode::Null);
  if (!child) return std::nullopt;
  process::PumpRequest request;
  // Sets the limit for kept output to 1,048,576 bytes (1 MiB).
  request.stdout_keep = kSshOutputKeep;
  request.end = process::deadline_from_now(ssh.deadline);
  // Past the deadline the pump kills the whole process group and reaps ssh.
  process::PumpOutcome outcome = process::pump_child(**child, request);
  // Any end other than a normal exit, the deadline included, may leave the output cut short, so
  // none of it is parsed.
  if (outcome.end != process::PumpEnd::Exited) return std::nullopt;
  if (outcome.exit_code != 0 || outcome.out.empty()) return std::nullopt;
  return parse_ssh_config_hostname(outcome.out);
}

// Takes the first "hostname" line that has a value and returns it lower-cased: "user git\nhostname
// Git.Example.com\n" gives "git.example.com". The key includes its space, so longer keywords that
// begin the same way do not match.
std::optional<std::string> parse_ssh_config_hostname(std::string_view bytes) {
  constexpr std::string_view kKey = "hostname ";
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    // A last line without a newline is still examined; the remainder then becomes empty and the
    // loop ends after it.
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() <= kKey.size() || !line.starts_with(kKey)) continue;
    const std::string value = ascii_lowered(trim_ascii(line.substr(kKey.size())));
    // An unfit value ends the search instead of trying later lines. An IPv6 address is one such
    // value, because of its colons.
    if (!plain_ssh_word(value)) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

bool remote_on_server(std::string_view url, const mapping::ParsedRemote& remote,
                      const ProviderOrigin& origin) {
  if (remote.host != origin.host) return false;
  const auto scheme = url_scheme(url);
  // For ssh the host alone decides, since an ssh port says nothing about the port of the
  // provider's web server.
  if (!scheme || (*scheme != "http" && *scheme != "https")) return true;
  const uint16_t port = remote.port.value_or(*scheme == "http" ? 80 : 443);
  return port == origin.port;
}

Result<ResolvedRemote> resolve_remote_for(const ProviderService& service,
                                          const pa::ProviderConnection& connection,
                                          const git::GitContext& repository,
                                          std::string_view remote_name,
                                          std::string_view unparseable) {
  VNT_TRY(std::string url, remote_url(repository, remote_name));
  auto parsed = mapping::parse_remote_url(url);
  if (!parsed) return invalid_request_error(unparseable);
  VNT_TRY(auto remote, strip_installation_root(connection, url, std::move(*parsed)));
  VNT_TRY(ProviderOrigin origin, parse_provider_base_url(connection.origin));
  // A host that still differs from the connection's afterwards is not refused here;
  // `remote_on_server` is the comparison for that.
  remote = resolve_ssh_host_alias(service.ssh(), origin.host, url, std::move(remote), repository,
                                  remote_name);
  // The moves come last because the steps above still read `url` and `origin`.
  return ResolvedRemote{std::move(url), std::move(remote), std::move(origin)};
}

}  // namespace vnt::core::providers
