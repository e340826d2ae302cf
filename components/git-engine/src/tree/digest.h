// Hex digests and random ids of the tree reader.
#pragma once

#include <string>
#include <string_view>

#include "vantorel/git-engine/tree.h"

namespace vnt::engine::tree {

// Appends each byte as two lowercase hex digits.
void append_lower_hex(std::string& out, std::string_view bytes);

// A random UUID version 4 in its 36-character text form.
std::string new_session_id();

}  // namespace vnt::engine::tree
