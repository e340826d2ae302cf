// The small text helpers the lost-work passes share. Every Git read is a typed query of the
// Git adapter.
#pragma once

#include <string_view>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::lost_work::detail {

// Only 0-9, a-f and A-F, at least one of them.
bool is_hex(std::string_view text);

}  // namespace vnt::lost_work::detail
