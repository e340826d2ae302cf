// The desktop's secret store through the Secret Service (libsecret): the Linux counterpart
// of the Windows credential manager.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "vantorel/credentials/credential_access.h"

namespace vnt::credentials {

// The label an item carries in the keyring: "Vantorel: " followed by the entry name.
std::string secret_item_label(std::string_view entry);

// The process's one access to the Secret Service of the session bus. Each entry is one item
// of a schema of our own whose "service" and "user" attributes both hold the entry name,
// found by exact match; written to the default (persistent) collection as raw bytes. Never
// falls back to a file or to memory: without a session bus, a Secret Service, or with the
// collection locked or the unlock prompt dismissed, every call fails. Building it connects
// to nothing; each call connects as it needs. Every call, its unlock prompt included, is
// bounded by KEYRING_CALL_LIMIT (`bounded_access`): past it the call is `timed_out`.
std::shared_ptr<CredentialAccess> secret_service_access();
// The same with another limit (tests, the probe).
std::shared_ptr<CredentialAccess> secret_service_access(std::chrono::milliseconds limit);

}  // namespace vnt::credentials
