// The passes that `redact_command_text` runs in turn over each line of a text, in place; a
// line that holds none of a pass's forms is left as it is. No pass looks past a line feed (a
// form ends at white space or at the line's end), so the passes over each line give what
// they give over the whole text; a new pass must keep that.
#pragma once

#include <string>
#include <string_view>

namespace vnt::git::redact {

// User information of `scheme://` URLs, of scp-like "user@host:path" forms and of the
// "user@host" words of an `ext::` command.
void url_userinfo(std::string& text);

// Values of query parameters whose names look secret.
void query_secrets(std::string& text);

// Values of GIT_ASKPASS= and SSH_ASKPASS= assignments, up to white space.
void askpass_values(std::string& text);

// Values of configuration keys that run programs, written "key = value" or "key=value",
// cut to the program's name.
void program_values(std::string& text);

// The four above in turn, as `redact_command_text` runs them over each line.
void line(std::string& text);

bool is_program_key(std::string_view lowered_key);
std::string program_name_of(std::string_view value);

}  // namespace vnt::git::redact
