/*
 * Writes shell scripts that record how they were run, and polls for the file they leave behind. A
 * script puts its line into a temporary file and renames that onto the marker, replacing any
 * earlier one, so the waiting side can take the first marker it manages to open as complete.
 */
#include "fake_programs.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace vnt::core::testing {

namespace fs = std::filesystem;

void write_with_mode(const fs::path& file, std::string_view contents, fs::perms mode) {
  fs::create_directories(file.parent_path());
  // The temporary stream flushes and closes at the end of this statement, so the contents are
  // written before the mode is applied.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << contents;
  fs::permissions(file, mode);
}

void write_recording_program(const fs::path& program, const fs::path& marker, int exit_code) {
  // The whole line is written at once so a reader never sees half of it.
  write_with_mode(program,
                  "#!/bin/sh\n"
                  "line=\"$(pwd)\"\n"
                  "for a in \"$@\"; do line=\"$line [$a]\"; done\n"
                  "printf '%s\\n' \"$line\" > '" + marker.string() + ".tmp'\n"
                  "/bin/mv '" + marker.string() + ".tmp' '" + marker.string() + "'\n"
                  "exit " + std::to_string(exit_code) + "\n",
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

std::string wait_for_marker(const fs::path& marker) {
  using namespace std::chrono_literals;
  const auto give_up = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < give_up) {
    std::ifstream in(marker);
    if (in) {
      std::stringstream text;
      text << in.rdbuf();
      return text.str();
    }
    std::this_thread::sleep_for(10ms);
  }
  return {};
}

}  // namespace vnt::core::testing
