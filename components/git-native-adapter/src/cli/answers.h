// What the typed queries share when they read an answer out of a run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "cli/cli.h"

namespace vnt::git::detail {

// Standard output as lossy UTF-8, trimmed of white space at both ends.
std::string trimmed_output(const GitOutput& out);

// VNT-GIT-RUNTIME-0003 for a run that ended with an exit which is no answer of Git's.
VntError unanswered_exit_error(const std::vector<std::string>& args, const GitOutput& out);

// Git's standard error of the run, trimmed. The runner pins Git's messages to the C locale,
// so their wording can be matched.
std::string_view stderr_said(const GitOutput& out);

// The trimmed output of a run that exited 0, absent when it is empty. A run that printed
// nothing and whose exit `says_absent` reads as Git's own "no such thing" is absent too; any
// other end of the run is the error it is.
Result<std::optional<std::string>> answered_text(const GitContext& ctx,
                                                 const std::vector<std::string>& args,
                                                 bool (*says_absent)(const GitOutput&));

// `remote get-url <name>` (fetch URL) as the configuration the runs' guard keeps answers it,
// with no child: the remote's first configured URL, trimmed. None where that reading could
// answer otherwise than Git: no reading kept, a url.<base>.insteadOf rule, an empty URL, or
// no URL configured for the remote; the caller then asks Git.
std::optional<std::optional<std::string>> kept_remote_url(const GitContext& ctx,
                                                          std::string_view name);

// The count a run printed: its trimmed output as a decimal number of at most `max`; any other
// answer is VNT-GIT-RUNTIME-0003 naming the run.
Result<uint64_t> decimal_count(const std::vector<std::string>& args, const GitOutput& out,
                               uint64_t max);


}  // namespace vnt::git::detail
