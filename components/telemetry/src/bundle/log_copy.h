// How one log file becomes the text of its copy in a bundle.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vnt::telemetry {

// The file's bytes up to and with the last line break it held when the read began, so a
// line still being written is never cut in two; empty when the file cannot be opened or read
// (a link is not followed), is no regular file, holds no line break, or is not UTF-8. The
// text replaces what `text` held, in its memory where that is large enough, so that a large
// log is held once and the memory of an earlier one serves again.
void read_settled_lines(const std::filesystem::path& path, std::string& text);

// The copy's name: the source's file name (ill-formed UTF-8 replaced), or "log.jsonl" for a
// path without one ("/var/log/", "..").
std::string log_copy_name(const std::filesystem::path& path);

}  // namespace vnt::telemetry
