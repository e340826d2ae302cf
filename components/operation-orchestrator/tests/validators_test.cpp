/*
 * Checks the validators that vet text before it becomes a Git argument, and two helpers that
 * shorten ids and ref names for display. The first tests call pure functions on tables of input.
 * The name tests run against a repository and read the recorded Git calls, so they prove not just
 * the refusal text but whether Git was asked at all. Refusals pass through one helper that also
 * pins their shared code and summary.
 */
#include <gmock/gmock.h>

#include "orchestrator_test_support.h"

namespace vnt::orchestrator::gitops {
namespace {

using testing::Args;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ProbeTest;

// Returns "" for an accepted value, so one table can mix accepted and refused input. The EXPECTs
// here check the fixed parts of the error, and the caller compares only the part that varies.
std::string refusal(const Result<void>& result) {
  if (result) return "";
  EXPECT_EQ(result.error().code, "VNT-OPERATION-0002");
  EXPECT_EQ(result.error().summary, "The request was invalid.");
  return result.error().what_happened;
}

// The label is copied into the message as given. The NUL case passes an explicit length of 3,
// because a plain literal would end at "a" and be accepted.
TEST(GitArgument, DashFirstThenControlCharacters) {
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"main", ""},
      {"a-b", ""},
      {"caf\xC3\xA9 \xC2\xA0x", ""},  // U+00A0 is no control character
      {"-x", "label must not start with '-'"},
      {"-x\n", "label must not start with '-'"},  // the dash is checked first
      {"a\tb", "label contains control characters"},
      {std::string("a\0b", 3), "label contains control characters"},
      {"a\x7F", "label contains control characters"},
      {"next\xC2\x85line", "label contains control characters"},  // U+0085, a C1 control
      {"\xC2\x9F", "label contains control characters"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(refusal(validate_git_argument(c.text, "label")), c.expected) << c.text;
}

// Both bounds are inclusive: "abc" is one digit short, and 65 digits are one too many. Upper case
// counts as hex, and surrounding blanks are not trimmed, so " abcd" is refused.
TEST(CommitId, FourToSixtyFourHexDigits) {
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {"abc", false},
      {"ABCD", true},
      {"abcg", false},
      {std::string(64, 'f'), true},
      {std::string(65, 'f'), false},
      {"", false},
      {" abcd", false},
  };
  for (const Case& c : cases) {
    auto checked = validate_commit_id(c.text);
    EXPECT_EQ(checked.has_value(), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(refusal(checked), "\"" + c.text + "\" is not a commit id");
    }
  }
  // A full id has exactly 40 or 64 digits, the lengths of SHA-1 and SHA-256. 41 digits fail here
  // although they lie within the 4 to 64 range that validate_commit_id takes.
  EXPECT_TRUE(is_full_object_id(std::string(40, 'A')));
  EXPECT_TRUE(is_full_object_id(std::string(64, '0')));
  EXPECT_FALSE(is_full_object_id(std::string(41, 'a')));
  EXPECT_FALSE(is_full_object_id(std::string(39, 'a') + "g"));
}

class NameValidators : public ProbeTest {};

TEST_F(NameValidators, BranchNames) {
  EXPECT_CALL_OK(validate_branch_name(ctx(), "feature/x"));
  EXPECT_THAT(calls(), ElementsAre(Args{"check-ref-format", "--branch", "feature/x"}));
  EXPECT_EQ(refusal(validate_branch_name(ctx(), "a..b")), "\"a..b\" is not a valid branch name");

  // Emptying the log here lets the IsEmpty check below cover just the names that must be refused
  // before Git runs.
  git_.clear_calls();
  EXPECT_EQ(refusal(validate_branch_name(ctx(), "-delete")), "branch name must not start with '-'");
  EXPECT_EQ(refusal(validate_branch_name(ctx(), "a\nb")),
            "branch name contains control characters");
  // Names that check-ref-format --branch accepts or expands, but that no branch may take.
  const std::pair<const char*, const char*> kNotBranches[] = {
      {"@", "\"@\" is not a valid branch name: Git reads \"@\" as HEAD"},
      {"@{-1}", "\"@{-1}\" is not a valid branch name: \"@{\" starts a reference to another revision"},
      {"refs/heads/x", "\"refs/heads/x\" is not a valid branch name: give the name without \"refs/heads/\""},
  };
  for (const auto& [name, text] : kNotBranches)
    EXPECT_EQ(refusal(validate_branch_name(ctx(), name)), text) << name;
  EXPECT_THAT(calls(), IsEmpty());

  // The failed start yields the same message as a name Git rejects, so the caller sees a refusal
  // and not a runtime error.
  EXPECT_EQ(refusal(validate_branch_name({"/nonexistent/git", repo_.root(), false}, "ok")),
            "\"ok\" is not a valid branch name")
      << "a Git that cannot run accepts nothing";
}

TEST_F(NameValidators, RemoteNames) {
  // The blanks around the name are dropped before the check: the recorded ref holds "origin"
  // alone. The name is tested as a component of a tracking ref, the place where it would be used.
  EXPECT_CALL_OK(validate_usable_remote_name(ctx(), " origin "));
  EXPECT_THAT(calls(), ElementsAre(Args{"check-ref-format", "refs/remotes/origin/vantorel-probe"}));

  git_.clear_calls();
  EXPECT_EQ(refusal(validate_usable_remote_name(ctx(), "-x")), "that remote name is not usable");
  EXPECT_EQ(refusal(validate_usable_remote_name(ctx(), "a b")), "that remote name is not usable");
  EXPECT_THAT(calls(), IsEmpty()) << "the adapter's check refuses first";

  // A name the adapter lets through but Git's ref rules refuse.
  EXPECT_EQ(refusal(validate_usable_remote_name(ctx(), "up/.hidden")),
            "that remote name is not usable");
  // Git allows no ref component that starts with a dot. The recorded call shows that this refusal
  // came from Git and not from the earlier check.
  EXPECT_THAT(calls(),
              ElementsAre(Args{"check-ref-format", "refs/remotes/up/.hidden/vantorel-probe"}));
  EXPECT_EQ(
      refusal(validate_usable_remote_name({"/nonexistent/git", repo_.root(), false}, "origin")),
      "that remote name is not usable");
}

// Ids are cut to seven characters. The accented sample has eight characters of two bytes each, so
// 14 bytes remain; a cut at seven bytes would split the fourth character.
TEST(TextFunctions, ShortOidAndShortRefName) {
  EXPECT_EQ(short_oid(std::string("0123456789abcdef")), "0123456");
  EXPECT_EQ(short_oid(std::string("abc")), "abc");
  EXPECT_EQ(short_oid(std::nullopt), "(unknown)");
  EXPECT_EQ(
      short_oid(std::string("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9")),
      "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9")
      << "characters, not bytes";

  struct Case {
    const char* ref;
    const char* expected;
  } cases[] = {
      {"refs/heads/main", "main"},
      {"refs/heads/refs/tags/x", "refs/tags/x"},  // one prefix only
      {"refs/remotes/origin/main", "origin/main"},
      {"refs/tags/v1", "v1"},
      {"refs/tags/", ""},
      {"HEAD", "HEAD"},
      {"refs/notes/x", "refs/notes/x"},
      {"main", "main"},
  };
  for (const Case& c : cases) EXPECT_EQ(short_ref_name(c.ref), c.expected) << c.ref;
}

}  // namespace
}  // namespace vnt::orchestrator::gitops
