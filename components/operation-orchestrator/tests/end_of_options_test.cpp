// A value that looks like an option reaches Git as a revision or a name, never as an option:
// each probe's answer is checked with the real Git, not only that Git accepts the marker.
#include <gmock/gmock.h>

#include <filesystem>

#include "orchestrator_test_support.h"

namespace vnt::orchestrator::gitops {
namespace {

using testing::answered;

namespace fs = std::filesystem;
using testing::ProbeTest;

class OptionLikeValues : public ProbeTest {
 protected:
  void SetUp() override {
    first_ = repo_.commit("one", "a.txt", "a\n");
    second_ = repo_.commit("two", "a.txt", "b\n");
    repo_.git({"branch", "other", first_});
    repo_.git({"update-ref", "refs/remotes/origin/main", second_});
    repo_.git({"config", "branch.main.remote", "origin"});
    repo_.git({"config", "branch.main.merge", "refs/heads/main"});
    repo_.git({"remote", "add", "origin", "https://example.invalid/r.git"});
  }
  std::string first_, second_;
};

TEST_F(OptionLikeValues, LogCannotBeToldToWriteAFile) {
  const fs::path target = repo_.root() / "written";
  // Read as an option, "--output=<file>..HEAD" would make log write that file; as a
  // revision it does not resolve, which is Git's error.
  EXPECT_FALSE(commits_in_range(ctx(), "--output=" + target.string(), "HEAD", 10));
  EXPECT_FALSE(fs::exists(target.string() + "..HEAD"));
  EXPECT_FALSE(fs::exists(target));
  // The same probe still answers a real range.
  EXPECT_EQ(answered(commits_in_range(ctx(), first_, "HEAD", 10)).size(), 1u);
}

TEST_F(OptionLikeValues, RevisionsAreNotOptions) {
  // As options these would print the Git directory, or count every ref's commits.
  EXPECT_EQ(answered(rev_parse_verify(ctx(), "--git-dir")), std::nullopt);
  EXPECT_EQ(answered(rev_parse_verify(ctx(), "--all")), std::nullopt);
  EXPECT_EQ(answered(rev_parse_verify(ctx(), "HEAD")), second_);
  // As a revision "--all" does not resolve: an error, not the count of every ref's commits.
  EXPECT_FALSE(count_revisions(ctx(), "--all"));
  EXPECT_EQ(answered(count_revisions(ctx(), "HEAD")), 2u);
  EXPECT_FALSE(is_ancestor(ctx(), "--all", "HEAD")) << "a revision that does not resolve";
  EXPECT_TRUE(answered(is_ancestor(ctx(), first_, "HEAD")));
  EXPECT_FALSE(answered(local_branch_exists(ctx(), "--all")));
}

TEST_F(OptionLikeValues, UpstreamOfAnOptionLikeNameIsAbsent) {
  // rev-parse without --verify would print the marker itself back as the answer.
  EXPECT_EQ(answered(branch_upstream(ctx(), "--all")), std::nullopt);
  EXPECT_EQ(answered(branch_upstream(ctx(), "--end-of-options")), std::nullopt);
  EXPECT_EQ(answered(branch_upstream(ctx(), "main")), "origin/main");
}

TEST_F(OptionLikeValues, RemoteNamesAreNotOptions) {
  // As an option "--push" would switch get-url to the push URL of the next word.
  EXPECT_EQ(answered(remote_url(ctx(), "--push", false)), std::nullopt);
  EXPECT_FALSE(answered(remote_exists(ctx(), "--push")));
  EXPECT_EQ(answered(remote_url(ctx(), "origin", false)), "https://example.invalid/r.git");
}

}  // namespace
}  // namespace vnt::orchestrator::gitops
