/*
 * Reads HEAD's newest reflog entries by running git reflog show with a fixed record format, then
 * cutting the decoded text at each 0x1e byte and parsing every piece.
 */
#include <algorithm>

#include "vantorel/git-native-adapter/refs.h"

namespace vnt::git::ops {

Result<std::vector<ReflogEntry>> reflog(const GitContext& ctx, uint32_t limit) {
  // A limit of 0 still asks for one entry, and a larger one is cut to kReflogMaxEntries.
  const uint32_t count = std::clamp<uint32_t>(limit, 1, kReflogMaxEntries);
  VNT_TRY(GitOutput out, run_git_unchecked(ctx, {"reflog", "show", "--date=iso-strict",
                                                 "--format=" + std::string(kReflogRecordFormat),
                                                 "-n", std::to_string(count), "HEAD", "--"}));
  std::vector<ReflogEntry> entries;
  // No commits or no HEAD reflog yet: nothing has moved.
  if (out.exit_code != 0) return entries;

  const std::string text = lossy_utf8_string(out.stdout_bytes);
  std::string_view rest = text;
  while (true) {
    const std::size_t cut = rest.find('\x1e');
    // On the last piece cut is npos, so substr takes all that is left.
    if (auto entry = parse_reflog_record(rest.substr(0, cut))) entries.push_back(std::move(*entry));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return entries;
}

}  // namespace vnt::git::ops
