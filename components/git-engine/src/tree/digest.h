#pragma once

#include <string>

#include "vantorel/git-engine/tree.h"

namespace vnt::engine::tree {

// A random UUID version 4 in its 36-character text form.
std::string new_session_id();

}  // namespace vnt::engine::tree
