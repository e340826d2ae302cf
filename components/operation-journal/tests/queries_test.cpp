/*
 * Exercises the read side of the journal: fetching one operation, listing pages, reading a stored
 * plan, and finding the operation behind a commit request. Rows are written through the public
 * recording calls, or by raw SQL where a test needs bulk or damaged data, and then read back
 * through the same store_. An absent item comes back as a successful result holding an empty
 * optional, while unreadable data comes back as an error. The tests therefore check the outer
 * result first and look inside it second.
 */
#include <gtest/gtest.h>

#include "journal_fixture.h"

namespace vnt::journal {
namespace {

using testing::sample_command;
using testing::sample_preview;
using testing::sample_record;
using testing::sample_step;

class QueriesTest : public testing::JournalTest {
 protected:
  void record(std::string id, std::optional<std::string> repository, std::string started_at) {
    OperationRecord r = sample_record(std::move(id), std::move(started_at));
    // Replaces whatever repository the sample carries, so nullopt yields an operation that belongs
    // to no repository.
    r.repository_id = std::move(repository);
    ASSERT_CALL_OK(record_operation(store_, r, std::nullopt));
  }

  // Reduces a page to its ids in the order returned, so one comparison covers filter, order and
  // paging. A failed call also yields an empty vector; EXPECT_OK is what tells that apart from a
  // page that is really empty.
  std::vector<std::string> listed(std::optional<std::string> repository,
                                  std::optional<std::uint32_t> limit, std::uint32_t offset) {
    auto page = list_operations(store_, repository, limit, offset);
    EXPECT_OK(page);
    std::vector<std::string> ids;
    if (page)
      for (const OperationRecord& r : *page) ids.push_back(r.id);
    return ids;
  }
};

TEST_F(QueriesTest, GetsOneOperationOrNone) {
  auto none = get_operation(store_, "op-404");
  ASSERT_OK(none);
  EXPECT_FALSE(*none);

  OperationRecord r = sample_record("op-1");
  r.executed_steps = {sample_step(1, "run")};
  ASSERT_CALL_OK(record_operation(store_, r, std::nullopt));
  // Recording stores planned steps alone, so the executed step needs this update and the command
  // its own append; without them the last two counts would be 0.
  ASSERT_CALL_OK(update_operation(store_, r));
  ASSERT_CALL_OK(append_command_record(store_, "op-1", sample_command("branch")));
  auto found = get_operation(store_, "op-1");
  ASSERT_OK(found);
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->planned_steps.size(), 1u);
  EXPECT_EQ((*found)->executed_steps.size(), 1u);
  EXPECT_EQ((*found)->command_records.size(), 1u);
}

TEST_F(QueriesTest, ListsNewestFirstWithinOneRepositoryOrAll) {
  record("op-a", "repo-a", "2024-05-01T10:00:00Z");
  record("op-b", "repo-a", "2024-05-01T12:00:00Z");
  record("op-c", "repo-b", "2024-05-01T11:00:00Z");
  record("op-d", std::nullopt, "2024-05-01T09:00:00Z");
  record("op-e", "repo-a", "2024-05-01T12:00:00Z");  // ties with op-b: recorded later, first

  using Ids = std::vector<std::string>;
  // Start times run 12:00 (op-e, op-b), 11:00, 10:00, 09:00. Without a repository filter, op-d,
  // which has no repository, is listed too.
  EXPECT_EQ(listed(std::nullopt, std::nullopt, 0), (Ids{"op-e", "op-b", "op-c", "op-a", "op-d"}));
  EXPECT_EQ(listed("repo-a", std::nullopt, 0), (Ids{"op-e", "op-b", "op-a"}));
  EXPECT_EQ(listed("repo-x", std::nullopt, 0), Ids{});
  // Offset 1 skips op-e, then limit 2 takes the next two.
  EXPECT_EQ(listed(std::nullopt, 2, 1), (Ids{"op-b", "op-c"}));
  // A limit of 0 means an empty page, unlike nullopt, which means no limit.
  EXPECT_EQ(listed(std::nullopt, 0, 0), Ids{});
  EXPECT_EQ(listed(std::nullopt, std::nullopt, 5), Ids{});

  // Claiming rewrites the start time, so the executed operation moves up.
  record("op-f", "repo-a", "2024-05-01T13:00:00Z");
  // op-a moves from 10:00 to 14:00 and so passes op-f at 13:00.
  auto claim = claim_for_execution(store_, "op-a", "2024-05-01T14:00:00Z");
  ASSERT_OK(claim);
  EXPECT_EQ(listed("repo-a", 2, 0), (Ids{"op-a", "op-f"}));
}

TEST_F(QueriesTest, OperationsOfOneSecondComeNewestRecordedFirstWhateverTheirIds) {
  // Ids are recorded as 9, 1, 5, so the expected 5, 1, 9 matches neither an ascending nor a
  // descending sort by id.
  record("op-9", "repo-a", "2024-05-01T12:00:00Z");
  record("op-1", "repo-a", "2024-05-01T12:00:00Z");
  record("op-5", "repo-a", "2024-05-01T12:00:00Z");
  EXPECT_EQ(listed("repo-a", std::nullopt, 0), (std::vector<std::string>{"op-5", "op-1", "op-9"}));
}

TEST_F(QueriesTest, AGivenLimitIsCappedAtFiveHundred) {
  // Builds 501 rows in one statement, op-001 to op-501, all with one start time, so the order of
  // insertion decides their order in the list.
  exec("WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < 501) "
       "INSERT INTO operations (id, repository_id, type, intent, initiator, origin, risk_level, "
       "preconditions_json, input_parameters_json, affected_refs_json, affected_paths_json, "
       "started_at, validation_results_json, rollback_plan_json, status) "
       "SELECT printf('op-%03d', n), 'repo-a', 'commit', 'i', 'user', 'desktop', 'safe', '[]', "
       "'{}', '[]', '[]', '2024-05-01T10:00:00Z', '[]', '{\"available\":false,\"steps\":[]}', "
       "'succeeded' FROM seq");
  auto page = list_operations(store_, std::nullopt, 1000, 0);
  ASSERT_OK(page);
  // The requested 1000 shrinks to 500: op-501 down to op-002, with the oldest row, op-001, cut
  // off.
  ASSERT_EQ(page->size(), 500u);
  EXPECT_EQ(page->front().id, "op-501");
  EXPECT_EQ(page->back().id, "op-002");
  // The cap applies to a given limit; with nullopt all 501 rows come back.
  EXPECT_EQ(listed(std::nullopt, std::nullopt, 0).size(), 501u);
}

TEST_F(QueriesTest, OneCorruptOperationFailsTheWholePage) {
  record("op-a", "repo-a", "2024-05-01T10:00:00Z");
  record("op-b", "repo-a", "2024-05-01T11:00:00Z");
  exec("UPDATE operations SET affected_paths_json = '' WHERE id = 'op-a'");
  // op-b is intact and newer, yet no partial page is returned.
  auto page = list_operations(store_, std::nullopt, std::nullopt, 0);
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error().what_happened.rfind("corrupt affected paths in operation op-a: ", 0), 0u)
      << page.error().what_happened;
}

