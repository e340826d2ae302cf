// The share tree's display encoding of a path, shared with the byte form of path_bytes.h.
#pragma once

#include <string>
#include <string_view>

namespace vnt::share_rules {

// "\xHH" with upper-case hex for every ill-formed byte and every control character; with
// `escape_backslash` the backslash too, which makes it the byte form.
std::string escaped_path(std::string_view path, bool escape_backslash);

}  // namespace vnt::share_rules
