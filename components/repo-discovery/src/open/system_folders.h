// Folders that can never hold a user's repository: the system's own and, on Linux, the
// kernel's virtual file systems and the boot folder, which a scan must not wander into.
#pragma once

#include <string_view>

namespace vnt::discovery::open {

// True when `canonical` (absolute, links resolved) is one of the refused folders or lies
// below one.
bool is_system_folder(std::string_view canonical);
// True for /proc, /sys, /dev and /boot and what lies below them (Linux only).
bool is_kernel_or_boot_folder(std::string_view canonical);

}  // namespace vnt::discovery::open
