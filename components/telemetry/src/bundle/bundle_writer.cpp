#include "vantorel/telemetry/telemetry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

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

// A part's file, in the bundle's own new folder: no other writer can be there, so it is
// written in place (a file of the same name is replaced) and not waited onto the disk — a
// bundle cut short by a crash is simply made again. A part that fails is removed again, so
// only whole files stay behind. Like every file of the data folder, it is its owner's alone.
// The error is the errno value.
Expected<void, int> write_part(const std::filesystem::path& target, std::string_view content) {
  files::UniqueFd fd(
      ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return errno;
  if (auto written = files::write_all(fd.get(), content); !written) {
    fd.reset();
    ::unlink(target.c_str());
    return written.error();
  }
  // On Linux the descriptor is gone even when close reports EINTR.
  if (::close(fd.release()) != 0 && errno != EINTR) {
    const int error = errno;
    ::unlink(target.c_str());
    return error;
  }
  return Ok{};
}

// A new folder for this bundle alone. Made with mkdir, which fails when the name exists, so
// that two bundles of one second never share (and overwrite) a folder.
Result<std::filesystem::path> make_bundle_folder(const std::filesystem::path& parent,
                                                 std::string_view stamp) {
  if (auto made = files::create_private_folders(parent); !made)
    return store_error("cannot create bundle dir: " + files::error_text(made.error()));
  const std::string base = std::string(kFolderPrefix) + std::string(stamp);
  for (int n = 1; n <= kMaxFolderAttempts; ++n) {
    const std::filesystem::path folder = parent / (n == 1 ? base : base + "-" + std::to_string(n));
    if (::mkdir(folder.c_str(), 0700) == 0) return folder;
    if (errno != EEXIST) return store_error("cannot create bundle dir: " + files::error_text(errno));
  }
  return store_error("cannot create bundle dir: every name for " + base + " is taken");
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
  // Every string on its way into the text, so that the document is never copied: the secret
  // scanner, then the known folders.
  const std::string text = json::pretty_dump(document, [&](std::string_view value) {
    ai_gateway::RedactedText scanned = ai_gateway::redact_secrets(value);
    redactions += scanned.report.total();
    if (!request.path_redaction) return std::move(scanned.text);
    return redact_known_paths(*request.path_redaction, scanned.text);
  });
  if (auto written = write_part(bundle / name, text); !written)
    return store_error("cannot write " + std::string(name) + ": " + files::error_text(written.error()));
  files.emplace_back(name);
  return Ok{};
}

namespace {

// Runs `beside` on a thread of its own while `work` runs on this one, and returns when both
// are done; one after the other here when no thread can be started.
template <class Beside, class Work>
void run_beside(Beside& beside, Work& work) {
  std::optional<std::jthread> helper;
  try {
    helper.emplace([&beside] { beside(); });
  } catch (const std::system_error&) {
    beside();
  }
  work();
}

// The log copies. Each log is scanned while the copy before it is written and the one after
// it read, so that the disk's time hides behind the scanner's. A log's text is read once and
// rewritten where it lies: it becomes its copy, whose memory then takes the log two after it.
class LogCopies {
 public:
  LogCopies(const SupportBundleRequest& request, std::filesystem::path logs)
      : request_(request), logs_(std::move(logs)) {}

  // Reads the first log; may run beside other work.
  void read_first() { read_settled_lines(request_.log_files.front(), current_); }

  Result<void> copy(SupportBundleOutcome& outcome) {
    const std::vector<std::filesystem::path>& sources = request_.log_files;
    for (std::size_t i = 0; i < sources.size(); ++i) {
      std::string next;
      Expected<void, int> written = Ok{};
      auto disk = [&] {
        if (!previous_name_.empty()) written = write_part(logs_ / previous_name_, previous_text_);
        if (i + 1 < sources.size()) {
          // Into the memory of the copy just written, which is in use already.
          next.swap(previous_text_);
          read_settled_lines(sources[i + 1], next);
        }
      };
      auto scan = [&] {
        outcome.redactions += ai_gateway::redact_secrets_in_place(current_).total();
        if (request_.path_redaction) current_ = redact_known_paths(*request_.path_redaction, current_);
      };
      run_beside(disk, scan);
      VNT_TRY_VOID(written_previous(written, outcome));
      previous_text_ = std::move(current_);
      previous_name_ = log_copy_name(sources[i]);
      current_ = std::move(next);
    }
    return written_previous(write_part(logs_ / previous_name_, previous_text_), outcome);
  }

 private:
  Result<void> written_previous(const Expected<void, int>& written, SupportBundleOutcome& outcome) {
    if (previous_name_.empty()) return Ok{};
    if (!written) return log_copy_error(files::error_text(written.error()));
    outcome.files.push_back(std::string(kLogsFolder) + "/" + previous_name_);
    return Ok{};
  }

  const SupportBundleRequest& request_;
  const std::filesystem::path logs_;
  std::string current_;        // the log being scanned, redacted where it lies
  std::string previous_name_;  // the copy before it, to be written; empty before the first
  std::string previous_text_;
};

}  // namespace

Result<SupportBundleOutcome> write_support_bundle(const std::filesystem::path& parent,
                                                  const SupportBundleRequest& request) {
  VNT_TRY(std::filesystem::path folder, make_bundle_folder(parent, file_name_stamp(request.clock())));
  SupportBundleOutcome outcome;
  outcome.path = folder;
  std::optional<LogCopies> copies;
  if (!request.log_files.empty()) copies.emplace(request, folder / kLogsFolder);

  Result<void> parts = Ok{};
  auto first_log = [&] {
    if (copies) copies->read_first();
  };
  auto documents = [&]() -> void {
    if (request.doctor) {
      parts = write_json_part(request, folder, "doctor-report.json", *request.doctor,
                              outcome.redactions, outcome.files);
      if (!parts) return;
    }
    parts = write_json_part(request, folder, "environment.json", request.environment,
                            outcome.redactions, outcome.files);
  };
  run_beside(first_log, documents);
  VNT_TRY_VOID(std::move(parts));

  if (copies) {
    if (auto made = files::create_private_folders(folder / kLogsFolder); !made)
      return store_error("cannot create logs dir: " + files::error_text(made.error()));
    VNT_TRY_VOID(copies->copy(outcome));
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
  if (auto written = write_part(folder / kManifest, json::indent_json(manifest.dump())); !written)
    return store_error("cannot write manifest: " + files::error_text(written.error()));
  outcome.files.emplace_back(kManifest);
  return outcome;
}

}  // namespace vnt::telemetry
