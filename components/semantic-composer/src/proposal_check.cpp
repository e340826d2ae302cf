// The groups a caller sends, held to the composer's own proposal: the paths it proposed (as
// their bytes) and the validation commands it proposed for each group, nothing else.
#include <algorithm>
#include <set>

#include "composer_text.h"
#include "vantorel/semantic-composer/semantic-composer.h"

namespace vnt::semantic_composer {
namespace {

constexpr std::string_view kProposeAgain =
    "Propose the commit groups again and apply the groups that proposal shows.";

// Its claim that nothing was staged holds because the check reads its arguments and edits a copy,
// without touching the repository.
VntError refusal(std::string what_happened, std::string_view action = kProposeAgain) {
  return VntError::from_texts("VNT-OPERATION-0002", "The commit groups were not applied.",
                              std::move(what_happened),
                              "Nothing was staged or committed; the working tree and the index are as "
                              "they were.",
                              std::string(action));
}

// As a set, the order of paths and repeated paths make no difference to a comparison.
std::set<std::string> path_set(const std::vector<std::string>& paths) {
  return {paths.begin(), paths.end()};
}

}  // namespace

Result<std::vector<CommitGroupProposal>> checked_against_proposal(
    const std::vector<CommitGroupProposal>& sent, const std::vector<CommitGroupProposal>& proposed,
    bool safe_mode) {
  // The proposal's paths are Git's bytes, and so are the sent ones once read: compared exactly.
  std::set<std::string> proposed_paths;
  // Paths are pooled over all proposed groups, so a caller may move files between groups that
  // carry no commands.
  for (const CommitGroupProposal& group : proposed)
    proposed_paths.insert(group.file_paths.begin(), group.file_paths.end());

  std::vector<CommitGroupProposal> checked = sent;
  for (CommitGroupProposal& group : checked) {
    auto bytes = paths_given(group.file_paths, group.raw_file_paths);
    if (!bytes) return refusal(bytes.error().what_happened);
    group.file_paths = std::move(*bytes);
    // From here on file_paths alone holds the bytes, so later steps have a single form to read.
    group.raw_file_paths.reset();
    const std::set<std::string> sent_paths = path_set(group.file_paths);
    for (const std::string& path : group.file_paths) {
      if (!proposed_paths.count(path))
        return refusal("the file " + quoted_command(path_byte_form(path)) +
                       " is not among the changes the composer proposes for this repository now");
    }
    // Without commands nothing more is compared: neither the id nor the selection of files has to
    // match a proposed group.
    if (group.validation_commands.empty()) continue;
    // Tested before the commands are compared, so Safe Mode refuses even a command the composer
    // did propose.
    if (safe_mode)
      return refusal(
          "group " + quoted_command(group.id) + " asks to run " +
              quoted_command(group.validation_commands.front()) +
              ", and validation runs the repository's own scripts, which Safe Mode switches off",
          "Apply the groups without their validation commands, or leave Safe Mode once the "
          "doctor's findings are repaired.");
    // Commands belong to an id together with its exact files. If grp-1 is sent with one file left
    // out, no group matches and its first command is refused.
    const auto same = std::find_if(proposed.begin(), proposed.end(), [&](const CommitGroupProposal& p) {
      return p.id == group.id && path_set(p.file_paths) == sent_paths;
    });
    for (const std::string& command : group.validation_commands) {
      const bool proposed_here =
          same != proposed.end() && std::find(same->validation_commands.begin(),
                                              same->validation_commands.end(),
                                              command) != same->validation_commands.end();
      // Commands are compared as text, so a doubled space is enough for a refusal. Leaving out or
      // repeating a proposed command passes.
      if (!proposed_here)
        return refusal("validation command " + quoted_command(command) +
                       " is not one the composer proposed for group " + quoted_command(group.id) +
                       " and its files; only a command it proposed for the group runs");
    }
  }
  // The copy keeps the caller's other fields, such as an edited message, as they were sent.
  return checked;
}

}  // namespace vnt::semantic_composer
