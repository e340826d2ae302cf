/*
 * Pins the exact JSON text of diffs and conflicts, and the error texts of the requests read back
 * from it. Writing is checked by comparing whole strings, so key order, omitted keys and escapes
 * all count. Reading is checked by parsing small texts into requests and comparing structs or
 * messages. Resolutions go both ways: each is parsed inside a full request, written out and parsed
 * again.
 */
#include <string>

#include <gtest/gtest.h>

#include "vantorel/git-native-adapter/conflict_json.h"
#include "vantorel/git-native-adapter/diff_json.h"
#include "vantorel/git-native-adapter/partial_json.h"

namespace vnt::git {
namespace {

TEST(DiffJson, FileDiffKeysAndOmissions) {
  // The byte E9 alone is not valid UTF-8, so the JSON carries the replacement character EF BF BD
  // in its place, and the carriage return before the newline is dropped. In the hunk header, "+1"
  // without a count stands for one line, hence newLines 1.
  FileDiff diff = parse_unified_diff(
      "diff --git a/n.txt b/n.txt\nnew file mode 100644\n--- /dev/null\n+++ b/n.txt\n"
      "@@ -0,0 +1 @@\n+caf\xE9\r\n",
      "n.txt", false);
  // Unset optional values such as oldPath, fullHunks, tooLarge and language leave no key at all,
  // while an empty stateToken and false flags are still written.
  EXPECT_EQ(json::to_json(diff),
            "{\"path\":\"n.txt\",\"kind\":\"added\",\"newMode\":\"100644\","
            "\"hunks\":[{\"id\":\"h0\",\"header\":"
            "\"@@ -0,0 +1 @@\",\"oldStart\":0,\"oldLines\":0,\"newStart\":1,\"newLines\":1,"
            "\"staged\":false,\"lines\":[{\"kind\":\"add\",\"content\":\"caf\xEF\xBF\xBD\","
            "\"newLineNo\":1}]}],\"stateToken\":\"\",\"isBinary\":false,\"isImage\":false}");

  FileDiff renamed = parse_unified_diff("rename from a.rs\nrename to b.rs\n", "b.rs", true);
  renamed.too_large = true;
  // An engaged but empty list is written as "fullHunks":[], which a reader can tell from the
  // missing key of a view that was never set.
  renamed.full_hunks.emplace();
  renamed.state_token = "v1:staged:x:y";
  EXPECT_EQ(json::to_json(renamed),
            "{\"path\":\"b.rs\",\"oldPath\":\"a.rs\",\"kind\":\"renamed\",\"hunks\":[],"
            "\"fullHunks\":[],\"stateToken\":\"v1:staged:x:y\",\"isBinary\":false,"
            "\"isImage\":false,\"tooLarge\":true,\"language\":\"rust\"}");
}

TEST(DiffJson, PartialRequestNeedsEveryKey) {
  // The unknown key "extra" is skipped rather than refused, so a sender may add keys without
  // breaking this reader.
  auto request = json::from_json<PartialDiffMutationRequest>(
      R"({"path":"f.txt","staged":false,"expectedStateToken":"t","extra":1,)"
      R"("selections":[{"hunkId":"h0","lineIndexes":[1,2]}]})");
  ASSERT_TRUE(request) << request.error().message;
  EXPECT_EQ(*request, (PartialDiffMutationRequest{"f.txt", false, "t", {{"h0", {1, 2}}}}));

  struct Case {
    const char* text;
    const char* message;
  };
  // The column tells where the parser stood when it gave up. A missing field is noticed at the
  // closing brace of its own object: column 43 is the end of the first text, column 80 the end of
  // the inner selection. A wrong type is reported at the end of the value, here the closing quote
  // of "true" at column 27.
  const Case cases[] = {
      {R"({"path":"f","staged":false,"selections":[]})",
       "missing field `expectedStateToken` at line 1 column 43"},
      {R"({"path":"f","staged":"true","expectedStateToken":"t","selections":[]})",
       "invalid type: string \"true\", expected a boolean at line 1 column 27"},
      {R"({"path":"f","staged":true,"expectedStateToken":"t","selections":[{"hunkId":"h0"}]})",
       "missing field `lineIndexes` at line 1 column 80"},
  };
  for (const Case& c : cases) {
    auto bad = json::from_json<PartialDiffMutationRequest>(c.text);
    ASSERT_FALSE(bad) << c.text;
    EXPECT_EQ(bad.error().message, c.message) << c.text;
  }
}

TEST(ConflictJson, SidesFlagsAndResult) {
  // The base side stays at its defaults and becomes {}. The is_binary set on theirs does not show
  // up in the output; only the flag of the whole file is written.
  ConflictFile file;
  file.path = "f.txt";
  file.ours.oid = "abc";
  file.ours.content = "x\n";
  file.ours.is_binary = false;
  file.theirs.oid = "def";
  file.theirs.is_binary = true;
  file.worktree.oid = "missing";
  file.state_token = "v1:missing:abc:def:missing";
  file.is_binary = true;
  EXPECT_EQ(json::to_json(file),
            "{\"path\":\"f.txt\",\"base\":{},\"ours\":{\"oid\":\"abc\",\"content\":\"x\\n\"},"
            "\"theirs\":{\"oid\":\"def\"},\"worktree\":{\"oid\":\"missing\"},"
            "\"stateToken\":\"v1:missing:abc:def:missing\",\"isBinary\":true}");
  file.too_large = true;
  EXPECT_NE(json::to_json(file).find(",\"tooLarge\":true}"), std::string::npos);

  EXPECT_EQ(json::to_json(ConflictResolutionResult{"f.txt", true, {"g.txt"}}),
            "{\"path\":\"f.txt\",\"staged\":true,\"remainingConflicts\":[\"g.txt\"]}");
}

TEST(ConflictJson, ResolutionKinds) {
  struct Case {
    const char* text;
    ConflictResolution expected;
  };
  // The tag may come after the content, and an empty content is a valid write, unlike a missing
  // one.
  const Case cases[] = {
      {R"({"kind":"write","content":"a\n"})", ResolveWrite{"a\n"}},
      {R"({"content":"","kind":"write"})", ResolveWrite{""}},
      {R"({"kind":"delete"})", ResolveDelete{}},
      {R"({"kind":"use-ours"})", ResolveUseOurs{}},
      {R"({"kind":"use-theirs"})", ResolveUseTheirs{}},
      {R"({"kind":"stage-existing"})", ResolveStageExisting{}},
  };
  for (const Case& c : cases) {
    std::string text = std::string(R"({"path":"f","expectedStateToken":"t","resolution":)") +
                       c.text + "}";
    auto request = json::from_json<ConflictResolutionRequest>(text);
    ASSERT_TRUE(request) << c.text << ": " << request.error().message;
    EXPECT_EQ(request->resolution, c.expected) << c.text;
    // Written back, it reads the same.
    auto again = json::from_json<ConflictResolutionRequest>(json::to_json(*request));
    ASSERT_TRUE(again) << c.text;
    EXPECT_EQ(*again, *request) << c.text;
  }
  EXPECT_EQ(json::to_json(ConflictResolution{ResolveUseOurs{}}), R"({"kind":"use-ours"})");

  auto no_content = json::from_json<ConflictResolution>(R"({"kind":"write"})");
  ASSERT_FALSE(no_content);
  // Finding the text at offset 0 is a prefix check, which leaves out the position that follows the
  // message.
  EXPECT_EQ(no_content.error().message.rfind("missing field `content`", 0), 0u)
      << no_content.error().message;
  // A bare tag is not a resolution; the array form carries the tag first.
  auto bare = json::from_json<ConflictResolution>(R"("use-ours")");
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error().message.rfind("invalid type: string \"use-ours\", expected internally "
                                       "tagged enum ConflictResolution",
                                       0),
            0u)
      << bare.error().message;
  auto array = json::from_json<ConflictResolution>(R"(["write","x"])");
  ASSERT_TRUE(array) << array.error().message;
  EXPECT_EQ(*array, ConflictResolution{ResolveWrite{"x"}});

  auto unknown = json::from_json<ConflictResolution>(R"({"kind":"merge"})");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message.rfind("unknown variant `merge`, expected one of `write`, "
                                          "`delete`, `use-ours`, `use-theirs`, `stage-existing`",
                                          0),
            0u)
      << unknown.error().message;
}

}  // namespace
}  // namespace vnt::git
