// Reading who a token belongs to, and the organisations the user belongs to, from GitHub or
// GitLab.
#pragma once

#include <string>
#include <vector>

#include "vantorel/app-core/providers.h"

namespace vnt::core::providers {

struct ProviderUser {
  pa::ProviderIdentity identity;
  // GitHub organisation logins or GitLab group paths; empty when that read failed.
  std::vector<std::string> organizations;
};

// GitHub through both endpoints, GitLab through the web base; other kinds are refused by
// the callers first.
Result<ProviderUser> read_provider_user(const ProviderService& service, ProviderKind kind,
                                        const pa::ProviderEndpoints& endpoints,
                                        const std::string& token);

// The identity alone, by kind; `origin` is the connection's stored origin.
Result<pa::ProviderIdentity> read_identity_at_origin(const ProviderService& service,
                                                     ProviderKind kind, const std::string& origin,
                                                     const std::string& token);

}  // namespace vnt::core::providers
