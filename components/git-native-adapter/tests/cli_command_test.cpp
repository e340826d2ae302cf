// What the Git child is given: arguments, environment and configuration overrides, seen by a
// fake git that records them.
#include <cstdlib>

#include <gmock/gmock.h>

#include "cli/cli.h"
#include "vantorel/testing/fake_git.h"
#include "vantorel/testing/scoped_env.h"
#include "vantorel/testing/testing.h"

namespace vnt::git {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using vnt::testing::FakeGit;
using StringMap = std::map<std::string, std::string>;

struct Started {
  std::vector<std::string> argv;
  StringMap env;
};

Started start_fake(const std::vector<std::string>& args, bool safe_mode = false,
                   const EnvPairs& env = {}, bool literal_pathspecs = false) {
  FakeGit fake;
  vnt::testing::TempDir cwd;
  GitContext ctx{fake.program(), cwd.path(), safe_mode};
  RunOptions options;
  options.env = env;
  options.literal_pathspecs = literal_pathspecs;
  auto out = run_git(ctx, args, options);
  EXPECT_OK(out);
  return {fake.argv(), fake.env()};
}

std::vector<std::pair<std::string, std::string>> config_pairs(const StringMap& env) {
  std::vector<std::pair<std::string, std::string>> pairs;
  auto count = env.find("GIT_CONFIG_COUNT");
  if (count == env.end()) return pairs;
  for (int n = 0; n < std::stoi(count->second); ++n) {
    const std::string i = std::to_string(n);
    pairs.emplace_back(env.at("GIT_CONFIG_KEY_" + i), env.at("GIT_CONFIG_VALUE_" + i));
  }
  return pairs;
}

const std::vector<std::pair<std::string, std::string>> kPins = [] {
  std::vector<std::pair<std::string, std::string>> pins;
  for (const auto& [key, value] : output_pins()) pins.emplace_back(key, value);
  return pins;
}();

std::vector<std::pair<std::string, std::string>> expected_pairs(bool hooks_off) {
  std::vector<std::pair<std::string, std::string>> pairs = {
      {"core.fsmonitor", "false"}, {"core.pager", "cat"}, {"protocol.ext.allow", "never"}};
  if (hooks_off) pairs.emplace_back("core.hooksPath", "/dev/null");
  pairs.insert(pairs.end(), kPins.begin(), kPins.end());
  return pairs;
}

TEST(CliCommand, DiffOptionsAndHooksFollowTheSubcommand) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool safe_mode;
    std::vector<std::string> child_args;
    bool hooks_off;
  };
  const std::vector<Case> cases = {
      {"-C sub log", {"-C", "sub", "log", "--oneline"}, false,
       {"-C", "sub", "log", "--no-textconv", "--no-ext-diff", "--oneline"}, true},
      {"--git-dir=x diff", {"--git-dir=x", "diff"}, false,
       {"--git-dir=x", "diff", "--no-textconv", "--no-ext-diff"}, true},
      {"show after -c value", {"-c", "a.b=c", "show", "HEAD"}, false,
       {"-c", "a.b=c", "show", "--no-textconv", "--no-ext-diff", "HEAD"}, true},
      {"blame", {"blame", "f"}, false, {"blame", "--no-textconv", "--no-ext-diff", "f"}, true},
      {"no subcommand", {"-c", "user.name=x"}, false, {"-c", "user.name=x"}, false},
      {"no subcommand, safe mode", {"-c", "user.name=x"}, true, {"-c", "user.name=x"}, true},
      {"commit", {"commit", "-m", "x"}, false, {"commit", "-m", "x"}, false},
      {"commit, safe mode", {"commit", "-m", "x"}, true, {"commit", "-m", "x"}, true},
      {"other case is not read-only", {"Log"}, false, {"Log"}, false},
      {"STATUS", {"STATUS"}, false, {"STATUS"}, false},
      {"status has no diff options", {"status"}, false, {"status"}, true},
      {"value of --exec-path is skipped", {"--exec-path", "log", "commit"}, false,
       {"--exec-path", "log", "commit"}, false},
      {"empty argument is a subcommand", {"", "log"}, false, {"", "log"}, false},
  };
  for (const Case& c : cases) {
    Started s = start_fake(c.args, c.safe_mode);
    EXPECT_THAT(s.argv, ElementsAreArray(c.child_args)) << c.name;
    EXPECT_EQ(config_pairs(s.env), expected_pairs(c.hooks_off)) << c.name;
    EXPECT_EQ(s.env["GIT_CONFIG_COUNT"], std::to_string(expected_pairs(c.hooks_off).size()))
        << c.name;
  }
}

