// A freshly migrated app.db per test, rows read back as text, and small sample records.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "journal_internal.h"
#include "vantorel/app-store/app-store.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/testing/testing.h"

namespace vnt::journal::testing {

class JournalTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Every row of `sql`, its columns joined by "|"; NULL reads "NULL", a blob "BLOB".
  std::vector<std::string> rows(std::string_view sql);
  // The one value of a one-row, one-column query.
  std::string value(std::string_view sql);
  void exec(std::string_view sql);
  // SQLite's integrity check of the file, opened afresh.
  std::string integrity();

  ::vnt::testing::TempDir dir_;
  store::AppStore store_;
};

// An operation awaiting confirmation in repository "repo-a", started at `started_at`.
OperationRecord sample_record(std::string id, std::string started_at = "2024-05-01T10:00:00Z");
OperationStepRecord sample_step(std::uint32_t sequence, std::string step_type);
CommandRecord sample_command(std::string first_arg);
// A preview with every optional field present, naming `operation_id`.
OperationPreview sample_preview(std::string operation_id);

}  // namespace vnt::journal::testing