TEST_F(QueriesTest, ReadsTheStoredPlan) {
  auto unknown = plan_json(store_, "op-404");
  ASSERT_OK(unknown);
  EXPECT_FALSE(*unknown);

  record("op-none", "repo-a", "2024-05-01T10:00:00Z");
  // A recorded operation without a plan gives the same empty answer as an unknown id, so plan_json
  // alone cannot tell the two apart.
  auto none = plan_json(store_, "op-none");
  ASSERT_OK(none);
  EXPECT_FALSE(*none);

  ASSERT_CALL_OK(record_operation(store_, sample_record("op-1"), sample_preview("op-1")));
  auto stored = plan_json(store_, "op-1");
  ASSERT_OK(stored);
  EXPECT_EQ(*stored, sample_preview("op-1"));

  // Well-formed JSON that lacks a required field. Column 14 in the message is the closing brace,
  // where the object ends without it.
  exec("UPDATE operations SET plan_json = '{\"intent\":\"i\"}' WHERE id = 'op-1'");
  auto corrupt = plan_json(store_, "op-1");
  ASSERT_FALSE(corrupt);
  EXPECT_EQ(corrupt.error().what_happened,
            "corrupt plan row: missing field `operationType` at line 1 column 14");
}

TEST_F(QueriesTest, FindsTheOperationReservedForACommitRequest) {
  auto none = find_commit_request(store_, "repo-a", "r1");
  ASSERT_OK(none);
  EXPECT_FALSE(*none);

  OperationRecord commit = sample_record("op-1");
  commit.type = OperationType::Commit;
  // Recording a commit with a requestId is what creates the reservation looked up below.
  commit.input_parameters = {{"requestId", "r1"}};
  ASSERT_CALL_OK(record_operation(store_, commit, std::nullopt));
  ASSERT_CALL_OK(append_command_record(store_, "op-1", sample_command("commit")));
  auto found = find_commit_request(store_, "repo-a", "r1");
  ASSERT_OK(found);
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->id, "op-1");
  EXPECT_EQ((*found)->planned_steps.size(), 1u);
  EXPECT_EQ((*found)->command_records.size(), 1u);
  // A reservation is keyed by repository and request together, so r1 means nothing in repo-b.
  auto other_repository = find_commit_request(store_, "repo-b", "r1");
  ASSERT_OK(other_repository);
  EXPECT_FALSE(*other_repository);

  // Only a database written without its foreign keys can hold a dangling reservation.
  exec("PRAGMA foreign_keys = OFF; INSERT INTO commit_request_reservations VALUES "
       "('repo-a', 'r2', 'op-gone', '2024-05-01T10:00:00Z'); PRAGMA foreign_keys = ON;");
  auto dangling = find_commit_request(store_, "repo-a", "r2");
  // A dangling reservation is an error, not an empty result, so it cannot pass for a request that
  // was never made.
  ASSERT_FALSE(dangling);
  EXPECT_EQ(dangling.error().what_happened,
            "commit request reservation references missing operation op-gone");
}

}  // namespace
}  // namespace vnt::journal
