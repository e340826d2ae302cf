// Readers of what Git's bisect leaves behind: the verdict lines and the first-bad line of its
// bisect log, and the "revisions left" line a bisect command prints.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/history-tools/history-tools.h"

namespace vnt::history_tools::bisect {

struct LoggedVerdict {
  BisectVerdict verdict = BisectVerdict::Good;
  std::string revision;  // the rest of the line, trimmed

  friend bool operator==(const LoggedVerdict&, const LoggedVerdict&) = default;
};

struct BisectLog {
  std::vector<LoggedVerdict> verdicts;  // in log order
  // The id of the last "# first bad commit: [<id>] …" line whose id is hexadecimal.
  std::optional<std::string> first_bad;

  friend bool operator==(const BisectLog&, const BisectLog&) = default;
};

// Lines end at "\n" (a "\r" before it dropped); lines other than verdicts and the first-bad
// comment are ignored. Never fails.
BisectLog parse_bisect_log(std::string_view text);

// The bit length of the count on the first line holding "revisions left": its first
// blank-separated word that reads as an unsigned 32-bit decimal number ("+" allowed).
// 0 without such a line or number.
uint32_t remaining_estimate(std::string_view progress);

// "BISECT_LOG" in the repository's Git folder; the folder Git cannot name is its error.
Result<std::filesystem::path> bisect_log_path(const git::GitContext& ctx);
// Whether the path exists; a path that cannot be examined counts as missing.
bool exists_as_file(const std::filesystem::path& path);

}  // namespace vnt::history_tools::bisect
