// The tools' values built from what Git answered, shared by each tool and by the one read of
// a commit that gathers the explanation's facts.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "vantorel/ai-tools/ai-tools.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::ai_tools::detail {

// get_commit_metadata's answer for a commit's record and the number of files its detail lists.
AiToolResult commit_metadata_result(const git::CommitSummary& commit, std::size_t changed_files);

// get_diff_summary's answer for the texts given and the files Git listed (none where there is
// nothing to compare).
AiToolResult diff_summary_result(std::string_view base, std::string_view head,
                                 const std::vector<git::DiffstatEntry>& changes);

}  // namespace vnt::ai_tools::detail
