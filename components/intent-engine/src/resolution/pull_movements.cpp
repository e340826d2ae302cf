// Whether HEAD last moved because of a pull, read from its reflog.
#include <string>
#include <string_view>

#include "vantorel/intent-engine/intent-engine.h"

namespace vnt::intent {
namespace {

// "pull", "pull origin main", "pull --rebase (finish)": Git's reflog action of a pull is the
// word itself, with the pull's own arguments after a blank.
bool is_pull_action(std::string_view action) {
  return action == "pull" || action.starts_with("pull ");
}

// The commit that concluded a pull's merge after its conflicts were resolved: Git's merge
// message for a pulled branch names where it came from.
bool is_pull_merge(const git::ReflogEntry& entry) {
  return entry.action == "commit (merge)" && entry.message.starts_with("Merge branch '") &&
         entry.message.find("' of ") != std::string::npos;
}

}  // namespace

std::optional<std::string> tip_before_pull(const std::vector<git::ReflogEntry>& newest_first) {
  std::size_t at = 0;
  if (at < newest_first.size() && is_pull_merge(newest_first[at])) ++at;
  while (at < newest_first.size() && is_pull_action(newest_first[at].action)) ++at;
  if (at == 0 || at >= newest_first.size()) return std::nullopt;
  return newest_first[at].oid;
}

}  // namespace vnt::intent
