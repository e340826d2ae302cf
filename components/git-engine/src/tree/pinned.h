// The check every tree read makes first: the snapshot is named by a full object id.
#pragma once

#include <string_view>

#include "vantorel/git-domain/git-domain.h"

namespace vnt::engine::tree {

// 40 or 64 hex digits of either case, else VNT-OPERATION-0002.
Result<void> check_pinned(std::string_view object_id);

}  // namespace vnt::engine::tree
