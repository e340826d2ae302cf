// A commit's result as the page reads it: "oid" first, null when no commit is known.
#include <gtest/gtest.h>

#include "vantorel/operation-journal/commit_result_json.h"

namespace vnt {
namespace {

// The first two cases compare the whole text, which fixes the key order, the hyphenated status
// words and the absence of spaces. A reader sees "oid":null rather than a missing key.
TEST(CommitResultJson, OidComesFirstAndIsNullWithoutACommit) {
  CommitResult unknown{std::nullopt, "op-1", OperationStatus::RequiresIntervention, false,
                       CommitOutcome::Unknown};
  EXPECT_EQ(json::to_json(unknown),
            R"({"oid":null,"operationId":"op-1","status":"requires-intervention",)"
            R"("verified":false,"outcome":"unknown"})");
  CommitResult made{"abc", "op-2", OperationStatus::Succeeded, true, CommitOutcome::Committed};
  EXPECT_EQ(json::to_json(made), R"({"oid":"abc","operationId":"op-2","status":"succeeded",)"
                                 R"("verified":true,"outcome":"committed"})");
  // A partial match is enough here, since the case is about the spelling of one outcome:
  // NotCommitted becomes "not-committed".
  CommitResult refused{std::nullopt, "op-3", OperationStatus::Failed, false,
                       CommitOutcome::NotCommitted};
  EXPECT_NE(json::to_json(refused).find(R"("outcome":"not-committed")"), std::string::npos);
}

}  // namespace
}  // namespace vnt
