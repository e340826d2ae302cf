// The file through which scripts find a running bridge: {"url","token","pid"}. It holds the
// token, so it is this user's alone from the moment it exists.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "vantorel/base/expected.h"

namespace vnt::bridge {

struct AnnounceFile {
  std::filesystem::path path;
  bool private_folder = false;  // see write_announcement
};

// Where the bridge announces itself unless told a file: $VANTOREL_BRIDGE_FILE when set, else
// "bridge.json" in the user's private runtime folder (the window's own: under an absolute
// $XDG_RUNTIME_DIR, else in /tmp per user). scripts/ipc reads the same place.
AnnounceFile default_announce_file();

// Writes the announcement atomically, mode 0600 from its creation; missing folders are made
// with mode 0700. With `private_folder` (the default file's runtime folder) the folder must
// also be a real folder of this user that others cannot enter. Fails with a text naming the
// path.
Expected<void, std::string> write_announcement(const std::filesystem::path& file,
                                               std::string_view text, bool private_folder);

// Removes the announcement if it is still the one holding `token`: a later bridge that has
// announced itself in the same file keeps its own.
void withdraw_announcement(const std::filesystem::path& file, std::string_view token);

}  // namespace vnt::bridge
