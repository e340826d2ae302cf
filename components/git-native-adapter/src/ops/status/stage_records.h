// The records `git ls-files --stage -z` and `--unmerged -z` print, one per index entry and
// stage: "<mode> SP <object id> SP <stage> TAB <path>", each ended by NUL.
#pragma once

#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"

namespace vnt::git::ops {

struct StageRecord {
  std::string_view mode;
  std::string_view object_id;
  std::string_view stage;
  std::string_view path;
};

// Every record of `output`, in Git's order, viewing into it; a record of another shape is an
// error naming `what`, never skipped.
Result<std::vector<StageRecord>> parse_stage_records(std::string_view output, std::string_view what);

}  // namespace vnt::git::ops
