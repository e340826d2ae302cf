// The application/x-www-form-urlencoded serializer of the WHATWG URL standard.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vnt::provider_adapters {

// "name=value" pairs in order, joined with '&'; a space becomes '+', and every byte other
// than an ASCII letter or digit, '*', '-', '.' or '_' becomes %XX (upper-case hex).
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace vnt::provider_adapters
