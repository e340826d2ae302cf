/*
 * Decides which hosts provider credentials may be sent to, judging the URL text alone without
 * looking up names. parse_provider_base_url reduces a URL to scheme, lowercase host and port.
 * check_provider_url_security then demands https and a host not recognized as local, while
 * ensure_pinned_provider_host demands that a request's origin equals the pinned one. The host
 * tests parse address literals into numbers, because one address can be spelled in many ways.
 */
#include "vantorel/git-domain/url_policy.h"

#include <arpa/inet.h>

#include <array>
#include <optional>

#include "vantorel/base/text.h"
#include "vantorel/git-domain/git_errors.h"

namespace vnt {
namespace {

using Ipv4 = uint32_t;
using Ipv6 = std::array<uint8_t, 16>;

// The standard reading of an unsigned number: an optional "+", then one or more ASCII
// digits, at most `max`.
std::optional<uint32_t> read_unsigned(std::string_view text, uint32_t max) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    // Checking after each digit keeps `value` small, so the multiplication cannot wrap for the
    // limits used here, 255 and 65535.
    if (value > max) return std::nullopt;
  }
  return value;
}

// One trailing dot names the same DNS host, so it must not hide a local one.
std::string_view without_trailing_dot(std::string_view host) {
  // A lone "." is left as it is, so the host does not become empty.
  if (host.size() > 1 && host.back() == '.') host.remove_suffix(1);
  return host;
}

// The numeric forms a resolver accepts without asking DNS (inet_aton): one to four parts,
// each decimal, octal with a leading 0 or hexadecimal with 0x; the last part fills the
// remaining bytes. Accepting a little more than the resolver errs towards refusal.
std::optional<Ipv4> parse_ipv4_literal(std::string_view host) {
  // "127.1", "0x7f000001", "0177.0.0.1" and "2130706433" all come out as 127.0.0.1.
  host = without_trailing_dot(host);
  std::array<uint64_t, 4> parts{};
  std::size_t count = 0;
  while (true) {
    if (count == 4) return std::nullopt;
    std::size_t dot = host.find('.');
    std::string_view part = host.substr(0, dot);
    if (part.empty()) return std::nullopt;
    unsigned base = 10;
    // The size tests let a lone "0" stay decimal. A bare "0x" has no digits left and reads as
    // zero.
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
      base = 16;
      part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
      base = 8;
      part.remove_prefix(1);
    }
    uint64_t value = 0;
    for (char c : part) {
      unsigned digit;
      if (c >= '0' && c <= '9')
        digit = static_cast<unsigned>(c - '0');
      else if (base == 16 && c >= 'a' && c <= 'f')
        digit = static_cast<unsigned>(c - 'a' + 10);
      else if (base == 16 && c >= 'A' && c <= 'F')
        digit = static_cast<unsigned>(c - 'A' + 10);
      else
        return std::nullopt;
      // Catches 8 and 9 in an octal part.
      if (digit >= base) return std::nullopt;
      value = value * base + digit;
      // Tested per digit, so the 64-bit accumulator cannot overflow however long the part is.
      if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    parts[count++] = value;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  Ipv4 address = 0;
  // Every part but the last is one byte, placed from the top of the address downwards.
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (parts[i] > 255) return std::nullopt;
    address |= static_cast<Ipv4>(parts[i]) << (24 - 8 * i);
  }
  const uint64_t last = parts[count - 1];
  // The last part has 32, 24, 16 or 8 bits for a count of 1 to 4. In "10.1.256" it has 16, so 256
  // fits and the address is 10.1.1.0.
  const unsigned last_bits = 32 - 8 * static_cast<unsigned>(count - 1);
  // With a single part the digit loop has already capped the value at 32 bits, and only shorter
  // widths need this test.
  if (last_bits < 32 && last >> last_bits) return std::nullopt;
  return address | static_cast<Ipv4>(last);
}

// An IPv6 literal with or without its brackets; a zone ("%eth0") is ignored.
std::optional<Ipv6> parse_ipv6_literal(std::string_view host) {
  while (!host.empty() && host.front() == '[') host.remove_prefix(1);
  while (!host.empty() && host.back() == ']') host.remove_suffix(1);
  host = host.substr(0, host.find('%'));
  // An IPv6 literal contains a colon, so names and IPv4 addresses leave here.
  if (host.find(':') == std::string_view::npos) return std::nullopt;
  // inet_pton needs a terminated string, which a view does not promise. It writes the bytes in
  // network order, so address[0] is the most significant.
  std::string text(host);
  Ipv6 address{};
  if (inet_pton(AF_INET6, text.c_str(), address.data()) != 1) return std::nullopt;
  return address;
}

