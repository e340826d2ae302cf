// The steps that linking and every read through a link share: the remote read from Git and
// resolved against one connection (installation root, SSH alias), and the comparisons.
#pragma once

#include <string>
#include <string_view>

#include "vantorel/app-core/providers.h"

namespace vnt::core::providers {

struct ResolvedRemote {
  std::string url;  // redacted
  mapping::ParsedRemote remote;
  ProviderOrigin origin;  // of the connection
};

// remote_url, parse_remote_url (VNT-OPERATION-0002 `unparseable` when it cannot read the
// URL), strip_installation_root, the connection's origin, resolve_ssh_host_alias.
Result<ResolvedRemote> resolve_remote_for(const ProviderService& service,
                                          const pa::ProviderConnection& connection,
                                          const git::GitContext& repository,
                                          std::string_view remote_name,
                                          std::string_view unparseable);

bool ascii_iequal(std::string_view a, std::string_view b);

}  // namespace vnt::core::providers
