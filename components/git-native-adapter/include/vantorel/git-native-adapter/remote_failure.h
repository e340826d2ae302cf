// The read-only reachability test of one remote, and the class of a failed network Git
// command with advice for the user, read from what Git wrote on standard error.
#pragma once

#include <string_view>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/context.h"

namespace vnt::git {

// Never fails: unknown texts (and the empty text) give status failed. The result has
// reachable false and no default branch.
RemoteAccessCheck classify_remote_failure(std::string_view remote, std::string_view failure_text);

namespace ops {

// Looks up the remote's HEAD read-only (20 s). An unreachable remote is a result with
// reachable false and its failure class; errors are bad input, an unsafe configuration, a
// remote that is not configured and failures of the local Git runs.
Result<RemoteAccessCheck> test_remote(const GitContext& ctx, std::string_view remote);

}  // namespace ops
}  // namespace vnt::git
