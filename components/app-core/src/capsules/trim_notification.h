// The notification that tells the user that start-up trimmed flight history by retention.
#pragma once

#include <cstdint>
#include <string_view>

#include "vantorel/app-core/events.h"

namespace vnt::core {

// `total` events removed in all; `display_name` is the last repository, in catalogue
// order, that lost events. A fresh "ntf-" id and the current time each call.
Notification flight_trim_notification(std::uint64_t total, std::string_view display_name);

}  // namespace vnt::core
