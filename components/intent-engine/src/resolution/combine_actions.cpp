// The action list of "combine the last n commits": the oldest picked, the others squashed
// into it, in the order the rebase replays them.
#include <algorithm>
#include <string>
#include <vector>

#include "resolution/rules.h"
#include "vantorel/json/json.h"

namespace vnt::intent {
namespace gitops = orchestrator::gitops;

Result<std::string> combine_actions(const git::GitContext& repository, std::uint32_t count) {
  std::vector<std::string> newest_first;
  VNT_TRY(std::optional<std::string> current, gitops::rev_parse_verify(repository, "HEAD"));
  while (current && newest_first.size() < count) {
    newest_first.push_back(*current);
    VNT_TRY(const std::vector<std::string> parents, gitops::read_commit_parents(repository, *current));
    current = parents.empty() ? std::nullopt : std::optional<std::string>(parents.front());
  }
  json::Value actions = json::Value::array();
  for (auto it = newest_first.rbegin(); it != newest_first.rend(); ++it) {
    json::Value action = json::Value::object();
    action.set("action", json::Value(std::string(it == newest_first.rbegin() ? "pick" : "squash")));
    action.set("message", json::Value());
    action.set("oid", json::Value(*it));
    action.set("subject", json::Value());
    actions.push_back(std::move(action));
  }
  return actions.dump();
}

}  // namespace vnt::intent
