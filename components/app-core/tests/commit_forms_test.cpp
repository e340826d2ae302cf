// The JSON forms of a commit's result and of a history snapshot page.
#include <gtest/gtest.h>

#include "vantorel/app-core/commit_json.h"
#include "vantorel/app-core/history_snapshots_json.h"

namespace vnt::core {
namespace {

// Pins the exact JSON text that json::to_json writes for a commit result and a history page, so
// key order and left-out keys matter as much as values. Absent values take two forms: a missing
// oid is written as null, while a missing error or next offset drops its key.
TEST(CommitFormsTest, CommitResultStartsWithOidEvenWhenNoneIsKnown) {
  EXPECT_EQ(json::to_json(CommitResult{std::nullopt, "op-1", OperationStatus::RolledBack, false,
                                       CommitOutcome::NotCommitted, std::nullopt}),
            R"({"oid":null,"operationId":"op-1","status":"rolled-back","verified":false,)"
            R"("outcome":"not-committed"})");
  EXPECT_EQ(json::to_json(CommitResult{"abc", "op-2", OperationStatus::RequiresIntervention,
                                       false, CommitOutcome::Unknown, std::nullopt}),
            R"({"oid":"abc","operationId":"op-2","status":"requires-intervention",)"
            R"("verified":false,"outcome":"unknown"})");
  // The reason of a refusal comes last, and only when there is one.
  EXPECT_EQ(json::to_json(CommitResult{std::nullopt, "op-3", OperationStatus::Failed, false,
                                       CommitOutcome::NotCommitted, "hook said no"}),
            R"({"oid":null,"operationId":"op-3","status":"failed","verified":false,)"
            R"("outcome":"not-committed","redactedError":"hook said no"})");
}

TEST(CommitFormsTest, OnlyAPageWithCommitsAfterItNamesTheNextOffset) {
  // Offset 40 of 50 commits without a next offset: nextOffset is left out, but the empty commits
  // array is still written.
  HistorySnapshotPage page{"s-1", 40, 50, std::nullopt, {}};
  EXPECT_EQ(json::to_json(page),
            R"({"snapshotId":"s-1","offset":40,"totalCommits":50,"commits":[]})");
  // The page is reused, so offset 0 and next offset 20 are the only changes; nextOffset lands
  // between totalCommits and commits.
  page.offset = 0;
  page.next_offset = 20;
  EXPECT_EQ(json::to_json(page),
            R"({"snapshotId":"s-1","offset":0,"totalCommits":50,"nextOffset":20,"commits":[]})");
}

}  // namespace
}  // namespace vnt::core
