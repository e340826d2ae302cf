// Commit explanations kept on this machine, one file per commit inside the repository's
// common Git folder ("vantorel/ai-reports/<full id>.json"), so every worktree of a repository
// finds the same reports and a second look at a commit needs no request.
//
// Nothing is followed through a symbolic link: a link standing where the cache keeps a
// folder or a report makes the read or the save fail instead of reaching what it names.
// Saves are atomic (a reader sees the old report or the new one), may run at once from any
// thread or process, and the last one to finish wins. No lock is taken.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/json/json.h"
#include "vantorel/json/value.h"

namespace vnt::core::ai {

// What a report file holds, written compactly in this member order.
struct StoredCommitReport {
  std::uint8_t version = 1;
  std::string oid;
  json::Value explanation;
};

inline constexpr std::uint8_t kStoredReportVersion = 1;

// VNT-AI-0008 "The report could not be {verb} in this repository's local Git metadata:
// {cause}", verb one of "created", "encoded", "saved", "read".
VntError ai_report_cache_error(std::string_view verb, std::string_view cause);

// The full id of the commit `revision` names (rev-parse of "<revision>^{commit}" after
// --end-of-options). A revision that is empty or begins with "-" is VNT-OPERATION-0002
// before Git runs, and so is one that names no commit; a failed Git run is its error; an
// answer that is not 40 or 64 hexadecimal digits is VNT-OPERATION-0002.
Result<std::string> resolve_report_commit(const git::GitContext& ctx, std::string_view revision);

// "<common Git folder>/vantorel/ai-reports/<oid>.json". An oid that is not a full id is
// VNT-OPERATION-0002 before Git runs; the layout probe's error otherwise.
Result<std::filesystem::path> commit_report_path(const git::GitContext& ctx, std::string_view oid);

// Creates the two folders when missing, then writes the report through an exclusive
// temporary file ".<oid>.<pid>.<n>.tmp" beside it and one rename. On failure the previous
// report is untouched and no temporary file stays.
Result<void> save_commit_report(const git::GitContext& ctx, std::string_view oid,
                                const json::Value& explanation);

// The explanation saved for the commit `revision` names. None when no report is saved, or
// the file is not a report, is of another version or belongs to another commit. A file that
// cannot be read (permissions, bytes that are not UTF-8, a link, a FIFO or any other kind of
// file in its place, which is never waited on) is VNT-AI-0008 "read": a report that exists
// but cannot be shown is not "no report".
Result<std::optional<json::Value>> load_saved_commit_report(const git::GitContext& ctx,
                                                            std::string_view revision);

// The file's text: {"version":1,"oid":"…","explanation":{…}}, no white space.
std::string write_stored_report(const StoredCommitReport& report);
// None for a text that is not one JSON object with exactly one version (0 to 255), oid (a
// text) and explanation; other members are skipped.
std::optional<StoredCommitReport> read_stored_report(std::string_view text);

}  // namespace vnt::core::ai

template <>
struct vnt::json::Record<vnt::core::ai::StoredCommitReport> {
  using T = vnt::core::ai::StoredCommitReport;
  static constexpr std::string_view name = "StoredCommitReport";
  static constexpr auto fields =
      std::tuple{json::required("version", &T::version), json::required("oid", &T::oid),
                 json::required("explanation", &T::explanation)};
};
