// A composer run is several operations in a row; each is journaled on its own, and this mark
// says the run as a whole is under way, so that a restart after the program was killed in
// the middle (during a validation, say) can tell the user the run was cut short.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "vantorel/flight-recorder/flight-recorder.h"

namespace vnt::core {

// The folder of the marks, beside app.db.
std::filesystem::path composer_runs_folder(const std::filesystem::path& app_db_path);

// One run's mark: written when made, rewritten with the checkpoint's id, removed by finish()
// or when destroyed. A mark that cannot be written is logged; the run goes on.
class ComposerRunMark {
 public:
  ComposerRunMark(std::filesystem::path folder, std::string repository_id);
  ~ComposerRunMark();
  ComposerRunMark(const ComposerRunMark&) = delete;
  ComposerRunMark& operator=(const ComposerRunMark&) = delete;

  void checkpoint(const std::string& checkpoint_id);
  void finish();

 private:
  void write() const;
  std::filesystem::path path_;
  std::string repository_id_;
  std::string started_at_;
  std::string checkpoint_id_;
  bool finished_ = false;
};

// Records one "interrupted" flight event per mark left by an earlier run of the program and
// removes the mark. A mark that cannot be read is removed and logged.
Result<void> record_interrupted_composer_runs(const std::filesystem::path& folder,
                                              const flight::FlightRecorder& recorder);

}  // namespace vnt::core
