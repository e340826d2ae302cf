// Long linear histories made with `git fast-import` rather than one `git commit` per commit,
// so that a 10,001-commit repository costs about a second, once per test program.
#pragma once

#include <filesystem>
#include <string>

#include "vantorel/testing/linear_history.h"
#include "vantorel/testing/testing.h"

namespace vnt::core::testing {

// A bare repository of 10,001 commits in one line, shared by the whole test program:
// `tip_10000` is the 10,000th commit, `tip_10001` the last.
struct LargeHistory {
  std::filesystem::path git_dir;
  std::string tip_10000;
  std::string tip_10001;
};
const LargeHistory& large_history();

// A fresh repository that borrows the large history's objects, with "main" at `tip` as its
// only ref.
::vnt::testing::GitRepo borrow_large_history(const std::string& tip);

}  // namespace vnt::core::testing
