#include "vantorel/app-core/doctor.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "vantorel/app-core/app-core.h"
#include "vantorel/app-core/identity.h"
#include "vantorel/base/text.h"
#include "vantorel/base/version.h"
#include "vantorel/log/log.h"
#include "vantorel/repair-engine/doctor_json.h"
#include "vantorel/repo-discovery/repo-discovery.h"
#include "vantorel/telemetry/telemetry.h"

namespace vnt::core {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTarget = "app_core";
// The log files a bundle carries: the current one and the two before it.
constexpr std::size_t kBundledLogFiles = 3;

// The doctor document's entry for a repository whose stored report could not be read: its
// id and the error, as the page would show it.
json::Value unread_report_entry(const std::string& repository_id, const VntError& error) {
  json::Value entry = json::Value::object();
  entry.set("repositoryId", repository_id);
  auto envelope = json::parse(error.to_json());
  entry.set("unreadableReport", envelope ? std::move(*envelope) : json::Value(error.fmt_display()));
  return entry;
}

}  // namespace

Result<SupportBundle> Doctor::support_bundle_generate(bool redact_paths) const {
  const fs::path data_folder = app_db_path_.has_parent_path() ? app_db_path_.parent_path() : fs::path(".");
  VNT_TRY(std::optional<KnownPaths> redaction, export_redaction_set(redact_paths));
  VNT_TRY(std::vector<Repository> catalogued, discovery::catalogue::list_repositories(store_));

  json::Value reports = json::Value::array();
  for (const Repository& repository : catalogued) {
    auto latest = repair_store_.latest_report(repository.id);
    if (!latest) {
      // The bundle still goes out, and says in the report's place what it could not read:
      // an unreadable report is not the never-scanned repository that no entry means.
      log::warn(kTarget, "support bundle left out a doctor report that could not be read",
                {{"repo", repository.id}, {"error", latest.error().what_happened}});
      reports.push_back(unread_report_entry(repository.id, latest.error()));
      continue;
    }
    if (!*latest) continue;
    auto value = json::parse(json::to_json(**latest));
    reports.push_back(value ? std::move(*value) : json::Value());
  }

  // The log is written by a thread of its own: what was logged until now, the lines above
  // included, is in the files before they are copied.
  log::flush_files();
  std::vector<fs::path> log_files;
  const fs::path log_folder = data_folder / "logs";
  std::error_code ec;
  if (fs::is_directory(log_folder, ec)) {
    if (auto opened = telemetry::LogDirectory::open(log_folder))
      log_files = opened->newest_files(kBundledLogFiles);
  }

  auto environment = core_.identity().environment_get().serialize_for_bundle();
  if (!environment) return store_error("cannot serialize environment: " + environment.error().message);

  telemetry::SupportBundleRequest request;
  request.app_version = std::string(product_version());
  request.git_version = selected_git_runtime_ ? selected_git_runtime_->version : "unknown";
  request.log_files = std::move(log_files);
  request.path_redaction = std::move(redaction);
  request.environment = std::move(*environment);
  request.doctor = std::move(reports);
  VNT_TRY(telemetry::SupportBundleOutcome written,
          telemetry::write_support_bundle(data_folder / "exports", request));
  return SupportBundle{text::lossy_utf8(written.path.native()), std::move(written.files),
                       written.redactions};
}

}  // namespace vnt::core
