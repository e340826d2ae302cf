#include <gmock/gmock.h>

#include "vantorel/semantic-composer/semantic-composer.h"

namespace vnt::semantic_composer {
namespace {

using ::testing::ElementsAre;

constexpr std::string_view kNote =
    "This change overlaps with another group (shared source/test pair).";

std::string warning(std::string_view ids) {
  return "SEM-003: a source\u2194test pair spans groups (" + std::string(ids) +
         "): commit them together or accept the split explicitly.";
}

std::vector<CommitGroupProposal> groups_of(std::vector<std::vector<std::string>> paths) {
  std::vector<CommitGroupProposal> groups;
  for (auto& p : paths) {
    CommitGroupProposal g;
    g.id = "grp-" + std::to_string(groups.size() + 1);
    g.file_paths = std::move(p);
    g.warnings = {"earlier"};
    groups.push_back(std::move(g));
  }
  return groups;
}

TEST(FlagSplitPairs, LinkedGroupsGetOneWarningNamingTheOthersInPositionOrder) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> paths;
    // Per group: the ids its warning names, or empty for an untouched group.
    std::vector<std::string> linked;
  } cases[] = {
      {"no links", {{"src/a.rs"}, {"docs/b.md"}}, {"", ""}},
      {"one group", {{"app/x.ts", "app/x.test.ts"}}, {""}},
      {"the pair key", {{"config/app.json"}, {"config/app.test.json"}}, {"grp-2", "grp-1"}},
      {"the same path twice", {{"a/x.md"}, {"a/x.md"}}, {"grp-2", "grp-1"}},
      {"the base name", {{"src/lib.rs"}, {"tests/lib_test.rs"}}, {"grp-2", "grp-1"}},
      {"a test links every same-named source",
       {{"web/index.ts"}, {"web/__tests__/index.test.ts"}, {"api/index.ts"}, {"docs/x.md"}},
       {"grp-2", "grp-1, grp-3", "grp-2", ""}},
      {"two tests of one name do not link each other",
       {{"a/tests/x.rs"}, {"b/tests/x.rs"}}, {"", ""}},
      {"position order", {{"x/a.test.ts"}, {"y/a.ts"}, {"docs/q.md"}, {"z/a.ts"}},
       {"grp-2, grp-4", "grp-1", "", "grp-1"}},
      {"a link within one group is none", {{"a/x.ts", "b/x.test.ts"}}, {""}},
  };
  for (const Case& c : cases) {
    auto groups = groups_of(c.paths);
    flag_split_pairs(groups);
    ASSERT_EQ(groups.size(), c.linked.size()) << c.name;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      if (c.linked[g].empty()) {
        EXPECT_THAT(groups[g].warnings, ElementsAre("earlier")) << c.name << " " << g;
        EXPECT_FALSE(groups[g].uncertainty_note) << c.name << " " << g;
        continue;
      }
      EXPECT_THAT(groups[g].warnings, ElementsAre("earlier", warning(c.linked[g])))
          << c.name << " " << g;
      EXPECT_EQ(groups[g].uncertainty_note, kNote) << c.name << " " << g;
    }
  }
}

TEST(FlagSplitPairs, ProposalsOfMixedChangesMarkTheSplitPairAfterTheirOwnWarnings) {
  ChangedFile lock;
  lock.path = "config.lock";
  lock.kind = FileKind::Generated;
  lock.additions = 900;
  ChangedFile config;
  config.path = "config/app.json";
  config.kind = FileKind::Config;
  ChangedFile test;
  test.path = "config/app.test.json";
  test.kind = FileKind::Test;
  auto groups = compose_groups({lock, config, test});
  flag_split_pairs(groups);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_THAT(groups[0].file_paths, ElementsAre("config/app.test.json"));
  EXPECT_THAT(groups[0].warnings, ElementsAre(warning("grp-2")));
  EXPECT_THAT(groups[1].warnings, ElementsAre(warning("grp-1")));
  EXPECT_EQ(groups[2].warnings.size(), 2u);  // SEM-004 and the large-group warning only
}

}  // namespace
}  // namespace vnt::semantic_composer
