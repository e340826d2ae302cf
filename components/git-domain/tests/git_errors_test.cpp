#include <gtest/gtest.h>

#include "vantorel/git-domain/git-domain.h"

namespace vnt {
namespace {

TEST(VntError, EnvelopeLeavesOutAbsentDetailsButKeepsNull) {
  VntError error = invalid_request_error("bad input");
  EXPECT_EQ(error.to_json(),
            R"({"code":"VNT-OPERATION-0002","summary":"The request was invalid.",)"
            R"("whatHappened":"bad input","whatRemainsSafe":"Nothing was executed.",)"
            R"("recommendedAction":"Correct the input and retry."})");
  EXPECT_EQ(error.fmt_display(), "VNT-OPERATION-0002: The request was invalid.");

  VntError with_null = invalid_request_error("x").with_details("null");
  EXPECT_TRUE(with_null.to_json().ends_with(R"(,"details":null})"));
}

TEST(VntError, DetailsObjectsAreHeldInKeyOrder) {
  VntError error = invalid_request_error("x").with_details(R"({"b":1,"a":{"z":true,"y":null}})");
  EXPECT_EQ(*error.details, R"({"a":{"y":null,"z":true},"b":1})");
}

TEST(VntError, PlanningDetails) {
  struct Case {
    const char* name;
    std::optional<std::string> details;
    std::string expected;
  } cases[] = {
      {"none", std::nullopt, R"({"authorizationCreated":false,"lifecyclePhase":"planning"})"},
      {"string", R"("boom")",
       R"({"authorizationCreated":false,"lifecyclePhase":"planning","originalDetails":"boom"})"},
      {"array", "[1,2]",
       R"({"authorizationCreated":false,"lifecyclePhase":"planning","originalDetails":[1,2]})"},
      {"null", "null",
       R"({"authorizationCreated":false,"lifecyclePhase":"planning","originalDetails":null})"},
      {"object", R"({"lifecyclePhase":"execution","operationId":"x"})",
       R"({"authorizationCreated":false,"lifecyclePhase":"planning","operationId":"x"})"},
  };
  for (const Case& c : cases) {
    VntError error = invalid_request_error("x");
    if (c.details) error = std::move(error).with_details(*c.details);
    EXPECT_EQ(*std::move(error).with_planning_details().details, c.expected) << c.name;
  }
}

TEST(ClassifyGitStderr, KeepsFirstLineAndDiagnostics) {
  struct Case {
    const char* name;
    std::string stderr_text;
    std::optional<int32_t> exit;
    std::string expected;
  } cases[] = {
      {"push", "To origin\n ! [rejected] main\nerror: failed to push some refs\nhint: Updates\n", 1,
       "To origin error: failed to push some refs"},
      {"usage 129", "usage: git frobnicate [<options>]\n   or: git frobnicate --all\n", 129,
       "Git rejected the command's arguments."},
      {"usage 1", "usage: git frobnicate [<options>]\n", 1, "Git wrote no explanation."},
      {"crlf", "fatal: a\r\nerror: b\r\n", 128, "fatal: a error: b"},
      {"blank", "\n  \n\t\n", 128, "Git wrote no explanation."},
      {"empty", "", std::nullopt, "Git wrote no explanation."},
      {"exactly 240", std::string(240, 'x'), 1, std::string(240, 'x')},
      {"300 cut", std::string(300, 'x'), 1, std::string(240, 'x') + "\xE2\x80\xA6"},
      // Counted in characters: 241 two-byte letters are cut after 240 of them.
      {"multibyte", [] {
         std::string s;
         for (int i = 0; i < 241; ++i) s += "\xC3\xA9";
         return s;
       }(),
       1, [] {
         std::string s;
         for (int i = 0; i < 240; ++i) s += "\xC3\xA9";
         return s + "\xE2\x80\xA6";
       }()},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_git_stderr(c.stderr_text, c.exit), c.expected) << c.name;
}

TEST(GitCommandFailedError, NamesCommandStatusAndCause) {
  EXPECT_EQ(git_command_failed_error("git push", 1, "error: failed to push some refs\n").what_happened,
            "`git push` exited with exit code 1: error: failed to push some refs");
  EXPECT_EQ(git_command_failed_error("git status", std::nullopt, "").what_happened,
            "`git status` exited with termination by signal: Git wrote no explanation.");
  EXPECT_EQ(git_command_failed_error("git x", -3, "").what_happened,
            "`git x` exited with exit code -3: Git wrote no explanation.");
}

TEST(VntError, PermissionDenied) {
  auto with_text = [](std::string text) {
    VntError e = invalid_request_error("");
    e.what_happened = std::move(text);
    return e;
  };
  EXPECT_TRUE(with_text("Access: Permission Denied (os error 5)").is_permission_denied());
  EXPECT_TRUE(with_text("OPERATION NOT PERMITTED").is_permission_denied());
  EXPECT_FALSE(with_text("permission  denied").is_permission_denied());
}

// One rule for plan and commit request ids: the edges of its length and alphabet.
TEST(RequestId, AcceptsOnlyShortAsciiWords) {
  struct Case {
    const char* name;
    std::string id;
    bool accepted;
  } cases[] = {
      {"one letter", "a", true},
      {"every kind", "Az09-_", true},
      {"128 characters", std::string(128, 'x'), true},
      {"empty", "", false},
      {"129 characters", std::string(129, 'x'), false},
      {"a dot", "a.b", false},
      {"a space", "a b", false},
      {"a non-ASCII letter", "caf\xc3\xa9", false},
  };
  for (const Case& c : cases) {
    Result<void> checked = check_request_id(c.id);
    EXPECT_EQ(checked.has_value(), c.accepted) << c.name;
    if (checked) continue;
    EXPECT_EQ(checked.error().code, "VNT-OPERATION-0002") << c.name;
    EXPECT_EQ(checked.error().what_happened,
              "requestId must be 1-128 ASCII letters, digits, hyphens, or underscores")
        << c.name;
  }
}

}  // namespace
}  // namespace vnt
