// Constructors of the error codes of every area other than GIT-RUNTIME and OPERATION.
#pragma once

#include <string_view>

#include "vantorel/git-domain/error.h"

namespace vnt {

// VNT-STORE-0001: every database failure; `detail` names the failing step and the message.
VntError store_error(std::string_view detail);

}  // namespace vnt
