// How the probes run Git and read its answers.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-orchestrator/gitops.h"

namespace vnt::orchestrator::gitops::detail {

// A run whose non-zero exit is a normal answer; none when Git gave no answer at all.
std::optional<git::GitOutput> run_tolerant(const git::GitContext& ctx,
                                           const std::vector<std::string>& args);
// A run that must exit 0; none otherwise.
std::optional<git::GitOutput> run_strict(const git::GitContext& ctx,
                                         const std::vector<std::string>& args);

// Git's answer to a question whose "no" Git says in a way of its own: exit 0 gives the
// trimmed output (absent when it is empty); a non-zero exit for which `says_absent` holds
// gives absent. Every other end of the run (another exit, a signal, the deadline, the cap, a
// start that failed) is Git's failure, never an absent answer.
Result<std::optional<std::string>> run_answer(
    const git::GitContext& ctx, const std::vector<std::string>& args,
    const std::function<bool(const git::GitOutput&)>& says_absent);
// Git's standard error of the run, trimmed: what `says_absent` rules look at. The runner
// pins Git's messages to the C locale, so its wording can be matched.
std::string_view stderr_text(const git::GitOutput& output);
// The error of a run that exited otherwise than its caller allows.
VntError unexpected_exit_error(const std::vector<std::string>& args, const git::GitOutput& output);

// The command ran and its exit code is present and 0.
bool clean_exit(const git::GitOutput& output);
// Standard output as lossy UTF-8, trimmed of Unicode white space.
std::string output_text(const git::GitOutput& output);
// The output text of a clean exit when it is not empty.
std::optional<std::string> clean_output_text(const std::optional<git::GitOutput>& output);
// Raw output split at NUL bytes, empty pieces dropped, each piece lossy UTF-8.
std::vector<std::string> nul_entries(std::string_view bytes);
// The pieces between runs of Unicode white space, empty pieces dropped.
std::vector<std::string> split_at_whitespace(std::string_view text);
// Lines "{oid}\x1f{subject}" of a listing: at most `limit` lines are looked at, a line
// without the separator is skipped.
std::vector<CommitLine> commit_lines(std::string_view bytes, std::size_t limit);

}  // namespace vnt::orchestrator::gitops::detail
