// Steps shared by the flows that write a connection's token and rows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vantorel/app-core/providers.h"
#include "vantorel/credential-broker/credential-broker.h"

namespace vnt::core::providers {

inline constexpr std::string_view kGatewayHeldText =
    "this provider credential is held by the gateway and cannot be read from the local OS "
    "credential store";

// Where the credential of the connection stored under `connection_id` lives, whoever owns
// it; none when no connection metadata has that id. The lookups of visible connections hide
// gateway connections, which must still never be overwritten or removed as legacy rows.
Result<std::optional<pa::CredentialLocation>> stored_credential_location(
    const ProviderService& service, std::string_view connection_id);
Result<bool> held_by_gateway(const ProviderService& service, std::string_view connection_id);

// After rows could not be written or removed although the token already changed: the token
// as it was (`previous`, or none), then `primary`; when that restore fails, VNT-OPERATION-0001
// `operation` with `detail_prefix` followed by what the restore met.
VntError restore_token_after(const ProviderService& service, std::string_view connection_id,
                             const std::optional<std::string>& previous, VntError primary,
                             std::string_view operation, std::string_view detail_prefix);

// A disconnect recorded before its token goes: the kind of its intent, and how a start
// finishes one a stop caught between the keyring and the rows (the user asked for it, so
// the token and the rows both go).
inline constexpr std::string_view kDisconnectIntent = "provider-connection-disconnect";
Result<void> finish_disconnect(const ProviderService& service, const broker::KeyringIntent& intent);

}  // namespace vnt::core::providers
