// The Safe Mode flag of a repository's newest doctor scan, for the methods that must refuse a
// write when it cannot be read.
#pragma once

#include <filesystem>
#include <string_view>

#include "vantorel/app-store/app-store.h"
#include "vantorel/git-domain/catalogue.h"
#include "vantorel/git-domain/error.h"
#include "vantorel/git-native-adapter/cli.h"

namespace vnt::core {

// The safe_mode column of the repository's newest doctor scan; false when never scanned, the
// store's error when the scans cannot be read.
Result<bool> newest_scan_safe_mode(const store::AppStore& repair_store,
                                   std::string_view repository_id);

// The context every read of a catalogued repository runs in, the watcher's included: its
// folder, with Safe Mode as its newest doctor scan left it. An unreadable flag is not worth
// failing a read for, so Safe Mode stays off; a method that writes because Safe Mode is off
// reads the flag itself and fails on that error.
git::GitContext repository_read_context(const std::filesystem::path& git, const Repository& entry,
                                        const store::AppStore& repair_store);

}  // namespace vnt::core
