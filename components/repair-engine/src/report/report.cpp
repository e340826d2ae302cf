// The doctor report: the newest stored report with the repair history as a text file in a
// plain or a technical register, credentials always masked, known paths when asked.
#include <system_error>

#include "evidence/collector.h"
#include "joined.h"
#include "vantorel/files/files.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/repair-engine/doctor_json.h"
#include "vantorel/repair-engine/repair_store.h"

namespace vnt::repair_engine {
namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Limits only the preview returned to the caller; the file receives the whole text.
constexpr std::size_t kPreviewChars = 4000;

// One ("remote", line) entry per URL of `git remote -v`, as Git prints it. A listing that
// could not be read says so in its own entry rather than reading as "no remotes". The whole
// report is masked for credentials.
void add_remote_entries(const git::GitContext& ctx, Entries& entries) {
  auto listed = git::ops::list_remote_urls(ctx);
  if (!listed) {
    entries.emplace_back("remotes", "could not be listed: " + listed.error().fmt_display());
    return;
  }
  // A remote listed for both fetch and push gives two entries with the same name, so the entries
  // are a list of pairs and not a map.
  for (const git::RemoteUrlLine& line : *listed)
    entries.emplace_back("remote", line.name + "\t" + line.url + (line.is_push ? " (push)" : " (fetch)"));
}

// Builds the text from its arguments alone and masks nothing. Its result must go through the
// redaction in export_report before it is stored or shown.
std::string render(bool technical, const HealthReport& report, const std::vector<RepairRun>& runs,
                   const Entries& environment, std::string_view repository_id,
                   std::string_view label) {
  std::string out;
  auto line = [&](std::string_view text) {
    out += text;
    out += '\n';
  };
  // Findings are counted across the groups, so groups of 3 and 1 print as "4 findings". The
  // critical count is taken from the stored report as it is.
  std::size_t finding_count = 0;
  for (const FindingGroup& g : report.groups) finding_count += g.findings.size();

  line(std::string("Vantorel Repository Doctor report (") + (technical ? "technical" : "plain language") + ")");
  line("Repository: " + std::string(label) + " (" + std::string(repository_id) + ")");
  line("Scanned: " + report.last_scan_at);
  line("Health: " + std::string(health_status_text(report.status)) + " (" + std::to_string(finding_count) +
       " findings, " + std::to_string(report.critical_findings) + " critical)");
  // A missing reason leaves the text after the colon empty, but the Safe Mode line itself still
  // appears.
  if (report.safe_mode) line("SAFE MODE: " + report.safe_mode_reason.value_or(""));
  line("");
  if (!report.at_risk_work.empty()) {
    line("Work at risk:");
    for (const std::string& work : report.at_risk_work) line("  - " + work);
    line("");
  }
  if (!technical && report.groups.empty()) {
    line("No problems were found. Nothing was changed.");
    line("");
  }
  for (const FindingGroup& g : report.groups) {
    line("== " + g.root_cause + " [" + std::string(severity_text(g.severity)) + "]");
    for (const DoctorFinding& f : g.findings) {
      line("  " + f.title + ": " + f.summary);
      // The plain register stops at title and summary; evidence, root cause, impact and data at
      // risk belong to the technical one.
      if (!technical) continue;
      for (const EvidenceItem& e : f.evidence) line("    evidence " + e.id + ": " + e.label + " = " + e.value);
      line("    root cause: " + f.likely_root_cause);
      line("    impact: " + f.impact);
      if (!f.at_risk_data.empty()) line("    at risk: " + joined(f.at_risk_data, "; "));
    }
    // Stands outside the findings loop, so both registers name the recommended repair, once per
    // group.
    if (g.recommended_recipe_id) line("  recommended repair: " + *g.recommended_recipe_id);
    line("");
  }
  line("Recovery sources (honest boundaries):");
  for (const RecoverySourceInfo& s : report.recovery_sources)
    line("  - " + std::string(json::enum_text(s.source)) + ": " + (s.available ? "available" : "not available") +
         (s.note ? ", " + *s.note : ""));
  line("");
  if (!runs.empty()) {
    line("Repairs attempted:");
    for (const RepairRun& run : runs) {
      line("  - " + run.id + " (recipe " + run.recipe_id + " v" + run.recipe_version + ") \u2192 " +
           std::string(repair_outcome_text(run.result)) + " at " + run.started_at);
      if (!run.remaining_finding_ids.empty())
        line("    remaining findings: " + joined(run.remaining_finding_ids, ", "));
      if (run.undone)
        line("    undone: restored from its checkpoint " + run.undone->checkpoint_id + " at " + run.undone->at +
             (run.undone->with_conflicts ? " (with conflicts)" : ""));
    }
    line("");
  }
  // The remote URLs are part of the environment entries, so they appear only in the technical
  // register.
  if (technical) {
    line("Environment:");
    for (const auto& [name, value] : environment) line("  " + name + ": " + value);
  }
  line("");
  line("No repository content left this device. Secrets and credential-bearing config lines are stripped at "
       "capture.");
  return out;
}

// Strips the separators so the stamp fits in a file name, where colons are troublesome: "10:20:30"
// becomes "102030". The parameter is a copy, so the caller's text stays as it was.
std::string compact_time(std::string stamp) {
  std::erase_if(stamp, [](char c) { return c == '-' || c == ':'; });
  return stamp;
}

}  // namespace

