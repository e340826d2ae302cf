// The first steps the provider commands share: where a connection's credential lives, the
// connection as the signed-in product account sees it, and the account a cloud-held step
// needs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vantorel/app-core/providers.h"

namespace vnt::core::providers {

// True for a connection whose token this device holds (registered with the cloud or not).
bool held_on_device(const pa::ProviderConnection& connection);

// The connection among those `account` can see; VNT-OPERATION-0002 "the provider connection
// is not available for the signed-in product account" when it is not one of them.
Result<pa::ProviderConnection> visible_connection(const ProviderService& service,
                                                  std::string_view connection_id,
                                                  const std::optional<std::string>& account);

// The signed-in account, or VNT-CLOUD-0401 without one.
Result<std::string> required_account(const std::optional<std::string>& account);

}  // namespace vnt::core::providers
