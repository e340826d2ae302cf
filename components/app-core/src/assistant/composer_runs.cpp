/*
 * Keeps a small JSON mark on disk while a composer run is under way and turns marks left behind
 * into flight events. The mark is written on construction, rewritten once a checkpoint id is
 * known, and removed by finish(), which the destructor also calls. Trouble writing a mark only
 * reaches the log, while a flight event that cannot be recorded stops the recovery with its error.
 */
#include "assistant/composer_runs.h"

#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "vantorel/files/files.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/json/json.h"
#include "vantorel/log/log.h"

namespace vnt::core {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kComposerLogTarget = "app_core::composer";

// The repository id as a file name: its bytes in hex, so no id can name another folder.
std::string mark_name(std::string_view repository_id) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name = "run-";
  for (const unsigned char c : repository_id) {
    // High four bits first: the id "ab" is the bytes 0x61 0x62, so its mark is run-6162.json.
    name += kHex[c >> 4];
    name += kHex[c & 0xF];
  }
  return name + ".json";
}

// A value that is no object, a missing key and a member that is not text all give the empty
// string, which the callers take as absent.
std::string member_text(const json::Value& value, std::string_view key) {
  const json::Value* found = value.is_object() ? value.find(key) : nullptr;
  return found && found->is_string() ? found->as_string() : std::string();
}

}  // namespace

fs::path composer_runs_folder(const fs::path& app_db_path) {
  return app_db_path.parent_path() / "composer-runs";
}

// path_ is declared before repository_id_ and so is built first, while the id parameter still
// holds its text; swapping the two members would name the mark from a moved-from string.
ComposerRunMark::ComposerRunMark(fs::path folder, std::string repository_id)
    : path_(folder / mark_name(repository_id)),
      repository_id_(std::move(repository_id)),
      started_at_(now_utc_text()) {
  // A failure shows when the mark is written.
  (void)files::create_private_folders(folder);
  write();
}

ComposerRunMark::~ComposerRunMark() { finish(); }

void ComposerRunMark::checkpoint(const std::string& checkpoint_id) {
  checkpoint_id_ = checkpoint_id;
  write();
}

void ComposerRunMark::finish() {
  if (finished_) return;
  // Set before the removal, so the destructor's later call does nothing even when this removal
  // fails.
  finished_ = true;
  std::error_code ec;
  fs::remove(path_, ec);
  if (ec) log::warn(kComposerLogTarget, "composer run mark not removed: " + ec.message());
}

void ComposerRunMark::write() const {
  json::Value mark = json::Value::object();
  mark.set("checkpointId", checkpoint_id_.empty() ? json::Value() : json::Value(checkpoint_id_));
  mark.set("repositoryId", repository_id_);
  mark.set("startedAt", started_at_);
  files::AtomicWriteOptions options;
  options.mode = 0600;
  if (auto written = files::write_file_atomically(path_, mark.dump(), options); !written)
    log::warn(kComposerLogTarget, "composer run mark not written: " + std::string(written.error().step));
}

// Every entry in the folder counts as an interrupted run, so this has to run before a new
// ComposerRunMark is made there.
Result<void> record_interrupted_composer_runs(const fs::path& folder,
                                              const flight::FlightRecorder& recorder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return Ok{};
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    const fs::path path = entry.path();
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto mark = json::parse(text);
    const std::string repository_id = mark ? member_text(*mark, "repositoryId") : std::string();
    if (repository_id.empty()) {
      log::warn(kComposerLogTarget, "unreadable composer run mark removed: " + path.filename().string());
    } else {
      flight::FlightEvent event;
      event.id = flight::new_flight_event_id();
      event.repository_id = repository_id;
      event.timestamp = now_utc_text();
      event.origin = flight::FlightOrigin::Desktop;
      event.initiator = flight::FlightInitiator::App;
      event.attribution_confidence = flight::AttributionConfidence::Exact;
      event.type = flight::FlightEventType::CrashIncompleteDetected;
      event.title = "Interrupted composer run detected";
      event.detail = "The program ended during the commit composer's run started at " +
                     member_text(*mark, "startedAt") +
                     ". The groups committed before it stopped stay; the groups after it were not "
                     "applied. The checkpoint taken before the run restores the state before it.";
      if (const std::string id = member_text(*mark, "checkpointId"); !id.empty()) event.checkpoint_id = id;
      event.outcome = flight::FlightOutcome::Incomplete;
      // The mark goes only after its event is recorded: an error returns here with this mark still
      // in place for a later call to find.
      VNT_TRY(auto recorded, recorder.record_external_event(event));
      (void)recorded;
    }
    fs::remove(path, ec);
  }
  return Ok{};
}

}  // namespace vnt::core
