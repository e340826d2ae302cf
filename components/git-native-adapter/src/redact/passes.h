// The passes that `redact_command_text` runs in turn, each over the text in place; a text that
// holds none of a pass's forms is left as it is, never copied (a doctor export runs to
// megabytes, and every copy of it costs as much as a pass).
#pragma once

#include <string>
#include <string_view>

namespace vnt::git::redact {

// User information of `scheme://` URLs, of scp-like "user@host:path" forms and of the
// "user@host" words of an `ext::` command.
void url_userinfo(std::string& text);

// Values of query parameters whose names look secret.
void query_secrets(std::string& text);

// Values of configuration keys that run programs, written "key = value" or "key=value",
// cut to the program's name.
void program_values(std::string& text);

bool is_program_key(std::string_view lowered_key);
std::string program_name_of(std::string_view value);

}  // namespace vnt::git::redact
