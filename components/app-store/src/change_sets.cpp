// The change sets' tables as whole rows, for the workspace document.
#include <array>
#include <string_view>

#include "vantorel/app-store/app-store.h"

namespace vnt::store {
namespace {

// Moves the change-set tables out as whole rows and back in by column name. Export reads all
// columns, while import binds just those listed here, so each array must keep the order of its
// INSERT: entry n feeds ?n, as "phase", the sixth, feeds ?6.
constexpr std::array<std::string_view, 12> kChangeSetColumns = {
    "id",          "title",      "owner_json",       "linked_issue_json",
    "environment", "phase",      "shared_with_team", "compensation_plan_json",
    "release_manifest_id", "branch_template", "created_at", "updated_at"};

// Swapping two names here without the INSERT would store values in the wrong columns; "pr_number",
// the ninth, goes to ?9.
constexpr std::array<std::string_view, 13> kChangeSetRepositoryColumns = {
    "change_set_id", "repository_id", "base_branch",  "working_branch", "worktree_path",
    "depends_on_json", "commits_ahead", "push_state", "pr_number",      "pr_url",
    "ci_state",      "checkpoint_created", "position"};

}  // namespace

// SELECT * also returns a column added to the table later, but import drops it until the array and
// the INSERT name it.
Result<std::vector<DbRow>> export_change_set_rows(Connection& db) {
  return read_whole_rows(db, "SELECT * FROM change_sets ORDER BY id", "export");
}

Result<std::vector<DbRow>> export_change_set_repository_rows(Connection& db) {
  return read_whole_rows(
      db, "SELECT * FROM change_set_repositories ORDER BY change_set_id, repository_id",
      "export");
}

Result<std::int64_t> import_change_set_rows(Connection& db, std::span<const DbRow> rows) {
  // REPLACE deletes a conflicting row before inserting, so columns outside this list take their
  // defaults instead of keeping old values.
  return write_whole_rows(
      db,
      "INSERT OR REPLACE INTO change_sets (id, title, owner_json, linked_issue_json, "
      "environment, phase, shared_with_team, compensation_plan_json, release_manifest_id, "
      "branch_template, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
      kChangeSetColumns, rows, "cannot import change_sets row");
}

Result<std::int64_t> import_change_set_repository_rows(Connection& db,
                                                       std::span<const DbRow> rows) {
  // A row without "position" binds NULL to ?13.
  return write_whole_rows(
      db,
      "INSERT OR REPLACE INTO change_set_repositories (change_set_id, repository_id, "
      "base_branch, working_branch, worktree_path, depends_on_json, commits_ahead, push_state, "
      "pr_number, pr_url, ci_state, checkpoint_created, position) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
      kChangeSetRepositoryColumns, rows, "cannot import change_set_repositories row");
}

}  // namespace vnt::store