bool in_v4_range(Ipv4 address, Ipv4 network, unsigned prefix) {
  // Shifting a 32-bit value by 32 is undefined, hence the separate case for prefix 0.
  const Ipv4 mask = prefix == 0 ? 0 : ~Ipv4{0} << (32 - prefix);
  return (address & mask) == network;
}

bool is_loopback_v4(Ipv4 a) { return in_v4_range(a, 0x7F000000, 8); }

// The ranges without a note are 10/8, link-local 169.254/16, 172.16/12 and 192.168/16.
bool is_local_v4(Ipv4 a) {
  return is_loopback_v4(a) || in_v4_range(a, 0x00000000, 8) ||  // "this network"
         in_v4_range(a, 0x0A000000, 8) || in_v4_range(a, 0x64400000, 10) ||  // carrier NAT
         in_v4_range(a, 0xA9FE0000, 16) || in_v4_range(a, 0xAC100000, 12) ||
         in_v4_range(a, 0xC0A80000, 16);
}

// The IPv4 address carried by an IPv4-mapped (::ffff:a.b.c.d) or IPv4-compatible
// (::a.b.c.d) address.
std::optional<Ipv4> embedded_v4(const Ipv6& a) {
  for (std::size_t i = 0; i < 10; ++i)
    if (a[i] != 0) return std::nullopt;
  const bool mapped = a[10] == 0xFF && a[11] == 0xFF;
  const bool compatible = a[10] == 0 && a[11] == 0;
  if (!mapped && !compatible) return std::nullopt;
  return Ipv4{a[12]} << 24 | Ipv4{a[13]} << 16 | Ipv4{a[14]} << 8 | Ipv4{a[15]};
}

bool is_loopback_v6(const Ipv6& a) {
  Ipv6 loopback{};
  loopback[15] = 1;
  if (a == loopback) return true;
  auto v4 = embedded_v4(a);
  return v4 && is_loopback_v4(*v4);
}

bool is_local_v6(const Ipv6& a) {
  // The all-zero value is the unspecified address "::".
  if (is_loopback_v6(a) || a == Ipv6{}) return true;
  if ((a[0] & 0xFE) == 0xFC) return true;                    // unique local fc00::/7
  if (a[0] == 0xFE && (a[1] & 0xC0) == 0x80) return true;    // link local fe80::/10
  if (a[0] == 0xFE && (a[1] & 0xC0) == 0xC0) return true;    // site local fec0::/10
  auto v4 = embedded_v4(a);
  return v4 && is_local_v4(*v4);
}

// Compares case-sensitively, so it expects a lowercase host, as parse_provider_base_url produces.
// The dot in the suffix keeps "notlocalhost" from matching.
bool is_localhost_name(std::string_view host) {
  host = without_trailing_dot(host);
  return host == "localhost" || host.ends_with(".localhost");
}

// Reads only the second octet, as text: "172.16." to "172.31." match, "172.15." and "172.32." do
// not.
bool is_private_172(std::string_view host) {
  if (!host.starts_with("172.")) return false;
  std::string_view rest = host.substr(4);
  std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos) return false;
  auto octet = read_unsigned(rest.substr(0, dot), 255);
  return octet && *octet >= 16 && *octet <= 31;
}

}  // namespace

// Leaves out the scheme's default port. An IPv6 host still has its brackets, so the port's colon
// stays unambiguous.
std::string ProviderOrigin::fmt_display() const {
  const uint16_t default_port = scheme == "http" ? 80 : 443;
  if (port == default_port) return scheme + "://" + host;
  return scheme + "://" + host + ":" + std::to_string(port);
}