Result<DoctorExport> RepairStore::export_report(std::string_view repository_id, const git::GitContext& ctx,
                                                const DoctorExportRequest& request) const {
  VNT_TRY(auto report, latest_report(repository_id));
  // Without a stored report the export ends here, before any folder or file is created.
  if (!report) return invalid_request_error("no scan yet: run doctor_scan first");
  VNT_TRY(std::vector<RepairRun> runs, repair_history(repository_id));

  Entries environment = {
      {"git version", request.git_version},
      {"app", "Vantorel desktop (P5)"},
      {"capsules", std::to_string(report->capsule_status.count) + " (" +
                       std::to_string(report->capsule_status.total_size_bytes) + " bytes)"}};
  add_remote_entries(ctx, environment);

  // The kind also becomes part of the file name, so accepting just these two words keeps path
  // separators and other free text out of the path.
  if (request.kind != "plain" && request.kind != "technical")
    return invalid_request_error("kind must be \"plain\" or \"technical\"");
  const bool technical = request.kind == "technical";

  // Masking runs over the finished text, so it covers finding titles, evidence values, remote URLs
  // and repair ids alike. A new section in render is covered without further work.
  std::string text = git::redact_command_text(
      render(technical, *report, runs, environment, repository_id, request.repository_label));
  // Path redaction is optional and works on the text that has already been masked for credentials.
  if (request.redact_paths) text = redact_known_paths(*request.redact_paths, text);

  // A folder made here is its owner's alone, like the data folder it lies in; one that is there
  // already (a folder the person chose) is left as it is.
  if (auto made = files::create_private_folders(request.folder); !made)
    return store_error("cannot create export dir: " + files::error_text(made.error()));
  const fs::path path = request.folder / ("doctor-" + request.kind + "-" + compact_time(now_utc_text()) + ".txt");
  files::AtomicWriteOptions options;
  // The leading zero makes this octal: read and write for the owner, nothing for group or others.
  options.mode = 0600;
  // An atomic write leaves no half-written report under the final name. On failure the message
  // names the step that failed and the system's text for the error number.
  if (auto written = files::write_file_atomically(path, text, options); !written)
    return store_error("cannot write export: " + std::string(written.error().step) + ": " +
                       std::error_code(written.error().error, std::generic_category()).message());
  // The preview is cut from the redacted text, so it shows nothing that the file itself hides.
  return DoctorExport{path, evidence::first_chars(text, kPreviewChars)};
}

}  // namespace vnt::repair_engine
