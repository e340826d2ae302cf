#include <gmock/gmock.h>

#include "vantorel/semantic-composer/semantic-composer.h"

namespace vnt::semantic_composer {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::string_view kGeneratedWarning =
    "Generated/lockfile content is grouped separately so reviewers see it last (SEM-004).";
constexpr std::string_view kLargeWarning =
    "This group is large (>400 changed lines); consider splitting it further.";

ChangedFile file(std::string path, uint64_t lines = 1, std::string first_line = "",
                 std::vector<std::string> hunks = {}) {
  ChangedFile f;
  f.path = std::move(path);
  f.first_line = std::move(first_line);
  f.additions = lines;
  f.hunk_ids = std::move(hunks);
  f.kind = classify_path(f.path, f.first_line);
  return f;
}

std::vector<std::string> ids_of(const std::vector<CommitGroupProposal>& groups) {
  std::vector<std::string> out;
  for (const auto& g : groups) out.push_back(g.id + " " + g.suggested_message);
  return out;
}

TEST(ComposeGroups, RanksBucketsAndNumbersThemInFinalOrder) {
  EXPECT_THAT(compose_groups({}), IsEmpty());
  auto groups = compose_groups({
      file("Cargo.lock", 5000),
      file("README.md"),
      file("app/main.ts", 3, "", {"h1"}),
      file("config/app.json"),
      file("db/migrations/0001_init.sql"),
      file("lib/b.rs"),
      file("app/main.test.ts", 2, "", {"h1", "h2"}),
      file("app/__tests__/main.test.ts"),
      file("main.c"),
  });
  EXPECT_THAT(ids_of(groups), ElementsAre("grp-1 feat: db/migrations", "grp-2 feat: app",
                                          "grp-3 feat: lib", "grp-4 test: app/__tests__",
                                          "grp-5 feat: repo root", "grp-6 chore: config",
                                          "grp-7 docs: repo root", "grp-8 chore: repo root"));
  // A test and the source of its paired directory share the bucket its first file opened.
  EXPECT_THAT(groups[1].file_paths, ElementsAre("app/main.ts", "app/main.test.ts"));
  EXPECT_THAT(groups[1].hunk_ids, ElementsAre("h1", "h1", "h2"));
  EXPECT_EQ(groups[1].purpose, "Source changes in app");
  EXPECT_THAT(groups[3].file_paths, ElementsAre("app/__tests__/main.test.ts"));
  EXPECT_EQ(groups[3].purpose, "Tests for the paired source changes");
  EXPECT_THAT(groups[0].depends_on_group_ids, IsEmpty());
  EXPECT_THAT(groups[2].depends_on_group_ids, ElementsAre("grp-1", "grp-2"));
  EXPECT_EQ(groups[7].depends_on_group_ids.size(), 7u);
  EXPECT_THAT(groups[7].warnings, ElementsAre(kGeneratedWarning, kLargeWarning));
  for (const auto& g : groups) EXPECT_FALSE(g.uncertainty_note) << g.id;
}

TEST(ComposeGroups, KeysKeepLetterCaseAndTestsOpenTheirOwnBucketKind) {
  auto groups = compose_groups({file("Web/a.test.ts"), file("web/b.ts"), file("Web/a.ts"),
                                file("a.ts"), file("Main.rs"), file("main.rs")});
  ASSERT_EQ(groups.size(), 3u);
  // Opened by a test, the bucket stays a test bucket when the source joins.
  EXPECT_EQ(groups[0].purpose, "Tests for the paired source changes");
  EXPECT_THAT(groups[0].file_paths, ElementsAre("Web/a.test.ts", "Web/a.ts"));
  EXPECT_THAT(groups[1].file_paths, ElementsAre("web/b.ts"));
  // Top-level files share the bucket "src/".
  EXPECT_THAT(groups[2].file_paths, ElementsAre("a.ts", "Main.rs", "main.rs"));
  EXPECT_THAT(groups[2].validation_commands, ElementsAre("cargo test -q"));
}

TEST(ComposeGroups, APathSeenTwiceIsListedTwice) {
  ChangedFile staged = file("src/a.rs", 1, "", {"h1"});
  staged.staged = true;
  auto groups = compose_groups({staged, file("src/a.rs", 1, "", {"h1", "h2"})});
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_THAT(groups[0].file_paths, ElementsAre("src/a.rs", "src/a.rs"));
  EXPECT_THAT(groups[0].hunk_ids, ElementsAre("h1", "h1", "h2"));
}

TEST(DominantDirectory, HeaviestDirectoryWinsAndTiesGoToTheGreaterName) {
  struct Case {
    const char* name;
    std::vector<ChangedFile> files;
    const char* expected;
  } cases[] = {
      {"the heavier", {file("config/app.json", 60), file("web/tsconfig.json", 50)}, "config"},
      {"a tie", {file("config/app.json", 10), file("web/a.json", 5), file("web/b.json", 5)},
       "web"},
      {"a test counts for its source", {file("app/main.test.ts", 5)}, "app"},
      {"top level", {file("Cargo.lock", 3)}, "repo root"},
      {"no lines", {file("b/x", 0), file("a/x", 0)}, "b"},
      {"no files", {}, "repo root"},
  };
  for (const Case& c : cases) EXPECT_EQ(dominant_directory(c.files), c.expected) << c.name;
}

TEST(PresentGroup, EachKindItsTitlePrefixRiskWarningsAndCommand) {
  const std::string kCargoWarning =
      "Validation runs this repository's own scripts (cargo test -q) after the commit; Safe Mode "
      "switches it off.";
  const std::string kPnpmWarning =
      "Validation runs this repository's own scripts (pnpm test --if-present) after the commit; "
      "Safe Mode switches it off.";
  struct Case {
    const char* name;
    FileKind kind;
    std::vector<ChangedFile> files;
    GroupPresentation expected;
  } cases[] = {
      {"rust sources", FileKind::Source, {file("src/api/users.rs"), file("src/api/auth.rs")},
       {"Source changes in src/api", "feat: src/api", GroupRisk::Medium, {kCargoWarning}, {"cargo test -q"}}},
      {"fix in the lowered path", FileKind::Source, {file("src/preFIX.rs")},
       {"Source changes in src", "fix: src", GroupRisk::Medium, {kCargoWarning}, {"cargo test -q"}}},
      {"fix in the first line", FileKind::Source, {file("src/a.go", 1, "// fixes a race")},
       {"Source changes in src", "fix: src", GroupRisk::Medium, {}, {}}},
      {"Fix with a capital", FileKind::Source, {file("src/a.go", 1, "// Fix")},
       {"Source changes in src", "feat: src", GroupRisk::Medium, {}, {}}},
      {"rust wins over typescript", FileKind::Test, {file("a/x.test.ts"), file("a/y_test.rs")},
       {"Tests for the paired source changes", "test: a", GroupRisk::Low, {kCargoWarning},
        {"cargo test -q"}}},
      {"javascript", FileKind::Source, {file("app.js")},
       {"Source changes in repo root", "feat: repo root", GroupRisk::Medium, {kPnpmWarning},
        {"pnpm test --if-present"}}},
      {"tsx", FileKind::Source, {file("w/a.tsx")},
       {"Source changes in w", "feat: w", GroupRisk::Medium, {kPnpmWarning}, {"pnpm test --if-present"}}},
      {"endings with capitals or jsx", FileKind::Source,
       {file("lib.RS"), file("main.TS"), file("app.jsx")},
       {"Source changes in repo root", "feat: repo root", GroupRisk::Medium, {}, {}}},
      {"docs hold rust", FileKind::Docs, {file("docs/example.rs")},
       {"Documentation updates", "docs: docs", GroupRisk::Low, {}, {}}},
      {"migration", FileKind::Migration, {file("db/migrations/1.sql")},
       {"Database migration", "feat: db/migrations", GroupRisk::High, {}, {}}},
      {"config", FileKind::Config, {file("config/app.json", 10), file("web/tsconfig.json", 50)},
       {"Configuration changes", "chore: web", GroupRisk::Medium, {}, {}}},
      {"generated", FileKind::Generated, {file("Cargo.lock", 400)},
       {"Lockfile/generated artifacts", "chore: repo root", GroupRisk::Low,
        {std::string(kGeneratedWarning)}, {}}},
      {"one file above the limit", FileKind::Docs,
       {file("a.md", 400), file("b.md", 401), file("c.md", 900)},
       {"Documentation updates", "docs: repo root", GroupRisk::Low,
        {std::string(kLargeWarning)}, {}}},
  };
  for (const Case& c : cases) EXPECT_EQ(present_group(c.kind, c.files), c.expected) << c.name;

  // Many files just under the limit: the total is never summed.
  std::vector<ChangedFile> many(40, file("src/a.rs", 100));
  EXPECT_THAT(present_group(FileKind::Source, many).warnings, ElementsAre(kCargoWarning));
  // Additions and deletions together; no count wraps past the limit.
  ChangedFile both = file("src/a.rs", 200);
  both.deletions = 201;
  EXPECT_THAT(present_group(FileKind::Source, {both}).warnings, ElementsAre(kLargeWarning, kCargoWarning));
  ChangedFile huge = file("src/a.rs", UINT64_MAX);
  huge.deletions = 2;
  EXPECT_THAT(present_group(FileKind::Source, {huge}).warnings, ElementsAre(kLargeWarning, kCargoWarning));
}

}  // namespace
}  // namespace vnt::semantic_composer
