// The entry point of the media diff: the two versions of one changed file for display.
#pragma once

#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

extern const EntryPoint diff_media;

}  // namespace vnt::shell::entry
