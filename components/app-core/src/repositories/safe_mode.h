// The Safe Mode flag of a repository's newest doctor scan, for the methods that must refuse a
// write when it cannot be read.
#pragma once

#include <filesystem>
#include <string_view>

#include "vantorel/app-store/app-store.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::core {

// The one reading of a repository's Safe Mode flag, for every component that needs it: the
// doctor's own (the safe_mode column of the newest scan, the later insert among equal
// times); false when never scanned, the store's error when the scans cannot be read (a
// value that is no integer included).
Result<bool> newest_scan_safe_mode(const store::AppStore& repair_store,
                                   std::string_view repository_id);

// The flag for runs that must go on whatever the store answers: a flag that cannot be read
// counts as Safe Mode, with a warning naming the repository in the log, so that reads keep
// working and writes run with the repository's programs switched off.
bool safe_mode_or_assumed(const store::AppStore& repair_store, const Repository& entry);

// The context every run on a catalogued repository gets, the watcher's included: its folder,
// with Safe Mode as safe_mode_or_assumed reads it. A method that refuses a write in Safe Mode
// reads the flag itself and fails on its error.
git::GitContext repository_read_context(const std::filesystem::path& git, const Repository& entry,
                                        const store::AppStore& repair_store);

}  // namespace vnt::core
