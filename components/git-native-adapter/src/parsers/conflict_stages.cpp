// Reader of Git's unmerged index records ("ls-files -u --stage -z").
#include <vector>

#include "parsers/diff_text.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/conflicts.h"
#include "vantorel/git-native-adapter/state_token.h"

namespace vnt::git {
namespace {

constexpr std::string_view kLabel = "conflict inspection";

}  // namespace

// Walks the NUL-separated records and keeps the stages of `rel_path`. One malformed record for
// that path fails the whole call, whatever was collected before it.
Result<ConflictStages> parse_conflict_stages(std::string_view output, std::string_view rel_path) {
  ConflictStages stages;
  std::size_t pos = 0;
  // The last record may lack its NUL: the end of the output then closes it, and pos = size + 1
  // ends the loop. After a final NUL, one empty record is read and skipped.
  while (pos <= output.size()) {
    std::size_t nul = output.find('\0', pos);
    if (nul == std::string_view::npos) nul = output.size();
    std::string_view record = output.substr(pos, nul - pos);
    pos = nul + 1;
    if (record.empty()) continue;
    std::size_t tab = record.find('\t');
    if (tab == std::string_view::npos)
      return git_operation_error(kLabel, "Git returned an invalid unmerged index record.");
    // A pathspec can match more than the one file (a folder's contents): only the exact path
    // belongs to this conflict.
    if (record.substr(tab + 1) != rel_path) continue;
    std::vector<std::string_view> fields = detail::split_ascii_whitespace(record.substr(0, tab));
    // The size check guards fields[2], and an empty stage also stops the next test before it reads
    // fields[1].
    std::optional<uint8_t> stage =
        fields.size() >= 3 ? text::parse_unsigned<uint8_t>(fields[2]) : std::nullopt;
    if (!stage || !is_full_object_id(fields[1]))
      return git_operation_error(kLabel, "Git returned an invalid conflict stage object id.");
    if (fields[0] == "160000")
      return invalid_request_error(
          "that path is a conflicted submodule reference, not a file; choose the commit inside "
          "the submodule, then stage the path");
    ConflictStage entry{std::string(fields[1]), *stage};
    // A side without a record stays empty: stages 1 and 2 alone give base and ours, with no
    // theirs.
    if (*stage == 1) stages.base = entry;
    if (*stage == 2) stages.ours = entry;
    if (*stage == 3) stages.theirs = entry;
  }
  // Empty output and output naming only other paths both end here.
  if (!stages.base && !stages.ours && !stages.theirs)
    return invalid_request_error(
        "that path does not currently have unresolved Git conflict stages");
  return stages;
}

}  // namespace vnt::git
