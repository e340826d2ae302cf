// The product's version text, the one copy: the workspace document, the provider requests'
// User-Agent, the audit events and the support bundle all name it. Beside it, the name of
// the platform the program was built for, as the cloud service is told it.
#pragma once

#include <string_view>

namespace vnt {

constexpr std::string_view product_version() { return "0.1.18"; }

#if defined(__linux__)
constexpr std::string_view platform_name() { return "linux"; }
#elif defined(__APPLE__)
constexpr std::string_view platform_name() { return "macos"; }
#elif defined(_WIN32)
constexpr std::string_view platform_name() { return "windows"; }
#else
#error "a platform without a name for the cloud service"
#endif

}  // namespace vnt
