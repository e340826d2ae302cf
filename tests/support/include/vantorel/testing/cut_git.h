// A git program for tests that cut a back end short: it is the real git on PATH, except that
// it runs a shell action first when one of its arguments is a chosen word (and an extra shell
// test holds). The back end that started it is the action's $PPID, so "kill -9 $PPID" ends
// the back end in the middle of its work, as a crash would.
#pragma once

#include <filesystem>
#include <string_view>

#include "vantorel/testing/testing.h"

namespace vnt::testing {

// Writes the program into `bin` and returns its path; empty (with a test failure) when no
// git is found. An empty `word` matches every start. In `action`, "$GIT" is the real git.
std::filesystem::path git_that(const TempDir& bin, std::string_view word, std::string_view action,
                               std::string_view also_when = "true");

// The actions of a cut: the back end is killed before its git command runs, or right after
// that command did its work.
inline constexpr std::string_view kKillBeforeItsWork = "kill -9 $PPID; exit 1";
inline constexpr std::string_view kKillAfterItsWork = "\"$GIT\" \"$@\"; kill -9 $PPID; exit 1";

}  // namespace vnt::testing
