// Git remote URLs taken apart: host, port, namespace and repository name, for the scheme
// form (scheme://[user@]host[:port]/path, schemes ssh, git, http and https) and the scp-like
// form ([user@]host:path). Pure functions; a URL they cannot use gives no result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vantorel/git-domain/git-domain.h"

namespace vnt::provider_adapters::mapping {

struct ParsedRemote {
  std::string host;       // as written; a bracketed IPv6 address keeps its brackets
  std::string namespace_; // every path segment but the last, joined with '/'; never empty
  std::string name;       // the last segment without one trailing ".git"; never empty
  std::optional<uint16_t> port;       // only when the URL states one
  std::optional<ProviderKind> provider;  // only for the exact host of a public service

  friend bool operator==(const ParsedRemote&, const ParsedRemote&) = default;
};

// None for an empty text, another scheme, a URL without a path, an unbracketed IPv6 host, a
// bad port, a local or drive path, or a path without both a namespace and a name. User
// information, a query and a fragment are dropped.
std::optional<ParsedRemote> parse_remote_url(std::string_view url);

// "{namespace}/{name}", as group/subgroup/project.
std::string repository_full_name(const ParsedRemote& remote);

// github, gitlab or bitbucket for the exact (case-sensitive) host name of the public
// service; none for any other text.
std::optional<ProviderKind> provider_kind_for_public_host(std::string_view host);

}  // namespace vnt::provider_adapters::mapping
