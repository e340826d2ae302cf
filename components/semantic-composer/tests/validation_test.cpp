#include <gmock/gmock.h>

#include "fake_tools.h"
#include "vantorel/semantic-composer/semantic-composer.h"

namespace vnt::semantic_composer {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::FakeTools;
using vnt::testing::ScopedEnv;
using vnt::testing::TempDir;

using Words = std::vector<std::string>;

TEST(ParseValidationCommand, TakesOnlyTheProposedFormsWordForWord) {
  FakeTools tools;
  const std::string cargo = tools.add("cargo", "exit 0").string();
  tools.add("npm", "exit 0");
  const std::string pnpm = tools.add("pnpm", "exit 0").string();
  struct Case {
    const char* text;
    Words expected;
  } cases[] = {
      {"cargo test -q", {cargo, "test", "-q"}},
      {"  cargo   test  -q  ", {cargo, "test", "-q"}},
      {"pnpm test --if-present", {pnpm, "test", "--if-present"}},
      // No-break and ideographic spaces are white space too.
      {"\tpnpm\u00a0test\u3000--if-present", {pnpm, "test", "--if-present"}},
  };
  for (const Case& c : cases) {
    auto parsed = parse_validation_command(c.text);
    ASSERT_OK(parsed);
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
}

TEST(ParseValidationCommand, RefusesEverythingElseNamingTheCommand) {
  FakeTools tools;
  for (const char* name : {"make", "Cargo", "cargo", "npm", "pnpm"}) tools.add(name, "exit 0");
  const auto unlisted = [](std::string shown) {
    return "validation command \"" + shown +
           "\" is not one the composer proposes; only \"cargo test -q\" and \"pnpm test "
           "--if-present\" run, as proposed for their group";
  };
  struct Case {
    std::string text;
    std::string what_happened;
  };
  const std::vector<Case> cases = {
      {"", "empty validation command"},
      {" \t\n\u00a0", "empty validation command"},
      {"make test", unlisted("make test")},
      {"Cargo test -q", unlisted("Cargo test -q")},
      {"./cargo test -q", unlisted("./cargo test -q")},
      {"cargo", unlisted("cargo")},
      {"cargo test", unlisted("cargo test")},
      {"cargo test -q -- --ignored", unlisted("cargo test -q -- --ignored")},
      {"npm test", unlisted("npm test")},
      // Another subcommand, an option, a shell form: the whole text is refused.
      {"npm config set script-shell /tmp/x", unlisted("npm config set script-shell /tmp/x")},
      {"npm exec -c touch${IFS}/tmp/f", unlisted("npm exec -c touch${IFS}/tmp/f")},
      {"pnpm test --if-present; touch x", unlisted("pnpm test --if-present; touch x")},
      {"pnpm \"test\" --if-present", unlisted("pnpm \"test\" --if-present")},
      {"cargo test -q\nrm -rf x", unlisted("cargo test -q rm -rf x")},
      {std::string(200, 'x'), unlisted(std::string(80, 'x') + "…")},
  };
  for (const Case& c : cases) {
    auto parsed = parse_validation_command(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error().code, "VNT-OPERATION-0002") << c.text;
    EXPECT_EQ(parsed.error().what_happened, c.what_happened) << c.text;
  }
}

TEST(ParseValidationCommand, OnlyAbsolutePathEntriesAreSearched) {
  TempDir dir;
  std::filesystem::create_directories(dir / "rel");
  vnt::testing::write_file(dir / "rel" / "cargo", "#!/bin/sh\n");
  ::chmod((dir / "rel" / "cargo").c_str(), 0755);
  std::filesystem::create_directories(dir / "empty");
  const auto here = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  {
    ScopedEnv path("PATH", ("rel:" + (dir / "empty").string()).c_str());
    auto parsed = parse_validation_command("cargo test -q");
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().code, "VNT-OPERATION-0002");
    EXPECT_EQ(parsed.error().what_happened,
              "cannot find a trustworthy cargo on PATH; refused: rel (not an absolute directory)");
  }
  {
    ScopedEnv path("PATH", nullptr);
    auto parsed = parse_validation_command("cargo test -q");
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().what_happened, "cannot find cargo: this process has no PATH");
  }
  std::filesystem::current_path(here);
}

class RunValidationCommand : public ::testing::Test {
 protected:
  Result<ValidationRun> run(std::string_view body, Words args = {},
                            std::chrono::nanoseconds limit = kValidationTimeLimit) {
    Words command = {tools_.add("cargo", body).string()};
    command.insert(command.end(), args.begin(), args.end());
    return run_validation_command(work_.path(), command, limit);
  }
  FakeTools tools_;
  TempDir work_;
};