Result<ProviderOrigin> parse_provider_base_url(std::string_view url) {
  const std::size_t marker = url.find("://");
  if (marker == std::string_view::npos)
    return invalid_request_error("the provider URL must be absolute (https://\xE2\x80\xA6)");
  std::string scheme = text::ascii_lowercase(url.substr(0, marker));
  if (scheme != "http" && scheme != "https")
    return invalid_request_error("the provider URL scheme \"" + scheme +
                                 "\" is not supported; use https");

  std::string_view authority = url.substr(marker + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (authority.empty()) return invalid_request_error("the provider URL has no host");
  if (authority.find('@') != std::string_view::npos)
    return invalid_request_error("the provider URL must not embed credentials (user:pass@host)");

  std::string_view host = authority;
  std::optional<std::string_view> port_text;
  // Handled separately because the colons inside the brackets would be mistaken for the port
  // separator.
  if (authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos)
      return invalid_request_error("the provider URL has a malformed IPv6 host");
    host = authority.substr(0, close + 1);
    if (close + 1 < authority.size() && authority[close + 1] == ':')
      port_text = authority.substr(close + 2);
  } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port_text = authority.substr(colon + 1);
  }

  uint16_t port = scheme == "http" ? 80 : 443;
  if (port_text) {
    auto explicit_port = read_unsigned(*port_text, 65535);
    if (!explicit_port) return invalid_request_error("the provider URL has an invalid port");
    port = static_cast<uint16_t>(*explicit_port);
  }
  // An authority such as ":8443" is not empty, yet has no host.
  if (host.empty()) return invalid_request_error("the provider URL has no host");
  return ProviderOrigin{std::move(scheme), text::ascii_lowercase(host), port};
}

Result<ProviderOrigin> check_provider_url_security(std::string_view url) {
  VNT_TRY(ProviderOrigin origin, parse_provider_base_url(url));
  if (origin.scheme != "https")
    return invalid_request_error(
        "a provider base URL must use https; the account token would otherwise be sent in "
        "clear text");
  // Relies on the host being lowercase already, since the name and prefix tests compare exact
  // characters.
  if (is_private_or_link_local_host(origin.host))
    return invalid_request_error(
        "that host is on a private or link-local network; Vantorel will not send provider "
        "credentials there");
  return origin;
}

// Returns the full URL to request. An absolute target is taken as it stands and a relative one is
// appended to the base; either way the finished URL is parsed again and its origin compared, so
// neither input is taken at its word.
Result<std::string> ensure_pinned_provider_host(std::string_view base_url,
                                                const ProviderOrigin& pinned,
                                                std::string_view target) {
  // A control character could split the request line or a header further down.
  for (char c : target)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      return invalid_request_error(
          "refused to send provider credentials: the request target contains a control "
          "character");

  std::string url;
  if (target.find("://") != std::string_view::npos) {
    url = target;
  } else {
    // Only a path on the connection itself: "//host/x" names another host, and a target
    // without a leading "/" (such as "@evil.example/x") would change the base's authority.
    if (!target.starts_with("/") || target.starts_with("//"))
      return invalid_request_error(
          "refused to send provider credentials: a relative request target must begin with a "
          "single \"/\"");
    while (!base_url.empty() && base_url.back() == '/') base_url.remove_suffix(1);
    url = std::string(base_url) + std::string(target);
  }

  VNT_TRY(ProviderOrigin origin, parse_provider_base_url(url));
  if (origin != pinned)
    return invalid_request_error("refused to send provider credentials to " +
                                 origin.fmt_display() + ": this connection is pinned to " +
                                 pinned.fmt_display());
  return url;
}

bool is_loopback_host(std::string_view host) {
  if (host == "127.0.0.1" || host == "[::1]" || host == "::1" || host.starts_with("127."))
    return true;
  if (is_localhost_name(host)) return true;
  // A host that parses as an IPv4 literal is decided here, and the IPv6 reading is tried only when
  // it does not.
  if (auto v4 = parse_ipv4_literal(host)) return is_loopback_v4(*v4);
  if (auto v6 = parse_ipv6_literal(host)) return is_loopback_v6(*v6);
  return false;
}

// Loopback counts as private too. The quick text tests can only answer yes; a host they miss still
// goes through the numeric parsers.
bool is_private_or_link_local_host(std::string_view host) {
  if (is_loopback_host(host)) return true;
  if (host.starts_with("10.") || host.starts_with("192.168.") || host.starts_with("169.254."))
    return true;
  if (is_private_172(host)) return true;

  // The prefix tests look at the first hex digits, so brackets have to come off.
  // parse_ipv6_literal strips its own, which is why it can be given `host`.
  std::string_view bare = host;
  while (!bare.empty() && bare.front() == '[') bare.remove_prefix(1);
  while (!bare.empty() && bare.back() == ']') bare.remove_suffix(1);
  if (bare.size() > 1 && (bare.starts_with("fc") || bare.starts_with("fd"))) return true;
  if (bare.size() > 3 && bare.starts_with("fe80")) return true;

  // Catches spellings the text prefixes miss: "0xA000001" is 10.0.0.1.
  if (auto v4 = parse_ipv4_literal(host)) return is_local_v4(*v4);
  if (auto v6 = parse_ipv6_literal(host)) return is_local_v6(*v6);
  return false;
}

}  // namespace vnt
