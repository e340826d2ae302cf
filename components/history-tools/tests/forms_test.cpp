// The answers' JSON forms: keys in their fixed order, every member always written.
#include <gtest/gtest.h>

#include "vantorel/history-tools/blame_json.h"
#include "vantorel/history-tools/indexer_json.h"

namespace vnt::history_tools {
namespace {

TEST(Forms, IndexedCommitWritesEveryMemberInOrder) {
  const IndexedCommit commit{"0123456789abcdef0123456789abcdef01234567",
                             "Ann \"A\"",
                             "ann@example.com",
                             "Fix it",
                             "",
                             "2024-05-01T14:03:07+02:00"};
  EXPECT_EQ(
      json::to_json(commit),
      "{\"oid\":\"0123456789abcdef0123456789abcdef01234567\",\"authorName\":\"Ann \\\"A\\\"\","
      "\"authorEmail\":\"ann@example.com\",\"subject\":\"Fix it\",\"message\":\"\","
      "\"date\":\"2024-05-01T14:03:07+02:00\"}");
  EXPECT_EQ(json::to_json(std::vector<IndexedCommit>{}), "[]");
}

TEST(Forms, BlameLineWritesEveryMemberInOrder) {
  BlameLine line;
  line.line_no = 12;
  line.oid = "^0123456789abcdef0123456789abcdef01234567";
  line.short_oid = "0123456";
  line.author = "Ann";
  line.author_time = "2023-11-14T22:13:20Z";
  line.summary = "";
  line.content = "int x;\r";
  EXPECT_EQ(json::to_json(line),
            "{\"lineNo\":12,\"oid\":\"^0123456789abcdef0123456789abcdef01234567\","
            "\"shortOid\":\"0123456\",\"author\":\"Ann\",\"authorTime\":\"2023-11-14T22:13:20Z\","
            "\"summary\":\"\",\"content\":\"int x;\\r\",\"uncommitted\":false}");
  const auto back = json::from_json<BlameLine>(json::to_json(line));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, line);
}

}  // namespace
}  // namespace vnt::history_tools