using vnt::testing::ScopedEnv;

TEST(CliCommand, EnvironmentIsClearedAndHardened) {
  ScopedEnv foreign("VNT_TEST_SHOULD_NOT_PASS", "1");
  ScopedEnv agent("SSH_AUTH_SOCK", "/run/agent.sock");
  ScopedEnv unset("SystemRoot", nullptr);
  ScopedEnv git_dir("GIT_DIR", "/somewhere/else");
  Started s = start_fake({"--version"});

  EXPECT_EQ(s.env.count("VNT_TEST_SHOULD_NOT_PASS"), 0u);
  EXPECT_EQ(s.env.count("GIT_DIR"), 0u);
  EXPECT_EQ(s.env.count("SystemRoot"), 0u) << "unset pass-through names stay absent";
  EXPECT_EQ(s.env.count("GIT_LITERAL_PATHSPECS"), 0u);
  EXPECT_EQ(s.env["SSH_AUTH_SOCK"], "/run/agent.sock");
  EXPECT_EQ(s.env["PATH"], std::getenv("PATH"));
  EXPECT_EQ(s.env["HOME"], std::getenv("HOME"));
  EXPECT_EQ(s.env["LC_ALL"], "C");
  EXPECT_EQ(s.env["GIT_TERMINAL_PROMPT"], "0");
}

TEST(CliCommand, PassThroughValueThatIsNotUtf8IsLeftOut) {
  ScopedEnv agent("SSH_AUTH_SOCK", "/run/\xff\xfe");
  Started s = start_fake({"--version"});
  EXPECT_EQ(s.env.count("SSH_AUTH_SOCK"), 0u);
}

TEST(CliCommand, CallerPairsComeLastAndReplace) {
  Started s = start_fake({"status"}, false,
                         {{"GIT_CONFIG_COUNT", "0"}, {"LC_ALL", "en_US.UTF-8"},
                          {"GIT_INDEX_FILE", "/tmp/snapshot-index"}});
  EXPECT_EQ(s.env["GIT_CONFIG_COUNT"], "0");
  EXPECT_EQ(s.env["LC_ALL"], "en_US.UTF-8");
  EXPECT_EQ(s.env["GIT_INDEX_FILE"], "/tmp/snapshot-index");
}

TEST(CliCommand, LiteralPathspecsOnRequest) {
  Started s = start_fake({"status", "--", "*.c"}, false, {}, true);
  EXPECT_EQ(s.env["GIT_LITERAL_PATHSPECS"], "1");
  EXPECT_THAT(s.argv, ElementsAre("status", "--", "*.c"));
}

TEST(CliCommand, CommandSpecMatchesWhatTheChildGets) {
  FakeGit fake;
  GitContext ctx{fake.program(), std::filesystem::temp_directory_path(), false};
  auto made = git_command_spec(ctx, {"diff", "--stat"}, {{"A_NAME", "v"}});
  ASSERT_OK(made);
  const GitCommandSpec& spec = *made;
  EXPECT_EQ(spec.program, fake.program());
  EXPECT_THAT(spec.args, ElementsAre("diff", "--no-textconv", "--no-ext-diff", "--stat"));
  StringMap env(spec.env.begin(), spec.env.end());
  EXPECT_EQ(config_pairs(env), expected_pairs(true));
  EXPECT_EQ(env["A_NAME"], "v");
}

TEST(CliCommand, DisplayTextShowsOnlyTheCallersArgumentsRedacted) {
  EXPECT_EQ(command_display_text({"-C", "sub", "log", "--oneline"}), "git -C sub log --oneline");
  EXPECT_EQ(command_display_text({"fetch", "https://user:tok@host/r.git"}),
            "git fetch https://host/r.git");
}

TEST(CliCommand, StderrTail) {
  EXPECT_EQ(stderr_tail("  \n fatal: x \n"), "fatal: x");
  std::string long_text(1400, 'a');
  long_text += std::string(600, 'b');
  EXPECT_EQ(stderr_tail(long_text), "\xE2\x80\xA6" + std::string(600, 'b'));
  // A cut inside a two-byte character moves forward to the next character.
  std::string accents;
  for (int i = 0; i < 400; ++i) accents += "\xC3\xA9";
  accents += "x";
  EXPECT_EQ(stderr_tail(accents), "\xE2\x80\xA6" + accents.substr(202));
  EXPECT_EQ(lossy_utf8_string("a\xff" "b"), "a\xEF\xBF\xBD" "b");
}

}  // namespace
}  // namespace vnt::git
