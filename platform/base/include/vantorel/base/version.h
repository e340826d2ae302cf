// The product's version text, the one copy: the workspace document, the provider requests'
// User-Agent, the audit events and the support bundle all name it.
#pragma once

#include <string_view>

namespace vnt {

constexpr std::string_view product_version() { return "0.1.18"; }

}  // namespace vnt
