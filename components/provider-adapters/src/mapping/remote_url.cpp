#include "vantorel/provider-adapters/mapping.h"

#include <vector>

#include "vantorel/base/decimal.h"
#include "vantorel/base/text.h"

namespace vnt::provider_adapters::mapping {
namespace {

// `host` views the caller's URL, so it must not outlive it; finish copies it into the result.
struct HostPort {
  std::string_view host;
  std::optional<uint16_t> port;
};

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::optional<uint16_t> read_port(std::string_view text) {
  return text::parse_unsigned<uint16_t>(text);
}

// The host and port of the scheme form, after the user information is gone.
std::optional<HostPort> split_host_port(std::string_view part) {
  if (part.empty()) return std::nullopt;
  // A bracketed host contains colons itself, so it is cut at ']' and keeps its brackets:
  // "[::1]:22" gives host "[::1]" and port 22.
  if (part.front() == '[') {
    const std::size_t close = part.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    HostPort result{part.substr(0, close + 1), std::nullopt};
    std::string_view rest = part.substr(close + 1);
    if (rest.empty()) return result;
    if (rest.size() < 2 || rest.front() != ':') return std::nullopt;
    result.port = read_port(rest.substr(1));
    if (!result.port) return std::nullopt;
    return result;
  }
  const std::size_t colon = part.find(':');
  if (colon == std::string_view::npos) return HostPort{part, std::nullopt};
  // With two colons and no brackets, where the host ends is ambiguous, so the text is refused.
  if (part.find(':', colon + 1) != std::string_view::npos) return std::nullopt;
  HostPort result{part.substr(0, colon), read_port(part.substr(colon + 1))};
  if (result.host.empty() || !result.port) return std::nullopt;
  return result;
}

std::string_view after_last_at(std::string_view text) {
  // The last '@' is used so that user information containing one is dropped whole: "a@b@host"
  // gives "host".
  const std::size_t at = text.rfind('@');
  return at == std::string_view::npos ? text : text.substr(at + 1);
}

// Steps shared by both forms: the path becomes the namespace and the name.
std::optional<ParsedRemote> finish(std::string_view host, std::optional<uint16_t> port,
                                   std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  // Order matters: query, then trailing slashes, then ".git". "/group/sub/app.git/?x" becomes
  // "group/sub/app".
  path = path.substr(0, path.find_first_of("?#"));
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (path.size() >= 4 && path.ends_with(".git")) path.remove_suffix(4);

  // Splitting at the last slash keeps nested groups in the namespace: "group/sub" and "app". A
  // path with a single segment is refused.
  const std::size_t last = path.rfind('/');
  if (last == std::string_view::npos) return std::nullopt;
  std::string_view namespace_ = path.substr(0, last);
  std::string_view name = path.substr(last + 1);
  if (namespace_.empty() || name.empty()) return std::nullopt;
  return ParsedRemote{std::string(host), std::string(namespace_), std::string(name), port,
                      provider_kind_for_public_host(host)};
}

std::optional<ParsedRemote> parse_scheme_form(std::string_view url, std::size_t marker) {
  const std::string scheme = text::ascii_lowercase(url.substr(0, marker));
  if (scheme != "ssh" && scheme != "git" && scheme != "http" && scheme != "https")
    return std::nullopt;
  std::string_view rest = url.substr(marker + 3);
  const std::size_t slash = rest.find('/');
  // Without a slash after the host there is no path to read a repository from.
  if (slash == std::string_view::npos) return std::nullopt;
  auto host_port = split_host_port(after_last_at(rest.substr(0, slash)));
  if (!host_port) return std::nullopt;
  return finish(host_port->host, host_port->port, rest.substr(slash + 1));
}

std::optional<ParsedRemote> parse_scp_form(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  // A slash before the first colon means a path such as "./a:b", not a host.
  if (url.substr(0, colon).find('/') != std::string_view::npos) return std::nullopt;
  // "C:/repo" is taken as a drive path, not as a host named "C".
  if (colon == 1 && is_ascii_letter(url[0]) && url.size() > 2 && url[2] == '/')
    return std::nullopt;
  const std::string_view host = after_last_at(url.substr(0, colon));
  if (host.empty()) return std::nullopt;
  // This form has no port: in "git@host:22/team/app" the 22 becomes part of the namespace
  // "22/team".
  return finish(host, std::nullopt, url.substr(colon + 1));
}

}  // namespace

std::optional<ParsedRemote> parse_remote_url(std::string_view url) {
  url = text::trim_unicode_whitespace(url);
  if (url.empty()) return std::nullopt;
  const std::size_t marker = url.find("://");
  if (marker != std::string_view::npos) return parse_scheme_form(url, marker);
  return parse_scp_form(url);
}

std::string repository_full_name(const ParsedRemote& remote) {
  return remote.namespace_ + "/" + remote.name;
}

// The comparison is exact; for any other host the provider stays unset, yet finish still returns
// the parsed remote.
std::optional<ProviderKind> provider_kind_for_public_host(std::string_view host) {
  if (host == "github.com") return ProviderKind::Github;
  if (host == "gitlab.com") return ProviderKind::Gitlab;
  if (host == "bitbucket.org") return ProviderKind::Bitbucket;
  return std::nullopt;
}

}  // namespace vnt::provider_adapters::mapping
