/*
 * Gives the doctor's enums and records their text and JSON forms by forwarding to the shared json
 * helpers, so callers need not use those templates themselves.
 */
#include "vantorel/repair-engine/doctor_json.h"

namespace vnt::repair_engine {

std::string_view severity_text(Severity value) { return json::enum_text(value); }
std::string_view health_status_text(HealthStatus value) { return json::enum_text(value); }
std::string_view confidence_text(Confidence value) { return json::enum_text(value); }
std::string_view finding_category_text(FindingCategory value) { return json::enum_text(value); }
std::string_view finding_status_text(FindingStatus value) { return json::enum_text(value); }
std::string_view repair_outcome_text(RepairOutcome value) { return json::enum_text(value); }

// Text that matches no outcome counts as Failed, so an unreadable stored value does not pass for a
// successful repair.
RepairOutcome repair_outcome_from_column(std::string_view text) {
  return json::enum_from_text<RepairOutcome>(text).value_or(RepairOutcome::Failed);
}

std::string health_report_json(const HealthReport& report) { return json::to_json(report); }
std::string doctor_finding_json(const DoctorFinding& finding) { return json::to_json(finding); }

// Unlike the outcome lookup above, a failed read is handed to the caller as an error, with no
// default report in its place.
Expected<HealthReport, json::ReadError> read_health_report(std::string_view text) {
  return json::from_json<HealthReport>(text);
}

Expected<DoctorFinding, json::ReadError> read_doctor_finding(std::string_view text) {
  return json::from_json<DoctorFinding>(text);
}

}  // namespace vnt::repair_engine
