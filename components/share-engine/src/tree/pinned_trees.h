// The tree a pinned source names, remembered per repository. An object id names the same
// bytes for good, so the tree a commit (or a tag, or the tree itself) resolves to never
// changes: only the first read of a source in a repository asks Git for it.
#pragma once

#include <string>
#include <string_view>

#include "vantorel/share-engine/share-engine.h"

namespace vnt::share {

// engine::resolve_pinned_tree of `source_oid` in `ctx`'s repository, answered from memory
// when the same repository resolved the same id before. Only a resolution that succeeded is
// remembered: a refusal, an object not (yet) in the repository and a failed Git run are
// asked again next time. A bounded number of sources is kept; any thread may call.
Result<std::string> pinned_tree(const engine::GitRepoContext& ctx, std::string_view source_oid);

}  // namespace vnt::share
