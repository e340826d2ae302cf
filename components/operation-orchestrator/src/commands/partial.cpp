// What stage, unstage and discard share: the bounded partial-diff parameter and the split of
// paths into tracked and untracked content.
#include <string>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-orchestrator/commands.h"

namespace vnt::orchestrator::commands {
namespace {

// Reads the optional partial-diff selection out of the parameter map and sorts requested paths by
// what the index holds for them. An absent selection is a normal empty result, while a present but
// unusable one is refused. The path split makes one index listing for all the paths and then
// classifies each of them in memory.
constexpr std::size_t kMaxPartialDiffBytes = 1'048'576;

}  // namespace

Result<std::optional<git::PartialDiffMutationRequest>> partial_diff_param(
    const ParameterMap& parameters) {
  auto raw = gitops::param_raw(parameters, "partialDiff");
  if (!raw) return std::optional<git::PartialDiffMutationRequest>();
  // The size is tested before parsing, so an oversized text never reaches the JSON reader; exactly
  // 1,048,576 bytes still passes.
  if (raw->empty() || raw->size() > kMaxPartialDiffBytes)
    return invalid_request_error("partialDiff must be a bounded partial-diff selection request");
  auto request = gitops::parse_partial_diff_request(*raw);
  if (!request) return invalid_request_error("partialDiff is invalid: " + request.error().message);
  return std::optional<git::PartialDiffMutationRequest>(std::move(request).value());
}

TrackedSplit split_tracked_paths(const git::GitContext& ctx,
                                 const std::vector<std::string>& paths) {
  auto listed = git::ops::list_index_paths(ctx, paths);
  // If the index cannot be listed, all paths count as tracked and none as untracked.
  if (!listed) return {paths, {}};
  const std::vector<std::string>& entries = *listed;

  TrackedSplit split;
  for (const std::string& path : paths) {
    // Without trailing slashes, "src/" and "src" both match the entry "src/a.c", while "src2/a.c"
    // fails the separator test below.
    std::string_view folder = path;
    while (folder.ends_with('/')) folder.remove_suffix(1);
    bool exact = false;
    bool inside = false;
    for (std::string_view entry : entries) {
      exact = exact || entry == path;
      inside = inside || (entry.size() > folder.size() && entry.starts_with(folder) &&
                          entry[folder.size()] == '/');
    }
    if (exact || inside) split.tracked.push_back(path);
    // A folder with indexed files lands in both lists, since it may hold untracked files too; only
    // an exact index entry stays out of this one.
    if (!exact) split.untracked.push_back(path);
  }
  return split;
}

}  // namespace vnt::orchestrator::commands