TEST_F(RunValidationCommand, ReportsExitAndRedactedOutputCutTo400Characters) {
  struct Case {
    const char* name;
    std::string body;
    bool ok;
    std::string output;
  } cases[] = {
      {"passing", "echo 'all good'", true, "all good\n"},
      {"exit 1", "echo broke; exit 1", false, "broke\n"},
      {"standard error only, passing", "echo warn >&2", true, "warn\n"},
      {"output then error", "echo err >&2; echo out", true, "out\nerr\n"},
      {"nothing", "exit 0", true, ""},
      {"killed by a signal", "kill -9 $$", false, ""},
      {"ten thousand characters", "head -c 10000 /dev/zero | tr '\\0' a", true,
       std::string(400, 'a')},
      {"characters, not bytes",
       "i=0; while [ $i -lt 500 ]; do printf '\\303\\251'; i=$((i+1)); done",
       true, [] { std::string s; for (int i = 0; i < 400; ++i) s += "\u00e9"; return s; }()},
      {"ill-formed bytes", "printf 'a\\377b'", true, "a\uFFFDb"},
      // Redacted first, then cut: no part of the credential survives at the boundary.
      {"a credential at the cut",
       "head -c 390 /dev/zero | tr '\\0' x; echo ' https://bot:s3cr3tT0ken@example.com/r.git'",
       true, std::string(390, 'x') + " https://e"},
      {"a token in standard error", "echo 'GET https://h/api?token=abc123&x=1' >&2; exit 3", false,
       "GET https://h/api?token=<redacted>&x=1\n"},
  };
  for (const Case& c : cases) {
    auto ran = run(c.body);
    ASSERT_OK(ran);
    EXPECT_EQ(ran->ok, c.ok) << c.name;
    EXPECT_EQ(ran->output, c.output) << c.name;
  }
}

TEST_F(RunValidationCommand, RunsTheGivenWordsInTheWorkingFolderWithoutAShell) {
  auto ran = run("pwd; for a in \"$@\"; do echo \"[$a]\"; done", {"test", "$(echo x)", "a b"});
  ASSERT_OK(ran);
  EXPECT_EQ(ran->output, std::filesystem::canonical(work_.path()).string() +
                             "\n[test]\n[$(echo x)]\n[a b]\n");
  EXPECT_THAT(ran->argv,
              ElementsAre((tools_.dir() / "cargo").string(), "test", "$(echo x)", "a b"));
}

TEST_F(RunValidationCommand, TheChildSeesOnlyPathAndHome) {
  ScopedEnv secret("VNT_COMPOSER_SECRET", "s3cret");
  ScopedEnv spelled("Path", "/elsewhere");
  ScopedEnv home("HOME", work_.path().c_str());
  // The shell's own variables aside, what the child was started with.
  auto ran = run("tr '\\0' '\\n' < /proc/$$/environ | sort");
  ASSERT_OK(ran);
  EXPECT_EQ(ran->output,
            "HOME=" + work_.path().string() + "\nPATH=" + std::getenv("PATH") + "\n");
}

TEST_F(RunValidationCommand, RefusesWhatParsingWouldNotGive) {
  for (const Words& command : {Words{}, Words{"cargo", "test"}, Words{"bin/cargo"}}) {
    auto ran = run_validation_command(work_.path(), command);
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().code, "VNT-OPERATION-0002");
    EXPECT_EQ(ran.error().what_happened,
              "a validation command must be an absolute program path; use "
              "parse_validation_command");
  }
}

TEST_F(RunValidationCommand, AProgramThatCannotStartIsAnError) {
  const auto missing = (work_ / "missing").string();
  vnt::testing::write_file(work_ / "plain", "#!/bin/sh\n");
  struct Case {
    std::string program;
    std::string what_happened;
  } cases[] = {
      {missing, "cannot start " + missing + ": No such file or directory"},
      {(work_ / "plain").string(),
       "cannot start " + (work_ / "plain").string() + ": Permission denied"},
  };
  for (const Case& c : cases) {
    auto ran = run_validation_command(work_.path(), {c.program});
    ASSERT_FALSE(ran) << c.program;
    EXPECT_EQ(ran.error().code, "VNT-OPERATION-0001");
    EXPECT_EQ(ran.error().summary, "The validation could not be completed.");
    EXPECT_EQ(ran.error().what_happened, c.what_happened);
  }
}

TEST_F(RunValidationCommand, TenMegabytesOnStandardErrorDoNotHangTheRun) {
  auto ran = run("head -c 10485760 /dev/zero | tr '\\0' e >&2; echo done");
  ASSERT_OK(ran);
  EXPECT_TRUE(ran->ok);
  EXPECT_EQ(ran->output, "done\n" + std::string(395, 'e'));
}

TEST_F(RunValidationCommand, ARunPastItsLimitIsKilledWithItsProcessGroup) {
  EXPECT_EQ(kValidationTimeLimit, std::chrono::seconds(600));
  const auto pid_file = work_ / "pid";
  auto ran = run("sleep 300 & echo $! > '" + pid_file.string() + "'; wait", {},
                 std::chrono::seconds(1));
  ASSERT_OK(ran);
  EXPECT_FALSE(ran->ok);
  EXPECT_EQ(ran->output, "validation command timed out after 1 seconds");
  const int grandchild = std::stoi(vnt::testing::read_file(pid_file));
  EXPECT_TRUE(vnt::testing::process_ended(grandchild));
}

}  // namespace
}  // namespace vnt::semantic_composer
