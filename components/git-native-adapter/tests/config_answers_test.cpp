// A configuration value read while the runs' guard keeps the repository's configuration is
// answered from that reading, as `config --get` run through the runner would answer it.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "status_test_support.h"
#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/config.h"
#include "vantorel/testing/testing.h"

namespace vnt::git {
namespace {

using status_testing::RecordingGit;
using vnt::testing::GitRepo;

// What the run itself answers: Git's exit 1 is "not set".
std::optional<std::string> as_git_answers(const GitContext& ctx, const std::string& key) {
  auto out = run_git_answering(ctx, {"config", "--get", key}, 1);
  EXPECT_TRUE(out) << key;
  if (!out || out->exit_code == 1) return std::nullopt;
  return std::string(text::trim_unicode_whitespace(lossy_utf8_string(out->stdout_bytes)));
}

TEST(ConfigAnswers, AKeptReadingAnswersAsTheRunWouldAndStartsNoChild) {
  GitRepo repo;
  repo.commit("base", "a.txt", "a\n");
  repo.git({"config", "user.email", "someone@example.com"});
  repo.git({"config", "--add", "x.many", "first"});
  repo.git({"config", "--add", "x.many", "last"});
  repo.git({"config", "branch.Feature.remote", "origin"});
  repo.git({"config", "x.spaced", "  padded value  "});
  repo.git({"config", "core.hooksPath", "/somewhere/else"});
  repo.git({"config", "filter.x.required", "true"});
  vnt::testing::write_file(repo / ".git/config",
                           vnt::testing::read_file(repo / ".git/config") + "[x]\n\tbare\n");
  struct Case {
    std::string key;
    bool kept;  // answered without a child
  } cases[] = {
      {"user.email", true},         {"USER.Email", true},
      {"x.unset", true},            {"x.many", true},
      {"branch.Feature.remote", true}, {"Branch.Feature.REMOTE", true},
      {"branch.feature.remote", true}, {"x.spaced", true},
      {"x.bare", false},            {"core.hooksPath", false},
      {"core.pager", false},        {"filter.x.required", false},
      {"nodot", false},
  };
  RecordingGit git;
  const GitContext ctx = git.context(repo.root());
  const auto warm = read_config_value(ctx, "user.name");  // the guard's reading is in place
  ASSERT_OK(warm);
  for (const Case& c : cases) {
    const std::size_t before = git.runs("config --get").size();
    auto read = read_config_value(ctx, c.key);
    const bool ran = git.runs("config --get").size() > before;
    ASSERT_OK(read);
    EXPECT_EQ(*read, as_git_answers(ctx, c.key)) << c.key;
    EXPECT_EQ(ran, !c.kept) << c.key;
  }
}

TEST(ConfigAnswers, AConfigurationThatIncludesAnotherIsAlwaysGitsToAnswer) {
  GitRepo repo;
  repo.commit("base", "a.txt", "a\n");
  vnt::testing::write_file(repo / "extra.config", "[user]\n\temail = included@example.com\n");
  repo.git({"config", "include.path", (repo / "extra.config").string()});
  RecordingGit git;
  const GitContext ctx = git.context(repo.root());
  auto read = read_config_value(ctx, "user.email");
  ASSERT_OK(read);
  EXPECT_EQ(*read, std::optional<std::string>("included@example.com"));
  EXPECT_EQ(git.runs("config --get user.email").size(), 1u);
}

}  // namespace
}  // namespace vnt::git
