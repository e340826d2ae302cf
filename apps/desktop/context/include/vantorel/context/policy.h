// The content security policy as stored: directive name -> its source list.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace vnt::context {

// No "script-src": the asset server adds it per page, with the hashes of its scripts.
using SecurityPolicy = std::map<std::string, std::string, std::less<>>;

// The directives in the standard syntax: "name sources; name sources".
std::string policy_text(const SecurityPolicy& policy);

}  // namespace vnt::context
