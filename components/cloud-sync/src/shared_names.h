// Names several of the component's files use, defined once so that the files compile
// together.
#pragma once

#include <string_view>

#include "vantorel/credential-broker/credential-broker.h"

namespace vnt::cloud {

// The log target of the session, the gateway and the organisation policy.
inline constexpr std::string_view kLogTarget = "cloud_sync::sync";
// The credential-store entry that holds the cloud session.
inline constexpr std::string_view kSessionEntry = broker::CLOUD_SESSION_ENTRY;
// The cloud's code for a request without a valid session.
inline constexpr std::string_view kUnauthorized = "VNT-CLOUD-0401";
// What a provider connection is called in the gateway's errors.
inline constexpr std::string_view kConnectionLabel = "provider connection";

}  // namespace vnt::cloud
