// The answers' JSON forms: keys in their fixed order, every member always written.
#include <gtest/gtest.h>

#include "vantorel/history-tools/bisect_json.h"
#include "vantorel/history-tools/blame_json.h"
#include "vantorel/history-tools/indexer_json.h"

namespace vnt::history_tools {
namespace {

// The whole JSON text is compared, so a renamed key, a changed order or a dropped member fails
// here. The quotes in the author name must come out escaped, and the empty message must still
// appear as an empty string.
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
  // An empty list must give an empty array rather than null or an empty text.
  EXPECT_EQ(json::to_json(std::vector<IndexedCommit>{}), "[]");
}

TEST(Forms, BlameLineWritesEveryMemberInOrder) {
  BlameLine line;
  // `uncommitted` is not assigned below, so the false in the expected text comes from the member's
  // default.
  line.line_no = 12;
  // The caret is part of the stored id and must reach the JSON unchanged; the short id is the
  // seven characters after it.
  line.oid = "^0123456789abcdef0123456789abcdef01234567";
  line.short_oid = "0123456";
  line.author = "Ann";
  line.author_time = "2023-11-14T22:13:20Z";
  line.summary = "";
  // The trailing carriage return belongs to the line's content. It must be written as the escape
  // \r and survive the round trip below.
  line.content = "int x;\r";
  EXPECT_EQ(json::to_json(line),
            "{\"lineNo\":12,\"oid\":\"^0123456789abcdef0123456789abcdef01234567\","
            "\"shortOid\":\"0123456\",\"author\":\"Ann\",\"authorTime\":\"2023-11-14T22:13:20Z\","
            "\"summary\":\"\",\"content\":\"int x;\\r\",\"uncommitted\":false}");
  // Reading the text back must restore an equal object. The assertion on `back` comes first
  // because the next check dereferences it.
  const auto back = json::from_json<BlameLine>(json::to_json(line));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, line);
}

TEST(Forms, BisectStateKeysInOrderWithNullAndLeftOutMembers) {
  const std::string good(40, 'a');
  const std::string bad(40, 'b');
  BisectState state;
  state.active = true;
  state.good_oid = good;
  state.bad_oid = bad;
  // The last step holds two words instead of a 40-character id, which shows that the text is
  // written as it stands.
  state.steps = {{bad, BisectVerdict::Bad}, {good, BisectVerdict::Good},
                 {"c1 c2", BisectVerdict::Skip}};
  state.remaining_estimate = 3;
  const std::string steps = "[{\"oid\":\"" + bad + "\",\"verdict\":\"bad\"},{\"oid\":\"" + good +
                            "\",\"verdict\":\"good\"},{\"oid\":\"c1 c2\",\"verdict\":\"skip\"}]";
  // No commit checked out: "currentOid" is null; nothing found: no "foundOid" key.
  EXPECT_EQ(json::to_json(state), "{\"active\":true,\"goodOid\":\"" + good + "\",\"badOid\":\"" +
                                      bad + "\",\"currentOid\":null,\"steps\":" + steps +
                                      ",\"remainingEstimate\":3}");

  // The same object is changed and reused, so `steps` still applies. Once set, `found_oid` adds
  // its key between the steps and the estimate.
  state.active = false;
  state.current_oid = good;
  state.found_oid = bad;
  state.remaining_estimate = 0;
  EXPECT_EQ(json::to_json(state), "{\"active\":false,\"goodOid\":\"" + good + "\",\"badOid\":\"" +
                                      bad + "\",\"currentOid\":\"" + good + "\",\"steps\":" +
                                      steps + ",\"foundOid\":\"" + bad +
                                      "\",\"remainingEstimate\":0}");
  const auto back = json::from_json<BisectState>(json::to_json(state));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, state);

  // In a default state the good and bad ids are written as empty strings, while the current id is
  // null.
  EXPECT_EQ(json::to_json(BisectState{}),
            "{\"active\":false,\"goodOid\":\"\",\"badOid\":\"\",\"currentOid\":null,"
            "\"steps\":[],\"remainingEstimate\":0}");
}

}  // namespace
}  // namespace vnt::history_tools
