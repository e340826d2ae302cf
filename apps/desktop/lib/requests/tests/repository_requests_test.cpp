// Identity, diff display and conflict resolution requests.
#include <gtest/gtest.h>

#include "read_cases.h"
#include "vantorel/requests/records.h"
#include "vantorel/git-domain/policy_json.h"

namespace vnt::requests {
namespace {

using git::ConflictResolutionRequest;
using git::ResolveDelete;
using git::ResolveUseOurs;
using git::ResolveUseTheirs;
using git::ResolveWrite;
using Scope = GitAuthorIdentityScope;

// The scope comes first in the array form but last in the record's initialiser: ["global","A","e"]
// reads to {"A", "e", Global}. With the name first, "A" is taken for a scope and refused as an
// unknown variant.
TEST(GitAuthorIdentityUpdateReader, Cases) {
  // An enum may be sent as a text or as an object with one member whose value is null; another
  // value gives "expected unit". The scope is read first, so the object with two members is
  // refused for its scope although name and email are missing as well. The address is not checked
  // here: "no-at" reads.
  testing::run_read_cases<GitAuthorIdentityUpdate>({
      {"an address the core will refuse", R"({"scope":"global","name":"Ann","email":"no-at"})",
       GitAuthorIdentityUpdate{"Ann", "no-at", Scope::Global}},
      {"a scope as a one-member object", R"({"scope":{"repository":null},"name":"A","email":"e"})",
       GitAuthorIdentityUpdate{"A", "e", Scope::Repository}},
      {"a scope differing in case", R"({"scope":"Global","name":"A","email":"e"})",
       "unknown variant `Global`, expected `repository` or `global`"},
      {"a scope as a number", R"({"scope":1,"name":"A","email":"e"})",
       "invalid type: integer `1`, expected string or map"},
      {"a scope object with a value", R"({"scope":{"global":1},"name":"A","email":"e"})",
       "invalid type: integer `1`, expected unit"},
      {"a scope object with two members", R"({"scope":{"global":null,"repository":null}})",
       "invalid value: map, expected map with a single key"},
      {"no scope", R"({"name":"A","email":"e"})", "missing field `scope`"},
      {"only a scope", R"({"scope":"global"})", "missing field `name`"},
      {"the array form: scope first", R"(["global","A","e"])",
       GitAuthorIdentityUpdate{"A", "e", Scope::Global}},
      {"an array of two", R"(["global","A"])",
       "invalid length 2, expected struct GitAuthorIdentityUpdate with 3 elements"},
      {"name first is not the array form", R"(["A","e","global"])",
       "unknown variant `A`, expected `repository` or `global`"},
  });
}

// The reader checks only that the count fits a u8, so 5 and 255 read although the diff takes just
// 3, 10 or 20. Refusing those values is left to DiffDisplayOptions::validate, which a caller has
// to run after the read.
TEST(DiffDisplayOptionsReader, Cases) {
  using Mode = DiffWhitespaceMode;
  // Whole numbers outside 0 to 255 are an invalid value, but a number written with a point or an
  // exponent is an invalid type, even when it is whole: 1e1 is reported as `10.0`. An absent mode
  // reads as Show while a null mode is refused; the count may be absent or null. For "[]" the
  // reported length is 1 because the defaulted mode has already taken the first place.
  testing::run_read_cases<DiffDisplayOptions>({
      {"the empty object", "{}", DiffDisplayOptions{}},
      {"a context count", R"({"contextLines":10})", DiffDisplayOptions{Mode::Show, 10}},
      {"a count the diff refuses", R"({"contextLines":5})", DiffDisplayOptions{Mode::Show, 5}},
      {"the widest count", R"({"contextLines":255})", DiffDisplayOptions{Mode::Show, 255}},
      {"a mode and no count", R"({"whitespace":"ignore-all","contextLines":null})",
       DiffDisplayOptions{Mode::IgnoreAll, {}}},
      {"a mode as a one-member object", R"({"whitespace":{"ignore-space-change":null}})",
       DiffDisplayOptions{Mode::IgnoreSpaceChange, {}}},
      {"a count beyond u8", R"({"contextLines":300})",
       "invalid value: integer `300`, expected u8"},
      {"a negative count", R"({"contextLines":-1})", "invalid value: integer `-1`, expected u8"},
      {"a whole float", R"({"contextLines":3.0})",
       "invalid type: floating point `3.0`, expected u8"},
      {"an exponent", R"({"contextLines":1e1})",
       "invalid type: floating point `10.0`, expected u8"},
      {"a count as a string", R"({"contextLines":"3"})",
       "invalid type: string \"3\", expected u8"},
      {"an unknown mode", R"({"whitespace":"ignore-space"})",
       "unknown variant `ignore-space`, expected one of `show`, `ignore-space-change`, "
       "`ignore-all`"},
      {"a mode differing in case", R"({"whitespace":"Show"})",
       "unknown variant `Show`, expected one of `show`, `ignore-space-change`, `ignore-all`"},
      {"a mode with a leading blank", R"({"whitespace":" show"})",
       "unknown variant ` show`, expected one of `show`, `ignore-space-change`, `ignore-all`"},
      {"a mode with an underscore", R"({"whitespace":"ignore_all"})",
       "unknown variant `ignore_all`, expected one of `show`, `ignore-space-change`, "
       "`ignore-all`"},
      {"a null mode", R"({"whitespace":null})", "invalid type: null, expected string or map"},
      {"an empty mode object", R"({"whitespace":{}})",
       "invalid value: map, expected map with a single key"},
      // The mode may be left off the array; the count, which has no default, may not.
      {"the empty array", "[]", "invalid length 1, expected struct DiffDisplayOptions with 2 elements"},
      {"a mode alone", R"(["show"])",
       "invalid length 1, expected struct DiffDisplayOptions with 2 elements"},
      {"a mode and null", R"(["show",null])", DiffDisplayOptions{}},
      {"three elements", R"(["show",null,1])",
       "invalid length 3, expected fewer elements in array"},
  });
}

// Covers the optional way of reading an argument, where a missing key is no error, in contrast to
// from_command_arg.
TEST(DiffDisplayOptionsReader, AbsentOrNullArgumentIsNoOptions) {
  // The first body has other members but not the key, the second has the key with null. Both must
  // give the same result.
  for (const char* body : {R"({"repoId":"r"})", R"({"displayOptions":null})"}) {
    auto args = json::parse(body);
    ASSERT_TRUE(args);
    // Two layers come back: the outer one says whether the read succeeded, the inner optional
    // whether options were sent. The call holds a pointer into args, so args must stay alive
    // during the read.
    auto read = from_optional_command_arg<DiffDisplayOptions>(
        CommandCall{"repository_diff", &*args}, "displayOptions");
    // The outer layer must be asserted before the arrow on the next line reaches through it to the
    // inner optional.
    ASSERT_TRUE(read) << body;
    EXPECT_FALSE(read->has_value()) << body;
  }
  // A count that reads is still refused by the diff before any Git runs.
  auto refused = DiffDisplayOptions::validate(DiffDisplayOptions{DiffWhitespaceMode::Show, 5});
  // Stops the test here if 5 is accepted, since there would be no error to look at below.
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "VNT-OPERATION-0002");
  // The accepted counts are part of the text, so a change to the set of allowed counts has to be
  // followed here.
  EXPECT_EQ(refused.error().what_happened, "diff context must be 3, 10, or 20 lines");
}

// Path and token are fixed to the same values that request_with() writes, so a case varies the
// resolution alone. The raw path is left out and stays at its default.
ConflictResolutionRequest resolve(git::ConflictResolution resolution) {
  return ConflictResolutionRequest{"f.txt", "tok", std::move(resolution)};
}

// The resolution is spliced in as raw JSON, so a case can send an object, an array, null or a bare
// text; the text needs its own quotes.
std::string request_with(const std::string& resolution) {
  return R"({"path":"f.txt","expectedStateToken":"tok","resolution":)" + resolution + "}";
}

// The resolution is told apart by its "kind" tag, which must be a string. Unlike the scope and the
// mode, it does not accept a one-member object such as {"delete":null}, nor a bare text.
TEST(ConflictResolutionRequestReader, Cases) {
  // The tail of the unknown-kind text, to be put behind "unknown variant `...`, ". The names are
  // matched literally, so "useOurs" is refused where "use-ours" reads.
  const std::string kinds =
      "expected one of `write`, `delete`, `use-ours`, `use-theirs`, `stage-existing`";
  // In the array form of a resolution the tag is taken off before the rest is counted: ["write"]
  // fails with length 0, ["write","a","b"] with length 2 and ["delete",1] with length 1. The
  // request's own array reads with three elements although the text for two counts 4, because the
  // byte form at the end may be left off. Without a path, a bad resolution is what gets reported.
  // In the byte-form cases JSON turns the doubled backslash into one, so the stored text is
  // x-\xFF.txt with the escape still spelled out.
  testing::run_read_cases<ConflictResolutionRequest>({
      {"take their side", request_with(R"({"kind":"use-theirs"})"), resolve(ResolveUseTheirs{})},
      {"a variant without fields ignores other members",
       request_with(R"({"kind":"use-ours","content":5})"), resolve(ResolveUseOurs{})},
      {"write", request_with(R"({"content":"x\n","kind":"write","other":[]})"),
       resolve(ResolveWrite{"x\n"})},
      {"write empty content", request_with(R"({"kind":"write","content":""})"),
       resolve(ResolveWrite{""})},
      {"write without content", request_with(R"({"kind":"write"})"), "missing field `content`"},
      {"write with null content", request_with(R"({"kind":"write","content":null})"),
       "invalid type: null, expected a string"},
      {"content without kind", request_with(R"({"content":"x"})"), "missing field `kind`"},
      {"an unknown kind", request_with(R"({"kind":"take-ours"})"),
       "unknown variant `take-ours`, " + kinds},
      {"a camelCase kind", request_with(R"({"kind":"useOurs"})"),
       "unknown variant `useOurs`, " + kinds},
      {"a kind that is no string", request_with(R"({"kind":{"delete":null}})"),
       "invalid type: map, expected variant identifier"},
      {"a bare tag", request_with(R"("use-ours")"),
       "invalid type: string \"use-ours\", expected internally tagged enum ConflictResolution"},
      {"a null resolution", request_with("null"),
       "invalid type: null, expected internally tagged enum ConflictResolution"},
      {"the array form of write", request_with(R"(["write","text"])"),
       resolve(ResolveWrite{"text"})},
      {"the array form of delete", request_with(R"(["delete"])"), resolve(ResolveDelete{})},
      {"write without its element", request_with(R"(["write"])"),
       "invalid length 0, expected struct variant ConflictResolution::Write with 1 element"},
      {"write with a surplus element", request_with(R"(["write","a","b"])"),
       "invalid length 2, expected 1 element in sequence"},
      {"delete with a further element", request_with(R"(["delete",1])"),
       "invalid length 1, expected 0 elements in sequence"},
      {"an array tag that is no string", request_with("[1]"),
       "invalid type: integer `1`, expected variant identifier"},
      {"the empty array", request_with("[]"), "missing field `kind`"},
      {"no resolution", R"({"path":"f.txt","expectedStateToken":"tok"})",
       "missing field `resolution`"},
      {"no path and a bad resolution", R"({"expectedStateToken":"t","resolution":[]})",
       "missing field `kind`"},
      {"the request's array form", R"(["f.txt","tok",["stage-existing"]])",
       resolve(git::ResolveStageExisting{})},
      {"a request array of two", R"(["f.txt","tok"])",
       "invalid length 2, expected struct ConflictResolutionRequest with 4 elements"},
      // The byte form in place of the text: a name that is not UTF-8, or one that holds "\x41".
      {"the byte form", R"({"rawPath":"x-\\xFF.txt","expectedStateToken":"tok","resolution":["delete"]})",
       ConflictResolutionRequest{"", "tok", ResolveDelete{}, "x-\\xFF.txt"}},
      {"the array form with the byte form", R"(["","tok",["delete"],"a\\x5Cx41"])",
       ConflictResolutionRequest{"", "tok", ResolveDelete{}, "a\\x5Cx41"}},
      {"a request that is a string", R"("f.txt")",
       "invalid type: string \"f.txt\", expected struct ConflictResolutionRequest"},
  });
}

}  // namespace
}  // namespace vnt::requests
