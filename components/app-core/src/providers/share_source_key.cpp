// The identity a provider-linked repository's shares are listed under, made from the linked
// connection's origin: one canonical spelling of the origin, so that ":443" or capitals in a
// stored origin never key the same repository apart.
#include "vantorel/app-core/provider_commands.h"

#include "vantorel/app-core/app-core.h"

#include <string>

#include "vantorel/share-engine/share-engine.h"

namespace vnt::core {

Result<share::ShareSourceIdentity> ProviderCommands::share_source_key_from_remote(
    std::string_view provider, std::string_view origin, std::string_view provider_repository_id) {
  VNT_TRY(ProviderOrigin parsed, parse_provider_base_url(origin));
  return share::share_source_identity(provider, parsed.fmt_display(), provider_repository_id);
}

}  // namespace vnt::core
