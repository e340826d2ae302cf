// The passes that `redact_command_text` runs in turn; each returns the text unchanged, byte
// for byte, when it holds none of its forms.
#pragma once

#include <string>
#include <string_view>

namespace vnt::git::redact {

// User information of `scheme://` URLs, of scp-like "user@host:path" forms and of the
// "user@host" words of an `ext::` command.
std::string url_userinfo(std::string_view s);

// Values of query parameters whose names look secret.
std::string query_secrets(std::string_view s);

// Values of configuration keys that run programs, written "key = value" or "key=value",
// cut to the program's name.
std::string program_values(std::string_view s);

bool is_program_key(std::string_view lowered_key);
std::string program_name_of(std::string_view value);

}  // namespace vnt::git::redact
