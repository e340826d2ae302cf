// Stale-protection tokens: opaque texts that change whenever the state a diff was read from
// changes, so that an action on a reviewed diff can be refused when the repository moved on.
// Tokens are compared only as whole texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/context.h"

namespace vnt::git {

// Exactly 40 or 64 ASCII hexadecimal digits, either case.
bool is_full_object_id(std::string_view text);

// SipHash with 1 compression and 3 finalisation rounds, and SipHash-2-4, over `bytes`.
uint64_t siphash13(std::string_view bytes, uint64_t k0 = 0, uint64_t k1 = 0);
uint64_t siphash24(std::string_view bytes, uint64_t k0 = 0, uint64_t k1 = 0);

// "symlink:" and the 16 lowercase hex digits of the zero-keyed SipHash-1-3 of the link's
// target bytes: how a symbolic link in the working tree shows in a token.
std::string symlink_state_text(std::string_view target);

namespace ops {

// "v1:staged:{head}:{index tree}" or "v1:unstaged:{head}:{index tree}:{worktree state}",
// HEAD being "unborn" before the first commit. The worktree state is "file:{blob id}" (bytes
// as on disk, no filters), "symlink:{hash}", "non-file" for anything that is neither a
// regular file nor a link, or "missing". `rel_path` is already normalised. The index is read
// through a private copy, never locked. While the index holds unmerged entries (a merge in
// conflict), from which Git writes no tree, the index tree is "unmerged-" and the SHA-256 of
// the index's entries as `ls-files -s -z` lists them.
Result<std::string> worktree_state_token(const GitContext& ctx, std::string_view rel_path,
                                         bool staged);

}  // namespace ops
}  // namespace vnt::git
