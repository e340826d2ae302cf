// The error texts the broker and its secret store share.
#pragma once

#include <string_view>

#include "vantorel/git-domain/git-domain.h"

namespace vnt::broker {

// VNT-OPERATION-0001 "credential-store": "the OS credential store refused the {action} (it
// may be locked, unavailable, or access may have been denied)".
VntError os_store_refusal(std::string_view action);
// VNT-OPERATION-0001 "The system keyring did not answer in time.", naming the action and the
// store's own account of the wait.
VntError os_store_timeout(std::string_view action, std::string_view detail);

}  // namespace vnt::broker
