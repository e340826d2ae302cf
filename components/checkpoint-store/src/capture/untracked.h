#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vantorel/checkpoint-store/checkpoint-store.h"

namespace vnt::checkpoint::detail {

// Takes one file that passed the size rule; returns the bytes it took, or none when the
// file could not be read (it then counts nowhere).
using UntrackedTaker = std::function<std::optional<std::uint64_t>(const UntrackedFile&)>;

// Lists Git's untracked, not ignored files (then, with the ignored scope, the ignored ones)
// and applies the archive's rule in that order.
Result<UntrackedSelection> walk_untracked(const git::GitContext& ctx, UntrackedScope scope,
                                          const UntrackedTaker& take);

// Its two halves: Git's listing, and the rule applied to what it listed.
Result<std::vector<std::string>> list_untracked(const git::GitContext& ctx, UntrackedScope scope);
UntrackedSelection select_listed(const git::GitContext& ctx, const std::vector<std::string>& listed,
                                 const UntrackedTaker& take);

}  // namespace vnt::checkpoint::detail
