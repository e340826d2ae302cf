#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/partial.h"
#include "vantorel/testing/testing.h"

namespace vnt::git {
namespace {

// A diff of f.txt with one hunk at line 10 (context, del, add, context) and one at line 30.
FileDiff sample_diff() {
  return parse_unified_diff(
      "diff --git a/f.txt b/f.txt\n--- a/f.txt\n+++ b/f.txt\n"
      "@@ -10,3 +10,3 @@ heading\n c1\n-old\n+new\n c2\n"
      "@@ -30,2 +30,3 @@\n d1\n+add\n d2\n",
      "f.txt", false);
}

PartialDiffMutationRequest request_of(std::vector<PartialDiffSelection> selections) {
  return PartialDiffMutationRequest{"f.txt", false, "token", std::move(selections)};
}

const std::string kHeader = "diff --git a/f.txt b/f.txt\n--- a/f.txt\n+++ b/f.txt\n";

TEST(PartialPatchBuild, ForwardRendering) {
  struct Case {
    const char* name;
    std::vector<PartialDiffSelection> selections;
    std::string hunks;
    uint64_t hunk_count, line_count;
  };
  const Case cases[] = {
      {"added line only", {{"h0", {2}}}, "@@ -10,3 +10,4 @@\n c1\n old\n+new\n c2\n", 1, 1},
      {"deleted line only", {{"h0", {1}}}, "@@ -10,3 +10,2 @@\n c1\n-old\n c2\n", 1, 1},
      {"whole hunk", {{"h0", {}}}, "@@ -10,3 +10,3 @@\n c1\n-old\n+new\n c2\n", 1, 2},
      {"offset carried to the next hunk",
       {{"h1", {}}, {"h0", {2}}},
       "@@ -10,3 +10,4 @@\n c1\n old\n+new\n c2\n@@ -30,2 +31,3 @@\n d1\n+add\n d2\n", 2, 2},
      {"repeated index counted once", {{"h0", {1, 1}}}, "@@ -10,3 +10,2 @@\n c1\n-old\n c2\n", 1,
       1},
  };
  for (const Case& c : cases) {
    auto patch = build_partial_patch(sample_diff(), request_of(c.selections),
                                     PartialChangeMode::Stage);
    ASSERT_OK(patch) << c.name;
    EXPECT_EQ(patch->patch, kHeader + c.hunks) << c.name;
    EXPECT_EQ(patch->hunk_count, c.hunk_count) << c.name;
    EXPECT_EQ(patch->line_count, c.line_count) << c.name;
    EXPECT_EQ(patch->path, "f.txt") << c.name;
  }
}

TEST(PartialPatchBuild, ReverseRenderingKeepsTheTargetAsNewSide) {
  struct Case {
    const char* name;
    std::vector<PartialDiffSelection> selections;
    std::string hunks;
  };
  const Case cases[] = {
      // The unselected deletion is not in the target; the unselected addition stays.
      {"added line only", {{"h0", {2}}}, "@@ -10,2 +10,3 @@\n c1\n+new\n c2\n"},
      {"deleted line only", {{"h0", {1}}}, "@@ -10,4 +10,3 @@\n c1\n-old\n new\n c2\n"},
      {"whole hunk", {{"h0", {}}}, "@@ -10,3 +10,3 @@\n c1\n-old\n+new\n c2\n"},
      {"shift from an earlier selection",
       {{"h0", {2}}, {"h1", {}}},
       "@@ -10,2 +10,3 @@\n c1\n+new\n c2\n@@ -29,2 +30,3 @@\n d1\n+add\n d2\n"},
  };
  for (const Case& c : cases) {
    auto patch = build_partial_patch(sample_diff(), request_of(c.selections),
                                     PartialChangeMode::Discard);
    ASSERT_OK(patch) << c.name;
    EXPECT_EQ(patch->patch, kHeader + c.hunks) << c.name;
  }
}

TEST(PartialPatchBuild, EmptySidesAndFileStart) {
  // The whole content of a three-line file removed: the new side is empty.
  FileDiff emptied = parse_unified_diff("@@ -1,3 +0,0 @@\n-a\n-b\n-c\n", "e.txt", false);
  auto forward = build_partial_patch(emptied, {"e.txt", false, "t", {{"h0", {}}}},
                                     PartialChangeMode::Stage);
  ASSERT_OK(forward);
  EXPECT_NE(forward->patch.find("@@ -1,3 +0,0 @@\n"), std::string::npos) << forward->patch;

  // Lines added to an empty file: the old start is 0.
  FileDiff filled = parse_unified_diff("@@ -0,0 +1,2 @@\n+a\n+b\n", "e.txt", false);
  auto one = build_partial_patch(filled, {"e.txt", false, "t", {{"h0", {1}}}},
                                 PartialChangeMode::Stage);
  ASSERT_OK(one);
  EXPECT_NE(one->patch.find("@@ -0,0 +1 @@\n+b\n"), std::string::npos) << one->patch;
  auto back = build_partial_patch(filled, {"e.txt", false, "t", {{"h0", {1}}}},
                                  PartialChangeMode::Discard);
  ASSERT_OK(back);
  EXPECT_NE(back->patch.find("@@ -1 +1,2 @@\n a\n+b\n"), std::string::npos) << back->patch;
}

TEST(PartialPatchBuild, Refusals) {
  FileDiff no_newline = parse_unified_diff(
      "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n", "f.txt", false);
  struct Case {
    const char* name;
    FileDiff diff;
    std::vector<PartialDiffSelection> selections;
    std::string detail;
  };
  const Case cases[] = {
      {"empty id", sample_diff(), {{"", {}}}, "a partial diff hunk id is invalid"},
      {"long id", sample_diff(), {{std::string(129, 'h'), {}}},
       "a partial diff hunk id is invalid"},
      {"same hunk twice", sample_diff(), {{"h0", {1}}, {"h0", {2}}},
       "each partial diff hunk may be selected only once"},
      {"too many indexes", sample_diff(), {{"h0", std::vector<uint32_t>(50001, 1)}},
       "too many lines were selected from one diff hunk"},
      {"unknown hunk", sample_diff(), {{"h9", {}}}, "the selected hunk is no longer present"},
      {"no final newline", no_newline, {{"h0", {3}}},
       "partial changes are unavailable for a hunk without a final newline; use the whole-file "
       "action"},
      {"index past the end", sample_diff(), {{"h0", {4}}},
       "a selected line is no longer present in this hunk"},
      {"context line", sample_diff(), {{"h0", {0}}},
       "only added or deleted diff lines can be selected"},
  };
  for (const Case& c : cases) {
    auto patch = build_partial_patch(c.diff, request_of(c.selections), PartialChangeMode::Stage);
    ASSERT_FALSE(patch) << c.name;
    EXPECT_EQ(patch.error().code, "VNT-OPERATION-0002") << c.name;
    EXPECT_EQ(patch.error().what_happened, invalid_request_error(c.detail).what_happened)
        << c.name;
  }

  FileDiff context_only = parse_unified_diff("@@ -1,1 +1,1 @@\n a\n", "f.txt", false);
  auto empty = build_partial_patch(context_only, request_of({{"h0", {}}}),
                                   PartialChangeMode::Stage);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().what_happened,
            invalid_request_error("the selected hunk does not contain a change that Git can apply")
                .what_happened);
}

TEST(PartialPatchBuild, WritesRawBytes) {
  FileDiff diff = parse_unified_diff("@@ -1,2 +1,2 @@\n a\r\n-caf\xE9\r\n+cafe\r\n", "l.txt",
                                     false);
  auto patch = build_partial_patch(diff, {"l.txt", false, "t", {{"h0", {}}}},
                                   PartialChangeMode::Stage);
  ASSERT_OK(patch);
  EXPECT_NE(patch->patch.find(" a\r\n-caf\xE9\r\n+cafe\r\n"), std::string::npos);
}

TEST(PartialPatchText, QuotePathAndRanges) {
  EXPECT_EQ(quote_patch_path("a/", "src/main.rs"), "a/src/main.rs");
  EXPECT_EQ(quote_patch_path("b/", "x y.txt"), "\"b/x\\040y.txt\"");
  EXPECT_EQ(quote_patch_path("a/", "caf\xC3\xA9"), "\"a/caf\\303\\251\"");
  EXPECT_EQ(quote_patch_path("a/", "q\"b\\\t\n\x7f\a"), "\"a/q\\\"b\\\\\\t\\n\\177\\007\"");
  // What the parser reads back is the path that was written.
  EXPECT_EQ(unquote_patch_path(quote_patch_path("a/", "d\xC3\xA9j\xC3\xA0 vu\t")),
            "a/d\xC3\xA9j\xC3\xA0 vu\t");
  EXPECT_EQ(format_hunk_range(12, 1), "12");
  EXPECT_EQ(format_hunk_range(12, 0), "12,0");
  EXPECT_EQ(format_hunk_range(0, 3), "0,3");
}

TEST(PartialPatchText, ApplyArguments) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(partial_apply_args(PartialChangeMode::Stage, true),
            (Args{"apply", "--check", "--cached", "--unidiff-zero"}));
  EXPECT_EQ(partial_apply_args(PartialChangeMode::Unstage, true),
            (Args{"apply", "--check", "--cached", "--reverse", "--unidiff-zero"}));
  EXPECT_EQ(partial_apply_args(PartialChangeMode::Discard, false),
            (Args{"apply", "--reverse", "--unidiff-zero"}));
}

}  // namespace
}  // namespace vnt::git
