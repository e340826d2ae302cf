// Resolving a URI reference (a redirect's Location) against the URL that answered, as
// RFC 3986 section 5.2 does it.
#pragma once

#include <string>
#include <string_view>

namespace vnt::provider_adapters {

// The target URI of `reference` relative to the absolute `base`: a reference with a scheme
// stands as it is (dot segments removed), "//host/x" keeps only the base's scheme, "/x"
// keeps the base's authority, "x" is merged with the base's path, "?q" keeps its path.
std::string resolve_reference(std::string_view base, std::string_view reference);

}  // namespace vnt::provider_adapters
