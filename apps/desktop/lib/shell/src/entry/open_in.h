// The open-in entry points: a catalogued repository, or one file of its working folder, handed
// to the file manager, a terminal, an editor or the desktop's opener; and where a file lies.
#pragma once

#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

extern const EntryPoint util_reveal;
extern const EntryPoint util_open_terminal;
extern const EntryPoint util_open_editor;
extern const EntryPoint util_file_location;
extern const EntryPoint util_open_file;
extern const EntryPoint util_reveal_file;
extern const EntryPoint util_open_file_editor;

}  // namespace vnt::shell::entry
