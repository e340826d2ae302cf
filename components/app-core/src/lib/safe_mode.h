// The Safe Mode flag of a repository's newest doctor scan, for the methods that must refuse a
// write when it cannot be read.
#pragma once

#include <string_view>

#include "vantorel/app-store/app-store.h"
#include "vantorel/git-domain/error.h"

namespace vnt::core {

// The safe_mode column of the repository's newest doctor scan; false when never scanned, the
// store's error when the scans cannot be read.
Result<bool> newest_scan_safe_mode(const store::AppStore& repair_store,
                                   std::string_view repository_id);

}  // namespace vnt::core
