#include <gmock/gmock.h>

#include "orchestrator_test_support.h"

namespace vnt::orchestrator::gitops {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

std::string refusal_of(const VntError& error) {
  EXPECT_EQ(error.code, "VNT-OPERATION-0002");
  EXPECT_FALSE(error.details);
  return error.what_happened;
}

TEST(ParameterReaders, RequiredOptionalRawAndFlags) {
  const ParameterMap params = {
      {"blank", " \t"},      {"padded", " \xC2\xA0value\xE2\x80\x83\n"},
      {"flag", "true"},      {"Flag", "TRUE"},
      {"yes", "yes"},        {"one", "1"},
      {"trailing", "true "}, {"zero", "0"},
      {"on", "on"},          {"True", "True"},
  };
  EXPECT_EQ(*param_required(params, "padded"), "value") << "trimmed of Unicode white space";
  EXPECT_EQ(refusal_of(param_required(params, "blank").error()), "parameter \"blank\" is required");
  EXPECT_EQ(refusal_of(param_required(params, "missing").error()),
            "parameter \"missing\" is required");
  EXPECT_EQ(refusal_of(param_required(params, "PADDED").error()),
            "parameter \"PADDED\" is required")
      << "keys compare exactly";

  EXPECT_EQ(param_optional(params, "padded"), "value");
  EXPECT_EQ(param_optional(params, "blank"), std::nullopt);
  EXPECT_EQ(param_optional(params, "missing"), std::nullopt);

  EXPECT_EQ(param_raw(params, "padded"), " \xC2\xA0value\xE2\x80\x83\n");
  EXPECT_EQ(param_raw(params, "blank"), " \t");
  EXPECT_EQ(param_raw(params, "missing"), std::nullopt);

  for (const char* key : {"flag", "yes", "one"}) EXPECT_TRUE(param_flag(params, key)) << key;
  for (const char* key : {"Flag", "trailing", "zero", "on", "True", "missing", "blank"})
    EXPECT_FALSE(param_flag(params, key)) << key;
}

TEST(ParameterReaders, CommitLists) {
  const std::string a(40, 'a');
  const std::string b = "B0B0";
  const ParameterMap params = {
      {"ids", " " + a + " ,, " + b + " , " + a + ","}, {"commas", ",,,"}, {"short", a + ",abc"}};
  auto ids = param_commit_list(params, "ids");
  ASSERT_OK(ids);
  EXPECT_THAT(*ids, ElementsAre(a, b, a)) << "duplicates stay";
  EXPECT_EQ(refusal_of(param_commit_list(params, "commas").error()),
            "parameter \"commas\" is required");
  EXPECT_EQ(refusal_of(param_commit_list(params, "missing").error()),
            "parameter \"missing\" is required");
  EXPECT_EQ(refusal_of(param_commit_list(params, "short").error()), "\"abc\" is not a commit id");
}

TEST(ParameterReaders, Paths) {
  struct Case {
    std::string name;
    std::optional<std::string> value;
    std::vector<std::string> paths;
    std::string refusal;
    std::string key = "paths";
  } cases[] = {
      {"json", R"(["a.txt","dir/b.txt"])", {"a.txt", "dir/b.txt"}, ""},
      {"json after blanks", "  \n[\"./a.txt\", \"d\\\\e\"]", {"a.txt", "d\\e"}, ""},
      {"json with a comma in a name", R"(["a,b.txt"])", {"a,b.txt"}, ""},
      // Texts are taken as they are: "\x41" in a name is those four characters.
      {"a text that looks like a byte form", R"(["a\\x41.txt", "x-\\xFF.txt"])",
       {"a\\x41.txt", "x-\\xFF.txt"}, ""},
      // The byte forms of status ids: "\xHH" names one byte, "\x5C" a backslash; Git's bytes
      // come back, normalised.
      {"byte forms", R"(["x-\\xFF.txt", "./a\\x5Cx41.txt", "x-\uFFFD.txt"])",
       {"x-\xFF.txt", "a\\x41.txt", "x-\xEF\xBF\xBD.txt"}, "", "rawPaths"},
      {"byte forms in the legacy list", "x-\\xFF.txt, b", {"x-\xFF.txt", "b"}, "", "rawPaths"},
      {"a backslash that starts no byte", R"(["a\\b"])", {},
       "\"a\\b\" is not a path's byte form: each backslash starts \\xHH, and a backslash in "
       "the name is \\x5C; send a path as it is under its own name instead",
       "rawPaths"},
      {"bad byte forms", "[1]", {},
       "rawPaths must be a JSON string array or legacy comma-separated paths: invalid type: "
       "integer `1`, expected a string at line 1 column 2",
       "rawPaths"},
      {"legacy", " a.txt, dir/b.txt ,,", {"a.txt", "dir/b.txt"}, ""},
      {"duplicates", "a.txt,a.txt", {"a.txt", "a.txt"}, ""},
      {"missing", std::nullopt, {}, "parameter \"paths\" is required"},
      {"blank", " ", {}, "parameter \"paths\" is required"},
      {"empty array", "[]", {}, "at least one path is required"},
      {"only commas", " , ,", {}, "at least one path is required"},
      {"number in array",
       "[\"a\", 1]",
       {},
       "paths must be a JSON string array or legacy comma-separated paths: invalid type: "
       "integer `1`, expected a string at line 1 column 7"},
      {"text after the array",
       "[\"a\"] x",
       {},
       "paths must be a JSON string array or legacy comma-separated paths: trailing "
       "characters at line 1 column 7"},
      {"climbs out", "a.txt,../x", {}, "\"../x\" escapes the repository."},
      {"rooted", "[\"/etc/passwd\"]", {}, "\"/etc/passwd\" escapes the repository."},
      {"empty string in array", "[\"a\", \"\"]", {}, "empty repository path"},
  };
  for (const Case& c : cases) {
    ParameterMap params;
    if (c.value) params[c.key] = *c.value;
    auto paths = parse_paths_parameter(params);
    if (c.refusal.empty()) {
      ASSERT_OK(paths) << c.name;
      EXPECT_EQ(*paths, c.paths) << c.name;
    } else {
      ASSERT_FALSE(paths) << c.name;
      EXPECT_EQ(refusal_of(paths.error()), c.refusal) << c.name;
    }
  }
  auto first_bad = normalize_repo_paths({"ok", "a/../../abs", "../out"});
  ASSERT_FALSE(first_bad);
  EXPECT_THAT(first_bad.error().what_happened, StartsWith("\"a/../../abs\""));
}

TEST(ParameterReaders, CheckpointLevelTexts) {
  EXPECT_EQ(checkpoint_level_text(RiskLevel::Informational), "No checkpoint (safe operation)");
  EXPECT_EQ(checkpoint_level_text(RiskLevel::Safe), "No checkpoint (safe operation)");
  EXPECT_EQ(checkpoint_level_text(RiskLevel::Caution),
            "Light checkpoint: refs, HEAD, index metadata, staged + working patches");
  EXPECT_EQ(checkpoint_level_text(RiskLevel::Destructive),
            "Standard capsule: refs, HEAD, index, staged + working patches, untracked archive, "
            "bundle");
  EXPECT_EQ(checkpoint_level_text(RiskLevel::Blocked), "No checkpoint (safe operation)");
}

}  // namespace
}  // namespace vnt::orchestrator::gitops
