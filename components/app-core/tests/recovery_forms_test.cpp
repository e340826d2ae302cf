// The JSON forms the user interface receives for capsules, checkpoints and the flight
// recorder's state, and the capsule type it sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vantorel/app-core/recovery_json.h"
#include "vantorel/checkpoint-store/records_json.h"

namespace vnt::core {
namespace {

using checkpoint::CapsuleDomain;
using checkpoint::CapsuleRecord;
using checkpoint::CapsuleType;
using checkpoint::CheckpointSummary;

// Compares whole strings, so key order and the absence of keys are checked along with the values.
// The second record writes 12 keys, since operationId, retentionExpiresAt, headRef and headOid are
// left out when unset, not written as null.
TEST(RecoveryFormsTest, ACapsuleWithEveryOptionalWritesAllSixteenKeysInOrder) {
  CapsuleRecord full;
  full.id = "cap-1";
  full.repository_id = "repo-1";
  full.type = CapsuleType::RepairEvidence;
  full.label = "before \"repair\"";
  full.created_at = "2024-05-01T10:00:00Z";
  full.created_by = checkpoint::CapsuleCreator::Doctor;
  full.operation_id = "op-1";
  // The largest 64-bit unsigned value has to appear digit for digit. Passing it through a double
  // would round it to 18446744073709551616, and a signed type would make it negative.
  full.size_bytes = 18446744073709551615ull;
  full.checksum = "abc";
  full.domains = {CapsuleDomain::OperationState, CapsuleDomain::Config};
  full.pinned = true;
  full.retention_expires_at = "2024-07-30T10:00:00Z";
  full.integrity = checkpoint::CapsuleIntegrity::Corrupt;
  full.cloud_synced = true;
  full.head_ref = "refs/heads/main";
  full.head_oid = "0123";
  // Only three fields are set, so the expected text also pins the defaults of the record: a light
  // checkpoint made by the user, with integrity unverified and size 0.
  CapsuleRecord bare;
  bare.id = "chk-2";
  bare.repository_id = "repo-1";
  bare.created_at = "2024-05-01T09:00:00Z";

  EXPECT_EQ(json::to_json(std::vector<CapsuleRecord>{full, bare}),
            R"([{"id":"cap-1","repositoryId":"repo-1","type":"repair-evidence",)"
            R"("label":"before \"repair\"","createdAt":"2024-05-01T10:00:00Z","createdBy":"doctor",)"
            R"("operationId":"op-1","sizeBytes":18446744073709551615,"checksum":"abc",)"
            R"("domains":["operation-state","config"],"pinned":true,)"
            R"("retentionExpiresAt":"2024-07-30T10:00:00Z","integrity":"corrupt","cloudSynced":true,)"
            R"("headRef":"refs/heads/main","headOid":"0123"},)"
            R"({"id":"chk-2","repositoryId":"repo-1","type":"light-checkpoint","label":"",)"
            R"("createdAt":"2024-05-01T09:00:00Z","createdBy":"user","sizeBytes":0,"checksum":"",)"
            R"("domains":[],"pinned":false,"integrity":"unverified","cloudSynced":false}])");
}

TEST(RecoveryFormsTest, TheCheckpointListNeverWritesACapsuleId) {
  // The fields are filled by position, so reordering the members of the summary changes what these
  // rows mean. The second row has no expiry, which drops its key, while the empty scope is an
  // ordinary string and is still written.
  const std::vector<CheckpointSummary> listed = {
      {"chk-1", "repo-1", "l", "2024-05-01T10:00:00Z", 7, true, "2024-07-30T10:00:00Z",
       "refs, index"},
      {"chk-2", "repo-1", "m", "2024-05-01T09:00:00Z", 0, false, std::nullopt, ""}};
  EXPECT_EQ(json::to_json(listed),
            R"([{"id":"chk-1","repositoryId":"repo-1","label":"l","createdAt":"2024-05-01T10:00:00Z",)"
            R"("sizeBytes":7,"pinned":true,"retentionExpiresAt":"2024-07-30T10:00:00Z",)"
            R"("scope":"refs, index"},)"
            R"({"id":"chk-2","repositoryId":"repo-1","label":"m","createdAt":"2024-05-01T09:00:00Z",)"
            R"("sizeBytes":0,"pinned":false,"scope":""}])");
  EXPECT_EQ(json::to_json(std::vector<CheckpointSummary>{}), "[]");
}

// Missing error and time values drop their keys, but an event count of 0 is written, because zero
// is a known number. When present, the watcher error stands before the count and the last event
// time after it.
TEST(RecoveryFormsTest, TheRecorderStateLeavesOutWhatItDoesNotKnow) {
  EXPECT_EQ(json::to_json(FlightRecorderState{"repo-1", true, false, false, {}, 0, {}}),
            R"({"repositoryId":"repo-1","recording":true,"watching":false,)"
            R"("watcherStarting":false,"eventCount":0})");
  EXPECT_EQ(json::to_json(FlightRecorderState{"repo-1", true, true, true, "VNT-OPERATION-0001: x",
                                              12, "2024-05-01T10:00:00Z"}),
            R"({"repositoryId":"repo-1","recording":true,"watching":true,"watcherStarting":true,)"
            R"("watcherError":"VNT-OPERATION-0001: x","eventCount":12,)"
            R"("lastEventAt":"2024-05-01T10:00:00Z"})");
}

// Each name is read and written back, so the two directions cannot drift apart when a type is
// added or renamed.
TEST(RecoveryFormsTest, TheCapsuleTypeReadsOnlyItsFiveExactNames) {
  const std::vector<std::pair<std::string, CapsuleType>> names = {
      {"light-checkpoint", CapsuleType::LightCheckpoint}, {"standard", CapsuleType::Standard},
      {"full", CapsuleType::Full}, {"repair-evidence", CapsuleType::RepairEvidence},
      {"team-support", CapsuleType::TeamSupport}};
  for (const auto& [text, type] : names) {
    auto read = json::from_json<CapsuleType>("\"" + text + "\"");
    ASSERT_TRUE(read) << text;
    EXPECT_EQ(*read, type) << text;
    EXPECT_EQ(json::to_json(type), "\"" + text + "\"");
  }
  // Matching is case-sensitive. The error lists the accepted names in a fixed order, and column 10
  // is the closing quote: eight letters and two quotes make ten characters.
  auto capital = json::from_json<CapsuleType>(R"("Standard")");
  ASSERT_FALSE(capital);
  EXPECT_EQ(capital.error().message,
            "unknown variant `Standard`, expected one of `light-checkpoint`, `standard`, `full`, "
            "`repair-evidence`, `team-support` at line 1 column 10");
}

}  // namespace
}  // namespace vnt::core
