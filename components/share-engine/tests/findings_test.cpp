// Findings and blocked findings.
#include <gtest/gtest.h>

#include "wire_fields.h"

namespace vnt::share {
namespace {

using namespace testing;

// The same fixture is read once as an object, where members are found by key, and once as an
// array, where they are found by position. The two records must be equal, so the member checks can
// run on the array's record alone. Texts in the fixture carry their own key, such as
// finding-sourceOid in source_oid, so two positions swapped in the array reader show up as a
// mismatch.
TEST(ShareWireFindings, ObjectAndArrayFormsReadToTheSameFinding) {
  auto from_object = read_text<ShareFinding>(object_of(finding_fields()));
  auto from_array = read_text<ShareFinding>(array_of(finding_fields()));
  // ASSERT, not EXPECT, because the comparison and the reference below dereference both results.
  // The streamed text is the reader's own error, which names the member or type it stopped at.
  ASSERT_TRUE(from_object) << from_object.error().message;
  ASSERT_TRUE(from_array) << from_array.error().message;
  EXPECT_EQ(*from_object, *from_array);
  const ShareFinding& finding = *from_array;
  EXPECT_EQ(finding.id, "finding-id");
  EXPECT_EQ(finding.share_id, "finding-shareId");
  // Generation 0 is the low end of u32 and must be read as a real value. The blocked finding below
  // takes the high end.
  EXPECT_EQ(finding.rules_generation, 0u);
  EXPECT_EQ(finding.source_oid, "finding-sourceOid");
  EXPECT_EQ(finding.path, "finding-path");
  EXPECT_EQ(finding.category, ShareFindingCategory::PolicyControlPath);
  EXPECT_EQ(finding.scanner_rule, "finding-scannerRule");
  EXPECT_EQ(finding.subject_digest, "finding-subjectDigest");
  EXPECT_EQ(finding.disposition, ShareFindingDisposition::Advisory);
  EXPECT_FALSE(finding.acknowledgeable);
  EXPECT_EQ(finding.state, ShareFindingState::Superseded);
  EXPECT_EQ(finding.observed_at, "finding-observedAt");
  EXPECT_EQ(finding.resolved_at, "finding-resolvedAt");
  EXPECT_EQ(finding.path_redacted_at, "finding-pathRedactedAt");
  EXPECT_EQ(finding.acknowledgement_id, "finding-acknowledgementId");

  auto blocked_object = read_text<ShareBlockedFinding>(object_of(blocked_finding_fields()));
  auto blocked_array = read_text<ShareBlockedFinding>(array_of(blocked_finding_fields()));
  ASSERT_TRUE(blocked_object && blocked_array);
  EXPECT_EQ(*blocked_object, *blocked_array);
  const ShareBlockedFinding& blocked = *blocked_array;
  EXPECT_EQ(blocked.id, "blocked-id");
  // The direction is kept as plain text, so a word outside any known set still reads. The
  // category, disposition and state of a ShareFinding are enumerations, and the next test expects
  // unknown words there to be refused.
  EXPECT_EQ(blocked.direction, "a direction no enumeration knows");
  EXPECT_EQ(blocked.subject_id, "blocked-subjectId");
  // 4294967295 is 2^32 - 1, the largest value that fits. The fault table below refuses 4294967296
  // for a ShareFinding.
  EXPECT_EQ(blocked.rules_generation, 4294967295u);
  EXPECT_EQ(blocked.kind, "unreadable-archive");
  EXPECT_EQ(blocked.path, "blocked-path");
  EXPECT_EQ(blocked.source_oid, "blocked-sourceOid");
  EXPECT_EQ(blocked.virtual_oid, "blocked-virtualOid");
  EXPECT_EQ(blocked.rule_path, "blocked-rulePath");
  EXPECT_EQ(blocked.acknowledged_at, "blocked-acknowledgedAt");
  EXPECT_EQ(blocked.created_at, "blocked-createdAt");

  // A path the service no longer keeps.
  auto redacted = read_text<ShareFinding>(object_of(with(finding_fields(), "path", "null")));
  ASSERT_TRUE(redacted);
  // A null path reads as none without failing the record, and the time of its redaction is still
  // there beside it.
  EXPECT_EQ(redacted->path, std::nullopt);
  EXPECT_EQ(redacted->path_redacted_at, "finding-pathRedactedAt");
}

// A row names a case, picks the record type through its outcome function, gives the JSON text and
// states the exact result: "read" for success, otherwise the error message. The faulty object rows
// change or drop one or two members of a good fixture, so the message can only come from that
// change.
TEST(ShareWireFindings, FaultsGiveTheirExactMessages) {
  const Fields finding = finding_fields();
  // The fixture is const, so a row starts from the unchanged members and rows do not build on one
  // another. The value is raw JSON: a text needs its own quotes inside the raw literal, while -1
  // or null stands bare.
  auto finding_with = [&](std::string_view key, std::string json) {
    return object_of(with(finding, key, std::move(json)));
  };
  const Fields blocked = blocked_finding_fields();
  // A wrong JSON kind gives "invalid type" (2.5 or null for a u32), while an integer outside the
  // range gives "invalid value" (-1, 4294967296). With two members missing, the one declared
  // earlier is named: state is dropped before sourceOid, yet sourceOid is reported. Array length
  // fails both ways with different texts: 14 of a finding's 15 members asks for 15 elements, and a
  // blocked finding's 11 members plus one extra make 12, which asks for fewer.
  std::vector<Case> cases = {
      {"optional members absent", &outcome<ShareFinding>,
       object_of(without(finding, {"path", "resolvedAt", "pathRedactedAt", "acknowledgementId"})),
       "read"},
      {"acknowledgeable a text", &outcome<ShareFinding>,
       finding_with("acknowledgeable", R"("true")"),
       "invalid type: string \"true\", expected a boolean"},
      {"acknowledgeable 1", &outcome<ShareFinding>, finding_with("acknowledgeable", "1"),
       "invalid type: integer `1`, expected a boolean"},
      {"acknowledgeable null", &outcome<ShareFinding>, finding_with("acknowledgeable", "null"),
       "invalid type: null, expected a boolean"},
      {"rulesGeneration -1", &outcome<ShareFinding>, finding_with("rulesGeneration", "-1"),
       "invalid value: integer `-1`, expected u32"},
      {"rulesGeneration 2^32", &outcome<ShareFinding>,
       finding_with("rulesGeneration", "4294967296"),
       "invalid value: integer `4294967296`, expected u32"},
      {"rulesGeneration 2.5", &outcome<ShareFinding>, finding_with("rulesGeneration", "2.5"),
       "invalid type: floating point `2.5`, expected u32"},
      {"rulesGeneration null", &outcome<ShareFinding>, finding_with("rulesGeneration", "null"),
       "invalid type: null, expected u32"},
      {"rulesGeneration missing", &outcome<ShareFinding>,
       object_of(without(finding, "rulesGeneration")), "missing field `rulesGeneration`"},
      {"category unknown", &outcome<ShareFinding>, finding_with("category", R"("leak")"),
       "unknown variant `leak`, expected one of `known-secret`, `high-entropy`, "
       "`unscannable`, `policy-control-path`"},
      {"category null", &outcome<ShareFinding>, finding_with("category", "null"),
       "invalid type: null, expected string or map"},
      {"disposition unknown", &outcome<ShareFinding>, finding_with("disposition", R"("hard")"),
       "unknown variant `hard`, expected `blocking` or `advisory`"},
      {"state unknown", &outcome<ShareFinding>, finding_with("state", R"("closed")"),
       "unknown variant `closed`, expected one of `open`, `acknowledged`, `excluded`, "
       "`resolved`, `superseded`"},
      {"sourceOid and state missing", &outcome<ShareFinding>,
       object_of(without(without(finding, "state"), "sourceOid")), "missing field `sourceOid`"},
      {"id null", &outcome<ShareFinding>, finding_with("id", "null"),
       "invalid type: null, expected a string"},
      {"array of 14", &outcome<ShareFinding>, array_of(finding, 14),
       "invalid length 14, expected struct ShareFinding with 15 elements"},
      {"a list with a text among findings", &list_outcome<ShareFinding>,
       "[" + object_of(finding) + "," + array_of(finding) + R"(,"finding"])",
       "invalid type: string \"finding\", expected struct ShareFinding"},
      {"an empty list", &list_outcome<ShareFinding>, "[]", "read"},

      {"blocked optional members absent", &outcome<ShareBlockedFinding>,
       object_of(without(blocked, {"sourceOid", "virtualOid", "rulePath", "acknowledgedAt"})),
       "read"},
      {"blocked without path", &outcome<ShareBlockedFinding>, object_of(without(blocked, "path")),
       "missing field `path`"},
      {"blocked without createdAt", &outcome<ShareBlockedFinding>,
       object_of(without(blocked, "createdAt")), "missing field `createdAt`"},
      {"blocked without kind and createdAt", &outcome<ShareBlockedFinding>,
       object_of(without(without(blocked, "createdAt"), "kind")), "missing field `kind`"},
      {"blocked kind a number", &outcome<ShareBlockedFinding>,
       object_of(with(blocked, "kind", "4")), "invalid type: integer `4`, expected a string"},
      {"blocked array of 12", &outcome<ShareBlockedFinding>,
       array_of(with(blocked, "extra", "null")),
       "invalid length 12, expected fewer elements in array"},
      {"blocked array of 10", &outcome<ShareBlockedFinding>, array_of(blocked, 10),
       "invalid length 10, expected struct ShareBlockedFinding with 11 elements"},
  };
  expect_outcomes(cases);
}

}  // namespace
}  // namespace vnt::share
