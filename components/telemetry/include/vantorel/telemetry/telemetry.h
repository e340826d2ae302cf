// The support bundle and the program's log folder.
//
// A support bundle is a folder a user reads and then sends to someone who helps: the doctor
// reports, the environment report, copies of the newest log files and a manifest. It holds no
// source code, diffs, patches or file contents. Every part passes the secret scanner before
// it is written, and the known folders (the catalogued repositories, the home folder) are
// masked when asked.
//
// The log folder holds the program's own log files, "vantorel-<stamp>.jsonl", one JSON object
// per line (platform/log's file sink writes them); their names sort in time order.
//
// Nothing here keeps state between calls; any thread may call it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/json/value.h"
#include "vantorel/log/file_sink.h"

namespace vnt::telemetry {

// The manifest's "note", with and without path redaction.
extern const std::string_view kNoteWithoutPathRedaction;
extern const std::string_view kNoteWithPathRedaction;

// A UTC text ("2024-05-01T10:20:30Z") with every ":" replaced by "-", so that it can name a
// file ("2024-05-01T10-20-30Z").
std::string file_name_stamp(std::string_view utc_text);

struct SupportBundleRequest {
  // Written to the manifest as they are.
  std::string app_version;
  std::string git_version;
  // Copied into "logs" in this order.
  std::vector<std::filesystem::path> log_files;
  // Present when the known folders are to be masked in every part.
  std::optional<KnownPaths> path_redaction;
  // The content of "environment.json".
  json::Value environment;
  // The content of "doctor-report.json"; the file is left out when absent.
  std::optional<json::Value> doctor;
  // The wall clock as UTC text: the folder's stamp and, read again, the manifest's
  // "createdAt". Tests fix it.
  std::function<std::string()> clock = now_utc_text;
};

struct SupportBundleOutcome {
  // The bundle folder.
  std::filesystem::path path;
  // The names written, relative to the folder, in writing order, "manifest.json" last.
  std::vector<std::string> files;
  // Secret-shaped values replaced in all parts.
  std::uint32_t redactions = 0;
};

// Writes the bundle into a new folder "support-bundle-<stamp>" of `parent` (made with its
// parents): "doctor-report.json" when given, "environment.json", "logs/<name>" for each log
// file ("log.jsonl" for a path without a file name), then "manifest.json". The folder is
// made exclusively: when the stamped name is taken, "-2", "-3", ... follow the stamp, so two
// bundles never share a folder. JSON is written indented by two spaces with keys in byte
// order and no final line break.
//
// A log file is read up to the last line break it held when its copy began (the program's
// own current file grows meanwhile); one that cannot be read, is no regular file, or is not
// UTF-8 is copied as an empty file. Every failure is VNT-STORE-0001 with the step's text
// ("cannot create bundle dir: …", "cannot write <file>: …", "cannot create logs dir: …",
// "cannot write log copy: …", "cannot write manifest: …"); the first one ends the writer
// and leaves what was written.
Result<SupportBundleOutcome> write_support_bundle(const std::filesystem::path& parent,
                                                  const SupportBundleRequest& request);

// Writes one JSON part `name` into `bundle`: every string of the document through the secret
// scanner (its count added to `redactions`), then, when the request asks, through path
// redaction; then appends `name` to `files`.
Result<void> write_json_part(const SupportBundleRequest& request,
                             const std::filesystem::path& bundle, std::string_view name,
                             const json::Value& document, std::uint32_t& redactions,
                             std::vector<std::string>& files);

// VNT-STORE-0001 "cannot write log copy: {detail}".
VntError log_copy_error(std::string_view detail);

// The program's log folder and the name of its file for the moment it was opened.
class LogDirectory {
 public:
  // Creates the folder with its parents (failure: VNT-STORE-0001 "cannot create log dir: …")
  // and names the current file "vantorel-<stamp>.jsonl" after `utc_text`, the moment of the
  // opening in the form now_utc_text gives.
  static Result<LogDirectory> open(const std::filesystem::path& folder,
                                   std::string_view utc_text = now_utc_text());

  const std::filesystem::path& folder() const { return folder_; }
  const std::filesystem::path& current_file() const { return current_file_; }
  // The moment of the opening in whole Unix seconds: file_name_at(opened_at()) is the
  // current file's name.
  std::int64_t opened_at() const { return opened_at_; }

  // The full paths of the folder's entries (of every kind, not only log files), descending
  // by name compared byte by byte, at most `n`. A folder that cannot be listed gives none;
  // an entry that cannot be read is skipped. Never fails.
  std::vector<std::filesystem::path> newest_files(std::size_t n) const;

  // The log file sink's settings for this folder: the current file first, each later file
  // named by file_name_at, and only names of that form ever removed.
  log::FileSinkOptions file_sink_options() const;

  // "vantorel-<stamp>.jsonl" for a moment in whole Unix seconds.
  static std::string file_name_at(std::int64_t unix_seconds);
  // Whether a name has that form.
  static bool is_log_file_name(std::string_view name);

 private:
  LogDirectory(std::filesystem::path folder, std::filesystem::path current_file,
               std::int64_t opened_at)
      : folder_(std::move(folder)), current_file_(std::move(current_file)), opened_at_(opened_at) {}
  std::filesystem::path folder_;
  std::filesystem::path current_file_;
  std::int64_t opened_at_ = 0;
};

}  // namespace vnt::telemetry
