/*
 * Checks the rules that decide which repository paths belong to a share, from a single path up to
 * a finished rule set. A raw path is first normalized or rejected; a list of rules is then
 * checked, stripped of redundant entries and sorted, and that result is what gets written as JSON,
 * as canonical bytes and as a digest. compile_rule_set runs these steps together and turns
 * failures into coded errors. Classification works directly on a rule list and also accepts one
 * that was never normalized, as the tie cases show.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-domain/share_rules_json.h"
#include "vantorel/testing/testing.h"

namespace vnt {
namespace {

using Kind = SharePathRejection::Kind;
using ErrorKind = ShareRulesError::Kind;

// These four helpers keep the path exactly as given, so a test can pass in trailing slashes or bad
// names and see how they are handled.
ShareRule include_dir(std::string path) { return {std::move(path), ShareRuleKind::Include, true}; }
ShareRule include_file(std::string path) { return {std::move(path), ShareRuleKind::Include, false}; }
ShareRule exclude_dir(std::string path) { return {std::move(path), ShareRuleKind::Exclude, true}; }
ShareRule exclude_file(std::string path) { return {std::move(path), ShareRuleKind::Exclude, false}; }

// Joins count copies of the name with slashes: names(3) is "d/d/d". A count below 1 still gives
// one name.
std::string names(int count, const std::string& name = "d") {
  std::string path = name;
  for (int i = 1; i < count; ++i) path += "/" + name;
  return path;
}

// A path of exactly `bytes` bytes made of names of at most 200 bytes.
std::string path_of_bytes(std::size_t bytes) {
  // The three fixed names and their slashes take 603 bytes, so 768 leaves a last name of 165 bytes
  // and 769 one of 166. The size must lie between 604 and 803: above that the last name passes 200
  // bytes, and below 603 the unsigned subtraction wraps around.
  std::string path = std::string(200, 'a') + "/" + std::string(200, 'b') + "/" +
                     std::string(200, 'c') + "/";
  return path + std::string(bytes - path.size(), 'd');
}

TEST(SharePaths, ChecksAndNormalizes) {
  // A string means the path is accepted in that normalized form, a Kind that it is rejected for
  // that reason. Cases with two faults pin the order of checks: the backslash wins over 70 levels,
  // the level count over a total of 1364 bytes, and within the names the first bad one from the
  // left decides. Trailing slashes are dropped before measuring, so 768 bytes plus "//" still
  // pass. A device name is compared without regard to case and up to the first dot, which refuses
  // nul.tar.gz but lets .con through.
  const struct {
    const char* name;
    std::string path;
    std::variant<std::string, Kind> expected;
  } cases[] = {
      {"plain", "src/lib", std::string("src/lib")},
      {"trailing slash", "src/", std::string("src")},
      {"trailing slashes", "src///", std::string("src")},
      {"unicode kept", "docs/\xC3\xA9t\xC3\xA9", std::string("docs/\xC3\xA9t\xC3\xA9")},
      {"c1 control passes", "a\xC2\x85", std::string("a\xC2\x85")},
      {"empty", "", Kind::Empty},
      {"only slashes", "///", Kind::Empty},
      {"absolute", "/src", Kind::Absolute},
      {"backslash", "src\\lib", Kind::Backslash},
      {"backslash before depth", names(70) + "\\x", Kind::Backslash},
      {"64 names", names(64), names(64)},
      {"65 names", names(65), Kind::TooManyComponents},
      {"65 names and too long", names(65, std::string(20, 'x')), Kind::TooManyComponents},
      {"empty name", "a//b", Kind::EmptyComponent},
      {"dot", "a/./b", Kind::DotComponent},
      {"dot dot", "a/../b", Kind::DotDotComponent},
      {"first bad name decides", "a/../b//c", Kind::DotDotComponent},
      {"nul", std::string("a/b\0c", 5), Kind::Nul},
      {"tab", "a/b\tc", Kind::ControlCharacter},
      {"delete", "a/b\x7F", Kind::ControlCharacter},
      {"ill-formed utf-8", "a/b\xFF", Kind::ControlCharacter},
      {"truncated utf-8", "a/b\xC3", Kind::ControlCharacter},
      {"first bad character decides", "a/x?\x01", Kind::WindowsForbiddenCharacter},
      {"colon", "a/c:d", Kind::WindowsForbiddenCharacter},
      {"quote", "a/\"q\"", Kind::WindowsForbiddenCharacter},
      {"trailing dot", "a/b.", Kind::WindowsTrailingSpaceOrDot},
      {"trailing space", "a/b ", Kind::WindowsTrailingSpaceOrDot},
      {"three dots", "a/...", Kind::WindowsTrailingSpaceOrDot},
      {"CON", "docs/CON", Kind::WindowsReservedDeviceName},
      {"aux.md", "docs/aux.md", Kind::WindowsReservedDeviceName},
      {"con.txt", "con.txt", Kind::WindowsReservedDeviceName},
      {"Lpt3", "Lpt3", Kind::WindowsReservedDeviceName},
      {"nul.tar.gz", "nul.tar.gz", Kind::WindowsReservedDeviceName},
      {"COM0", "COM0", std::string("COM0")},
      {"console", "console", std::string("console")},
      {".con", ".con", std::string(".con")},
      {".GIT", "docs/.GIT", Kind::ProtectedGitAlias},
      {"Git~1", "docs/Git~1", Kind::ProtectedGitAlias},
      {"git~12", "git~12/x", Kind::ProtectedGitAlias},
      {".github", ".github", std::string(".github")},
      {"git~", "git~", std::string("git~")},
      {"git~1a", "git~1a", std::string("git~1a")},
      {"200-byte name", "a/" + std::string(200, 'n'), "a/" + std::string(200, 'n')},
      {"201-byte name", "a/" + std::string(201, 'n'), Kind::ComponentTooLongBytes},
      {"768-byte path", path_of_bytes(768), path_of_bytes(768)},
      {"769-byte path", path_of_bytes(769), Kind::PathTooLongBytes},
      {"trailing slashes do not count", path_of_bytes(768) + "//", path_of_bytes(768)},
  };
  for (const auto& c : cases) {
    auto result = share_rules::path_rejection(c.path);
    if (const auto* path = std::get_if<std::string>(&c.expected)) {
      ASSERT_TRUE(result) << c.name << ": " << result.error().message();
      EXPECT_EQ(*result, *path) << c.name;
    } else {
      // Printing the accepted text shows what a wrongly accepted path was normalized to.
      ASSERT_FALSE(result) << c.name << ": accepted as " << *result;
      EXPECT_EQ(result.error().kind, std::get<Kind>(c.expected)) << c.name;
    }
  }
}

TEST(SharePaths, RejectionMessages) {
  // These texts end up inside larger messages, after the quoted path and "was rejected:", which is
  // why they begin in lower case. Only the closing full stop is added there.
  const struct {
    Kind kind;
    const char* message;
  } cases[] = {
      {Kind::Empty, "the path is empty, and a share cannot be rooted at the repository itself"},
      {Kind::Absolute,
       "the path starts with a slash, and rules name paths relative to the repository root"},
      {Kind::Backslash,
       "the path uses a backslash, and repository paths are separated by forward slashes"},
      {Kind::TooManyComponents, "the path is deeper than 64 levels"},
      {Kind::EmptyComponent, "the path has an empty name between two slashes"},
      {Kind::DotComponent, "the path uses \".\" as one of its names"},
      {Kind::DotDotComponent, "the path uses \"..\" to step up out of a folder"},
      {Kind::Nul, "the name contains a zero byte"},
      {Kind::ControlCharacter, "the name contains a control character"},
      {Kind::WindowsForbiddenCharacter,
       "one name uses a character Windows does not allow in a file name: < > : \" | ? *"},
      {Kind::WindowsTrailingSpaceOrDot,
       "one name ends with a space or a dot, which Windows drops silently"},
      {Kind::WindowsReservedDeviceName,
       "one name matches a name Windows reserves for a device, such as CON, NUL, or COM1"},
      {Kind::ProtectedGitAlias, "one name is an alias for the repository's own .git folder"},
      {Kind::ComponentTooLongBytes, "one name in the path is longer than 200 bytes"},
      {Kind::PathTooLongBytes, "the whole path is longer than 768 bytes"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SharePathRejection{c.kind}.message(), c.message) << static_cast<int>(c.kind);
}

TEST(SharePaths, DisplayEscapesControlCharacters) {
  // Each byte of a control character is escaped by itself, so U+0085 becomes \xC2\x85. U+009F is
  // the last one escaped, and U+00A0 right after it stays. Bytes that are not valid UTF-8 are
  // escaped too. A backslash is left alone, which makes showing a path twice harmless but also
  // means the shown text cannot be turned back into the path, unlike the form from path_byte_form.
  const struct {
    std::string path;
    const char* shown;
  } cases[] = {
      {"a\tb", "a\\x09b"},
      {std::string("nul\0", 4), "nul\\x00"},
      {"del\x7F", "del\\x7F"},
      {"nel\xC2\x85", "nel\\xC2\\x85"},
      {"last c1 \xC2\x9F", "last c1 \\xC2\\x9F"},
      {"nbsp \xC2\xA0 stays, \xC3\xA9 too", "nbsp \xC2\xA0 stays, \xC3\xA9 too"},
      {"bad \xFF byte", "bad \\xFF byte"},
      {"a\\x09b", "a\\x09b"},  // showing a shown path changes nothing
  };
  for (const auto& c : cases) EXPECT_EQ(share_rules::display_path(c.path), c.shown) << c.shown;
}

TEST(SharePaths, ClassifiesAgainstTheGoverningRule) {
  using S = SharePathState;
  // The deepest rule that covers the path governs it, and a folder rule covers what lies below
  // while a file rule covers just its own path. A path named by the governing include is explicit,
  // one below it inherited; a path named by an exclude is excluded, one below it simply not
  // shared. A folder becomes partial when a rule inside it goes the other way, so "src" is partial
  // as a folder but explicit as a file. The root given as "" stays not shared despite an include
  // inside it.
  const struct {
    const char* name;
    std::vector<ShareRule> rules;
    const char* path;
    bool is_folder;
    S state;
  } cases[] = {
      {"folder rule as file", {include_dir("src"), exclude_dir("src/gen")}, "src", false,
       S::SharedExplicit},
      {"folder with exclude inside", {include_dir("src"), exclude_dir("src/gen")}, "src", true,
       S::Partial},
      {"inherited", {include_dir("src"), exclude_dir("src/gen")}, "src/main.c", false,
       S::SharedInherited},
      {"excluded file", {include_dir("src"), exclude_dir("src/gen")}, "src/gen", false,
       S::Excluded},
      {"excluded folder", {include_dir("src"), exclude_dir("src/gen")}, "src/gen", true,
       S::Excluded},
      {"under exclude", {include_dir("src"), exclude_dir("src/gen")}, "src/gen/x.c", false,
       S::NotShared},
      {"elsewhere", {include_dir("src"), exclude_dir("src/gen")}, "docs", true, S::NotShared},
      {"file rule", {include_file("README.md")}, "README.md", false, S::SharedExplicit},
      {"below a file rule", {include_file("README.md")}, "README.md/x", false, S::NotShared},
      {"same kind inside", {include_dir("a"), include_file("a/b")}, "a", true, S::SharedExplicit},
      {"include inside exclude", {exclude_dir("vendor"), include_dir("vendor/keep")}, "vendor",
       true, S::Partial},
      {"include deep inside unshared", {include_file("x/y/z")}, "x", true, S::Partial},
      {"prefix is not a parent", {include_dir("src")}, "src2/a", false, S::NotShared},
      {"no case folding", {include_dir("src")}, "SRC/a", false, S::NotShared},
      {"root", {include_dir("src")}, "", true, S::NotShared},
      {"deeper rule wins", {exclude_dir("a/b"), include_dir("a")}, "a/b/c", false, S::NotShared},
      {"last of equal depth wins", {exclude_file("a/b"), include_dir("a/b")}, "a/b", false,
       S::SharedExplicit},
  };
  for (const auto& c : cases) {
    // Comparing the state texts makes a failure print readable names instead of enumeration
    // values.
    EXPECT_EQ(share_path_state_text(share_rules::classify_path(c.rules, c.path, c.is_folder)),
              share_path_state_text(c.state))
        << c.name;
  }

  const std::vector<ShareRule> src = {include_dir("src"), exclude_dir("src/gen")};
  // A folder counts as shared here even though an exclude lies inside it: this check has no
  // partial answer and asks about the path itself.
  EXPECT_TRUE(share_rules::is_path_shared(src, "src"));
  EXPECT_TRUE(share_rules::is_path_shared(src, "src/main.c"));
  EXPECT_FALSE(share_rules::is_path_shared(src, "src/gen"));
  EXPECT_FALSE(share_rules::is_path_shared(src, "src/gen/x.c"));
  EXPECT_FALSE(share_rules::is_path_shared(src, "docs"));

  // Both rules name the same path, so depth cannot decide and the later one governs.
  // normalize_rule_set refuses such a pair as a conflict, so a tie can arise only in a list that
  // has not been through it.
  const std::vector<ShareRule> tie = {exclude_file("a/b"), include_dir("a/b")};
  // The result points into the caller's vector, so it stays valid only while that vector is alive
  // and its elements are not moved.
  EXPECT_EQ(share_rules::governing_rule(tie, "a/b"), &tie[1]);
  EXPECT_EQ(share_rules::governing_rule(tie, "c"), nullptr);
}

// Keeps just the paths, in order. Kind and folder flag are lost, so a test that depends on them
// has to compare whole rules.
std::vector<std::string> paths_of(const std::vector<ShareRule>& rules) {
  std::vector<std::string> out;
  for (const ShareRule& rule : rules) out.push_back(rule.path);
  return out;
}

TEST(ShareRuleSets, Normalizes) {
  using Paths = std::vector<std::string>;
  // A rule is dropped when the nearest folder rule above already gives the same answer: with "a"
  // included, "a/b" is redundant, but the exclude "a/b/c" stays and so does the include below it.
  // An exclude with no included folder above has nothing to take away and goes as well. What
  // remains is sorted by depth, then by unsigned bytes, so "b" precedes "a/d" and the byte 0xC3
  // follows "z"; comparing as signed char would put it first.
  const struct {
    const char* name;
    std::vector<ShareRule> rules;
    Paths expected;
  } cases[] = {
      {"duplicate after trailing slash", {include_dir("src/"), include_dir("src")}, {"src"}},
      {"redundant middle", {include_dir("a"), include_dir("a/b"), exclude_dir("a/b/c"),
                            include_file("a/b/c/d.txt")},
       {"a", "a/b/c", "a/b/c/d.txt"}},
      {"chain keeps its top", {include_dir("a/b/c"), include_dir("a/b"), include_dir("a"),
                               include_file("a/b/c/f")},
       {"a"}},
      {"file rule above decides nothing", {include_file("a"), include_file("a/b")}, {"a", "a/b"}},
      {"only excludes", {exclude_dir("secrets")}, {}},
      {"exclude without include folder above", {include_file("a"), exclude_file("a/b"),
                                                 include_dir("c"), exclude_file("c/d")},
       {"a", "c", "c/d"}},
      {"redundant exclude", {include_dir("a"), exclude_dir("a/b"), exclude_file("a/b/c")},
       {"a", "a/b"}},
      {"order", {include_file("b"), include_dir("a/z"), include_dir("a")}, {"a", "b"}},
      {"order by depth then bytes", {include_file("b/c"), include_file("a"), include_file("b"),
                                     include_file("a/d"), include_file("ab"), include_file("a-")},
       {"a", "a-", "ab", "b", "a/d", "b/c"}},
      {"unsigned bytes", {include_file("\xC3\xA9"), include_file("z"), include_file("Z")},
       {"Z", "z", "\xC3\xA9"}},
  };
  for (const auto& c : cases) {
    auto normalized = share_rules::normalize_rule_set(c.rules);
    // A list of nothing but excludes normalizes successfully to an empty set, whereas an empty
    // input list is an error, as the failure cases show.
    ASSERT_TRUE(normalized) << c.name;
    EXPECT_EQ(paths_of(*normalized), c.expected) << c.name;
  }

  // The order example keeps a/z when a is a different kind.
  auto mixed = share_rules::normalize_rule_set(
      std::vector{include_file("b"), exclude_dir("a/z"), include_dir("a")});
  ASSERT_TRUE(mixed);
  // Whole rules are compared here, so the kinds are checked along with the order: both paths of
  // depth one come before "a/z".
  EXPECT_EQ(*mixed, (std::vector{include_dir("a"), include_file("b"), exclude_dir("a/z")}));
}

TEST(ShareRuleSets, Failures) {
  // The same rule 2000 times is exactly at the limit. One more copy is refused although all of
  // them would collapse into a single rule, which shows that the count is checked before
  // duplicates are removed.
  std::vector<ShareRule> many(SHARE_RULES_MAX_COUNT, include_dir("src"));
  std::vector<ShareRule> too_many = many;
  too_many.push_back(include_dir("src"));

  std::vector<ShareRule> large;
  // Gives 2000 different files with paths of 123 to 126 bytes, roughly 250,000 bytes in all. The
  // count is still allowed, so the size limit is what refuses the list.
  for (int i = 0; i < 2000; ++i)
    large.push_back(include_file("d/" + std::to_string(i) + std::string(120, 'x')));

  // Every path is checked before any conflict is looked for, so the bad third path wins over the
  // clash between the first two. An invalid path is reported as received, with its trailing slash,
  // while a conflict names the normalized path, because "src" and "src/" meet only after
  // normalizing.
  const struct {
    const char* name;
    std::vector<ShareRule> rules;
    ShareRulesError expected;
  } cases[] = {
      {"empty", {}, {ErrorKind::EmptyRuleSet, {}, {}}},
      {"2001 copies", too_many, {ErrorKind::TooManyRules, {}, {}}},
      {"kind conflict", {include_dir("src"), exclude_dir("src/")},
       {ErrorKind::ConflictingRule, "src", {}}},
      {"file and folder", {include_dir("src"), include_file("src")},
       {ErrorKind::ConflictingRule, "src", {}}},
      {"paths before conflicts", {include_dir("a"), exclude_dir("a"), include_file("b\\c/")},
       {ErrorKind::InvalidPath, "b\\c/", SharePathRejection{Kind::Backslash}}},
      {"path as received", {include_dir("x"), include_dir("a/../b/")},
       {ErrorKind::InvalidPath, "a/../b/", SharePathRejection{Kind::DotDotComponent}}},
      {"too large", large, {ErrorKind::RuleSetTooLarge, {}, {}}},
  };
  for (const auto& c : cases) {
    auto normalized = share_rules::normalize_rule_set(c.rules);
    ASSERT_FALSE(normalized) << c.name;
    EXPECT_EQ(normalized.error(), c.expected) << c.name;
  }

  auto at_limit = share_rules::normalize_rule_set(many);
  ASSERT_TRUE(at_limit);
  EXPECT_EQ(at_limit->size(), 1u);
}

TEST(ShareRuleSets, JsonCanonicalBytesAndDigest) {
  const std::vector<ShareRule> src = {include_dir("src")};
  EXPECT_EQ(share_rules::write_rules_json(src), R"([{"path":"src","kind":"include","isDir":true}])");
  EXPECT_EQ(share_rules::write_rules_json(src).size(), 46u);
  // The layout is the format name and a zero byte, then the rule count in four bytes, highest
  // first. Each rule adds its path length in four bytes, the path, a kind byte (0 include, 1
  // exclude) and a folder byte. For "src" that is 24 + 4 + 4 + 3 + 2 = 37 bytes. The length is
  // passed explicitly because the literal contains zero bytes and would otherwise end at the first
  // one.
  const std::string expected_bytes("vantorel.share-rules.v1\0\0\0\0\x01\0\0\0\x03src\0\x01", 37);
  EXPECT_EQ(share_rules::canonical_rule_bytes(src), expected_bytes);
  // A fixed digest rather than a computed one: any change to the hashed form breaks this line and
  // would also stop matching digests made earlier.
  EXPECT_EQ(share_rules::rule_set_digest(src),
            "1d296fa312d1e1db213ba61ce4e20f04bc87eb26912d1939c26974ab943fadf4");

  const std::vector<ShareRule> none;
  EXPECT_EQ(share_rules::write_rules_json(none), "[]");
  // With no rules just the 24-byte header and a zero count remain, 28 bytes.
  EXPECT_EQ(share_rules::canonical_rule_bytes(none),
            std::string("vantorel.share-rules.v1\0\0\0\0\0", 28));
  EXPECT_EQ(share_rules::rule_set_digest(none),
            "3a1068d95f96c449d2acc88498d2b36c0556b4581feb64ff4318feceff33d121");

  const std::vector<ShareRule> two = {include_dir("a"), exclude_file("a/b")};
  const std::string json = share_rules::write_rules_json(two);
  EXPECT_EQ(json, R"([{"path":"a","kind":"include","isDir":true},)"
                  R"({"path":"a/b","kind":"exclude","isDir":false}])");
  // The size is made of two brackets, one comma, and for each rule the path length plus a fixed
  // part: 41 bytes for an included folder and 42 for an excluded file, since "false" is one letter
  // longer than "true". Escaped characters in a path would add to this.
  EXPECT_EQ(json.size(), 2 + 1 + (1 + 41) + (3 + 42));
  // The literal is split after \x01 and \x03 because a hex escape takes in as many hex digits as
  // follow, and the "a" of the path would become part of it.
  EXPECT_EQ(share_rules::canonical_rule_bytes(two),
            std::string("vantorel.share-rules.v1\0\0\0\0\x02"
                        "\0\0\0\x01" "a\0\x01"
                        "\0\0\0\x03" "a/b\x01\0", 44));

  // A list that was never normalized still gives valid JSON.
  EXPECT_EQ(share_rules::write_rules_json(std::vector{include_file("q\"b\\\n\x01")}),
            R"([{"path":"q\"b\\\n\u0001","kind":"include","isDir":false}])");
}

TEST(ShareRuleSets, RulesReadFromJson) {
  // The unknown key "note" is skipped, and reading does not normalize: that is left to
  // normalize_rule_set.
  auto rules = json::from_json<std::vector<ShareRule>>(
      R"([{"path":"src/","kind":"exclude","isDir":true,"note":1}])");
  ASSERT_TRUE(rules) << rules.error().message;
  EXPECT_EQ(*rules, std::vector{exclude_dir("src/")});  // read as received

  // isDir has no default, and the kind is matched with its exact case.
  for (const char* text : {R"([{"path":"a","kind":"include"}])",
                           R"([{"path":"a","kind":"Include","isDir":true}])"})
    EXPECT_FALSE(json::from_json<std::vector<ShareRule>>(text)) << text;
}

TEST(ShareRuleSets, CompileMapsFailuresToShareErrors) {
  auto compiled = share_rules::compile_rule_set(
      std::vector{include_file("b"), include_dir("a/"), include_dir("a/z")});
  ASSERT_OK(compiled);
  EXPECT_EQ(paths_of(compiled->rules), (std::vector<std::string>{"a", "b"}));
  // The digest belongs to the normalized rules, not to the list passed in, so two lists that
  // normalize to the same rules get the same digest.
  EXPECT_EQ(compiled->digest, share_rules::rule_set_digest(compiled->rules));
  EXPECT_EQ(compiled->digest.size(), 64u);

  // The tab and the ".." are both faults in the first case; the tab is in the earlier name and
  // decides. The message shows the path as received but escaped, so the tab appears as \x09 and
  // the trailing slash remains.
  const struct {
    const char* name;
    std::vector<ShareRule> rules;
    const char* code;
    const char* what_happened;
  } cases[] = {
      {"invalid path", {include_dir("ok"), include_dir("a\tb/../")}, "VNT-SHARE-0001",
       "\"a\\x09b/../\" was rejected: the name contains a control character."},
      {"conflict", {include_dir("src/"), exclude_file("src")}, "VNT-SHARE-0002",
       "\"src\" is named twice with a different include or exclude choice, or as both a file "
       "and a folder. There is no later rule that wins."},
      {"too many", std::vector<ShareRule>(2001, include_file("f")), "VNT-SHARE-0003",
       "The rule set holds more than the 2000 rules a share may hold."},
      {"empty", {}, "VNT-SHARE-0005", "Every rule was removed, so this share would contain nothing."},
  };
  for (const auto& c : cases) {
    auto result = share_rules::compile_rule_set(c.rules);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().code, c.code) << c.name;
    EXPECT_EQ(result.error().what_happened, c.what_happened) << c.name;
  }
  // Converts the error directly, without building a list that is over the size limit.
  EXPECT_EQ(share_rules::to_error({ErrorKind::RuleSetTooLarge, {}, {}}).code, "VNT-SHARE-0004");
}

}  // namespace
}  // namespace vnt
