// The groups a caller sends, held to the composer's own proposal: the paths it proposed (as
// their bytes) and the validation commands it proposed for each group, nothing else.
#include <algorithm>
#include <map>
#include <set>

#include "composer_text.h"
#include "vantorel/base/text.h"
#include "vantorel/semantic-composer/semantic-composer.h"

namespace vnt::semantic_composer {
namespace {

constexpr std::string_view kProposeAgain =
    "Propose the commit groups again and apply the groups that proposal shows.";

VntError refusal(std::string what_happened, std::string_view action = kProposeAgain) {
  return VntError::from_texts("VNT-OPERATION-0002", "The commit groups were not applied.",
                              std::move(what_happened),
                              "Nothing was staged or committed; the working tree and the index are as "
                              "they were.",
                              std::string(action));
}

std::set<std::string> path_set(const std::vector<std::string>& paths) {
  return {paths.begin(), paths.end()};
}

}  // namespace

Result<std::vector<CommitGroupProposal>> checked_against_proposal(
    const std::vector<CommitGroupProposal>& sent, const std::vector<CommitGroupProposal>& proposed,
    const std::vector<std::string>& path_bytes, bool safe_mode) {
  // The proposal's paths may be Git's bytes; the groups sent back carry them as the text
  // they were shown as, so they are compared as that text.
  std::set<std::string> proposed_paths;
  for (const CommitGroupProposal& group : proposed)
    for (const std::string& path : group.file_paths) proposed_paths.insert(text::lossy_utf8(path));
  // Every path is text on its way through the proposal; Git's own bytes are staged.
  std::map<std::string, std::string> bytes_of;
  for (const std::string& path : path_bytes) bytes_of.emplace(text::lossy_utf8(path), path);

  std::vector<CommitGroupProposal> checked = sent;
  for (CommitGroupProposal& group : checked) {
    const std::set<std::string> sent_paths = path_set(group.file_paths);
    for (std::string& path : group.file_paths) {
      if (!proposed_paths.count(path))
        return refusal("the file " + quoted_command(path) +
                       " is not among the changes the composer proposes for this repository now");
      if (const auto found = bytes_of.find(path); found != bytes_of.end()) path = found->second;
    }
    if (group.validation_commands.empty()) continue;
    if (safe_mode)
      return refusal(
          "group " + quoted_command(group.id) + " asks to run " +
              quoted_command(group.validation_commands.front()) +
              ", and validation runs the repository's own scripts, which Safe Mode switches off",
          "Apply the groups without their validation commands, or leave Safe Mode once the "
          "doctor's findings are repaired.");
    const auto same = std::find_if(proposed.begin(), proposed.end(), [&](const CommitGroupProposal& p) {
      return p.id == group.id && path_set(p.file_paths) == sent_paths;
    });
    for (const std::string& command : group.validation_commands) {
      const bool proposed_here =
          same != proposed.end() && std::find(same->validation_commands.begin(),
                                              same->validation_commands.end(),
                                              command) != same->validation_commands.end();
      if (!proposed_here)
        return refusal("validation command " + quoted_command(command) +
                       " is not one the composer proposed for group " + quoted_command(group.id) +
                       " and its files; only a command it proposed for the group runs");
    }
  }
  return checked;
}

}  // namespace vnt::semantic_composer
