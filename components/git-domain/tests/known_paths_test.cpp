/*
 * Checks that known repository and home folders are replaced with <repo> and ~ in plain text, and
 * that JSON text gets the same replacement in its string values while its keys stay as they are.
 * Both functions take the same KnownPaths: the repository folders, the home folder and,
 * optionally, a resolved form of home.
 */
#include <gtest/gtest.h>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/testing/testing.h"

namespace vnt {
namespace {

TEST(KnownPaths, RedactsLongestFirstThenHome) {
  const KnownPaths windows{{R"(C:\Users\user\src)", R"(C:\Users\user\src\web)"},
                           R"(C:\Users\user)"};
  EXPECT_EQ(redact_known_paths(windows, R"(open C:\Users\user\src\web\a.txt and )"
                                        R"(C:\Users\user\src\b.txt in C:\Users\user\notes)"),
            R"(open <repo>\a.txt and <repo>\b.txt in ~\notes)");

  // Replacements run one after another over the whole text, so one result can feed the next:
  // "/home/u/r/x" becomes "<repo>/x", which the second entry then turns into "<repo>". Order
  // matters for the two homes as well: replacing "/u" before "/mnt/u" would leave "/mnt~/x".
  const struct {
    const char* name;
    KnownPaths known;
    const char* text;
    const char* expected;
  } cases[] = {
      {"empty entries", {{"", ""}, ""}, "/home/u/r", "/home/u/r"},
      {"nothing known", {}, "/home/u/r", "/home/u/r"},
      {"other case or separators", windows, "c:\\users\\user\\src C:/Users/user/src",
       "c:\\users\\user\\src C:/Users/user/src"},
      {"no path boundary", {{"/src/app"}, {}}, "/src/app2 /src/app", "<repo>2 <repo>"},
      {"equal lengths keep caller order", {{"/a/bc", "/a/b"}, {}}, "/a/bcd", "<repo>d"},
      {"replacement feeds the next", {{"/home/u/r", "<repo>/x"}, {}}, "/home/u/r/x", "<repo>"},
      {"nested in home", {{"/home/u/code/app"}, "/home/u"}, "/home/u/code/app/x /home/u/y",
       "<repo>/x ~/y"},
      {"home and its resolved form", {{}, "/home/u", "/data/homes/u"}, "/data/homes/u/wt /home/u/a",
       "~/wt ~/a"},
      {"resolved form holding the other", {{}, "/u", "/mnt/u"}, "/mnt/u/x /u/y", "~/x ~/y"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(redact_known_paths(c.known, c.text), c.expected) << c.name;
}

TEST(KnownPaths, RedactsJsonStringsButNotKeys) {
  const KnownPaths known{{R"(C:\Users\user\src)"}, "/home/u"};
  auto redacted = redact_json_value(
      known, R"({"z":[1,true,null,"/home/u/a",{"C:\\Users\\user\\src":"C:\\Users\\user\\src\\x"}],)"
             R"("a":"plain"})");
  ASSERT_OK(redacted);
  // Members come back sorted by key, so "a" precedes "z" although the input has them the other way
  // round.
  EXPECT_EQ(*redacted,
            R"({"a":"plain","z":[1,true,null,"~/a",{"C:\\Users\\user\\src":"<repo>\\x"}]})");

  auto scalar = redact_json_value(known, R"("/home/u")");
  ASSERT_OK(scalar);
  EXPECT_EQ(*scalar, R"("~")");

  auto bad = redact_json_value(known, "{not json");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code, "VNT-OPERATION-0002");
}

}  // namespace
}  // namespace vnt
