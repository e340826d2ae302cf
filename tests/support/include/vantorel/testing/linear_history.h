// Long linear histories made with `git fast-import` rather than one `git commit` per commit,
// so that ten thousand commits cost about a second.
#pragma once

#include <filesystem>
#include <string>

namespace vnt::testing {

// Writes `count` commits on `ref` of the repository whose Git directory or working folder is
// `repository`, one file ("counter.txt") changed in each. Commit i (counted from `first`) has
// the message "Change i" and the fixed date 1700000000 + 60 i. The first commit's parent is
// `parent` when given, else it is a root commit; `ref` is then set to the last one, so it must
// not exist yet unless `parent` is its tip. Fails the test when Git fails.
void import_linear_history(const std::filesystem::path& repository, int count,
                           const std::string& ref, int first = 1, const std::string& parent = {});

}  // namespace vnt::testing
