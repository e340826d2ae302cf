// How an event's message and fields become one line of text.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "vantorel/log/log.h"

namespace vnt::log {

// "text key=value ...": control characters in the text are escaped; a value is quoted when it
// is empty or holds a blank, a quote, a backslash, "=" or a control character.
std::string render_event_text(std::string_view text, std::span<const Field> fields);

}  // namespace vnt::log
