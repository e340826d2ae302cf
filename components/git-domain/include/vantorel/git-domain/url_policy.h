// Which hosting-provider endpoints may receive an account token. Decisions are made on the
// URL text alone; no name is ever resolved. Every refusal is VNT-OPERATION-0002 with a
// short lower-case sentence as its detail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vantorel/git-domain/error.h"

namespace vnt {

struct ProviderOrigin {
  std::string scheme;  // "http" or "https"
  std::string host;    // ASCII lower case; an IPv6 literal keeps its brackets
  uint16_t port = 0;   // explicit, else 80 for http and 443 for https

  // "scheme://host", plus ":port" unless the port is the scheme's default.
  std::string fmt_display() const;

  friend bool operator==(const ProviderOrigin&, const ProviderOrigin&) = default;
};

// Reads the scheme, host and port of an absolute http(s) URL; path, query and fragment are
// ignored. Refuses embedded credentials.
Result<ProviderOrigin> parse_provider_base_url(std::string_view url);

// As parse_provider_base_url, and refuses clear-text and local-network endpoints.
Result<ProviderOrigin> check_provider_url_security(std::string_view url);

// The URL to request for `target` on a connection pinned to `pinned`: an absolute URL is
// returned unchanged when it is on the pinned origin; a path (one leading "/", not "//")
// is appended to `base_url` without its trailing slashes. Whatever is returned has been
// parsed again and lies on the pinned origin; anything else is refused.
Result<std::string> ensure_pinned_provider_host(std::string_view base_url,
                                                const ProviderOrigin& pinned,
                                                std::string_view target);

// Host classifications on hosts as ProviderOrigin holds them. Besides the usual spellings,
// IP literals are read in full (IPv4 in any numeric form inet_aton accepts, IPv6 including
// IPv4-mapped addresses), so another spelling of a local address is still local.
bool is_loopback_host(std::string_view host);
bool is_private_or_link_local_host(std::string_view host);

}  // namespace vnt
