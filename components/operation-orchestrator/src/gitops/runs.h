// How the probes run Git and read its answers.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-native-adapter/cli.h"
#include "vantorel/operation-orchestrator/gitops.h"

namespace vnt::orchestrator::gitops::detail {

// A run whose non-zero exit is a normal answer; none when Git gave no answer at all.
std::optional<git::GitOutput> run_tolerant(const git::GitContext& ctx,
                                           const std::vector<std::string>& args);
// A run that must exit 0; none otherwise.
std::optional<git::GitOutput> run_strict(const git::GitContext& ctx,
                                         const std::vector<std::string>& args);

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
