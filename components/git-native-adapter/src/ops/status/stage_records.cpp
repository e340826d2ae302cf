/*
 * Splits NUL-ended `ls-files` output into views of mode, object id, stage and path, copying no
 * text, so `output` must outlive the records.
 */
#include "stage_records.h"

namespace vnt::git::ops {

Result<std::vector<StageRecord>> parse_stage_records(std::string_view output, std::string_view what) {
  std::vector<StageRecord> records;
  std::string_view rest = output;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\0');
    const std::string_view record = rest.substr(0, end);
    // A last record without its NUL is still parsed.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    const std::size_t tab = record.find('\t');
    const std::size_t first = record.find(' ');
    const std::size_t second = first == std::string_view::npos ? first : record.find(' ', first + 1);
    // The second space must precede the tab: in "100644 abc<TAB>my file" it is found inside the
    // path, so the record is refused.
    if (tab == std::string_view::npos || second == std::string_view::npos || second > tab ||
        tab + 1 == record.size())
      return git_operation_error(std::string(what), "unexpected ls-files record");
    records.push_back({record.substr(0, first), record.substr(first + 1, second - first - 1),
                       record.substr(second + 1, tab - second - 1), record.substr(tab + 1)});
  }
  return records;
}

}  // namespace vnt::git::ops
