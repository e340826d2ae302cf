// The journal's building blocks shared by its own sources and tests: insertion on a
// connection the caller has locked and opened a transaction on, step rows, the column
// texts of enumerations, and the reading of operation rows back into records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-journal/operation_model_json.h"

namespace vnt::journal {

// The columns every query of operations selects, in the order `read_operation_row` reads.
inline constexpr std::string_view OPERATION_COLUMNS =
    "id, repository_id, type, intent, initiator, origin, risk_level, recipe_version, "
    "preconditions_json, input_parameters_json, affected_refs_json, affected_paths_json, "
    "checkpoint_id, simulation_id, started_at, completed_at, validation_results_json, "
    "rollback_plan_json, status, redacted_error";

// The selected columns of one operations row, read leniently.
struct OperationRow {
  std::string id;
  std::optional<std::string> repository_id;
  std::string type;
  std::string intent;
  std::string initiator;
  std::string origin;
  std::string risk_level;
  std::optional<std::string> recipe_version;
  std::string preconditions_json;
  std::string input_parameters_json;
  std::string affected_refs_json;
  std::string affected_paths_json;
  std::optional<std::string> checkpoint_id;
  std::optional<std::string> simulation_id;
  std::string started_at;
  std::optional<std::string> completed_at;
  std::string validation_results_json;
  std::string rollback_plan_json;
  std::string status;
  std::optional<std::string> redacted_error;
};

std::string_view phase_text(OperationPhase phase);

// The enumeration value whose text is exactly `text`, else `fallback`.
template <json::DescribedEnum E>
E enum_or(std::string_view text, E fallback) {
  return json::enum_from_text<E>(text).value_or(fallback);
}

// Inserts the operation row with its plan and planned steps, and the commit-request
// reservation when one is due, on `db`, which the caller has locked and on which it has
// opened a transaction; on failure the caller rolls back.
Result<void> insert_operation_row(store::Connection& db, const OperationRecord& record,
                                  const std::optional<OperationPreview>& plan);

// Inserts or replaces one row per step, in list order; stops at the first failure.
Result<void> write_steps(store::Connection& db, std::string_view operation_id,
                         OperationPhase phase, const std::vector<OperationStepRecord>& steps);

// One row of a selection of OPERATION_COLUMNS, on the caller's locked connection. A column
// that is no readable text gives an empty text or none; never fails.
OperationRow read_operation_row(const store::Statement& row);

// The row with its steps and command records; takes the lock for each of its reads, so
// the caller must not hold it.
Result<OperationRecord> assemble_operation_record(const store::AppStore& store,
                                                  const OperationRow& row);

// The steps of one phase in ascending sequence; takes the lock.
Result<std::vector<OperationStepRecord>> read_steps(const store::AppStore& store,
                                                    std::string_view operation_id,
                                                    OperationPhase phase);

// Turns the row into a record: enumerated texts leniently, JSON columns strictly.
Result<OperationRecord> decode_operation_row(const OperationRow& row,
                                             std::vector<OperationStepRecord> planned_steps,
                                             std::vector<OperationStepRecord> executed_steps,
                                             std::vector<CommandRecord> command_records);

// The shared lookup of a plan-request reservation, on the caller's locked connection.
Result<std::optional<OperationPreview>> read_plan_request(store::Connection& db,
                                                          std::string_view repository_id,
                                                          std::string_view request_id,
                                                          std::string_view payload);

}  // namespace vnt::journal
