/*
 * Builds one bare repository on first use and lends its objects to small repositories through
 * Git's alternates file. A borrower copies no objects, so the shared directory has to outlive it.
 */
#include "large_history.h"

#include <memory>

namespace vnt::core::testing {
namespace {

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

const LargeHistory& large_history() {
  // Declared before the history, so the directory exists when the initializer below fills it, and
  // it stays until the program exits.
  static const std::unique_ptr<::vnt::testing::TempDir> dir =
      std::make_unique<::vnt::testing::TempDir>();
  // A function-local static runs this initializer once; later calls return the same object.
  static const LargeHistory history = [] {
    LargeHistory made;
    made.git_dir = dir->path() / "large.git";
    const auto init = ::vnt::testing::run_process({"git", "init", "-q", "--bare",
                                                   made.git_dir.string()});
    EXPECT_EQ(init.exit_code, 0) << init.err;
    ::vnt::testing::import_linear_history(made.git_dir, 10001, "refs/heads/ten-thousand-one");
    const auto tip = [&](const std::string& rev) {
      auto out = ::vnt::testing::run_process({"git", "rev-parse", rev}, made.git_dir);
      EXPECT_EQ(out.exit_code, 0) << out.err;
      return trimmed(out.out);
    };
    made.tip_10001 = tip("refs/heads/ten-thousand-one");
    made.tip_10000 = tip("refs/heads/ten-thousand-one~1");
    return made;
  }();
  return history;
}

::vnt::testing::GitRepo borrow_large_history(const std::string& tip) {
  ::vnt::testing::GitRepo repo;
  ::vnt::testing::write_file(repo / ".git/objects/info/alternates",
                             (large_history().git_dir / "objects").string() + "\n");
  // The alternates file must already be written, because update-ref needs to find the tip's
  // object.
  repo.git({"update-ref", "refs/heads/main", tip});
  return repo;
}

}  // namespace vnt::core::testing
