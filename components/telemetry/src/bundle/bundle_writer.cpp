#include "vantorel/telemetry/telemetry.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "bundle/log_copy.h"
#include "vantorel/ai-gateway/ai-gateway.h"
#include "vantorel/files/files.h"
#include "vantorel/json/pretty.h"

namespace vnt::telemetry {
namespace {

constexpr std::string_view kFolderPrefix = "support-bundle-";
constexpr std::string_view kLogsFolder = "logs";
constexpr std::string_view kManifest = "manifest.json";
// Far more bundles than anyone makes in one second; past it the parent is taken to be broken.
constexpr int kMaxFolderAttempts = 10000;

std::string failure_text(const files::AtomicWriteFailure& failure) {
  return files::error_text(failure.error);
}

// A new folder for this bundle alone. Made with mkdir, which fails when the name exists, so
// that two bundles of one second never share (and overwrite) a folder.
Result<std::filesystem::path> make_bundle_folder(const std::filesystem::path& parent,
                                                 std::string_view stamp) {
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec) return store_error("cannot create bundle dir: " + ec.message());
  const std::string base = std::string(kFolderPrefix) + std::string(stamp);
  for (int n = 1; n <= kMaxFolderAttempts; ++n) {
    const std::filesystem::path folder = parent / (n == 1 ? base : base + "-" + std::to_string(n));
    if (::mkdir(folder.c_str(), 0700) == 0) return folder;
    if (errno != EEXIST) return store_error("cannot create bundle dir: " + files::error_text(errno));
  }
  return store_error("cannot create bundle dir: every name for " + base + " is taken");
}

// The indented form of a compact JSON text; `what` names the part in the failure.
Result<std::string> indented(std::string_view compact, std::string_view what) {
  auto pretty = json::pretty_print(compact);
  if (!pretty) return store_error("cannot serialize " + std::string(what) + ": " + pretty.error().message);
  return std::move(*pretty);
}

}  // namespace

const std::string_view kNoteWithoutPathRedaction =
    "Support bundle (\u00a720): no source code, diffs, patches or file contents. Every part "
    "passed the secret scanner before writing, `redactions` is the number of secret-shaped "
    "values replaced. Absolute filesystem paths are NOT redacted here: environment.json "
    "carries the path of every Git runtime found, and Doctor findings carry the paths of "
    "registered worktrees. Read this bundle before sending it; see docs/support.md.";

const std::string_view kNoteWithPathRedaction =
    "Support bundle (\u00a720): no source code, diffs, patches or file contents. Every part "
    "passed the secret scanner before writing, `redactions` is the number of secret-shaped "
    "values replaced. Path redaction was requested: catalogued repository paths were replaced "
    "with <repo> and your home directory with ~. A path under neither (a worktree on another "
    "volume, for example) can still appear. Read this bundle before sending it; see "
    "docs/support.md.";

std::string file_name_stamp(std::string_view utc_text) {
  std::string stamp(utc_text);
  for (char& c : stamp)
    if (c == ':') c = '-';
  return stamp;
}

VntError log_copy_error(std::string_view detail) {
  return store_error("cannot write log copy: " + std::string(detail));
}

Result<void> write_json_part(const SupportBundleRequest& request,
                             const std::filesystem::path& bundle, std::string_view name,
                             const json::Value& document, std::uint32_t& redactions,
                             std::vector<std::string>& files) {
  ai_gateway::RedactedJson scanned = ai_gateway::redact_json(document);
  redactions += scanned.report.total();
  std::string compact = scanned.value.dump();
  if (request.path_redaction) {
    auto masked = redact_json_value(*request.path_redaction, compact);
    if (!masked) return store_error("cannot serialize " + std::string(name) + ": " + masked.error().what_happened);
    compact = std::move(*masked);
  }
  VNT_TRY(std::string text, indented(compact, name));
  if (auto written = files::write_file_atomically(bundle / name, text); !written)
    return store_error("cannot write " + std::string(name) + ": " + failure_text(written.error()));
  files.emplace_back(name);
  return Ok{};
}

Result<SupportBundleOutcome> write_support_bundle(const std::filesystem::path& parent,
                                                  const SupportBundleRequest& request) {
  VNT_TRY(std::filesystem::path folder, make_bundle_folder(parent, file_name_stamp(request.clock())));
  SupportBundleOutcome outcome;
  outcome.path = folder;
  if (request.doctor) {
    VNT_TRY_VOID(write_json_part(request, folder, "doctor-report.json", *request.doctor,
                                 outcome.redactions, outcome.files));
  }
  VNT_TRY_VOID(write_json_part(request, folder, "environment.json", request.environment,
                               outcome.redactions, outcome.files));

  if (!request.log_files.empty()) {
    const std::filesystem::path logs = folder / kLogsFolder;
    std::error_code ec;
    std::filesystem::create_directories(logs, ec);
    if (ec) return store_error("cannot create logs dir: " + ec.message());
    for (const std::filesystem::path& source : request.log_files) {
      ai_gateway::RedactedText scanned = ai_gateway::redact_secrets(read_settled_lines(source));
      outcome.redactions += scanned.report.total();
      std::string text = request.path_redaction
                             ? redact_known_paths(*request.path_redaction, scanned.text)
                             : std::move(scanned.text);
      const std::string name = log_copy_name(source);
      if (auto written = files::write_file_atomically(logs / name, text); !written)
        return log_copy_error(failure_text(written.error()));
      outcome.files.push_back(std::string(kLogsFolder) + "/" + name);
    }
  }

  json::Value listed = json::Value::array();
  for (const std::string& file : outcome.files) listed.push_back(file);
  json::Value manifest = json::Value::object();
  manifest.set("appVersion", request.app_version);
  manifest.set("createdAt", request.clock());
  manifest.set("files", std::move(listed));
  manifest.set("formatVersion", 1);
  manifest.set("gitVersion", request.git_version);
  manifest.set("note", request.path_redaction ? kNoteWithPathRedaction : kNoteWithoutPathRedaction);
  manifest.set("pathsRedacted", request.path_redaction.has_value());
  manifest.set("redactions", outcome.redactions);
  VNT_TRY(std::string text, indented(manifest.dump(), "manifest"));
  if (auto written = files::write_file_atomically(folder / kManifest, text); !written)
    return store_error("cannot write manifest: " + failure_text(written.error()));
  outcome.files.emplace_back(kManifest);
  return outcome;
}

}  // namespace vnt::telemetry
