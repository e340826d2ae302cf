#include "large_history.h"

#include <memory>

namespace vnt::core::testing {
namespace {

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string data_block(const std::string& payload) {
  return "data " + std::to_string(payload.size()) + "\n" + payload + "\n";
}

}  // namespace

void import_linear_history(const std::filesystem::path& repository, int count,
                           const std::string& ref) {
  std::string stream;
  stream.reserve(static_cast<std::size_t>(count) * 160);
  for (int i = 1; i <= count; ++i) {
    stream += "commit " + ref + "\nmark :" + std::to_string(i) + "\n";
    stream += "committer Imported <imported@example.com> " + std::to_string(1700000000 + i * 60) +
              " +0000\n";
    stream += data_block("Change " + std::to_string(i));
    stream += "M 100644 inline counter.txt\n" + data_block(std::to_string(i));
  }
  const auto imported =
      ::vnt::testing::run_process({"git", "fast-import", "--quiet"}, repository, {}, stream);
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
}

const LargeHistory& large_history() {
  static const std::unique_ptr<::vnt::testing::TempDir> dir =
      std::make_unique<::vnt::testing::TempDir>();
  static const LargeHistory history = [] {
    LargeHistory made;
    made.git_dir = dir->path() / "large.git";
    const auto init = ::vnt::testing::run_process({"git", "init", "-q", "--bare",
                                                   made.git_dir.string()});
    EXPECT_EQ(init.exit_code, 0) << init.err;
    import_linear_history(made.git_dir, 10001, "refs/heads/ten-thousand-one");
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
  repo.git({"update-ref", "refs/heads/main", tip});
  return repo;
}

}  // namespace vnt::core::testing
