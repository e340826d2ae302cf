// Stand-ins for the programs the core hands files and folders to: shell scripts that write
// what they were given into a marker file and exit.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vnt::core::testing {

// Writes an executable script at `program` that appends one line to `marker`: its working
// folder, then each argument in brackets ("/work [a] [b]"), and exits with `exit_code`.
void write_recording_program(const std::filesystem::path& program,
                             const std::filesystem::path& marker, int exit_code = 0);
// Writes `contents` at `file` with the given permission bits.
void write_with_mode(const std::filesystem::path& file, std::string_view contents,
                     std::filesystem::perms mode);
// The marker's text once it exists and ends in a newline; empty when nothing arrives within
// a bound that only a hang would pass.
std::string wait_for_marker(const std::filesystem::path& marker);

}  // namespace vnt::core::testing
