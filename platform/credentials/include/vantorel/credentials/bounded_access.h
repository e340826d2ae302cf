// A time limit on every call of a secret store: a store that does not answer (a keyring
// daemon that hangs, an unlock prompt that never appears) is an error after the limit, never
// a wait without end.
#pragma once

#include <chrono>
#include <memory>

#include "vantorel/credentials/credential_access.h"

namespace vnt::credentials {

// The limit of one call of the desktop's secret store, its unlock prompt included.
inline constexpr std::chrono::milliseconds KEYRING_CALL_LIMIT{std::chrono::seconds(15)};

// Runs each call of `inner` on a thread of its own and answers `timed_out` when it has not
// ended within `limit`. The call then goes on by itself and its answer is dropped. Calls on
// one entry never overlap: a call waits (within its own limit) until an earlier call on the
// same entry, even one already given up, has ended, so an abandoned write cannot land after
// a later read. Calls on different entries never wait for each other.
std::shared_ptr<CredentialAccess> bounded_access(std::shared_ptr<CredentialAccess> inner,
                                                 std::chrono::milliseconds limit);

}  // namespace vnt::credentials
