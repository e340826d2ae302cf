// How one event becomes one line of a log file: a JSON object with its members in byte order.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "vantorel/log/log.h"

namespace vnt::log {

// A field's key and value as the writer reads them back from its queue.
struct FieldText {
  std::string_view key;
  std::string_view value;
};

// Appends the JSON object of the event logged at `micros` (since the epoch) and "\n" to
// `out`: "level", "message", "target", "time" (UTC with microseconds) and the fields (a field
// named like one of the four as "field.<name>", a repeated name once, the first given), keys
// in byte order, every text as valid UTF-8.
void append_json_line(std::string& out, Level level, std::int64_t micros, std::string_view target,
                      std::string_view text, std::span<const FieldText> fields);

}  // namespace vnt::log
