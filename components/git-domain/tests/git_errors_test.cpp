/*
 * Checks how a VntError is serialized and how Git's raw standard error is reduced to a short
 * cause, an advice and a finished error. classify_git_stderr picks the lines that explain a
 * failure, failure_advice matches Git's phrases to a kind of fix, and git_command_failed_error
 * shows both results in one message. The last test covers the rule for request ids. Most tests
 * walk a table of inputs and expected results and share no state.
 */
#include <gtest/gtest.h>

#include "vantorel/git-domain/git-domain.h"

namespace vnt {
namespace {

// The envelope's keys keep a fixed order that is not alphabetical. Absent details leave the key
// out, while details holding the JSON text null are written as "details":null, so the two stay
// distinct.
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

// with_details parses the text and writes it again, so key order is normalised at each level: b, a
// comes back as a, b, and the nested z, y as y, z. A null member is kept.
TEST(VntError, DetailsObjectsAreHeldInKeyOrder) {
  VntError error = invalid_request_error("x").with_details(R"({"b":1,"a":{"z":true,"y":null}})");
  EXPECT_EQ(*error.details, R"({"a":{"y":null,"z":true},"b":1})");
}

// An object is merged with the two planning keys, which win over its own: "execution" becomes
// "planning" and operationId stays. Other values, null included, move under "originalDetails".
// With no details that key is absent.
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

// Progress lines are skipped, a hint line ends the message, and the remaining pieces are joined by
// single spaces. Tab-indented lines are taken as file names whatever they look like, so "From
// here.txt" is not mistaken for a progress line. The result is cut after 240 characters, not
// bytes.
TEST(ClassifyGitStderr, KeepsFirstLineAndDiagnostics) {
  struct Case {
    const char* name;
    std::string stderr_text;
    // The exit code changes the result for a usage text: with 129 the arguments are blamed, with 1
    // Git counts as having explained nothing.
    std::optional<int32_t> exit;
    std::string expected;
  } cases[] = {
      // What Git reports of its work is no reason; a refused ref is.
      {"push", "To origin\n ! [rejected] main -> main (fetch first)\nerror: failed to push some refs\nhint: Updates\n", 1,
       "! [rejected] main -> main (fetch first) error: failed to push some refs"},
      {"progress", "remote: Enumerating objects: 4, done.\nremote: Total 3 (delta 0)\n"
       "Unpacking objects: 100% (3/3), done.\nerror: cannot lock ref 'refs/remotes/origin/main': "
       "Unable to create '/r/.git/refs/remotes/origin/main.lock': File exists.\n", 1,
       "error: cannot lock ref 'refs/remotes/origin/main': Unable to create "
       "'/r/.git/refs/remotes/origin/main.lock': File exists."},
      {"first line past the progress", "Receiving objects: 10%\nAuto-merging a\nCONFLICT (content)\n", 1,
       "Auto-merging a"},
      {"the reason before the diagnostic", "Author identity unknown\n\n*** Please tell me who you are.\n"
       "fatal: no email was given and auto-detection is disabled\n", 128,
       "Author identity unknown fatal: no email was given and auto-detection is disabled"},
      {"a listed name is a name", "error: would be overwritten:\n\tFrom here.txt\nAborting\n", 1,
       "error: would be overwritten: From here.txt Aborting"},
      {"usage 129", "usage: git frobnicate [<options>]\n   or: git frobnicate --all\n", 129,
       "Git rejected the command's arguments."},
      {"usage 1", "usage: git frobnicate [<options>]\n", 1, "Git wrote no explanation."},
      {"crlf", "fatal: a\r\nerror: b\r\n", 128, "fatal: a error: b"},
      // What Git says after an error is its reason: the files it names and what to do.
      {"overwritten by merge",
       "From ../origin\n * branch main -> FETCH_HEAD\nerror: Your local changes to the "
       "following files would be overwritten by merge:\n\tdocs/usage.md\n\tsrc/a b.py\n"
       "Please commit your changes or stash them before you merge.\nAborting\n",
       1,
       "error: Your local changes to the following files would be overwritten "
       "by merge: docs/usage.md, src/a b.py Please commit your changes or stash them before you "
       "merge. Aborting"},
      {"a listed file that looks like an option", "error: x would be removed:\n\t-rf\n", 1,
       "error: x would be removed: -rf"},
      {"hint ends the message", "fatal: no upstream\nhint: set one\nplain\n", 128,
       "fatal: no upstream"},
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

// Ten names are shown and the rest counted; the names never push out the sentence after them.
TEST(ClassifyGitStderr, KeepsTheNamesOfALongListAndTheSentenceAfterIt) {
  std::string stderr_text = "error: The following untracked working tree files would be "
                            "overwritten by checkout:\n";
  std::string names;
  // Fourteen names go into Git's text but ten into the expected one, which leaves "(and 4 more)".
  // Those ten alone run past 400 characters, so the cut at 240 must not apply to listed names.
  for (int i = 0; i < 14; ++i) {
    const std::string name = "build/generated/very/long/folder/name/file-" + std::to_string(i);
    stderr_text += "\t" + name + "\n";
    if (i < 10) names += (i ? ", " : "") + name;
  }
  stderr_text += "Please move or remove them before you switch branches.\nAborting\n";
  EXPECT_EQ(classify_git_stderr(stderr_text, 1),
            "error: The following untracked working tree files would be overwritten by "
            "checkout: " + names + " (and 4 more) Please move or remove them before you switch "
            "branches. Aborting");
}

// Different phrases may lead to one advice, as the first two rows show. Unknown text and empty
// text both fall back to ReviewAndRetry.
TEST(FailureAdvice, FollowsGitsOwnWords) {
  struct Case {
    const char* name;
    std::string failure;
    FailureAdvice advice;
  } cases[] = {
      {"local changes", "error: Your local changes to the following files would be overwritten "
                        "by merge:", FailureAdvice::CommitOrStash},
      {"rebase with changes", "error: cannot pull with rebase: You have unstaged changes.",
       FailureAdvice::CommitOrStash},
      {"untracked", "error: The following untracked working tree files would be overwritten by "
                    "merge:", FailureAdvice::MoveUntracked},
      {"remote ref", "fatal: couldn't find remote ref refs/heads/gone", FailureAdvice::FetchRemote},
      {"lock", "fatal: Unable to create '/r/.git/index.lock': File exists.",
       FailureAdvice::WaitForLock},
      {"damage", "error: bad signature 0x00000000\nfatal: index file corrupt",
       FailureAdvice::OpenDoctor},
      {"rejected push", "error: failed to push some refs", FailureAdvice::ReviewAndRetry},
      {"nothing", "", FailureAdvice::ReviewAndRetry},
  };
  for (const Case& c : cases) EXPECT_EQ(failure_advice(c.failure), c.advice) << c.name;
  EXPECT_EQ(failure_advice_name(FailureAdvice::OpenDoctor), "open-doctor");
}

// The advice chosen from Git's text decides the recommended action; the command and exit code
// serve only to describe what happened.
TEST(GitCommandFailedError, RecommendsWhatGitsReasonAsksFor) {
  const VntError refused = git_command_failed_error(
      "git pull --no-rebase", 1,
      "error: Your local changes to the following files would be overwritten by merge:\n"
      "\tdocs/usage.md\nPlease commit your changes or stash them before you merge.\nAborting\n");
  EXPECT_EQ(refused.what_happened,
            "`git pull --no-rebase` exited with exit code 1: error: Your local changes to the "
            "following files would be overwritten by merge: docs/usage.md Please commit your "
            "changes or stash them before you merge. Aborting");
  EXPECT_EQ(refused.recommended_action,
            "Commit or stash your changes to the files Git names above, then try again.");
  // what_happened ends without a full stop here, and fmt_with_cause adds one when it builds the
  // single line.
  EXPECT_EQ(refused.fmt_with_cause(),
            "VNT-GIT-RUNTIME-0003: A Git command failed. " + refused.what_happened + ".");
  EXPECT_EQ(git_command_failed_error("git gc", 1, "fatal: bad object HEAD").recommended_action,
            "Open this repository in Doctor to see the evidence, then run a guided, journaled "
            "repair.");
  EXPECT_EQ(remote_ref_missing_error("refs/remotes/gh/main", "gh").recommended_action,
            "Fetch \"gh\", then open it again.");
}

TEST(GitCommandFailedError, NamesCommandStatusAndCause) {
  EXPECT_EQ(git_command_failed_error("git push", 1, "error: failed to push some refs\n").what_happened,
            "`git push` exited with exit code 1: error: failed to push some refs");
  // No exit code means that a signal ended the process, while -3 below is a real value and is
  // printed as it is.
  EXPECT_EQ(git_command_failed_error("git status", std::nullopt, "").what_happened,
            "`git status` exited with termination by signal: Git wrote no explanation.");
  EXPECT_EQ(git_command_failed_error("git x", -3, "").what_happened,
            "`git x` exited with exit code -3: Git wrote no explanation.");
}

TEST(VntError, PermissionDenied) {
  // The check reads what_happened and not the code: these errors all carry the invalid-request
  // code, yet two of them count as permission failures.
  auto with_text = [](std::string text) {
    VntError e = invalid_request_error("");
    e.what_happened = std::move(text);
    return e;
  };
  EXPECT_TRUE(with_text("Access: Permission Denied (os error 5)").is_permission_denied());
  EXPECT_TRUE(with_text("OPERATION NOT PERMITTED").is_permission_denied());
  // Case is ignored but spacing is not: two spaces between the words do not match.
  EXPECT_FALSE(with_text("permission  denied").is_permission_denied());
}

// One rule for plan and commit request ids: the edges of its length and alphabet.
TEST(RequestId, AcceptsOnlyShortAsciiWords) {
  // Lengths 128 and 129 sit on either side of the limit. The accented letter is two bytes in
  // UTF-8, both outside ASCII, so the id is refused for its alphabet and not its length.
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
    // An accepted id has no error to read, so the checks below are for refused ones.
    if (checked) continue;
    EXPECT_EQ(checked.error().code, "VNT-OPERATION-0002") << c.name;
    EXPECT_EQ(checked.error().what_happened,
              "requestId must be 1-128 ASCII letters, digits, hyphens, or underscores")
        << c.name;
  }
}

}  // namespace
}  // namespace vnt
