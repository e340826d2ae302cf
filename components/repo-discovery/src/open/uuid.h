// Identifiers of new catalogue entries.
#pragma once

#include <string>

namespace vnt::discovery::open {

// A random (version 4) UUID: 36 lowercase characters with hyphens.
std::string new_uuid_v4();

}  // namespace vnt::discovery::open
