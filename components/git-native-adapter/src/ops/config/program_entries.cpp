// Which configuration entries can make Git start a program: the one list the runs pin is the
// reference, with the keys whose value Git hands to a shell around it.
#include <array>
#include <string>
#include <string_view>

#include "cli/cli.h"
#include "cli/command.h"
#include "redact/passes.h"
#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/config.h"

namespace vnt::git {
namespace {

std::string_view without_leading_blanks(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t' || value.front() == '"'))
    value.remove_prefix(1);
  return value;
}

// Beyond the pinned keys and the command-line values: programs Git starts for a transport or
// a browser, and the tools of mergetool and difftool.
constexpr std::array<std::string_view, 6> kOtherProgramKeys = {
    "core.gitProxy", "remote.*.uploadpack", "remote.*.receivepack",
    "browser.*.path", "man.*.path",       "difftool.*.path"};

}  // namespace

bool config_entry_starts_program(std::string_view key, std::string_view value) {
  const std::string lowered = text::ascii_lowercase(key);
  const std::string_view command = without_leading_blanks(value);
  // An alias is a program only in its shell form; otherwise it names a Git command.
  if (lowered.starts_with("alias.")) return command.starts_with('!');
  // A bare helper name is Git's own git-credential-<name>; a shell form or a path is not.
  if (lowered.starts_with("credential.") && lowered.ends_with(".helper"))
    return command.starts_with('!') || command.starts_with('/');
  for (const PinnedKey& pinned : pinned_keys())
    if (matches_pinned_key(pinned.key, key)) return true;
  if (redact::is_program_key(lowered)) return true;
  if (lowered.starts_with("filter.") || lowered.starts_with("mergetool.") ||
      lowered.starts_with("difftool."))
    return true;
  for (std::string_view other : kOtherProgramKeys)
    if (matches_pinned_key(other, key)) return true;
  return false;
}

}  // namespace vnt::git
