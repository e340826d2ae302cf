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
#include "vantorel/git-native-adapter/remotes.h"
#include "vantorel/testing/testing.h"

namespace vnt::git {
namespace {

using status_testing::RecordingGit;
using vnt::testing::GitRepo;

// What the run itself answers: Git's exit 1 is "not set".
std::optional<std::string> as_git_answers(const GitContext& ctx, const std::string& key) {
  // Exit code 1 is passed as an accepted outcome, so an unset key comes back as a result to
  // inspect and not as an error.
  auto out = run_git_answering(ctx, {"config", "--get", key}, 1);
  EXPECT_TRUE(out) << key;
  if (!out || out->exit_code == 1) return std::nullopt;
  return std::string(text::trim_unicode_whitespace(lossy_utf8_string(out->stdout_bytes)));
}

// Each key is asked for twice, once through read_config_value and once by a real run, and the two
// answers must agree. The recorder's count of `config --get` runs tells whether the first answer
// needed a child.
TEST(ConfigAnswers, AKeptReadingAnswersAsTheRunWouldAndStartsNoChild) {
  GitRepo repo;
  repo.commit("base", "a.txt", "a\n");
  repo.git({"config", "user.email", "someone@example.com"});
  // A key may hold several values, and `config --get` prints the last one, so the kept reading
  // must answer "last" for x.many.
  repo.git({"config", "--add", "x.many", "first"});
  repo.git({"config", "--add", "x.many", "last"});
  repo.git({"config", "branch.Feature.remote", "origin"});
  // Git stores the outer spaces in quotes, so they are part of the value. The comparison still
  // holds because the expected answer is trimmed.
  repo.git({"config", "x.spaced", "  padded value  "});
  repo.git({"config", "core.hooksPath", "/somewhere/else"});
  repo.git({"config", "filter.x.required", "true"});
  // This entry is appended by hand because `git config` writes a key with an equals sign, and the
  // case needs a key that has none.
  vnt::testing::write_file(repo / ".git/config",
                           vnt::testing::read_file(repo / ".git/config") + "[x]\n\tbare\n");
  // Section and variable names ignore case but the middle part does not. So Branch.Feature.REMOTE
  // finds "origin", while branch.feature.remote is simply unset, and both are answered without a
  // child.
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
    // The count is compared before as_git_answers is called, since that helper runs `config --get`
    // through the same recorder and would make every key look as if it had started a child.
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
  // The value lives in the included file, so one run of Git is expected even for a key that is
  // otherwise answered from the kept reading.
  EXPECT_EQ(git.runs("config --get user.email").size(), 1u);
}

// A remote's fetch URL comes from the kept reading where Git would print the first URL
// configured as it stands, and from Git wherever rewriting or another source could change it.
TEST(ConfigAnswers, ARemoteUrlIsKeptOnlyWhereGitWouldPrintTheConfiguredOne) {
  struct Case {
    std::string name;
    std::vector<std::vector<std::string>> setup;  // git commands
    std::string remote;
    bool kept;
  } cases[] = {
      {"one url", {{"remote", "add", "origin", "https://example.test/a.git"}}, "origin", true},
      {"two urls, the first",
       {{"remote", "add", "origin", "https://example.test/a.git"},
        {"config", "--add", "remote.origin.url", "https://example.test/b.git"}},
       "origin",
       true},
      {"a name with a dot", {{"remote", "add", "up.stream", "https://example.test/u.git"}},
       "up.stream", true},
      {"rewritten by insteadOf",
       {{"remote", "add", "origin", "short:a.git"},
        {"config", "url.https://example.test/.insteadOf", "short:"}},
       "origin",
       false},
      {"no such remote", {}, "origin", false},
      {"another case of the name", {{"remote", "add", "Origin", "https://example.test/a.git"}},
       "origin", false},
  };
  for (const Case& c : cases) {
    GitRepo repo;
    repo.commit("base", "a.txt", "a\n");
    for (const auto& args : c.setup) repo.git(args);
    RecordingGit git;
    const GitContext ctx = git.context(repo.root());
    const auto warm = read_config_value(ctx, "user.name");  // the guard's reading is in place
    ASSERT_OK(warm);
    const std::size_t before = git.runs("remote get-url").size();
    auto read = ops::remote_get_url(ctx, c.remote, false);
    // This has to be settled before the test starts its own `remote get-url` below, which goes
    // through the same context.
    const bool ran = git.runs("remote get-url").size() > before;
    ASSERT_OK(read) << c.name;
    RunOptions options;
    options.allow_nonzero_exit = true;
    auto out = run_git(ctx, {"remote", "get-url", "--", c.remote}, options);
    ASSERT_OK(out) << c.name;
    // Git fails for a remote it does not know. That failure is turned into an empty value, the
    // form in which remote_get_url reports it.
    const std::optional<std::string> git_says =
        out->exit_code == 0 ? std::optional<std::string>(std::string(text::trim_unicode_whitespace(
                                  lossy_utf8_string(out->stdout_bytes))))
                            : std::nullopt;
    EXPECT_EQ(*read, git_says) << c.name;
    EXPECT_EQ(ran, !c.kept) << c.name;
  }
  // A remote of the remotes folder is Git's to answer.
  GitRepo repo;
  repo.commit("base", "a.txt", "a\n");
  // Git also accepts a remote described by a file in .git/remotes, with its address on a URL:
  // line. No configuration key mentions this remote.
  vnt::testing::write_file(repo / ".git/remotes/old", "URL: https://example.test/old.git\n");
  RecordingGit git;
  const GitContext ctx = git.context(repo.root());
  auto old = ops::remote_get_url(ctx, "old", false);
  ASSERT_OK(old);
  EXPECT_EQ(*old, std::optional<std::string>("https://example.test/old.git"));
  // The recorder is new for this repository, so the plain count is enough and no earlier value has
  // to be subtracted.
  EXPECT_EQ(git.runs("remote get-url").size(), 1u);
}

}  // namespace
}  // namespace vnt::git
