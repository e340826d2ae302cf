// The candidate's JSON form: keys in their fixed order, the note left out when absent, the
// sources by their wire names in the scanner's order.
#include <gtest/gtest.h>

#include "vantorel/lost-work/lost_work_json.h"

namespace vnt::lost_work {
namespace {

TEST(Forms, CandidateKeysInOrderAndTheNoteOnlyWhenPresent) {
  LostWorkCandidate c;
  c.id = "lw-0123456789ab";
  c.repository_id = "repo-1";
  c.oid = "0123456789abcdef";
  // The quotes in the subject test escaping: the body expects each one as a backslash and a quote
  // inside the JSON string.
  c.subject = "WIP on \"main\"";
  c.author = "Ann";
  c.committed_at = "2024-05-01T14:03:07+02:00";
  c.lost_at = "2024-05-02T00:00:00Z";
  c.sources = {LostWorkSource::Reflog, LostWorkSource::Capsule, LostWorkSource::VantorelTempRef};
  c.rank_reasons = {"found in HEAD reflog"};
  c.changed_files = 2;
  c.additions = 10;
  c.deletions = 3;
  c.reachable_from = {"refs/vantorel/keep/x"};
  // The closing brace is left off so that one text serves both checks: the first adds just the
  // brace, the second adds the note and then the brace. Since `unverified` is unset, the exact
  // comparison also shows that no key is written for it.
  const std::string body =
      "{\"id\":\"lw-0123456789ab\",\"repositoryId\":\"repo-1\",\"oid\":\"0123456789abcdef\","
      "\"subject\":\"WIP on \\\"main\\\"\",\"author\":\"Ann\","
      "\"committedAt\":\"2024-05-01T14:03:07+02:00\",\"lostAt\":\"2024-05-02T00:00:00Z\","
      "\"sources\":[\"reflog\",\"capsule\",\"vantorel-temp-ref\"],"
      "\"rankReasons\":[\"found in HEAD reflog\"],\"changedFiles\":2,\"additions\":10,"
      "\"deletions\":3,\"reachableFrom\":[\"refs/vantorel/keep/x\"]";
  EXPECT_EQ(json::to_json(c), body + "}");

  c.completeness_note = std::string(kOnlyDanglingNote);
  EXPECT_EQ(json::to_json(c), body + ",\"completenessNote\":\"" + std::string(kOnlyDanglingNote) + "\"}");
  // Reading the text back must give an equal candidate, so a field that is written but not read
  // fails here.
  const auto back = json::from_json<LostWorkCandidate>(json::to_json(c));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, c);

  std::string texts;
  // The names are joined in array order, so a renamed, moved or added source changes the text.
  for (const std::string_view text : json::Enum<LostWorkSource>::texts) texts += std::string(text) + " ";
  EXPECT_EQ(texts,
            "flight-recorder reflog dangling-object stash-reflog capsule vantorel-temp-ref "
            "provider-pr sibling-clone patch-archive ");
}

}  // namespace
}  // namespace vnt::lost_work
